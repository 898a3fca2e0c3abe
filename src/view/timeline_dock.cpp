/*
 * Computes when the document's nodes begin and end and draws those spans as bars lined up with the
 * tree's rows. A document notice starts a short timer in TimelineDock, ComputeNow then replaces
 * the timeline in TimelineModel, and the model's reset makes TimelineCanvas refresh its scroll
 * range and repaint. The canvas stores no row layout: painting and hit testing ask the tree view
 * for rows and the model for spans. Horizontal scroll and scale belong to the canvas, vertical
 * scrolling to the tree view.
 */
#include "view/timeline_dock.h"

#include <QHBoxLayout>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "base/qstring_bytes.h"
#include "view/document_notices.h"
#include "view/kelvane_view.h"
#include "view/presentation_model.h"

namespace kelvane {

namespace {

constexpr int kComputeDelayMs = 20;
constexpr int kLeftMargin = 6;
// In pixels; leaves room for a label to the right of each tick.
constexpr int kMinTickSpacing = 64;

const QColor kBarColor(70, 130, 200);
const QColor kZeroColor(40, 80, 140);

// A ruler label: seconds below a minute ("12.5s"), minutes and seconds above ("2:05").
QString RulerLabel(int64_t ms, int64_t step) {
    if (ms < 60000) {
        // Steps below a second are 100, 200 or 500 ms, so one decimal shows them exactly.
        if (step < 1000)
            return QString::number(static_cast<double>(ms) / 1000.0, 'f', 1) + QLatin1Char('s');
        return QString::number(ms / 1000) + QLatin1Char('s');
    }
    const int64_t s = ms / 1000;
    // Hours are not split off: 7200000 ms gives "120:00".
    return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

// --- TimelineModel -------------------------------------------------------------------------

TimelineModel::TimelineModel(const PresentationTree& tree, QObject* parent)
    : QAbstractTableModel(parent), tree_(tree) {}

void TimelineModel::SetTimeline(PresentationTimeline timeline) {
    // The canvas listens for modelReset, so this reset is also what makes it repaint.
    beginResetModel();
    timeline_ = std::move(timeline);
    endResetModel();
}

int TimelineModel::rowCount(const QModelIndex& parent) const {
    // A table has no nested rows, so a valid parent reports none.
    return parent.isValid() ? 0 : static_cast<int>(timeline_.Nodes().size());
}

int TimelineModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 3;
}

QVariant TimelineModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const TimedNode& n = timeline_.Nodes()[static_cast<size_t>(index.row())];
    const int64_t ms = index.column() == 1 ? n.span.begin : n.span.end;
    if (role == Qt::DisplayRole) {
        // Until the next recompute the timeline can be older than the tree; a node removed since
        // then gets an empty label.
        if (index.column() == 0)
            return tree_.IsValid(n.node) ? FromBytes(tree_.Label(n.node)) : QString();
        return QString::fromStdString(FormatSeconds(ms));
    }
    // The first column carries the node id here instead of a time, so a reader can get from a row
    // back to the tree.
    if (role == Qt::UserRole)
        return index.column() == 0 ? QVariant(static_cast<qulonglong>(n.node))
                                   : QVariant(static_cast<qlonglong>(ms));
    return {};
}

QVariant TimelineModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section > 2)
        return {};
    static const char* const kHeads[] = {"Node", "Begin", "End"};
    return QString::fromLatin1(kHeads[section]);
}

// --- TimelineCanvas ------------------------------------------------------------------------

TimelineCanvas::TimelineCanvas(CKelvaneView& view, const TimelineModel& model, QWidget* parent)
    : QAbstractScrollArea(parent), view_(view), model_(model) {
    setObjectName(QStringLiteral("TimelineCanvas"));
    // Vertical position comes from the tree view's scroll bar, so the canvas needs none of its
    // own.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    // The rows follow the tree: its scrolling, expanding and collapsing.
    auto changed = [this] { Changed(); };
    connect(view.verticalScrollBar(), &QScrollBar::valueChanged, this, changed);
    connect(&view, &TreeRowsView::expanded, this, changed);
    connect(&view, &TreeRowsView::collapsed, this, changed);
    connect(&model, &QAbstractItemModel::modelReset, this, changed);
}

void TimelineCanvas::SetScale(double pixelsPerSecond) {
    // Clamping before the comparison makes zooming at either limit a no-op without a repaint.
    const double s = std::clamp(pixelsPerSecond, kMinScale, kMaxScale);
    if (s == scale_)
        return;
    scale_ = s;
    Changed();
}

