/*
 * Shows the player window and its regions on a zoomable canvas in a dock, where mouse and keys
 * move and resize them. LayoutView turns input into previews on the scene's items and then into
 * signals, and leaves the document untouched. LayoutDock answers those signals by pushing changes
 * through the document editor, after which notices and a Sync of the scene bring the items back in
 * line with the document. Selection runs both ways between tree and scene, and selectingInTree_
 * stops the echo. The undo position and runRegion_ decide whether successive arrow keys share one
 * undo step. The dock also exports the layout as a PNG or SVG picture.
 */
#include "view/layout_canvas.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSvgGenerator>
#include <QToolButton>
#include <QUndoStack>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "base/atomic_file.h"
#include "base/qstring_bytes.h"
#include "base/settings_store_iface.h"
#include "dialogs/player_dlg.h"
#include "edit/change_player_command.h"
#include "edit/change_region_command.h"
#include "edit/change_run_command.h"
#include "edit/document_editor.h"
#include "model/labels.h"
#include "paint/layout_paint.h"
#include "view/file_chooser.h"
#include "view/kelvane_view.h"

namespace kelvane {

namespace {

// Limits of the scale factor, applied by SetZoom: one player pixel covers between 0.05 and 32
// viewport pixels.
constexpr qreal kMinZoom = 0.05;
constexpr qreal kMaxZoom = 32;
// A step multiplies or divides, so Zoom In followed by Zoom Out leads back to the same factor (1
// to 1.25 to 1) unless a limit cut one of them off.
constexpr qreal kZoomStep = 1.25;

// "the reason" -> "The reason."
QString Sentence(const std::string& text) {
    // Trimmed first, so that a trailing space or line break does not hide a full stop that is
    // already there.
    QString s = FromBytes(text).trimmed();
    // Without this return the access to s[0] below would run past the end of an empty string.
    if (s.isEmpty())
        return s;
    s[0] = s[0].toUpper();
    if (!s.endsWith(QLatin1Char('.')))
        s += QLatin1Char('.');
    return s;
}

// A corner handle sets two sides and an edge handle one: TopLeft gives left and top, Right gives
// right alone. Move and None leave all four false.
ResizeSides SidesOf(LayoutHandle h) {
    ResizeSides s;
    s.left = h == LayoutHandle::TopLeft || h == LayoutHandle::Left || h == LayoutHandle::BottomLeft;
    s.right =
        h == LayoutHandle::TopRight || h == LayoutHandle::Right || h == LayoutHandle::BottomRight;
    s.top = h == LayoutHandle::TopLeft || h == LayoutHandle::Top || h == LayoutHandle::TopRight;
    s.bottom = h == LayoutHandle::BottomLeft || h == LayoutHandle::Bottom ||
               h == LayoutHandle::BottomRight;
    return s;
}

// Opposite handles share a shape because they pull along the same line. None gets the plain arrow
// after the switch.
Qt::CursorShape CursorOf(LayoutHandle h) {
    switch (h) {
    case LayoutHandle::TopLeft:
    case LayoutHandle::BottomRight:
        return Qt::SizeFDiagCursor;
    case LayoutHandle::TopRight:
    case LayoutHandle::BottomLeft:
        return Qt::SizeBDiagCursor;
    case LayoutHandle::Left:
    case LayoutHandle::Right:
        return Qt::SizeHorCursor;
    case LayoutHandle::Top:
    case LayoutHandle::Bottom:
        return Qt::SizeVerCursor;
    case LayoutHandle::Move:
        return Qt::SizeAllCursor;
    case LayoutHandle::None:
        break;
    }
    return Qt::ArrowCursor;
}

} // namespace

// --- LayoutView -------------------------------------------------------------------------------

LayoutView::LayoutView(LayoutScene& scene, QWidget* parent)
    : QGraphicsView(&scene, parent), scene_(scene) {
    setObjectName(QStringLiteral("LayoutView"));
    setRenderHint(QPainter::TextAntialiasing, true);
    setViewportUpdateMode(QGraphicsView::SmartViewportUpdate);
    setOptimizationFlag(QGraphicsView::DontAdjustForAntialiasing, true);
    // Keeps the scene point under the pointer in place while the wheel zooms. ZoomToFit has to
    // switch this off for its own change of scale.
    setTransformationAnchor(QGraphicsView::AnchorUnderMouse);
    setResizeAnchor(QGraphicsView::AnchorViewCenter);
    setDragMode(QGraphicsView::NoDrag);
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, move events would come only while a button is held, and neither the hover
    // cursor nor the pointer position in the status line would follow the mouse.
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    setMinimumSize(120, 90);
    // In fit mode a changed scene rectangle asks for a new scale. During a drag that would rescale
    // the picture under the pointer, so the refit is put off until CancelDrag, which also runs at
    // the end of each drag.
    connect(&scene_, &QGraphicsScene::sceneRectChanged, this, [this] {
        if (fit_ && !drag_.active)
            ZoomToFit();
    });
}

// SetZoom scales both axes alike and does not rotate, so the horizontal scale stands for the whole
// transform.
qreal LayoutView::ZoomFactor() const {
    return transform().m11();
}

// Every zoom operation ends here. The factor is clamped (40 becomes 32), and fit tells whether
// later size changes may choose the scale again; the explicit zoom commands pass false and so
// leave fit mode.
void LayoutView::SetZoom(qreal factor, bool fit) {
    factor = std::clamp(factor, kMinZoom, kMaxZoom);
    fit_ = fit;
    // An unchanged scale is not applied again. Otherwise the scene learns the new scale together
    // with the transform, so the two do not drift apart.
    if (std::abs(factor - ZoomFactor()) > 1e-9) {
        setTransform(QTransform::fromScale(factor, factor));
        scene_.SetViewScale(factor);
    }
    // Sent even when the factor stayed the same, because fit mode may have changed and the dock's
    // zoom label shows that too.
    emit zoomChanged();
}

// Takes the smaller of the two ratios so that the whole scene rectangle is visible: a scene of 800
// x 600 in a viewport of 400 x 450 gives min(0.5, 0.75) = 0.5.
void LayoutView::ZoomToFit() {
    const QRectF r = scene_.sceneRect();
    const QSize room = viewport()->size();
    // An empty scene or a viewport without real size gives no usable ratio. The mode is left as it
    // is, so in fit mode the next resize, show or scene change tries again.
    if (r.isEmpty() || room.width() < 2 || room.height() < 2)
        return;
    const qreal f = std::min(room.width() / r.width(), room.height() / r.height());
    // With the anchor under the mouse, setting the transform would scroll the view towards the
    // pointer. The anchor is off for this one change, and centerOn alone decides the position.
    const ViewportAnchor anchor = transformationAnchor();
    setTransformationAnchor(QGraphicsView::NoAnchor);
    SetZoom(f, true);
    setTransformationAnchor(anchor);
    centerOn(r.center());
}

void LayoutView::ZoomToActualSize() {
    SetZoom(1, false);
}

void LayoutView::ZoomIn() {
    SetZoom(ZoomFactor() * kZoomStep, false);
}

void LayoutView::ZoomOut() {
    SetZoom(ZoomFactor() / kZoomStep, false);
}

// A spacing of 0 means no grid. The grid is painted by drawForeground and belongs to no item, so
// the viewport must be repainted explicitly.
void LayoutView::SetGrid(uint32_t spacing, bool snap) {
    grid_ = spacing;
    snap_ = snap;
    viewport()->update();
}

void LayoutView::resizeEvent(QResizeEvent* event) {
    QGraphicsView::resizeEvent(event);
    if (fit_)
        ZoomToFit();
}

// The viewport may get its real size only when it is laid out for showing, so a fit made earlier
// is repeated here.
void LayoutView::showEvent(QShowEvent* event) {
    QGraphicsView::showEvent(event);
    if (fit_)
        ZoomToFit();
}

// Ctrl and wheel zoom; the plain wheel scrolls as usual.
void LayoutView::wheelEvent(QWheelEvent* event) {
    if (!(event->modifiers() & Qt::ControlModifier)) {
        QGraphicsView::wheelEvent(event);
        return;
    }
    // A wheel notch is 120 units. Finer wheels send parts of it, which become parts of a step: 60
    // units give a factor of 1.25^0.5, about 1.118.
    const qreal steps = event->angleDelta().y() / 120.0;
    // A purely horizontal turn has no vertical steps and must not reach SetZoom, which would end
    // fit mode.
    if (steps != 0)
        SetZoom(ZoomFactor() * std::pow(kZoomStep, steps), false);
    event->accept();
}

// Handles undo, redo, Esc during a drag and the arrow keys that move the selected region. During a
// drag only Esc is handled here, so the document is not changed from the keyboard under a running
// preview.
void LayoutView::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    const bool arrow =
        key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down;
    if (!drag_.active && event->matches(QKeySequence::Undo)) {
        emit undoRequested();
        event->accept();
        return;
    }
    if (!drag_.active && event->matches(QKeySequence::Redo)) {
        emit redoRequested();
        event->accept();
        return;
    }
    if (key == Qt::Key_Escape && drag_.active) {
        CancelDrag();
        event->accept();
        return;
    }
    const int index = scene_.SelectedRegion();
    // Shift is allowed as the large step, and the keypad modifier because some platforms set it on
    // arrow keys. Arrows with Ctrl or Alt, or without a selected region, go to the base class.
    if (!arrow || !editable_ || index < 0 || drag_.active ||
        (event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier))) {
        QGraphicsView::keyPressEvent(event);
        return;
    }
    const int64_t step = (event->modifiers() & Qt::ShiftModifier) ? 10 : 1;
    const int64_t dx = key == Qt::Key_Left ? -step : key == Qt::Key_Right ? step : 0;
    const int64_t dy = key == Qt::Key_Up ? -step : key == Qt::Key_Down ? step : 0;
    // The player's size bounds the move. Unlike in a drag, no snap grid is passed, so the step is
    // the key's own 1 or 10 pixels.
    const PlayerAttributes& player = scene_.Player()->Player();
    const RegionGeometry start = GeometryOf(scene_.Item(size_t(index))->Region());
    const RegionGeometry moved = MovedRegion(start, dx, dy, player.width, player.height);
    // A region that cannot go further gives the same geometry, and then no signal is sent, so
    // holding the key at the edge adds no undo steps. The last argument marks the change as made
    // by key.
    if (moved != start)
        emit regionGeometryChosen(index, moved, true);
    event->accept();
}

