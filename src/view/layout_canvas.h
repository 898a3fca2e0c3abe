#pragma once
#include <QDockWidget>
#include <QGraphicsView>
#include <QPointF>
#include <cstdint>
#include <memory>

#include "model/document.h"
#include "model/document_changes.h"
#include "model/layout_geometry.h"
#include "view/layout_scene.h"

class QLabel;
class QUndoStack;
class QMenu;
class QAction;
class QActionGroup;

namespace kelvane {

class CKelvaneView;
class DocumentCommand;
class DocumentEditor;
class FileChooser;
class SettingsStore;

// The view of the layout scene: zoom (Fit follows the widget's size; 100 %; Ctrl + wheel;
// zoom in and out), the optional grid, and the mouse and keys that edit: a region is moved by
// dragging it, resized by its handles and nudged by the arrow keys (Shift: 10 pixels); the
// player window is resized by its bottom-right grip. While the mouse drags, only the items
// show the new geometry; the document learns of it once, when the button is released.
class LayoutView : public QGraphicsView {
    Q_OBJECT
  public:
    explicit LayoutView(LayoutScene& scene, QWidget* parent = nullptr);

    LayoutScene& Scene() const { return scene_; }

    // --- Zoom ---
    bool FitMode() const { return fit_; }
    qreal ZoomFactor() const;
    void ZoomToFit();
    void ZoomToActualSize();
    void ZoomIn();
    void ZoomOut();

    // --- Grid: 0 = none, otherwise its spacing in player pixels; snap moves to it ---
    void SetGrid(uint32_t spacing, bool snap);
    uint32_t GridSpacing() const { return grid_; }
    bool SnapToGrid() const { return snap_ && grid_ > 0; }

    // Whether the mouse and the keys edit; without it they only select.
    void SetEditable(bool on) { editable_ = on; }
    bool Editable() const { return editable_; }
    // A drag in progress: its item shows the new geometry.
    bool Dragging() const { return drag_.active; }
    // Ends a drag in progress without a change (the document changed under it, or Esc).
    void CancelDrag();

  signals:
    void regionClicked(int index);
    void windowClicked();
    void emptyClicked();
    void regionActivated(int index); // double-click
    void windowActivated();
    // A drag or a key press ended with a new geometry for the region.
    void regionGeometryChosen(int index, const RegionGeometry& geometry, bool byKey);
    void playerSizeChosen(const PlayerSize& size);
    void pointerMoved(const QPointF& playerPos, bool inside);
    // Ctrl+Z and Ctrl+Y (the platform's Undo and Redo keys) pressed in the canvas.
    void undoRequested();
    void redoRequested();
    void zoomChanged();

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void drawBackground(QPainter* painter, const QRectF& rect) override;
    void drawForeground(QPainter* painter, const QRectF& rect) override;
    void showEvent(QShowEvent* event) override;

  private:
    void SetZoom(qreal factor, bool fit);
    void UpdateCursor(const QPointF& scenePos);
    uint32_t SnapGrid() const { return SnapToGrid() ? grid_ : 0; }

    struct Drag {
        bool active = false; // the button is down on something that may move
        bool moved = false;  // the pointer has moved far enough to count as a drag
        int region = -1;     // -1: the player grip
        LayoutHandle handle = LayoutHandle::None;
        QPoint pressPos;          // viewport
        QPointF pressScene;       // scene
        RegionGeometry start;     // region
        PlayerSize playerStart;   // player
        RegionGeometry current;   // the geometry shown
        PlayerSize playerCurrent; // the size shown
    };

    LayoutScene& scene_;
    bool fit_ = true;
    uint32_t grid_ = 0;
    bool snap_ = false;
    bool editable_ = false;
    Drag drag_;
};

// The dock "Layout": the canvas of the player window and its regions beside the tree, its View
// menu (zoom and grid), and a status line with the pointer's position in player pixels and the
// selected region's geometry. The selection is shared with the tree both ways.
class LayoutDock : public QDockWidget, private DocumentObserver {
    Q_OBJECT
  public:
    // The canvas shows the document of editor and changes it through editor; the selection is
    // the tree's.
    LayoutDock(CKelvaneView& tree, DocumentEditor& editor, SettingsStore& store,
               FileChooser& chooser, QWidget* parent = nullptr);
    ~LayoutDock() override;

