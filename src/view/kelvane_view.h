#pragma once
#include <QBasicTimer>
#include <QPersistentModelIndex>
#include <QPixmap>
#include <QPoint>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>

#include "model/document.h"
#include "model/media_clip_table.h"
#include "model/presentation_tree.h"
#include "model/problems.h"
#include "view/tree_rows_view.h"

class QDrag;
class QDragMoveEvent;
class QMimeData;

namespace kelvane {

class DocumentEditor;
class FileChooser;
class PresentationModel;
class SettingsStore;

// A node being moved with the mouse. Idle while dragging is false.
struct DragState {
    bool dragging = false;
    NodeId dragged = kNoNode;
    // The node last shown with the drop highlight; kNoNode for none.
    NodeId dropTarget = kNoNode;
    // The picture that follows the pointer: the dragged node's picture and label, its top-left
    // corner at the pointer. Made anew for each drag and kept until the next one starts.
    QPixmap image;
};

// The editor's one view: a tree view over the document's presentation tree. It shows and
// selects nodes, answers the document's notices, and offers the operations at the selected
// node (inserting, Delete, the clipboard, Expand All, editing the node, publishing, the
// script-output and durations settings). Every change it makes goes through the document's
// editor, which it uses but does not own; which operation a command runs, and when it is
// available, is decided outside the view.
//
// It keeps the working copy of the script options publishing uses (Indent, Verbose, GenRAM)
// and of the default clip durations; both are read from the settings store when the view is
// created and follow every OK of their dialogs.
class CKelvaneView : public TreeRowsView, public DocumentObserver {
    Q_OBJECT
  public:
    // The view shows the tree of the editor's document and observes the document; its
    // changes go through editor, which outlives the view.
    CKelvaneView(DocumentEditor& editor, SettingsStore& store, FileChooser& chooser,
                 QWidget* parent = nullptr);
    ~CKelvaneView() override;

    PresentationTree& Tree() { return tree_; }
    const PresentationTree& Tree() const { return tree_; }
    PresentationModel& Model() { return *model_; }
    CKelvaneDoc& Document() { return doc_; }

    // The selected node, or kNoNode.
    NodeId SelectedNode() const;
    // Selects the node (kNoNode clears the selection) and makes it current.
    void SelectNode(NodeId node);

    // After the document has been created or loaded: for a new presentation (the tree is
    // built if the document has none yet) selects the Root Layout and, when the player has no
    // size yet, starts the one-shot timer that opens the player dialog 500 ms later; a loaded
    // one is left as it is.
    void OnInitialUpdate();
    // The view shows a presentation that needs no initial update.
    bool HoldsPresentation() const { return !tree_.Empty() && !awaitingInitialUpdate_; }
    bool PlayerTimerPending() const { return startTimer_.isActive(); }

    // DocumentObserver: a new document waits for its initial update.
    void DocumentReset() override;

    // --- The commands' operations, at the selected node ---
    void InsertContainer(NodeKind kind);
    void InsertRegion();
    void InsertMediaClip(const MediaClipRow& row);
    void DeleteSelectedNode();
    void ExpandAll();
    // Publishing does nothing until the document is saved and its Body holds something.
    void PublishLocally();
    // Uploads the script (and the metafile) to the FTP account; the status bar then tells
    // where the script went.
    void PublishRemotely();
    // Where Publish Remotely writes the metafile: the folder of the last file chosen.
    std::string RemoteMetafileFolder() const;
    void EditScriptOptions(); // "Script..."
    void EditDurations();     // "Durations..."
    void EditSelected();      // Enter and double-click
    // The clipboard: the selected node with its subtree (and the regions its clips name).
    void CopySelected();
    // Copy and delete as one step.
    void CutSelected();
    // Pastes the clipboard's nodes at the selection by the placing rule of new nodes; a
    // place that cannot take them is refused with a message saying why.
    void PasteAtSelection();
    // Copy and paste right after the selected node, as one step.
    void DuplicateSelected();