// Looks for a target in a fixed order: a resize handle of the selected region, the player's grip,
// the region under the pointer, the player window, empty space. The first hit wins, and
// UpdateCursor must keep the same order for the cursor to tell what a press will do.
void LayoutView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QGraphicsView::mousePressEvent(event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    const QPointF pos = mapToScene(event->position().toPoint());
    // The press is kept twice: in viewport pixels for the start distance of a drag, which should
    // not depend on the zoom, and in scene coordinates for the distance moved.
    drag_ = Drag{};
    drag_.pressPos = event->position().toPoint();
    drag_.pressScene = pos;

    // The handles of the selected region lie over everything else.
    const int selected = scene_.SelectedRegion();
    if (editable_ && selected >= 0) {
        RegionItem* item = scene_.Item(size_t(selected));
        const LayoutHandle h = scene_.HandleAt(item->BoxRect(), pos);
        // A hit on the inside of the selected region is not taken here. It falls through to
        // RegionIndexAt, so that another region lying over the selected one can still be picked.
        if (h != LayoutHandle::None && h != LayoutHandle::Move) {
            drag_.active = true;
            drag_.region = selected;
            drag_.handle = h;
            drag_.start = drag_.current = GeometryOf(item->Region());
            event->accept();
            return;
        }
    }
    if (editable_ && scene_.OnPlayerGrip(pos)) {
        // The signals of a press go out before the drag becomes active, so the selection has
        // settled, and the scene may have been synced, before the start geometry is read.
        emit windowClicked();
        const PlayerAttributes& p = scene_.Player()->Player();
        drag_.active = true;
        // A region of -1 marks the drag as one of the player window; the move and release handlers
        // tell the two kinds apart by this.
        drag_.region = -1;
        drag_.handle = LayoutHandle::BottomRight;
        drag_.playerStart = drag_.playerCurrent = PlayerSize{p.width, p.height};
        event->accept();
        return;
    }
    const int index = scene_.RegionIndexAt(pos);
    if (index >= 0) {
        emit regionClicked(index);
        // A click selects even when editing is off; only the drag depends on editable_.
        if (editable_) {
            drag_.active = true;
            drag_.region = index;
            drag_.handle = LayoutHandle::Move;
            drag_.start = drag_.current = GeometryOf(scene_.Item(size_t(index))->Region());
        }
    } else if (scene_.Player()->WindowRect().contains(pos)) {
        emit windowClicked();
    } else {
        emit emptyClicked();
    }
    event->accept();
}

