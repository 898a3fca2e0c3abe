#pragma once
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QString>
#include <cstdint>
#include <vector>

#include "model/document.h"
#include "model/region.h"

namespace kelvane {

class LayoutScene;

// The parts of a selected region (or of the player window) that the mouse can take hold of.
enum class LayoutHandle {
    None,
    Move,
    TopLeft,
    Top,
    TopRight,
    Right,
    BottomRight,
    Bottom,
    BottomLeft,
    Left,
};

// The player window: a rectangle of the player's size in its colour (black without one),
// with the grip at its bottom-right corner that resizes it.
class PlayerItem : public QGraphicsItem {
  public:
    enum { Type = UserType + 1 };
    explicit PlayerItem(LayoutScene& scene);

    void SetPlayer(const PlayerAttributes& player);
    const PlayerAttributes& Player() const { return player_; }
    // The size shown while the corner is dragged; the player's own size otherwise.
    void SetShownSize(uint32_t width, uint32_t height);
    QRectF WindowRect() const { return QRectF(0, 0, shownWidth_, shownHeight_); }

    int type() const override { return Type; }
    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;
    // Lets the item follow a new view scale (its grip keeps its size on the screen).
    void ScaleChanged() { prepareGeometryChange(); }

  private:
    LayoutScene& scene_;
    PlayerAttributes player_;
    uint32_t shownWidth_ = 0;
    uint32_t shownHeight_ = 0;
};

// One region: its box drawn as the layout pictures draw it, and, when selected, the handles.
// It shows the values it was last given; the scene gives them from the document.
class RegionItem : public QGraphicsItem {
  public:
    enum { Type = UserType + 2 };
    RegionItem(LayoutScene& scene, const CSmilRegion& region);

    const CSmilRegion& Region() const { return region_; }
    // New values: geometry, colour, label.
    void SetRegion(const CSmilRegion& region);
    // The geometry shown while the region is dragged; the region's own otherwise.
    void SetShownGeometry(uint32_t left, uint32_t top, uint32_t width, uint32_t height);
    // The region as shown: its values with the geometry shown.
    const CSmilRegion& Shown() const { return shown_; }
    QRectF BoxRect() const;

    // The region the selected clip plays in is highlighted.
    void SetHighlighted(bool on);
    bool Highlighted() const { return highlighted_; }

    int type() const override { return Type; }
    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;
    void ScaleChanged() { prepareGeometryChange(); }
    // The label as last fitted into the box (tests and the benchmark look at it).
    QString FittedLabel(qreal deviceWidth) const;

  private:
    LayoutScene& scene_;
    CSmilRegion region_;
    CSmilRegion shown_;
    QString label_;
    bool highlighted_ = false;
    mutable QString fitted_;
    mutable qreal fittedWidth_ = -1;
};

// The scene of the layout canvas: the player window and one item per region of the
// document, stacked as the player stacks them. It reads the document and never changes it;
// the canvas brings it in step after every change (Sync, or the finer notices).
class LayoutScene : public QGraphicsScene {
    Q_OBJECT
  public:
    explicit LayoutScene(const CKelvaneDoc& doc, QObject* parent = nullptr);
    ~LayoutScene() override;

    const CKelvaneDoc& Document() const { return doc_; }

    // Brings the scene in step with the document: the player, and every region whose values
    // differ from its item's; items are added or removed at the end of the list as the count
    // changed. Returns true when anything changed.
    bool Sync();
    // Finer notices: region index changed, was inserted or removed; the player changed; the
    // whole document is new.
    void RegionChanged(size_t index);
    void RegionInserted(size_t index);
    void RegionRemoved(size_t index);
    void PlayerChanged();
    void Reset();

    PlayerItem* Player() const { return player_; }
    size_t RegionCount() const { return items_.size(); }
    RegionItem* Item(size_t index) const { return items_[index]; }
    // The index of the item in the region list, or -1.
    int IndexOf(const QGraphicsItem* item) const;
    // The top region whose box holds the point (scene coordinates), or -1.
    int RegionIndexAt(const QPointF& scenePos) const;

    // Selection: one region, the window, or nothing.
    int SelectedRegion() const;
    bool WindowSelected() const;
    void SelectRegion(int index); // -1: nothing
    void SelectWindow();
    void ClearLayoutSelection();
    void HighlightRegion(int index); // -1: none
    int HighlightedRegion() const { return highlighted_; }

    // The canvas's zoom: handles and outlines keep their size on the screen.
    void SetViewScale(qreal scale);
    qreal ViewScale() const { return viewScale_; }
    // Half the side of a handle, in scene units at the current scale.
    qreal HandleRadius() const;
    // The handle of the rectangle rect under the point, in scene units; None when it misses.
    LayoutHandle HandleAt(const QRectF& rect, const QPointF& scenePos) const;
    // The grip of the player window under the point.
    bool OnPlayerGrip(const QPointF& scenePos) const;

    // The order from the bottom to the top, as the items' z-values give it.
    std::vector<size_t> ItemStackingOrder() const;

  signals:
    // The scene's look changed in a way the canvas's status line shows.
    void layoutChanged();

  private:
    void Restack();
    void UpdateSceneRect();
    RegionItem* MakeItem(const CSmilRegion& region);

    const CKelvaneDoc& doc_;
    PlayerItem* player_ = nullptr;
    std::vector<RegionItem*> items_;
    int highlighted_ = -1;
    qreal viewScale_ = 1;
};

} // namespace kelvane