    // --- Moving nodes with the mouse, and files dropped on the tree ---
    // A node is moved by the item view's drag and drop: the drag carries the model's drag data
    // and the drag image; the view follows it with the drop highlight and hands the drop to
    // the model, which moves the node through the editor. Drops of files from elsewhere go
    // through the same handlers.
    const DragState& Drag() const { return drag_; }
    // Whether dragged may be dropped on target (see the tree operation of the same name).
    bool CanDropOn(NodeId dragged, NodeId target) const;
    // Esc during a drag: the drag ends, the dragged node is selected and the tree stays as
    // it was. Does nothing while no drag is in progress.
    void CancelDrag();
    // Ends a drag in progress without a move and leaves the selection as it is (before the
    // undo stack moves the nodes the drag holds). Does nothing while no drag is in progress.
    void AbandonDrag();
    // How a started drag is carried out: by default QDrag::exec, which runs the platform's
    // drag loop until the button goes up or Esc is pressed. The runner returns the drop's
    // action. Tests hand in one that sends the drag's events itself.
    using DragRunner = std::function<Qt::DropAction(QDrag& drag)>;
    void SetDragRunner(DragRunner runner) { dragRunner_ = std::move(runner); }
    // Files dropped at dropPoint (viewport coordinates), in the drop's order: each file whose
    // extension is in the media extension table becomes a clip at the node under the drop
    // point. A drop on the Script, the Header or empty space ends at the first such file; a
    // path holding the clip label separator is refused with a message and the others go on.
    void InsertDroppedFiles(const QStringList& paths, const QPoint& dropPoint);

    // The marks on the pictures of nodes with problems: the worst severity of each.
    void SetProblemMarks(std::unordered_map<NodeId, ProblemSeverity> marks);

    // --- Working copy ---
    int32_t Indent() const { return indent_; }
    bool Verbose() const { return verbose_; }
    bool GenerateMetafile() const { return generateMetafile_; }
    uint32_t ImageDuration() const { return imageDuration_; }
    uint32_t TextDuration() const { return textDuration_; }

  signals:
    // The selection or the document changed in a way that may change command availability.
    void commandStateChanged();
    // A message for the status bar: where a published script went, with its counts.
    void statusMessage(const QString& text);

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void DrawRowOverlay(QPainter& painter, NodeId node, const QRect& itemRect) const override;
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    void BuildNewPresentation();
    // Lays the rows out at once after the tree changed, before the next paint.
    void LayOutNow();
    // Whether the drag data is this view's own drag in progress.
    bool IsOwnDrag(const QMimeData* data) const;
    // Follows the pointer of a drag over the viewport: the node under it becomes the drop
    // target; over empty space the last target stays.
    void TrackDrag(const QPoint& pos);
    // Accepts a move of this view's own drag where a drop would move the node, else ignores it.
    void AnswerOwnDrag(QDragMoveEvent* event);
    // The drop of this view's own drag at pos; false when it is refused.
    bool DropDragged(const QMimeData* data, const QPoint& pos);
    // Leaves the dragging state: no highlight, no dragged node.
    void FinishDrag();
    void SetDropTarget(NodeId node);
    void UpdateRowOf(NodeId node);

    CKelvaneDoc& doc_;
    SettingsStore& store_;
    FileChooser& chooser_;
    PresentationTree& tree_;
    std::unique_ptr<PresentationModel> model_;
    DocumentEditor* editor_;
    bool awaitingInitialUpdate_ = false;
    bool verbose_ = true;
    bool generateMetafile_ = true;
    int32_t indent_ = 3;
    uint32_t imageDuration_ = 10000;
    uint32_t textDuration_ = 10000;
    QBasicTimer startTimer_;
    DragState drag_;
    DragRunner dragRunner_;
    // QDrag::exec is running the platform's drag loop.
    bool inDragLoop_ = false;
    std::unordered_map<NodeId, ProblemSeverity> problemMarks_;
    // The node a left-button press landed on: the item view's drag, once the pointer has moved
    // far enough with the button held, carries that node.
    QPersistentModelIndex pressIndex_;
};

} // namespace kelvane