// Without a drag it only updates the cursor and the pointer position. With one it computes a
// preview from the start geometry and shows it on the item; the document is changed after the
// release.
void LayoutView::mouseMoveEvent(QMouseEvent* event) {
    const QPointF pos = mapToScene(event->position().toPoint());
    emit pointerMoved(pos, scene_.Player()->WindowRect().contains(pos));
    if (!drag_.active) {
        UpdateCursor(pos);
        QGraphicsView::mouseMoveEvent(event);
        return;
    }
    // Small jitter during a click must not move anything. Once the distance has been passed, moved
    // stays true, so going back near the start still updates the preview.
    if (!drag_.moved && (event->position().toPoint() - drag_.pressPos).manhattanLength() <
                            QApplication::startDragDistance())
        return;
    drag_.moved = true;
    // Distances are taken from the press point and not from the last event, so rounding does not
    // add up and a pull beyond a limit can be taken back. At zoom 2, a pull of 30 viewport pixels
    // is 15 player pixels.
    const int64_t dx = std::llround(pos.x() - drag_.pressScene.x());
    const int64_t dy = std::llround(pos.y() - drag_.pressScene.y());
    if (drag_.region < 0) {
        drag_.playerCurrent = ResizedPlayer(drag_.playerStart, dx, dy, SnapGrid());
        scene_.Player()->SetShownSize(drag_.playerCurrent.width, drag_.playerCurrent.height);
    } else if (drag_.region < int(scene_.RegionCount())) {
        const PlayerAttributes& p = scene_.Player()->Player();
        drag_.current = drag_.handle == LayoutHandle::Move
                            ? MovedRegion(drag_.start, dx, dy, p.width, p.height, SnapGrid())
                            : ResizedRegion(drag_.start, SidesOf(drag_.handle), dx, dy, p.width,
                                            p.height, SnapGrid());
        const RegionGeometry& g = drag_.current;
        scene_.Item(size_t(drag_.region))->SetShownGeometry(g.left, g.top, g.width, g.height);
    }
    // Sent a second time because the first signal came before the preview changed, and the dock's
    // status line reads the shown geometry when it gets this signal.
    emit pointerMoved(pos, scene_.Player()->WindowRect().contains(pos));
    event->accept();
}

// Turns a finished drag into one signal. A press without movement, or a drag that ended where it
// began, sends nothing.
void LayoutView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !drag_.active) {
        QGraphicsView::mouseReleaseEvent(event);
        return;
    }
    // The drag is copied and cleared before the signals go out. Their handlers change the document
    // or open a question, and must not find a drag still active.
    const Drag done = drag_;
    drag_ = Drag{};
    if (done.moved) {
        if (done.region < 0) {
            if (done.playerCurrent != done.playerStart)
                emit playerSizeChosen(done.playerCurrent);
        } else if (done.current != done.start) {
            emit regionGeometryChosen(done.region, done.current, false);
        }
    }
    // Whatever the document took, the items show it again.
    CancelDrag();
    event->accept();
}

// Drops the preview by giving each item the geometry stored for it, and leaves the document alone.
// It also runs without a drag, after a release and before the dock passes a notice to the scene.
// Any refit held back by the drag is made up for at the end.
void LayoutView::CancelDrag() {
    drag_ = Drag{};
    const PlayerAttributes& p = scene_.Player()->Player();
    scene_.Player()->SetShownSize(p.width, p.height);
    for (size_t i = 0; i < scene_.RegionCount(); ++i) {
        RegionItem* item = scene_.Item(i);
        const CSmilRegion& r = item->Region();
        item->SetShownGeometry(r.left, r.top, r.width, r.height);
    }
    if (fit_)
        ZoomToFit();
}

// Qt sends the second press of a double-click here instead of to mousePressEvent. Clearing the
// drag makes the release that follows a plain one, even if the signal opened a dialog meanwhile.
void LayoutView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QGraphicsView::mouseDoubleClickEvent(event);
        return;
    }
    drag_ = Drag{};
    const QPointF pos = mapToScene(event->position().toPoint());
    const int index = scene_.RegionIndexAt(pos);
    if (index >= 0)
        emit regionActivated(index);
    else if (scene_.Player()->WindowRect().contains(pos))
        emit windowActivated();
    event->accept();
}