int TimelineCanvas::XOf(int64_t ms) const {
    // At 20 pixels per second and scroll 0, 2500 ms gives 50 plus the margin of 6, so x is 56. The
    // work is done in double and clamped, because a far-off time at a high scale would not fit an
    // int and the conversion would be undefined.
    const double x = static_cast<double>(ms) * scale_ / 1000.0;
    const double v = kLeftMargin + x - horizontalScrollBar()->value();
    return static_cast<int>(std::clamp(v, -1e9, 1e9));
}

void TimelineCanvas::UpdateScrollRange() {
    int64_t last = 0;
    // An open-ended node counts by its begin, and the width added below leaves room for its fade.
    // With the last time at 120000 ms, 20 pixels per second and a 400-pixel viewport, the content
    // is 2400 + 6 + 60 = 2466 wide and the range runs to 2066.
    for (const TimedNode& n : model_.Timeline().Nodes()) {
        if (n.span.end != kUnknownTime)
            last = std::max(last, n.span.end);
        else if (n.span.begin != kUnknownTime)
            last = std::max(last, n.span.begin);
    }
    const double width = static_cast<double>(last) * scale_ / 1000.0 + kLeftMargin + kFadeWidth;
    const int range = static_cast<int>(std::clamp(width - viewport()->width(), 0.0, 1e9));
    horizontalScrollBar()->setRange(0, range);
    horizontalScrollBar()->setPageStep(viewport()->width());
}

void TimelineCanvas::Changed() {
    UpdateScrollRange();
    viewport()->update();
}

int TimelineCanvas::RowOffset() const {
    // Both viewports are mapped to screen coordinates because they can sit in different parents or
    // windows.
    const QWidget* tree = view_.viewport();
    const QRect t(tree->mapToGlobal(QPoint(0, 0)), tree->size());
    const QRect c(viewport()->mapToGlobal(QPoint(0, 0)), viewport()->size());
    const int overlap = std::min(t.bottom(), c.bottom()) - std::max(t.top(), c.top());
    // Beside means no horizontal overlap and a vertical overlap of more than half the shorter
    // viewport. With the tree's top at screen y 100 and the canvas's at 130 the offset is -30, so
    // the first 30 pixels of the tree lie above the canvas. Otherwise the offset is 0 and the rows
    // start at the canvas's top.
    const bool beside = (t.right() < c.left() || c.right() < t.left()) &&
                        overlap > std::min(t.height(), c.height()) / 2;
    return beside ? t.top() - c.top() : 0;
}

NodeId TimelineCanvas::TreeRowAt(int y) const {
    // Bars are clipped at the ruler, so a point on it must not hit a row hidden behind it.
    if (y >= RulerTop())
        return kNoNode;
    // Subtracting the offset turns a canvas height into a tree viewport height; x only has to fall
    // inside the tree's viewport.
    return view_.NodeAt(QPoint(1, y - RowOffset()));
}

QRect TimelineCanvas::BarRect(NodeId node) const {
    const TimeSpan* span = model_.Timeline().SpanOf(node);
    if (!span || span->begin == kUnknownTime)
        return {};
    const QRect row = view_.RowRect(node);
    if (row.isEmpty())
        return {};
    // The bar is inset by 2 pixels above and below: a 20-pixel row at 40 gives a bar at 42, 16
    // high. The minimum width of 2 keeps zero-length and very short spans visible.
    const int top = row.top() + RowOffset() + 2;
    const int height = std::max(row.height() - 4, 2);
    const int left = XOf(span->begin);
    const int right = span->end == kUnknownTime ? left + kFadeWidth : XOf(span->end);
    return QRect(left, top, std::max(right - left, 2), height);
}

NodeId TimelineCanvas::NodeAt(const QPoint& pos) const {
    const NodeId node = TreeRowAt(pos.y());
    if (node == kNoNode)
        return kNoNode;
    // A short bar is easy to hit: a few pixels around it count.
    const QRect bar = BarRect(node).adjusted(-3, 0, 3, 0);
    // The widening is horizontal only, so the empty rectangle of a node without a bar keeps its
    // zero height and contains no point.
    return bar.contains(pos) ? node : kNoNode;
}