    LayoutScene& Scene() { return *scene_; }
    LayoutView& View() { return *view_; }
    QLabel& StatusLine() { return *status_; }
    QMenu& ViewMenu() { return *viewMenu_; }

    // Brings the canvas in step with the document and the tree's selection.
    void FollowDocument();
    void FollowTreeSelection();

    // File > Export Layout Picture...: asks for the file (PNG or SVG) and the scale, and writes
    // the picture. Refusals and failures are told in a message box.
    void ExportPicture();
    // Writes the picture of the document's layout at scale to path, as PNG or, for a path
    // ending in ".svg", SVG. False with the reason in error.
    static bool WriteLayoutPicture(const CKelvaneDoc& doc, const QString& path, int scale,
                                   QString& error);

    // The document's undo stack, which every change made on the canvas goes on as one step.
    QUndoStack& UndoStack() { return *undo_; }
    void Undo();
    void Redo();

  signals:
    // The canvas changed the document (the caller updates its title and commands).
    void documentChanged();

  public:
    // The settings store section and keys the grid is kept in.
    static constexpr const char* kSettingsSection = "Layout Canvas";

  private:
    // DocumentObserver: the canvas follows each change of the regions and the player.
    void RegionInserted(size_t index) override;
    void RegionRemoved(size_t index) override;
    void RegionChanged(size_t index) override;
    void PlayerChanged() override;
    void DocumentReset() override;
    void BeforeInsert(NodeId, uint32_t) override { ForeignChange(); }
    void BeforeRemove(NodeId) override { ForeignChange(); }
    void BeforeMove(NodeId, NodeId, uint32_t) override { ForeignChange(); }
    void NodeChanged(NodeId) override { ForeignChange(); }
    void BeforeReset() override { ForeignChange(); }
    // A change not made by the canvas: a run of arrow keys ends there.
    void ForeignChange();

    // Applies the change and keeps it as one undo step (merging with the step below under
    // mergeKey). False when the change is refused.
    bool PushChange(std::unique_ptr<DocumentChange> change, const QString& text, int mergeKey = -1);
    // Takes one step back (undo) or forward (redo) on the undo stack: a drag and a run of
    // arrow keys end there, and the canvas follows the document.
    void Step(bool back);
    // Pushes an edit-layer command (applied first); false when it was refused.
    bool PushCommand(std::unique_ptr<DocumentCommand> command);
    void OnRegionGeometryChosen(int index, const RegionGeometry& geometry, bool byKey);
    void OnPlayerSizeChosen(const PlayerSize& size);
    // The Region node of the Header that names region index, or kNoNode.
    NodeId RegionNodeOf(int index) const;

    void SelectTreeNodeOfRegion(int index);
    void SelectTreeRootLayout();
    void UpdateStatus();
    void ApplyGridSettings(uint32_t spacing, bool snap);
    void BuildViewMenu();

    CKelvaneView& tree_;
    DocumentEditor& editor_;
    SettingsStore& store_;
    FileChooser& chooser_;
    std::unique_ptr<LayoutScene> scene_;
    LayoutView* view_ = nullptr;
    QLabel* status_ = nullptr;
    QMenu* viewMenu_ = nullptr;
    QAction* gridOff_ = nullptr;
    QAction* grid5_ = nullptr;
    QAction* grid10_ = nullptr;
    QAction* snap_ = nullptr;
    QPointF pointer_;
    bool pointerInside_ = false;
    // Set while the canvas selects in the tree, so that the tree's echo is not followed back.
    bool selectingInTree_ = false;
    QUndoStack* undo_ = nullptr; // the document editor's
    // Set while the canvas applies its own changes.
    bool applyingOwn_ = false;
    // A run of arrow keys on one region: open while the keys follow each other on the same
    // region with nothing else between them.
    int runRegion_ = -1;
    int runIndex_ = -1;
    int runKey_ = 0;
};

} // namespace kelvane
