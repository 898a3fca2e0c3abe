/*
 * Mirrors the document's player and regions as graphics items and answers what lies under the
 * mouse. Values flow one way: the scene reads the document, hands copies to the items, and the
 * items paint those copies. Position i in items_ stands for region i of the document, and the
 * highlight index, hit tests and restacking all rest on that. Sizes that must stay constant on the
 * screen are divided by the view scale for geometry and drawn in device pixels when painting. The
 * document has to be changed before the matching notice is called.
 */
#include "view/layout_scene.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <algorithm>
#include <array>
#include <cmath>

#include "paint/layout_paint.h"

namespace kelvane {

namespace {

// Sizes on the screen, in device pixels.
constexpr qreal kHandleSide = 7;
constexpr qreal kLabelPixelSize = 11;

const QColor kSelectionInk(255, 176, 0);
const QColor kSelectionShadow(0, 0, 0);

// A selection or highlight frame around a device rectangle: a dark line under a light one,
// so that it shows on every fill.
void PaintFrame(QPainter& p, const QRectF& device, bool dashed) {
    // The dark pen is 3 pixels wide and the light one 1.5 or 2, so a dark rim stays visible on
    // both sides, and in the gaps of a dashed frame.
    QPen shadow(kSelectionShadow, 3);
    shadow.setJoinStyle(Qt::MiterJoin);
    p.setBrush(Qt::NoBrush);
    p.setPen(shadow);
    p.drawRect(device);
    QPen ink(kSelectionInk, dashed ? 2 : 1.5);
    ink.setJoinStyle(Qt::MiterJoin);
    // Dash lengths count in pen widths: with the 2 pixel pen, {3, 2} gives dashes of 6 pixels and
    // gaps of 4.
    if (dashed)
        ink.setDashPattern({3, 2});
    p.setPen(ink);
    p.drawRect(device);
}

void PaintHandle(QPainter& p, const QPointF& centre) {
    const QRectF r(centre.x() - kHandleSide / 2, centre.y() - kHandleSide / 2, kHandleSide,
                   kHandleSide);
    p.setPen(QPen(kSelectionShadow, 1));
    p.setBrush(Qt::white);
    p.drawRect(r);
}

// The eight handle points of a rectangle, in the order of LayoutHandle from TopLeft.
std::array<QPointF, 8> HandlePoints(const QRectF& r) {
    const qreal cx = r.center().x(), cy = r.center().y();
    return {QPointF(r.left(), r.top()),     QPointF(cx, r.top()),
            QPointF(r.right(), r.top()),    QPointF(r.right(), cy),
            QPointF(r.right(), r.bottom()), QPointF(cx, r.bottom()),
            QPointF(r.left(), r.bottom()),  QPointF(r.left(), cy)};
}

} // namespace

// --- PlayerItem -------------------------------------------------------------------------------

PlayerItem::PlayerItem(LayoutScene& scene) : scene_(scene) {
    setFlag(ItemIsSelectable);
    // Restack numbers the regions from 0 upwards, so -1 keeps the window beneath them.
    setZValue(-1);
}

void PlayerItem::SetPlayer(const PlayerAttributes& player) {
    // The scene's index has to hear of the change while boundingRect still gives the old size.
    // Setting the player also drops a size shown during a drag.
    prepareGeometryChange();
    player_ = player;
    shownWidth_ = player.width;
    shownHeight_ = player.height;
    update();
}

void PlayerItem::SetShownSize(uint32_t width, uint32_t height) {
    prepareGeometryChange();
    shownWidth_ = width;
    shownHeight_ = height;
    update();
}

QRectF PlayerItem::boundingRect() const {
    // The grip and the selection frame reach outside the window by a fixed number of pixels, so
    // the margin shrinks as the zoom grows. At scale 1 it is 4.5 + 3 = 7.5 units, at scale 2 it is
    // 3.75, which is 7.5 pixels both times.
    const qreal m = scene_.HandleRadius() + 3 / scene_.ViewScale();
    return WindowRect().adjusted(-m, -m, m, m);
}

void PlayerItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    if (shownWidth_ == 0 || shownHeight_ == 0)
        return;
    const QRectF device = SnappedToPixels(painter->worldTransform().mapRect(WindowRect()));
    painter->save();
    // The rectangle is already mapped to device coordinates; with the transform left in place it
    // would be scaled twice.
    painter->resetTransform();
    painter->fillRect(device, PlayerFillColor(player_.color));
    painter->setPen(QPen(QColor(60, 60, 60), 1));
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(device.adjusted(-0.5, -0.5, 0.5, 0.5));
    if (isSelected())
        PaintFrame(*painter, device.adjusted(-1.5, -1.5, 1.5, 1.5), false);
    PaintHandle(*painter, device.bottomRight());
    painter->restore();
}