void TimelineCanvas::paintEvent(QPaintEvent*) {
    QPainter p(viewport());
    const QRect area = viewport()->rect();
    const QPalette& pal = palette();

    // The ruler along the bottom: a tick every so many seconds, labelled.
    const int ruler = RulerTop();
    p.fillRect(QRect(0, ruler, area.width(), kRulerHeight), pal.window());
    p.setPen(pal.color(QPalette::Mid));
    p.drawLine(0, ruler, area.width(), ruler);
    static const int64_t kSteps[] = {100,     200,     500,     1000,     2000,     5000,    10000,
                                     15000,   30000,   60000,   120000,   300000,   600000,  900000,
                                     1800000, 3600000, 7200000, 18000000, 36000000, 86400000};
    // Picks the first step at least kMinTickSpacing wide. At 20 pixels per second 2000 ms is only
    // 40 pixels, so 5000 ms with 100 is chosen. At kMinScale the last step still covers 86 pixels,
    // so the search succeeds at every scale SetScale allows.
    int64_t step = kSteps[std::size(kSteps) - 1];
    for (int64_t s : kSteps) {
        if (static_cast<double>(s) * scale_ / 1000.0 >= kMinTickSpacing) {
            step = s;
            break;
        }
    }
    // The inverse of XOf for x = 0: scroll 206 at 20 pixels per second gives 10000 ms. The lower
    // bound keeps the margin from producing negative times.
    const double firstMs =
        std::max(0.0, (horizontalScrollBar()->value() - kLeftMargin) * 1000.0 / scale_);
    QFont small = font();
    small.setPointSizeF(std::max(6.0, small.pointSizeF() * 0.85));
    p.setFont(small);
    // Rounding down to a multiple of the step puts the first tick at or before the left edge and
    // keeps ticks on round times while scrolling. The loop has no condition of its own; it ends
    // once a tick passes the right edge.
    for (int64_t t = static_cast<int64_t>(firstMs / static_cast<double>(step)) * step;; t += step) {
        const int x = XOf(t);
        if (x > area.width())
            break;
        p.setPen(pal.color(QPalette::Mid));
        p.drawLine(x, ruler, x, ruler + 5);
        p.setPen(pal.color(QPalette::WindowText));
        p.drawText(x + 2, ruler + kRulerHeight - 4, RulerLabel(t, step));
    }

    // One row per shown tree row.
    const int offset = RowOffset();
    // Keeps bars of rows that reach below the ruler's top from painting over it.
    p.setClipRect(QRect(0, 0, area.width(), ruler));
    const int rowHeight = std::max(1, view_.RowHeight());
    // y is in tree viewport coordinates and y + offset in canvas coordinates. A negative offset
    // skips the rows above the canvas: with -30 the walk begins at y 30. That may be the middle of
    // a row, so the row's true top is taken from RowRect.
    for (int y = std::max(0, -offset); y < view_.viewport()->height() && y + offset < ruler;
         y += rowHeight) {
        const NodeId node = view_.NodeAt(QPoint(1, y));
        if (node == kNoNode)
            break;
        const QRect row = view_.RowRect(node);
        const TimeSpan* span = model_.Timeline().SpanOf(node);
        // A node without a span leaves its row blank, with no selection background either.
        if (!span)
            continue;
        const bool selected = node == view_.SelectedNode();
        if (selected)
            p.fillRect(QRect(0, row.top() + offset, area.width(), row.height()),
                       pal.color(QPalette::AlternateBase));
        const QRect bar = BarRect(node);
        if (bar.isEmpty()) {
            // Unknown begin: where it starts cannot be told.
            p.setPen(pal.color(QPalette::PlaceholderText));
            p.drawText(QRect(kLeftMargin, row.top() + offset, 40, row.height()),
                       Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("?"));
            continue;
        }
        if (span->end == kUnknownTime) {
            // BarRect made this bar kFadeWidth wide, so the gradient runs over the same area that
            // a click hits.
            QLinearGradient fade(bar.topLeft(), bar.topRight());
            fade.setColorAt(0, kBarColor);
            QColor clear = kBarColor;
            clear.setAlpha(0);
            fade.setColorAt(1, clear);
            p.fillRect(bar, fade);
        } else {
            // A zero-length span has a bar only 2 pixels wide; the darker colour tells it from a
            // short one.
            p.fillRect(bar, span->end == span->begin ? kZeroColor : kBarColor);
        }
        if (selected) {
            p.setPen(QPen(pal.color(QPalette::Highlight), 2));
            // drawRect strokes along the right and bottom edges one pixel past the rectangle,
            // hence the adjustment.
            p.drawRect(bar.adjusted(0, 0, -1, -1));
        }
    }
}

void TimelineCanvas::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        const NodeId node = NodeAt(event->position().toPoint());
        // Only a press on a bar selects; a press elsewhere in the row goes on to the base class.
        if (node != kNoNode) {
            view_.SelectNode(node);
            viewport()->update();
            return;
        }
    }
    QAbstractScrollArea::mousePressEvent(event);
}