// Tells the dock that the pointer is no longer inside, which removes the coordinates from the
// status line.
void LayoutView::leaveEvent(QEvent* event) {
    emit pointerMoved(QPointF(), false);
    QGraphicsView::leaveEvent(event);
}

void LayoutView::UpdateCursor(const QPointF& pos) {
    if (!editable_) {
        viewport()->unsetCursor();
        return;
    }
    LayoutHandle h = LayoutHandle::None;
    const int selected = scene_.SelectedRegion();
    if (selected >= 0)
        h = scene_.HandleAt(scene_.Item(size_t(selected))->BoxRect(), pos);
    // The player's grip wins over the inside of a region but not over a resize handle, as in
    // mousePressEvent.
    if ((h == LayoutHandle::None || h == LayoutHandle::Move) && scene_.OnPlayerGrip(pos))
        h = LayoutHandle::BottomRight;
    else if (h == LayoutHandle::None && scene_.RegionIndexAt(pos) >= 0)
        h = LayoutHandle::Move;
    viewport()->setCursor(CursorOf(h));
}

void LayoutView::drawBackground(QPainter* painter, const QRectF& rect) {
    painter->fillRect(rect, QColor(112, 112, 112));
}

// Paints over the items: the grid, or a message while the player has no size.
void LayoutView::drawForeground(QPainter* painter, const QRectF& rect) {
    const QRectF window = scene_.Player()->WindowRect();
    if (window.isEmpty()) {
        painter->save();
        // The text is placed in viewport pixels, so it stays readable and centred at every zoom
        // and scroll position. The restore below brings the scene transform back.
        painter->resetTransform();
        painter->setPen(Qt::white);
        painter->drawText(viewport()->rect().adjusted(8, 8, -8, -8),
                          Qt::AlignCenter | Qt::TextWordWrap,
                          QStringLiteral("The player window has no size yet."));
        painter->restore();
        return;
    }
    // Lines closer than 4 viewport pixels would merge into a grey area. The grid of 5 disappears
    // below a zoom of 0.8 and the grid of 10 below 0.4.
    if (grid_ == 0 || grid_ * ZoomFactor() < 4)
        return;
    // Only the exposed part of the window gets lines.
    const QRectF area = window.intersected(rect);
    if (area.isEmpty())
        return;
    QColor ink = ContrastColor(PlayerFillColor(scene_.Player()->Player().color));
    ink.setAlpha(56);
    // A cosmetic pen of width 0 stays one pixel wide at every zoom. The ink contrasts with the
    // player's colour and is mostly transparent, so the regions show through.
    QPen pen(ink, 0);
    pen.setCosmetic(true);
    painter->save();
    painter->setPen(pen);
    const qreal g = grid_;
    // Starts at the first multiple of the spacing inside the area, counted from the scene's
    // origin: a left edge at 12 with spacing 5 gives ceil(2.4) * 5 = 15. The lines therefore meet
    // when neighbouring parts are repainted separately.
    for (qreal x = std::ceil(area.left() / g) * g; x <= area.right(); x += g)
        painter->drawLine(QPointF(x, area.top()), QPointF(x, area.bottom()));
    for (qreal y = std::ceil(area.top() / g) * g; y <= area.bottom(); y += g)
        painter->drawLine(QPointF(area.left(), y), QPointF(area.right(), y));
    painter->restore();
}

// --- LayoutDock -------------------------------------------------------------------------------