// --- RegionItem -------------------------------------------------------------------------------

RegionItem::RegionItem(LayoutScene& scene, const CSmilRegion& region) : scene_(scene) {
    setFlag(ItemIsSelectable);
    SetRegion(region);
}

void RegionItem::SetRegion(const CSmilRegion& region) {
    prepareGeometryChange();
    region_ = region;
    shown_ = region;
    label_ = RegionLabelText(region);
    // No real width lies within half a pixel of -1, so the next FittedLabel call has to fit the
    // new label, even when the box kept its width.
    fittedWidth_ = -1;
    update();
}

// Only shown_ changes here. Region() keeps the document's values, and Sync compares those, so a
// drag that ends without a document change needs its old geometry put back by the caller.
void RegionItem::SetShownGeometry(uint32_t left, uint32_t top, uint32_t width, uint32_t height) {
    if (shown_.left == left && shown_.top == top && shown_.width == width &&
        shown_.height == height)
        return;
    prepareGeometryChange();
    shown_.left = left;
    shown_.top = top;
    shown_.width = width;
    shown_.height = height;
    update();
}

QRectF RegionItem::BoxRect() const {
    return RegionRect(shown_);
}

void RegionItem::SetHighlighted(bool on) {
    if (highlighted_ == on)
        return;
    highlighted_ = on;
    update();
}

QRectF RegionItem::boundingRect() const {
    const qreal m = scene_.HandleRadius() + 2 / scene_.ViewScale();
    return BoxRect().adjusted(-m, -m, m, m);
}

// Leaves out the margin that boundingRect adds for handles, so that hit tests by shape find a
// region by its box alone.
QPainterPath RegionItem::shape() const {
    QPainterPath path;
    path.addRect(BoxRect());
    return path;
}

QString RegionItem::FittedLabel(qreal deviceWidth) const {
    // The label is fitted again only when the width has moved by half a pixel or more since the
    // last fitting. After a fitting at 100, a width of 100.4 reuses the text and 100.5 does not;
    // small steps add up, because fittedWidth_ stays at 100 until then.
    if (std::abs(deviceWidth - fittedWidth_) >= 0.5) {
        fitted_ = ElidedLabel(label_, deviceWidth, kLabelPixelSize);
        fittedWidth_ = deviceWidth;
    }
    return fitted_;
}

void RegionItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    const QRectF device = SnappedToPixels(painter->worldTransform().mapRect(BoxRect()));
    RegionLook look;
    look.behind = scene_.Player()->Player().color;
    look.labelPixelSize = kLabelPixelSize;
    look.labelFitted = true;
    PaintRegionBox(*painter, shown_, FittedLabel(device.width()), look);
    if (!isSelected() && !highlighted_)
        return;
    painter->save();
    painter->resetTransform();
    // Selection wins over highlight: a selected region gets the solid frame and handles, a region
    // that is only highlighted gets the dashed frame and no handles.
    PaintFrame(*painter, device.adjusted(0.5, 0.5, -0.5, -0.5), !isSelected());
    if (isSelected())
        for (const QPointF& pt : HandlePoints(device))
            PaintHandle(*painter, pt);
    painter->restore();
}

// --- LayoutScene ------------------------------------------------------------------------------

LayoutScene::LayoutScene(const CKelvaneDoc& doc, QObject* parent)
    : QGraphicsScene(parent), doc_(doc) {
    // Items move one at a time while the others stay; the index keeps hit tests and partial
    // repaints quick with many regions.
    setItemIndexMethod(QGraphicsScene::BspTreeIndex);
    // The player item must exist before Reset, which fills it, and before a region paints, since
    // RegionItem::paint reads the player's colour through the scene.
    player_ = new PlayerItem(*this);
    addItem(player_);
    Reset();
}

LayoutScene::~LayoutScene() {
    // The base class removes the items and tells of the lost selection; nobody listening may
    // see this half-destroyed scene.
    blockSignals(true);
    clear();
    items_.clear();
    player_ = nullptr;
}

RegionItem* LayoutScene::MakeItem(const CSmilRegion& region) {
    auto* item = new RegionItem(*this, region);
    addItem(item);
    return item;
}

// Rebuilds each region item, so a selected region loses its selection and the highlight is
// dropped. The player item is kept and only given new values.
void LayoutScene::Reset() {
    for (RegionItem* item : items_) {
        removeItem(item);
        delete item;
    }
    items_.clear();
    highlighted_ = -1;
    player_->SetPlayer(doc_.Player());
    const RegionList& regions = doc_.Regions();
    items_.reserve(regions.GetRegionCount());
    for (size_t i = 0; i < regions.GetRegionCount(); ++i)
        items_.push_back(MakeItem(regions.At(i)));
    Restack();
    UpdateSceneRect();
    emit layoutChanged();
}

