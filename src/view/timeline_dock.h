#pragma once
#include <QAbstractScrollArea>
#include <QAbstractTableModel>
#include <QDockWidget>
#include <QTimer>
#include <memory>

#include "model/timeline.h"

class QLabel;

namespace kelvane {

class CKelvaneView;
class DocumentNotices;

// The timed nodes of the presentation, in tree order: the node's label, its begin and its
// end in seconds ("?" when unknown). The canvas draws from it; the values are also there for
// a reader of the model (milliseconds under Qt::UserRole, -1 when unknown).
class TimelineModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    TimelineModel(const PresentationTree& tree, QObject* parent = nullptr);

    // Replaces the timeline (one model reset).
    void SetTimeline(PresentationTimeline timeline);
    const PresentationTimeline& Timeline() const { return timeline_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

  private:
    const PresentationTree& tree_;
    PresentationTimeline timeline_;
};

// Draws each timed node's span as a bar on a time ruler, one row per row the tree view
// shows, at the same height as that row: rows follow the tree's expand state and scroll
// position. Beside the tree the rows line up with the tree's on the screen; elsewhere they
// start at the canvas's top. The ruler runs along the bottom. Unknown ends fade out.
// Horizontally it scrolls and zooms on its own.
class TimelineCanvas : public QAbstractScrollArea {
    Q_OBJECT
  public:
    TimelineCanvas(CKelvaneView& view, const TimelineModel& model, QWidget* parent = nullptr);

    static constexpr int kRulerHeight = 20;
    // Pixels per second; zoom keeps it within [kMinScale, kMaxScale].
    double Scale() const { return scale_; }
    void SetScale(double pixelsPerSecond);
    void ZoomIn() { SetScale(scale_ * 1.5); }
    void ZoomOut() { SetScale(scale_ / 1.5); }
    static constexpr double kMinScale = 0.001;
    static constexpr double kMaxScale = 2000;

    // The x position (viewport coordinates) of a time.
    int XOf(int64_t ms) const;
    // The bar of the node as drawn now, in viewport coordinates; empty when the node has no
    // span, its row is not shown, or its begin is unknown.
    QRect BarRect(NodeId node) const;
    // The node whose bar lies at pos (viewport coordinates), or kNoNode.
    NodeId NodeAt(const QPoint& pos) const;
    // The contents changed: new spans, rows, or scroll position.
    void Changed();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void moveEvent(QMoveEvent* event) override;

  private:
    void UpdateScrollRange();
    // The node of the tree's row at the given height of this viewport, or kNoNode.
    NodeId TreeRowAt(int y) const;
    // Where the tree viewport's top lies in this viewport.
    int RowOffset() const;
    int RulerTop() const { return viewport()->height() - kRulerHeight; }
    // The width an unknown end fades out over.
    static constexpr int kFadeWidth = 60;

    CKelvaneView& view_;
    const TimelineModel& model_;
    double scale_ = 20;
};

// The "Timeline" dock: the canvas with zoom buttons, recomputed after every notice of the
// document and its tree; a document replaced as a whole empties it at once.
class TimelineDock : public QDockWidget {
    Q_OBJECT
  public:
    TimelineDock(CKelvaneView& view, QWidget* parent = nullptr);
    ~TimelineDock() override;

    TimelineModel& Model() { return *model_; }
    TimelineCanvas& Canvas() { return *canvas_; }
    // "Length 2:35.5" or "Length unknown".
    QString LengthText() const;

    // Recompute soon (after the changes of the moment), or now.
    void Refresh();
    void ComputeNow();

  signals:
    void timelineChanged();

  private:
    CKelvaneView& view_;
    TimelineModel* model_ = nullptr;
    TimelineCanvas* canvas_ = nullptr;
    QTimer computeTimer_;
    std::unique_ptr<DocumentNotices> notices_;
};

} // namespace kelvane