void TimelineCanvas::wheelEvent(QWheelEvent* event) {
    if (event->modifiers() & Qt::ControlModifier) {
        if (event->angleDelta().y() > 0)
            ZoomIn();
        else if (event->angleDelta().y() < 0)
            ZoomOut();
        event->accept();
        return;
    }
    // Up and down scroll the tree, whose rows the canvas follows.
    if (event->angleDelta().y() != 0 && !(event->modifiers() & Qt::ShiftModifier)) {
        QScrollBar* bar = view_.verticalScrollBar();
        // A wheel notch is 120 units, and turning up is positive. One notch up with a single step
        // of 20 lowers the value by 1 * 20 * 3 = 60. The canvas then repaints through the bar's
        // valueChanged signal.
        bar->setValue(bar->value() - event->angleDelta().y() / 120 * bar->singleStep() * 3);
        event->accept();
        return;
    }
    QAbstractScrollArea::wheelEvent(event);
}

void TimelineCanvas::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // The range is content width less viewport width, so it is stale after a resize.
    UpdateScrollRange();
}

void TimelineCanvas::scrollContentsBy(int, int) {
    // Repaints in full instead of shifting pixels: XOf reads the new scroll value, and the ruler
    // derives its first tick from it.
    viewport()->update();
}

void TimelineCanvas::moveEvent(QMoveEvent* event) {
    QAbstractScrollArea::moveEvent(event);
    // RowOffset depends on where the canvas lies on the screen, so a move can shift the bars
    // against the tree.
    viewport()->update();
}

// --- TimelineDock --------------------------------------------------------------------------

TimelineDock::TimelineDock(CKelvaneView& view, QWidget* parent)
    : QDockWidget(QStringLiteral("Timeline"), parent), view_(view) {
    setObjectName(QStringLiteral("TimelineDock"));
    auto* body = new QWidget(this);
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(2, 2, 2, 2);
    // The canvas holds a reference to the model, so the model is created first.
    model_ = new TimelineModel(view.Tree(), this);
    canvas_ = new TimelineCanvas(view, *model_, body);
    auto* buttons = new QHBoxLayout;
    auto* zoomOut = new QToolButton(body);
    zoomOut->setText(QStringLiteral("\u2212"));
    zoomOut->setToolTip(QStringLiteral("Zoom out (Ctrl+wheel)"));
    zoomOut->setObjectName(QStringLiteral("TimelineZoomOut"));
    auto* zoomIn = new QToolButton(body);
    zoomIn->setText(QStringLiteral("+"));
    zoomIn->setToolTip(QStringLiteral("Zoom in (Ctrl+wheel)"));
    zoomIn->setObjectName(QStringLiteral("TimelineZoomIn"));
    buttons->addWidget(zoomOut);
    buttons->addWidget(zoomIn);
    buttons->addStretch();
    layout->addWidget(canvas_, 1);
    layout->addLayout(buttons);
    setWidget(body);
    connect(zoomIn, &QToolButton::clicked, canvas_, &TimelineCanvas::ZoomIn);
    connect(zoomOut, &QToolButton::clicked, canvas_, &TimelineCanvas::ZoomOut);

    computeTimer_.setSingleShot(true);
    computeTimer_.setInterval(kComputeDelayMs);
    connect(&computeTimer_, &QTimer::timeout, this, &TimelineDock::ComputeNow);
    notices_ = std::make_unique<DocumentNotices>(
        view.Document(), [this] { Refresh(); },
        [this] {
            // The old spans name nodes of the replaced document, so they are dropped now instead
            // of being drawn until the timer fires.
            model_->SetTimeline({});
            Refresh();
        });
    // The selection shows on the canvas too.
    connect(&view, &CKelvaneView::commandStateChanged, canvas_,
            [this] { canvas_->viewport()->update(); });
    // Fills the canvas at once, since no notice may come until the document is edited.
    ComputeNow();
}

// Defined here because the header only forward-declares DocumentNotices, and unique_ptr needs the
// complete type to delete it.
TimelineDock::~TimelineDock() = default;

void TimelineDock::Refresh() {
    // A running timer is left alone rather than restarted. A burst of notices shares one
    // recompute, and a steady stream cannot keep postponing it.
    if (!computeTimer_.isActive())
        computeTimer_.start();
}

void TimelineDock::ComputeNow() {
    // A direct call covers any pending request, so the timer need not compute the same thing
    // again.
    computeTimer_.stop();
    model_->SetTimeline(PresentationTimeline::Compute(view_.Tree()));
    // Emitted after the model is updated, so a slot that calls LengthText reads the new length.
    emit timelineChanged();
}

QString TimelineDock::LengthText() const {
    return QStringLiteral("Length ") +
           QString::fromStdString(FormatLength(model_->Timeline().Length()));
}

} // namespace kelvane