// Matches items to regions by position, not by identity. If A is removed from A, B, C, the last
// item is deleted and the first two take over the values of B and C, so a selection stays with the
// position. RegionInserted and RegionRemoved keep each remaining item with its region instead.
bool LayoutScene::Sync() {
    bool changed = false;
    bool restack = false;
    if (player_->Player() != doc_.Player()) {
        // PlayerChanged emits layoutChanged itself, before the regions below are matched; the
        // signal goes out again at the end.
        PlayerChanged();
        changed = true;
    }
    const RegionList& regions = doc_.Regions();
    const size_t n = regions.GetRegionCount();
    // Surplus items go first, so that every index in the comparison below is valid in the
    // document's list.
    while (items_.size() > n) {
        if (highlighted_ == static_cast<int>(items_.size()) - 1)
            highlighted_ = -1;
        RegionItem* last = items_.back();
        items_.pop_back();
        removeItem(last);
        delete last;
        restack = true;
    }
    for (size_t i = 0; i < items_.size(); ++i) {
        const CSmilRegion& r = regions.At(i);
        if (items_[i]->Region() == r)
            continue;
        // The old z-index must be read before SetRegion overwrites it.
        restack = restack || items_[i]->Region().zIndex != r.zIndex;
        items_[i]->SetRegion(r);
        changed = true;
    }
    while (items_.size() < n) {
        items_.push_back(MakeItem(regions.At(items_.size())));
        restack = true;
    }
    if (restack)
        Restack();
    changed = changed || restack;
    if (changed)
        emit layoutChanged();
    return changed;
}

void LayoutScene::RegionChanged(size_t index) {
    if (index >= items_.size() || index >= doc_.Regions().GetRegionCount())
        return;
    const CSmilRegion& r = doc_.Regions().At(index);
    const bool restack = items_[index]->Region().zIndex != r.zIndex;
    items_[index]->SetRegion(r);
    if (restack)
        Restack();
    emit layoutChanged();
}

// Expects the region to be in the document already; an index equal to the item count appends. A
// highlight at or above the index moves up with its item: with 2 highlighted, inserting at 1 or 2
// makes it 3, inserting at 3 leaves it.
void LayoutScene::RegionInserted(size_t index) {
    if (index > items_.size() || index >= doc_.Regions().GetRegionCount())
        return;
    items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(index),
                  MakeItem(doc_.Regions().At(index)));
    if (highlighted_ >= static_cast<int>(index))
        ++highlighted_;
    Restack();
    emit layoutChanged();
}

void LayoutScene::RegionRemoved(size_t index) {
    if (index >= items_.size())
        return;
    RegionItem* item = items_[index];
    // The pointer leaves items_ before removeItem, which can signal a changed selection, so a
    // listener does not find the departing item in the list.
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
    removeItem(item);
    delete item;
    if (highlighted_ == static_cast<int>(index))
        highlighted_ = -1;
    else if (highlighted_ > static_cast<int>(index))
        --highlighted_;
    Restack();
    emit layoutChanged();
}

void LayoutScene::PlayerChanged() {
    const bool colourChanged = player_->Player().color != doc_.Player().color;
    player_->SetPlayer(doc_.Player());
    // Regions without colour draw their outline and label to read on the player's colour.
    if (colourChanged)
        for (RegionItem* item : items_)
            if (item->Region().color == kNoColor)
                item->update();
    UpdateSceneRect();
    emit layoutChanged();
}

void LayoutScene::Restack() {
    // Each entry is a region index and its place is the z-value: the order 2, 0, 1 gives item 2
    // the value 0, item 0 the value 1 and item 1 the value 2. Indices that have no item yet are
    // skipped.
    const std::vector<size_t> order = StackingOrder(doc_.Regions());
    for (size_t rank = 0; rank < order.size(); ++rank)
        if (order[rank] < items_.size())
            items_[order[rank]]->setZValue(static_cast<qreal>(rank));
}

std::vector<size_t> LayoutScene::ItemStackingOrder() const {
    std::vector<size_t> order(items_.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(),
              [&](size_t a, size_t b) { return items_[a]->zValue() < items_[b]->zValue(); });
    return order;
}

void LayoutScene::UpdateSceneRect() {
    QRectF r = player_->WindowRect();
    if (r.isEmpty())
        r = QRectF(0, 0, 320, 213);
    const qreal m = std::max(r.width(), r.height()) * 0.03 + 4;
    setSceneRect(r.adjusted(-m, -m, m, m));
}