LayoutDock::LayoutDock(CKelvaneView& tree, DocumentEditor& editor, SettingsStore& store,
                       FileChooser& chooser, QWidget* parent)
    : QDockWidget(QStringLiteral("Layout"), parent), tree_(tree), editor_(editor), store_(store),
      chooser_(chooser), scene_(std::make_unique<LayoutScene>(tree.Document())) {
    // The main window's saved state finds a dock by its object name.
    setObjectName(QStringLiteral("LayoutDock"));
    auto* body = new QWidget(this);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(2, 2, 2, 2);
    auto* viewButton = new QToolButton(body);
    viewButton->setObjectName(QStringLiteral("LayoutViewButton"));
    viewButton->setText(QStringLiteral("View"));
    viewButton->setPopupMode(QToolButton::InstantPopup);
    viewMenu_ = new QMenu(QStringLiteral("View"), viewButton);
    viewButton->setMenu(viewMenu_);
    bar->addWidget(viewButton);
    auto* zoomLabel = new QLabel(body);
    zoomLabel->setObjectName(QStringLiteral("LayoutZoom"));
    bar->addWidget(zoomLabel);
    bar->addStretch(1);
    column->addLayout(bar);

    view_ = new LayoutView(*scene_, body);
    column->addWidget(view_, 1);
    status_ = new QLabel(body);
    status_->setObjectName(QStringLiteral("LayoutStatus"));
    status_->setContentsMargins(4, 2, 4, 2);
    status_->setTextInteractionFlags(Qt::NoTextInteraction);
    column->addWidget(status_);
    setWidget(body);

    undo_ = &editor_.Stack();
    // Must come before ApplyGridSettings, which sets the check marks of these actions.
    BuildViewMenu();
    view_->SetEditable(true);
    const int grid = store_.GetProfileInt(kSettingsSection, "Grid", 0);
    const bool snap = store_.GetProfileInt(kSettingsSection, "Snap", 0) != 0;
    // A stored spacing other than 5 or 10 counts as no grid: 7 becomes 0.
    ApplyGridSettings(grid == 5 || grid == 10 ? uint32_t(grid) : 0, snap);

    connect(view_, &LayoutView::zoomChanged, zoomLabel, [this, zoomLabel] {
        // The text reads "125 %" or "50 % (Fit)": the percent sign before the second placeholder
        // is printed as it is.
        zoomLabel->setText(QStringLiteral("%1 %%2")
                               .arg(std::lround(view_->ZoomFactor() * 100))
                               .arg(view_->FitMode() ? QStringLiteral(" (Fit)") : QString()));
    });
    connect(view_, &LayoutView::regionGeometryChosen, this, &LayoutDock::OnRegionGeometryChosen);
    connect(view_, &LayoutView::undoRequested, this, &LayoutDock::Undo);
    connect(view_, &LayoutView::redoRequested, this, &LayoutDock::Redo);
    connect(view_, &LayoutView::playerSizeChosen, this, &LayoutDock::OnPlayerSizeChosen);
    connect(view_, &LayoutView::regionClicked, this, [this](int index) {
        // A click ends the run of arrow keys, so moving the region by key afterwards starts a new
        // undo step.
        runRegion_ = -1;
        scene_->SelectRegion(index);
        SelectTreeNodeOfRegion(index);
    });
    connect(view_, &LayoutView::windowClicked, this, [this] {
        scene_->SelectWindow();
        SelectTreeRootLayout();
    });
    // Only the canvas selection is cleared; the tree keeps its selected node.
    connect(view_, &LayoutView::emptyClicked, this, [this] { scene_->ClearLayoutSelection(); });
    connect(view_, &LayoutView::regionActivated, this, [this](int index) {
        // The tree's node must be selected first, because EditSelected works on the selected node.
        // FollowDocument then takes over what the editing changed.
        scene_->SelectRegion(index);
        SelectTreeNodeOfRegion(index);
        tree_.EditSelected();
        FollowDocument();
    });
    connect(view_, &LayoutView::windowActivated, this, [this] {
        scene_->SelectWindow();
        SelectTreeRootLayout();
        tree_.EditSelected();
        FollowDocument();
    });
    connect(view_, &LayoutView::pointerMoved, this, [this](const QPointF& pos, bool inside) {
        pointer_ = pos;
        pointerInside_ = inside;
        UpdateStatus();
    });
    connect(scene_.get(), &QGraphicsScene::selectionChanged, this, &LayoutDock::UpdateStatus);
    connect(scene_.get(), &LayoutScene::layoutChanged, this, &LayoutDock::UpdateStatus);

    // The tree tells of every change of the selection and of the document.
    connect(&tree_, &CKelvaneView::commandStateChanged, this, [this] {
        FollowDocument();
        FollowTreeSelection();
    });
    tree_.Document().AddObserver(this);
    FollowTreeSelection();
    UpdateStatus();
    // Runs after zoomChanged has been connected, so a successful fit also fills the zoom label.
    view_->ZoomToFit();
}

LayoutDock::~LayoutDock() {
    // No notice may reach the dock once its parts are going away.
    tree_.Document().RemoveObserver(this);
    // The view goes before the scene it shows.
    scene_->disconnect(this);
    // scene_ is a member and would be destroyed before the base class deletes the child widgets,
    // so the body holding the view is deleted here by hand.
    delete widget();
}

void LayoutDock::BuildViewMenu() {
    auto add = [this](const QString& text, const QString& name, const QList<QKeySequence>& keys) {
        QAction* a = viewMenu_->addAction(text);
        a->setObjectName(name);
        if (!keys.isEmpty()) {
            // The keys work while the focus is anywhere inside the dock.
            a->setShortcuts(keys);
            a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
            // A shortcut context counts from the widgets an action has been added to, so the dock
            // must hold the action as well as the menu.
            addAction(a);
        }
        return a;
    };
    connect(add(QStringLiteral("&Fit"), QStringLiteral("LayoutZoomFit"), {}), &QAction::triggered,
            view_, &LayoutView::ZoomToFit);
    connect(add(QStringLiteral("&100 %"), QStringLiteral("LayoutZoom100"), {}), &QAction::triggered,
            view_, &LayoutView::ZoomToActualSize);
    // The second key lets Ctrl and the equals key zoom in without Shift on keyboards where plus
    // shares that key.
    connect(add(QStringLiteral("Zoom &In"), QStringLiteral("LayoutZoomIn"),
                {QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)}),
            &QAction::triggered, view_, &LayoutView::ZoomIn);
    connect(add(QStringLiteral("Zoom &Out"), QStringLiteral("LayoutZoomOut"),
                {QKeySequence(Qt::CTRL | Qt::Key_Minus)}),
            &QAction::triggered, view_, &LayoutView::ZoomOut);
    viewMenu_->addSeparator();
    // The group is exclusive: checking one spacing unchecks the others.
    auto* grids = new QActionGroup(this);
    gridOff_ = add(QStringLiteral("&No Grid"), QStringLiteral("LayoutGridOff"), {});
    grid5_ = add(QStringLiteral("Grid of &5 Pixels"), QStringLiteral("LayoutGrid5"), {});
    grid10_ = add(QStringLiteral("Grid of 1&0 Pixels"), QStringLiteral("LayoutGrid10"), {});
    for (QAction* a : {gridOff_, grid5_, grid10_}) {
        a->setCheckable(true);
        grids->addAction(a);
    }
    snap_ = add(QStringLiteral("&Snap to Grid"), QStringLiteral("LayoutSnap"), {});
    snap_->setCheckable(true);
    // Stores the choice and then applies it. The lambdas below keep copies of this local function
    // because they outlive BuildViewMenu. They listen to triggered, which setChecked does not
    // emit, so setting the check marks does not call them again.
    auto choose = [this](uint32_t spacing, bool snap) {
        store_.WriteProfileInt(kSettingsSection, "Grid", int(spacing));
        store_.WriteProfileInt(kSettingsSection, "Snap", snap ? 1 : 0);
        ApplyGridSettings(spacing, snap);
    };
    connect(gridOff_, &QAction::triggered, this, [this, choose] { choose(0, snap_->isChecked()); });
    connect(grid5_, &QAction::triggered, this, [this, choose] { choose(5, snap_->isChecked()); });
    connect(grid10_, &QAction::triggered, this, [this, choose] { choose(10, snap_->isChecked()); });
    connect(snap_, &QAction::triggered, this,
            [this, choose](bool on) { choose(view_->GridSpacing(), on); });
}

// The notices share one order: end the key run if the change came from elsewhere, drop a running
// drag while the items still match the old regions, then let the scene take over the change.
void LayoutDock::RegionInserted(size_t index) {
    ForeignChange();
    view_->CancelDrag();
    scene_->RegionInserted(index);
}

void LayoutDock::RegionRemoved(size_t index) {
    ForeignChange();
    view_->CancelDrag();
    scene_->RegionRemoved(index);
}

void LayoutDock::RegionChanged(size_t index) {
    ForeignChange();
    view_->CancelDrag();
    scene_->RegionChanged(index);
}

void LayoutDock::PlayerChanged() {
    ForeignChange();
    view_->CancelDrag();
    scene_->PlayerChanged();
}

void LayoutDock::DocumentReset() {
    ForeignChange();
    view_->CancelDrag();
    scene_->Reset();
    // The selection is taken from the tree anew once the scene has been reset.
    FollowTreeSelection();
}

// Catches up with changes that came without a notice. A running drag is left alone so that its
// preview survives.
void LayoutDock::FollowDocument() {
    if (view_->Dragging())
        return;
    // A difference found here was made without a notice, so not by the canvas.
    if (scene_->Sync())
        ForeignChange();
}

// Changes the dock pushes itself must not end the run of arrow keys, or each key would become an
// undo step of its own.
void LayoutDock::ForeignChange() {
    if (!applyingOwn_)
        runRegion_ = -1;
}

// Pushes a change that stands as its own undo step. A null result from the editor means that
// nothing was pushed, and then documentChanged is not sent.
bool LayoutDock::PushCommand(std::unique_ptr<DocumentCommand> command) {
    // Set for the whole push, so that notices arriving during it count as the dock's own change.
    applyingOwn_ = true;
    const bool pushed = editor_.Push(std::move(command)) != nullptr;
    applyingOwn_ = false;
    // The result is ignored on purpose: a difference found here comes from the dock's own command
    // and must not end a key run, as it would in FollowDocument.
    scene_->Sync();
    if (pushed)
        emit documentChanged();
    return pushed;
}

// The counterpart of PushCommand for changes that may join the previous undo step: those with the
// same mergeKey form one run.
bool LayoutDock::PushChange(std::unique_ptr<DocumentChange> change, const QString& text,
                            int mergeKey) {
    applyingOwn_ = true;
    const bool applied = editor_.PushRun(std::move(change), text, mergeKey);
    applyingOwn_ = false;
    scene_->Sync();
    if (applied)
        emit documentChanged();
    return applied;
}

void LayoutDock::Undo() {
    if (undo_->canUndo())
        Step(true);
}

void LayoutDock::Redo() {
    if (undo_->canRedo())
        Step(false);
}

// Undo and redo drop a running drag first, since its start geometry may no longer hold. The key
// run ends as well, so the next arrow key starts a new step. The callers have checked that there
// is a step to take.
void LayoutDock::Step(bool back) {
    view_->CancelDrag();
    runRegion_ = -1;
    if (back)
        undo_->undo();
    else
        undo_->redo();
    scene_->Sync();
    UpdateStatus();
    emit documentChanged();
}

// Finds the tree node of a region in the document's list. The two are linked by name only: the
// name in each Region label under a Header is looked up in the list and its position compared with
// index. Returns kNoNode for a negative index, an empty tree or no match.
NodeId LayoutDock::RegionNodeOf(int index) const {
    const PresentationTree& tree = tree_.Tree();
    const RegionList& regions = tree_.Document().Regions();
    if (tree.Empty() || index < 0)
        return kNoNode;
    for (NodeId top = tree.FirstChild(tree.Root()); top != kNoNode; top = tree.NextSibling(top)) {
        if (tree.Kind(top) != NodeKind::Header)
            continue;
        for (NodeId n = tree.FirstChild(top); n != kNoNode; n = tree.NextSibling(n))
            if (tree.Kind(n) == NodeKind::Region &&
                regions.FindRegion(GetRegionNodeName(tree.Label(n))) == index)
                return n;
    }
    return kNoNode;
}

// Turns a geometry chosen on the canvas into an undoable change. Nothing happens when the region
// has no node in the tree or the index is past the end of the list.
void LayoutDock::OnRegionGeometryChosen(int index, const RegionGeometry& geometry, bool byKey) {
    const CKelvaneDoc& doc = tree_.Document();
    const NodeId node = RegionNodeOf(index);
    if (node == kNoNode || index >= int(doc.Regions().GetRegionCount()))
        return;
    // Works on a copy in which only the geometry is replaced, so the region's other attributes go
    // into the command unchanged.
    CSmilRegion edited = doc.Regions().At(size_t(index));
    // Pulling a left or top handle changes position and size together and counts as a resize.
    const bool resized = edited.width != geometry.width || edited.height != geometry.height;
    edited.left = geometry.left;
    edited.top = geometry.top;
    edited.width = geometry.width;
    edited.height = geometry.height;
    // Example: Right is pressed twice on region 2. The first press finds runRegion_ at -1 and
    // takes a new key; its push leaves the undo index at, say, 5. The second finds region 2 and
    // index 5 again, keeps the key and merges. Had another command raised the index to 6, it would
    // take a new key.
    int key = ChangeRunCommand::kNoRun;
    if (byKey) {
        // A key run continues while nothing else happened since its last key.
        if (runRegion_ != index || runIndex_ != undo_->index())
            runKey_ = (runKey_ + 1) & 0x3FFFFFFF;
        // The mask makes the counter wrap to 0 after 0x3FFFFFFF, so the key stays non-negative and
        // the addition cannot overflow.
        key = runKey_;
    }
    const QString text = resized ? QStringLiteral("Resize Region") : QStringLiteral("Move Region");
    // A drag is one command of its own; the keys of a run merge into one.
    const bool pushed = byKey ? PushChange(std::make_unique<ChangeRegion>(node, edited), text, key)
                              : PushCommand(std::make_unique<ChangeRegionCommand>(
                                    tree_.Document(), node, edited, text));
    // A drag or a refused push ends the run. The undo index is read after the push, because the
    // next key compares against the state this one left behind.
    runRegion_ = pushed && byKey ? index : -1;
    runIndex_ = undo_->index();
    UpdateStatus();
}