int LayoutScene::IndexOf(const QGraphicsItem* item) const {
    if (!item || item->type() != RegionItem::Type)
        return -1;
    const auto it = std::find(items_.begin(), items_.end(), item);
    return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
}

int LayoutScene::RegionIndexAt(const QPointF& scenePos) const {
    const QList<QGraphicsItem*> hits =
        items(scenePos, Qt::IntersectsItemShape, Qt::DescendingOrder);
    // Hits come topmost first, so the first region found is the one the user sees; the player item
    // is passed over.
    for (QGraphicsItem* hit : hits)
        if (hit->type() == RegionItem::Type)
            return IndexOf(hit);
    return -1;
}

int LayoutScene::SelectedRegion() const {
    const QList<QGraphicsItem*> selected = selectedItems();
    for (QGraphicsItem* item : selected)
        if (item->type() == RegionItem::Type)
            return IndexOf(item);
    return -1;
}

bool LayoutScene::WindowSelected() const {
    return player_->isSelected();
}

void LayoutScene::SelectRegion(int index) {
    if (index < 0 || index >= static_cast<int>(items_.size())) {
        ClearLayoutSelection();
        return;
    }
    // Selecting the same region again would otherwise clear and set it, sending selectionChanged
    // twice for no change.
    if (items_[static_cast<size_t>(index)]->isSelected() && selectedItems().size() == 1)
        return;
    clearSelection();
    items_[static_cast<size_t>(index)]->setSelected(true);
}

void LayoutScene::SelectWindow() {
    if (player_->isSelected() && selectedItems().size() == 1)
        return;
    clearSelection();
    player_->setSelected(true);
}

void LayoutScene::ClearLayoutSelection() {
    if (!selectedItems().isEmpty())
        clearSelection();
}

void LayoutScene::HighlightRegion(int index) {
    if (index >= static_cast<int>(items_.size()))
        index = -1;
    if (index == highlighted_)
        return;
    // This index is used unchecked, so code that removes or shifts items has to adjust or reset
    // highlighted_ as well.
    if (highlighted_ >= 0)
        items_[static_cast<size_t>(highlighted_)]->SetHighlighted(false);
    highlighted_ = index;
    if (index >= 0)
        items_[static_cast<size_t>(index)]->SetHighlighted(true);
}

void LayoutScene::SetViewScale(qreal scale) {
    // HandleRadius and the bounding rectangles divide by the scale, so zero and negative values
    // are refused.
    if (scale <= 0 || std::abs(scale - viewScale_) < 1e-9)
        return;
    viewScale_ = scale;
    player_->ScaleChanged();
    for (RegionItem* item : items_)
        item->ScaleChanged();
}

qreal LayoutScene::HandleRadius() const {
    // Half of 7 plus one spare pixel makes 4.5 pixels, which is 2.25 scene units at scale 2 and 9
    // at scale 0.5.
    return (kHandleSide / 2 + 1) / viewScale_;
}

LayoutHandle LayoutScene::HandleAt(const QRectF& rect, const QPointF& scenePos) const {
    const qreal r = HandleRadius();
    const std::array<QPointF, 8> points = HandlePoints(rect);
    // Must keep the order of HandlePoints, since the two arrays are read with the same index.
    static constexpr LayoutHandle kinds[] = {LayoutHandle::TopLeft,     LayoutHandle::Top,
                                             LayoutHandle::TopRight,    LayoutHandle::Right,
                                             LayoutHandle::BottomRight, LayoutHandle::Bottom,
                                             LayoutHandle::BottomLeft,  LayoutHandle::Left};
    // Corners before edges, so that a small box still offers its corners.
    for (int pass = 0; pass < 2; ++pass)
        for (size_t i = 0; i < points.size(); ++i) {
            // Corners sit at the even indices 0, 2, 4 and 6. In a box 6 units wide at scale 1, the
            // middle of the top edge is 3 units from the top-left corner, within 4.5, so the first
            // pass returns TopLeft and not Top.
            const bool corner = i % 2 == 0;
            if (corner != (pass == 0))
                continue;
            if (std::abs(points[i].x() - scenePos.x()) <= r &&
                std::abs(points[i].y() - scenePos.y()) <= r)
                return kinds[i];
        }
    return rect.contains(scenePos) ? LayoutHandle::Move : LayoutHandle::None;
}

bool LayoutScene::OnPlayerGrip(const QPointF& scenePos) const {
    const QRectF w = player_->WindowRect();
    // An empty window paints no grip, so none can be taken hold of.
    if (w.isEmpty())
        return false;
    const qreal r = HandleRadius();
    return std::abs(w.right() - scenePos.x()) <= r && std::abs(w.bottom() - scenePos.y()) <= r;
}

} // namespace kelvane