// Resizing the player by drag ends a key run and becomes one undo step.
void LayoutDock::OnPlayerSizeChosen(const PlayerSize& size) {
    runRegion_ = -1;
    const CKelvaneDoc& doc = tree_.Document();
    // Asks first when the new size would cut off regions: with regions reaching to 640, a width of
    // 600 asks and 640 does not. No is the default, and after it nothing is pushed; the view's
    // release handler then puts the old size back.
    if (size.width < doc.Regions().GetRegionsRight() ||
        size.height < doc.Regions().GetRegionsBottom()) {
        const auto answer = QMessageBox::question(
            window(), QStringLiteral("Layout"), QString::fromUtf8(kClipQuestion),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (answer != QMessageBox::Yes)
            return;
    }
    PlayerAttributes player = doc.Player();
    player.width = size.width;
    player.height = size.height;
    PushCommand(std::make_unique<ChangePlayerCommand>(tree_.Document(), player,
                                                      QStringLiteral("Resize Player")));
    UpdateStatus();
}

// Carries the tree's selection over to the canvas. A region or the Root Layout is selected there,
// a clip only highlights the region it names, and any other node clears both. A highlight index of
// -1 means none.
void LayoutDock::FollowTreeSelection() {
    // The canvas is selecting the node itself, so its own selection is already right.
    if (selectingInTree_)
        return;
    const PresentationTree& tree = tree_.Tree();
    const NodeId node = tree_.SelectedNode();
    const RegionList& regions = tree_.Document().Regions();
    if (node == kNoNode || !tree.IsValid(node)) {
        scene_->ClearLayoutSelection();
        scene_->HighlightRegion(-1);
        return;
    }
    const NodeKind kind = tree.Kind(node);
    if (kind == NodeKind::Region) {
        scene_->HighlightRegion(-1);
        scene_->SelectRegion(regions.FindRegion(GetRegionNodeName(tree.Label(node))));
    } else if (kind == NodeKind::RootLayout) {
        scene_->HighlightRegion(-1);
        scene_->SelectWindow();
    } else if (IsClip(kind)) {
        // The clip's region is highlighted and not selected, so the arrow keys and resize handles
        // do not act on it.
        scene_->ClearLayoutSelection();
        const std::string region = GetNodeRegion(tree.Label(node));
        scene_->HighlightRegion(region.empty() ? -1 : regions.FindRegion(region));
    } else {
        scene_->ClearLayoutSelection();
        scene_->HighlightRegion(-1);
    }
}

// Selects the tree node of a region clicked on the canvas, found by name as in RegionNodeOf.
// Without a match the tree's selection stays.
void LayoutDock::SelectTreeNodeOfRegion(int index) {
    const PresentationTree& tree = tree_.Tree();
    const RegionList& regions = tree_.Document().Regions();
    if (tree.Empty() || index < 0)
        return;
    for (NodeId top = tree.FirstChild(tree.Root()); top != kNoNode; top = tree.NextSibling(top)) {
        if (tree.Kind(top) != NodeKind::Header)
            continue;
        for (NodeId n = tree.FirstChild(top); n != kNoNode; n = tree.NextSibling(n)) {
            if (tree.Kind(n) == NodeKind::Region &&
                regions.FindRegion(GetRegionNodeName(tree.Label(n))) == index) {
                // Selecting the node makes the tree report a change, which leads to
                // FollowTreeSelection. The flag must cover the call, or the canvas selection would
                // be set a second time from the tree.
                selectingInTree_ = true;
                tree_.SelectNode(n);
                selectingInTree_ = false;
                return;
            }
        }
    }
}

// Selects the first Root Layout node under a Header; without one the tree's selection stays.
void LayoutDock::SelectTreeRootLayout() {
    const PresentationTree& tree = tree_.Tree();
    if (tree.Empty())
        return;
    for (NodeId top = tree.FirstChild(tree.Root()); top != kNoNode; top = tree.NextSibling(top)) {
        if (tree.Kind(top) != NodeKind::Header)
            continue;
        for (NodeId n = tree.FirstChild(top); n != kNoNode; n = tree.NextSibling(n)) {
            if (tree.Kind(n) == NodeKind::RootLayout) {
                selectingInTree_ = true;
                tree_.SelectNode(n);
                selectingInTree_ = false;
                return;
            }
        }
    }
}

// Builds the line from the pointer position, while it is inside the window, and the selected
// region or player. With neither, the label becomes empty.
void LayoutDock::UpdateStatus() {
    QStringList parts;
    if (pointerInside_)
        parts
            << QStringLiteral("%1, %2").arg(std::floor(pointer_.x())).arg(std::floor(pointer_.y()));
    const int selected = scene_->SelectedRegion();
    if (selected >= 0) {
        // Reads the shown region, not the document's, so the numbers follow a drag while it is
        // still a preview.
        const CSmilRegion& r = scene_->Item(size_t(selected))->Shown();
        parts << QStringLiteral("%1: %2, %3, %4 \u00d7 %5")
                     .arg(FromBytes(r.name))
                     .arg(r.left)
                     .arg(r.top)
                     .arg(r.width)
                     .arg(r.height);
    } else if (scene_->WindowSelected()) {
        const QRectF w = scene_->Player()->WindowRect();
        parts << QStringLiteral("Player: %1 \u00d7 %2").arg(w.width()).arg(w.height());
    }
    status_->setText(parts.join(QStringLiteral("    ")));
}

// Brings the view and the menu to the same state. Without a grid, Snap is disabled but keeps its
// check mark, so choosing a grid again brings the earlier setting back.
void LayoutDock::ApplyGridSettings(uint32_t spacing, bool snap) {
    view_->SetGrid(spacing, snap);
    if (gridOff_) {
        gridOff_->setChecked(spacing == 0);
        grid5_->setChecked(spacing == 5);
        grid10_->setChecked(spacing == 10);
        snap_->setChecked(snap);
        snap_->setEnabled(spacing != 0);
    }
}

// Encodes the picture in memory and writes the file only when that has succeeded, so a failed
// encoding leaves an existing file untouched. On false, error holds a sentence for the user. A
// scale of 0 or less goes to the size check as 0.
bool LayoutDock::WriteLayoutPicture(const CKelvaneDoc& doc, const QString& path, int scale,
                                    QString& error) {
    const PlayerAttributes& player = doc.Player();
    const std::string refusal = LayoutPictureSizeError(player, scale > 0 ? uint64_t(scale) : 0);
    if (!refusal.empty()) {
        error = Sentence(refusal);
        return false;
    }
    QByteArray bytes;
    // Only the extension decides the format, in upper or lower case; a path with any other
    // extension gets PNG data.
    if (path.endsWith(QStringLiteral(".svg"), Qt::CaseInsensitive)) {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QSvgGenerator svg;
        svg.setOutputDevice(&buffer);
        // The view box equals the size, so one SVG unit is one picture pixel: a player of 320 x
        // 240 at scale 3 gives 960 x 720.
        const QSize size(int(player.width) * scale, int(player.height) * scale);
        svg.setSize(size);
        svg.setViewBox(QRect(QPoint(0, 0), size));
        svg.setTitle(FromBytes(doc.GetTitle()));
        QPainter p(&svg);
        PaintLayout(p, player, doc.Regions(), scale, false);
        // The generator completes its output when painting ends, so this must happen before the
        // bytes are written to the file.
        p.end();
    } else {
        const QImage image = RenderLayoutImage(player, doc.Regions(), scale, false);
        if (image.isNull()) {
            error = QStringLiteral("There is not enough memory for the picture.");
            return false;
        }
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        if (!image.save(&buffer, "PNG")) {
            error = QStringLiteral("The picture cannot be encoded as PNG.");
            return false;
        }
    }
    std::string why;
    // The length is passed explicitly because PNG data contains zero bytes.
    if (!WriteFileAtomically(path.toStdString(),
                             std::string_view(bytes.constData(), size_t(bytes.size())), why)) {
        error = Sentence(why);
        return false;
    }
    return true;
}

// Asks for a file and then a scale, and writes the picture. Cancelling either dialog ends it
// without writing.
void LayoutDock::ExportPicture() {
    const QString caption = QStringLiteral("Export Layout Picture");
    const CKelvaneDoc& doc = tree_.Document();
    // Checked at scale 1 before any dialog, so the user does not choose a file for a picture that
    // cannot be made at all.
    const std::string refusal = LayoutPictureSizeError(doc.Player(), 1);
    if (!refusal.empty()) {
        QMessageBox::warning(window(), caption, Sentence(refusal));
        return;
    }
    FileChooserRequest request;
    request.title = caption;
    request.defaultExtension = QStringLiteral("png");
    request.filter = QStringLiteral("PNG Picture (*.png)|*.png|SVG Picture (*.svg)|*.svg||");
    request.filterIndex = 1;
    // Removes only the last extension of the title: "show.v2.smil" suggests "show.v2.png".
    QString base = QFileInfo(FromBytes(doc.GetTitle())).completeBaseName();
    if (base.isEmpty())
        base = QStringLiteral("layout");
    request.initialFileName = base + QStringLiteral(".png");
    request.saveStyle = true;
    const FileChooserResult chosen = chooser_.Run(window(), request);
    if (!chosen.accepted || chosen.path.isEmpty())
        return;
    QString path = chosen.path;
    // A name typed without an extension gets that of the chosen filter. Filters count from 1, so 2
    // is SVG. An extension the user typed is kept and wins over the filter.
    if (QFileInfo(path).suffix().isEmpty())
        path += chosen.filterIndex == 2 ? QStringLiteral(".svg") : QStringLiteral(".png");

    const uint64_t largest = std::max(doc.Player().width, doc.Player().height);
    // The division rounds down, so the longer side times the scale stays within the limit: with a
    // limit of 10000, a player of 1920 x 1080 could go up to 5. The lower bound of 1 keeps the
    // dialog's range valid.
    const int maxScale = int(std::max<uint64_t>(1, kMaxLayoutPictureSide / largest));
    bool ok = false;
    const int scale = QInputDialog::getInt(
        window(), caption,
        QStringLiteral("Scale (the picture is the player's size, %1 \u00d7 %2, times this):")
            .arg(doc.Player().width)
            .arg(doc.Player().height),
        1, 1, maxScale, 1, &ok);
    if (!ok)
        return;
    QString error;
    if (!WriteLayoutPicture(doc, path, scale, error))
        QMessageBox::critical(
            window(), caption,
            QStringLiteral("Cannot write %1:\n%2").arg(QDir::toNativeSeparators(path), error));
}

} // namespace kelvane
