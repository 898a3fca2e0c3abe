#include "view/kelvane_view.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QStyleOption>
#include <QTimerEvent>

#include "base/qstring_bytes.h"
#include "base/settings_store_iface.h"
#include "dialogs/document_commands.h"
#include "dialogs/durations_dlg.h"
#include "dialogs/region_dlg.h"
#include "dialogs/script_output_dlg.h"
#include "edit/add_region_command.h"
#include "edit/compound_command.h"
#include "edit/document_editor.h"
#include "edit/insert_nodes_command.h"
#include "edit/move_subtree_command.h"
#include "edit/node_mime.h"
#include "edit/remove_region_command.h"
#include "edit/remove_subtree_command.h"
#include "model/compound_file.h"
#include "model/labels.h"
#include "model/media_clip_table.h"
#include "model/tree_archive.h"
#include "model/tree_ops.h"
#include "publish/local_publish.h"
#include "script/script_options.h"
#include "view/clip_path_check.h"
#include "view/file_chooser.h"
#include "view/node_editors.h"
#include "view/node_pictures.h"
#include "view/presentation_model.h"
#include "view/remote_publish_command.h"

namespace kelvane {

namespace {

constexpr int kLineHeight = 20;
constexpr int kIndentation = 46;
constexpr int kPlayerDialogDelayMs = 500;

// The drop highlight: a frame and a light wash over the node's line, in a colour of its own
// so that it never reads as the selection.
const QColor kDropHighlight(230, 120, 0);

// The picture a drag carries: the node's picture and its label, on a pale ground.
QPixmap MakeDragImage(NodeKind kind, const QString& label, const QFont& font) {
    const QPixmap picture = NodePictures::Picture(static_cast<int>(kind));
    const QFontMetrics metrics(font);
    constexpr int gap = 4;
    const int textWidth = metrics.horizontalAdvance(label);
    const QSize size(picture.width() + gap + textWidth + gap,
                     std::max(picture.height(), metrics.height()));
    QPixmap image(size);
    image.fill(QColor(255, 255, 255, 160));
    QPainter p(&image);
    p.drawPixmap(0, (size.height() - picture.height()) / 2, picture);
    p.setFont(font);
    p.setPen(Qt::black);
    p.drawText(QRect(picture.width() + gap, 0, textWidth + gap, size.height()),
               Qt::AlignLeft | Qt::AlignVCenter, label);
    return image;
}

// The local files of a drop, in its order; other addresses are left out.
QStringList DroppedFiles(const QMimeData* data) {
    QStringList paths;
    if (!data || !data->hasUrls())
        return paths;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile())
            paths.push_back(url.toLocalFile());
    return paths;
}

bool PathsName(const std::string& a, const std::string& b) {
    if (a.empty() || b.empty())
        return false;
    const QFileInfo fa(FromBytes(a));
    const QFileInfo fb(FromBytes(b));
    if (fa.exists() && fb.exists())
        return fa.canonicalFilePath() == fb.canonicalFilePath();
    return fa.absoluteFilePath() == fb.absoluteFilePath();
}

// Asks before the script replaces an existing file that is not a SMIL script: a document
// (a compound file, whatever its name) or a file of another type. Defaults to No.
bool ConfirmScriptTarget(QWidget* parent, const QString& path) {
    const QFileInfo info(path);
    if (!info.exists())
        return true;
    const bool document = IsCompoundFile(ToBytes(path));
    if (!document && info.suffix().compare(QLatin1String("smi"), Qt::CaseInsensitive) == 0)
        return true;
    const QString what =
        document ? QObject::tr("is a presentation document") : QObject::tr("is not a SMIL script");
    QMessageBox box(QMessageBox::Warning, QString::fromLatin1(kAppTitle),
                    QObject::tr("The file \"%1\" already exists and %2.\nDo you want to "
                                "replace it with the script?")
                        .arg(QDir::toNativeSeparators(path), what),
                    QMessageBox::Yes | QMessageBox::No, parent);
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

} // namespace

CKelvaneView::CKelvaneView(DocumentEditor& editor, SettingsStore& store, FileChooser& chooser,
                           QWidget* parent)
    : TreeRowsView(parent), doc_(editor.Document()), store_(store), chooser_(chooser),
      tree_(doc_.Tree()), model_(std::make_unique<PresentationModel>(tree_)), editor_(&editor) {
    connect(editor_, &DocumentEditor::changed, this, [this] {
        LayOutNow();
        viewport()->update();
        emit commandStateChanged();
    });
    // The default durations: Image first, then Text.
    imageDuration_ = static_cast<uint32_t>(store_.GetProfileInt("Duration", "Image", 10000));
    textDuration_ = static_cast<uint32_t>(store_.GetProfileInt("Duration", "Text", 10000));
    const ScriptOptions options = ScriptOptions::Load(store_);
    verbose_ = options.Verbose != 0;
    generateMetafile_ = options.GenRAM != 0;
    indent_ = options.Indent;

    SetRowHeight(kLineHeight);
    setIndentation(kIndentation);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Nodes are moved by the item view's drag and drop, files from elsewhere are dropped
    // through the same handlers. The tree neither scrolls nor expands nodes during a drag
    // (no auto-scroll; the rows view has no hover expanding), and the drop highlight is the
    // view's own (a whole line, never a between-lines mark).
    setDragDropMode(QAbstractItemView::DragDrop);
    setDragEnabled(true);
    setDefaultDropAction(Qt::MoveAction);
    setDropIndicatorShown(false);
    setAutoScroll(false);
    // Also makes the viewport a drop site, so that files dropped on the tree reach the view
    // rather than the frame.
    setAcceptDrops(true);
    model_->SetEditor(editor_);
    SetPresentationModel(model_.get());
    // A node moved by a drop shows collapsed, its subtree too, as a node newly placed there
    // would; it keeps its id, so the selection stays on it.
    connect(model_.get(), &PresentationModel::nodeDropped, this, [this](const QModelIndex& index) {
        const NodeId moved = model_->NodeOf(index);
        if (moved == kNoNode)
            return;
        std::vector<NodeId> nodes;
        tree_.ForEachInSubtree(moved, [&](NodeId n, uint32_t) { nodes.push_back(n); });
        for (NodeId n : nodes)
            tree_.SetExpanded(n, false);
    });

    // A container that receives its first child shows collapsed, whatever its flag said
    // while it was empty (after a load every node is flagged expanded). Any other node
    // shows its children as its flag says (the Body of a new presentation receiving its
    // first node shows it).
    connect(model_.get(), &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex& parent, int first, int last) {
                const NodeId p = model_->NodeOf(parent);
                if (p != kNoNode && IsContainer(tree_.Kind(p)) &&
                    tree_.ChildCount(p) == static_cast<uint32_t>(last - first + 1))
                    tree_.SetExpanded(p, false);
            });
    // When the selected node goes, the node that became current is selected in its place.
    connect(model_.get(), &QAbstractItemModel::rowsRemoved, this, [this] {
        const QModelIndex current = currentIndex();
        if (current.isValid() && !selectionModel()->isSelected(current))
            selectionModel()->select(current, QItemSelectionModel::ClearAndSelect);
        emit commandStateChanged();
    });
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { emit commandStateChanged(); });
    // A drag whose nodes may be going away ends without a move, and so does its drag loop.
    connect(model_.get(), &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this] { AbandonDrag(); });
    connect(model_.get(), &QAbstractItemModel::modelAboutToBeReset, this,
            [this] { AbandonDrag(); });
    // A tree built, loaded or swapped in whole shows its nodes' expanded flags (the view
    // counts its rows again on the reset).
    connect(model_.get(), &QAbstractItemModel::modelReset, this, [this] {
        viewport()->update();
        emit commandStateChanged();
    });

    if (QClipboard* clipboard = QGuiApplication::clipboard())
        connect(clipboard, &QClipboard::dataChanged, this, [this] { emit commandStateChanged(); });

    doc_.AddObserver(this);
}

CKelvaneView::~CKelvaneView() {
    startTimer_.stop();
    // The view goes before the document in some shutdown orders; leave no dangling observer.
    doc_.RemoveObserver(this);
    SetPresentationModel(nullptr);
}

// --- Selection ------------------------------------------------------------------------------

NodeId CKelvaneView::SelectedNode() const {
    if (!selectionModel())
        return kNoNode;
    const QModelIndexList rows = selectionModel()->selectedIndexes();
    if (rows.isEmpty())
        return kNoNode;
    return model_->NodeOf(rows.first());
}

void CKelvaneView::SelectNode(NodeId node) {
    const QModelIndex i = model_->IndexOf(node);
    if (!i.isValid()) {
        selectionModel()->clearSelection();
        return;
    }
    selectionModel()->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect);
    scrollTo(i);
}

void CKelvaneView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    TreeRowsView::currentChanged(current, previous);
    emit commandStateChanged();
}

// --- Start-up and the document's hints ------------------------------------------------------

void CKelvaneView::OnInitialUpdate() {
    if (tree_.Empty()) {
        BuildNewPresentation();
        awaitingInitialUpdate_ = true;
    }
    if (!awaitingInitialUpdate_)
        return;
    awaitingInitialUpdate_ = false;
    NodeId rootLayout = GetHeaderNode(tree_);
    if (rootLayout != kNoNode)
        rootLayout = tree_.FirstChild(rootLayout);
    SelectNode(rootLayout);
    // A presentation made from a script usually has its player already.
    const PlayerAttributes& player = doc_.Player();
    if (player.width == 0 || player.height == 0)
        startTimer_.start(kPlayerDialogDelayMs, this);
}

void CKelvaneView::BuildNewPresentation() {
    PresentationTree fresh;
    BuildInitialTree(fresh);
    tree_.Swap(fresh);
}

void CKelvaneView::DocumentReset() {
    // A document without a path is a new presentation: it waits for its initial update.
    awaitingInitialUpdate_ = doc_.GetPathName().empty();
    startTimer_.stop();
    emit commandStateChanged();
}

void CKelvaneView::timerEvent(QTimerEvent* event) {
    if (event->timerId() == startTimer_.timerId()) {
        // Another question or report is up (an import report, a message): ask for the
        // player once it is closed, not over it.
        if (QApplication::activeModalWidget()) {
            startTimer_.start(kPlayerDialogDelayMs, this);
            return;
        }
        startTimer_.stop();
        // The dialog takes the mouse; a drag begun meanwhile ends without a move.
        if (drag_.dragging)
            FinishDrag();
        EditPlayerAttributes(window(), *editor_, store_);
        emit commandStateChanged();
        return;
    }
    TreeRowsView::timerEvent(event);
}

// --- Expanded state -------------------------------------------------------------------------

void CKelvaneView::ExpandAll() {
    if (tree_.Empty())
        return;
    // One count of the shown rows for the whole tree, not one per node.
    ChangeExpandedInBatch([this] { ExpandFrom(tree_, tree_.Root()); });
}

// --- Editing commands -----------------------------------------------------------------------

void CKelvaneView::LayOutNow() {
    // The scroll ranges follow the change at once (it costs the rows on screen), so that the
    // change takes one paint.
    executeDelayedItemsLayout();
}

void CKelvaneView::InsertContainer(NodeKind kind) {
    if (!IsContainer(kind))
        return;
    const NodeId sel = SelectedNode();
    if (sel == kNoNode)
        return;
    NodeId parent;
    uint32_t row;
    if (!NewNodePlace(tree_, sel, false, parent, row))
        return;
    editor_->Make<InsertNodesCommand>(
        parent, row, std::vector<NodeRecord>{{0, PresentationNode{kind, 0, FixedLabel(kind)}}},
        tr("Insert %1").arg(QString::fromLatin1(FixedLabel(kind))));
}

void CKelvaneView::InsertRegion() {
    if (doc_.Player().width == 0) {
        if (!EditPlayerAttributes(window(), *editor_, store_))
            return;
        emit commandStateChanged();
    }
    const PlayerAttributes player = doc_.Player();
    CRegionDlg dlg(window());
    dlg.SetRegion(CSmilRegion("", "", 0, 0, player.width / 2, player.height / 2, kNoColor, -1));
    dlg.SetPlayerSize(player.width, player.height);
    dlg.SetFallbackColor(player.color);
    dlg.SetRegionNameList(doc_.Regions().GetRegionNameList());
    dlg.SetEntryName("");
    if (dlg.exec() != QDialog::Accepted)
        return;

    const NodeId sel = SelectedNode();
    if (sel == kNoNode || !tree_.IsValid(sel))
        return;
    NodeId parent;
    uint32_t row;
    switch (tree_.Kind(sel)) {
    case NodeKind::Header:
        parent = sel;
        row = tree_.ChildCount(sel);
        break;
    case NodeKind::RootLayout:
    case NodeKind::Region:
        parent = tree_.Parent(sel);
        row = tree_.Row(sel) + 1;
        break;
    default:
        return;
    }
    // The record goes to the end of the document's list whatever the node's place.
    editor_->Make<AddRegionCommand>(dlg.Region(), parent, row);
}

void CKelvaneView::InsertMediaClip(const MediaClipRow& row) {
    CRecentFolderFileDlg dlg(chooser_, store_, true, QString::fromLatin1(row.defaultExtension),
                             QString(), QString::fromLatin1(row.filter), window());
    dlg.LoadRecentFolder(row.settingsKey);
    dlg.SetTitle(QString::fromLatin1(row.chooserTitle));
    dlg.SetPathValidator(
        [this](const QString& path) { return AcceptClipPath(window(), path, doc_.LocalBase()); });
    if (!dlg.DoModal())
        return;
    dlg.SaveRecentFolder(row.settingsKey);

    const NodeId sel = SelectedNode();
    if (sel == kNoNode || !tree_.IsValid(sel))
        return;
    const bool afterClip = IsClip(tree_.Kind(sel));
    std::string location = StripLocalBase(ToBytes(dlg.GetPathName()), doc_.LocalBase());
    PresentationNode node{row.kind, InitialClipData(row, textDuration_, imageDuration_),
                          MakeClipLabel({}, location)};
    NodeId parent;
    uint32_t place;
    if (!NewNodePlace(tree_, sel, false, parent, place))
        return;
    InsertNodesCommand* cmd = editor_->Make<InsertNodesCommand>(
        parent, place, std::vector<NodeRecord>{{0, std::move(node)}},
        tr("Insert %1").arg(QString::fromLatin1(row.kindName)));
    if (cmd && afterClip)
        SelectNode(cmd->Tops().front());
}

void CKelvaneView::DeleteSelectedNode() {
    const NodeId sel = SelectedNode();
    if (sel == kNoNode || !tree_.IsValid(sel))
        return;
    const NodeKind kind = tree_.Kind(sel);
    if (kind == NodeKind::Region) {
        // The record and the node go together, or neither does.
        editor_->Make<RemoveRegionCommand>(sel);
    } else if (IsClip(kind) || IsContainer(kind)) {
        editor_->Make<RemoveSubtreeCommand>(sel);
    }
    // The fixed nodes are never deleted.
}

void CKelvaneView::CopySelected() {
    const NodeId sel = SelectedNode();
    if (!CanCopyNode(tree_, sel))
        return;
    QGuiApplication::clipboard()->setMimeData(MakeNodesMimeData(
        CopyNodes(doc_, sel), ScriptInputs::FromDocument(doc_, indent_, verbose_)));
}

void CKelvaneView::CutSelected() {
    const NodeId sel = SelectedNode();
    if (!CanCopyNode(tree_, sel))
        return;
    CopySelected();
    if (tree_.Kind(sel) == NodeKind::Region)
        editor_->Make<RemoveRegionCommand>(sel, tr("Cut"));
    else
        editor_->Make<RemoveSubtreeCommand>(sel, tr("Cut"));
}

void CKelvaneView::PasteAtSelection() {
    const NodeId sel = SelectedNode();
    if (sel == kNoNode)
        return;
    CopiedNodes copied;
    std::string error;
    if (!ReadNodesMimeData(QGuiApplication::clipboard()->mimeData(), copied, error)) {
        QMessageBox::warning(window(), QString::fromLatin1(kAppTitle),
                             tr("The clipboard cannot be pasted: %1.").arg(FromBytes(error)));
        return;
    }
    std::string refusal;
    PasteChange paste = MakePaste(doc_, sel, copied, refusal);
    if (!paste.change) {
        QMessageBox::warning(window(), QString::fromLatin1(kAppTitle), FromBytes(refusal));
        return;
    }
    const PasteChange& made = paste;
    if (editor_->Push(
            std::make_unique<DocumentCommand>(doc_, std::move(paste.change), tr("Paste"))))
        SelectNode(made.Top());
}

void CKelvaneView::DuplicateSelected() {
    const NodeId sel = SelectedNode();
    if (!CanCopyNode(tree_, sel))
        return;
    CopySelected();
    const CopiedNodes copied = CopyNodes(doc_, sel);
    std::unique_ptr<DocumentChange> change;
    NodeId top = kNoNode;
    PasteChange paste;
    if (tree_.Kind(sel) == NodeKind::Region) {
        // Right after the region, under the first free name.
        std::string refusal;
        paste = MakePaste(doc_, sel, copied, refusal);
        change = std::move(paste.change);
    } else {
        auto insert =
            std::make_unique<InsertNodes>(tree_.Parent(sel), tree_.Row(sel) + 1, copied.nodes);
        paste.insert = insert.get();
        change = std::move(insert);
    }
    if (!change)
        return;
    if (editor_->Push(std::make_unique<DocumentCommand>(doc_, std::move(change), tr("Duplicate"))))
        top = paste.Top();
    SelectNode(top == kNoNode ? sel : top);
}

void CKelvaneView::EditSelected() {
    const NodeId sel = SelectedNode();
    if (sel == kNoNode)
        return;
    EditSelectedNode(window(), *editor_, sel, store_, chooser_);
    // The editors keep recent folders; they are in the settings file once the edit is over.
    store_.Flush();
    emit commandStateChanged();
}

void CKelvaneView::EditScriptOptions() {
    CScriptOutputDlg dlg(store_, window());
    if (dlg.exec() != QDialog::Accepted)
        return;
    const ScriptOptions& o = dlg.Options();
    indent_ = o.Indent;
    verbose_ = o.Verbose != 0;
    generateMetafile_ = o.GenRAM != 0;
}

void CKelvaneView::EditDurations() {
    CDurationsDlg dlg(store_, window());
    dlg.SetTextDuration(textDuration_);
    dlg.SetImageDuration(imageDuration_);
    if (dlg.exec() != QDialog::Accepted)
        return;
    textDuration_ = dlg.TextDuration();
    imageDuration_ = dlg.ImageDuration();
}

std::string CKelvaneView::RemoteMetafileFolder() const {
    // The folder a file chooser of the editor left last; before any, the document's own
    // folder, never the folder the editor happened to be started from.
    QString folder = chooser_.LastFolder();
    if (folder.isEmpty())
        folder = QFileInfo(FromBytes(doc_.GetPathName())).absolutePath();
    return ToBytes(folder);
}

void CKelvaneView::PublishLocally() {
    if (!CanPublish(doc_.GetPathName(), tree_))
        return;
    CRecentFolderFileDlg dlg(chooser_, store_, true, QStringLiteral("smi"),
                             FromBytes(ProposedScriptName(doc_.GetTitle())),
                             QStringLiteral("SMIL File (*.smi)|*.smi||"), window());
    dlg.SetTitle(QStringLiteral("Save SMIL Script"));
    dlg.LoadRecentFolder("SaveSMI");
    // The script must not replace the document it is made from; an existing script is
    // replaced without a question, any other existing file only when the user says so.
    dlg.SetPathValidator([this](const QString& path) {
        if (PathsName(ToBytes(path), doc_.GetPathName())) {
            QMessageBox::critical(window(), QString::fromLatin1(kAppTitle),
                                  tr("The file \"%1\" is the presentation being published. "
                                     "Please choose another name for the script.")
                                      .arg(QDir::toNativeSeparators(path)));
            return false;
        }
        return ConfirmScriptTarget(window(), path);
    });
    if (!dlg.DoModal())
        return;
    dlg.SaveRecentFolder("SaveSMI");

    const std::string path = ToBytes(dlg.GetPathName());
    const ScriptInputs inputs = ScriptInputs::FromDocument(doc_, indent_, verbose_);
    const LocalPublishResult result =
        kelvane::PublishLocally(tree_, inputs, path, generateMetafile_);
    if (!result.ok) {
        QMessageBox::critical(window(), QString::fromLatin1(kAppTitle), FromBytes(result.error));
        return;
    }
    emit statusMessage(FromBytes(PublishedStatusText(path, result.errors, result.warnings)));
}

void CKelvaneView::PublishRemotely() {
    if (!CanPublish(doc_.GetPathName(), tree_))
        return;
    std::string uploadedTo;
    const RemotePublishResult result = kelvane::PublishRemotely(
        window(), *editor_, store_,
        {indent_, verbose_, generateMetafile_, {}, RemoteMetafileFolder()}, &uploadedTo);
    if (!uploadedTo.empty())
        emit statusMessage(
            FromBytes(PublishedStatusText(uploadedTo, result.errors, result.warnings)));
    emit commandStateChanged();
}

// --- Keyboard and mouse ---------------------------------------------------------------------

void CKelvaneView::keyPressEvent(QKeyEvent* event) {
    if (drag_.dragging && event->key() == Qt::Key_Escape) {
        CancelDrag();
        event->accept();
        return;
    }
    // The keypad's Enter carries the keypad modifier; it edits like the main Enter.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        EditSelected();
        event->accept();
        return;
    }
    TreeRowsView::keyPressEvent(event);
}

void CKelvaneView::mouseDoubleClickEvent(QMouseEvent* event) {
    // The tree's own handling (expanding or collapsing the node) stays in place; wherever the
    // double-click fell, the selected node is edited.
    TreeRowsView::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton)
        EditSelected();
}

// --- Moving nodes by dragging --------------------------------------------------------------

bool CKelvaneView::CanDropOn(NodeId dragged, NodeId target) const {
    return kelvane::CanDropOn(tree_, dragged, target);
}

void CKelvaneView::mousePressEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    pressIndex_ = event->button() == Qt::LeftButton ? QPersistentModelIndex(indexAt(pos))
                                                    : QPersistentModelIndex();
    // A press where no node is keeps the selection (a double-click there edits it).
    if (!indexAt(pos).isValid()) {
        setFocus(Qt::MouseFocusReason);
        event->accept();
        return;
    }
    TreeRowsView::mousePressEvent(event);
}

void CKelvaneView::mouseReleaseEvent(QMouseEvent* event) {
    pressIndex_ = QPersistentModelIndex();
    TreeRowsView::mouseReleaseEvent(event);
}

void CKelvaneView::startDrag(Qt::DropActions) {
    // The node the button went down on, once per press. (The item view's own idea of the
    // pressed node may be an older press: presses on a plus or minus, or where no node is,
    // do not reach it.)
    const QModelIndex pressed = pressIndex_;
    pressIndex_ = QPersistentModelIndex();
    const NodeId candidate = model_->NodeOf(pressed);
    if (candidate == kNoNode || drag_.dragging)
        return;
    // The Script, the Header, the Body, the Root Layout and the regions stay where they are.
    if (!(model_->flags(pressed) & Qt::ItemIsDragEnabled))
        return;
    std::unique_ptr<QMimeData> data(model_->mimeData({pressed}));
    if (!data)
        return;

    drag_.dragging = true;
    drag_.dragged = candidate;
    drag_.dropTarget = kNoNode;
    drag_.image = MakeDragImage(tree_.Kind(candidate), FromBytes(tree_.Label(candidate)), font());
    QPointer<CKelvaneView> self(this);
    QPointer<QDrag> drag = new QDrag(this);
    drag->setMimeData(data.release());
    drag->setPixmap(drag_.image);
    drag->setHotSpot(QPoint(0, 0)); // the pointer is the image's top-left corner
    if (dragRunner_) {
        dragRunner_(*drag);
    } else {
        inDragLoop_ = true;
        drag->exec(Qt::MoveAction, Qt::MoveAction);
        if (self)
            inDragLoop_ = false;
    }
    if (drag)
        drag->deleteLater();
    if (!self)
        return;
    // The drop, when there was one, ended the drag. Still dragging: Esc in the drag loop, or
    // the button went up outside the tree; the drag is cancelled.
    if (drag_.dragging)
        CancelDrag();
}

bool CKelvaneView::IsOwnDrag(const QMimeData* data) const {
    return drag_.dragging && model_->DraggedNode(data) == drag_.dragged;
}

void CKelvaneView::TrackDrag(const QPoint& pos) {
    // Over empty space the last target keeps its highlight.
    const NodeId hit = model_->NodeOf(indexAt(pos));
    if (hit != kNoNode)
        SetDropTarget(hit);
}

void CKelvaneView::AnswerOwnDrag(QDragMoveEvent* event) {
    const QPoint pos = event->position().toPoint();
    TrackDrag(pos);
    // The highlight shows wherever the pointer is; the answer (the pointer's shape) tells
    // whether a drop there would move the node.
    const int row = indexAt(pos).isValid() ? -1 : 0;
    if (viewport()->rect().contains(pos) &&
        model_->canDropMimeData(event->mimeData(), Qt::MoveAction, row, 0,
                                model_->IndexOf(drag_.dropTarget))) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}

bool CKelvaneView::DropDragged(const QMimeData* data, const QPoint& pos) {
    // Released outside the tree: the drag ends as Esc ends it, nothing moves.
    if (!viewport()->rect().contains(pos)) {
        CancelDrag();
        return false;
    }
    TrackDrag(pos);
    const QModelIndex target = model_->IndexOf(drag_.dropTarget);
    // The drag is over before the tree changes.
    FinishDrag();
    const int row = indexAt(pos).isValid() ? -1 : 0;
    return model_->dropMimeData(data, Qt::MoveAction, row, 0, target);
}

void CKelvaneView::CancelDrag() {
    if (!drag_.dragging)
        return;
    const NodeId dragged = drag_.dragged;
    FinishDrag();
    SelectNode(dragged);
    viewport()->update();
    // A drag loop still running ends at once, without a drop.
    if (inDragLoop_)
        QDrag::cancel();
}

void CKelvaneView::AbandonDrag() {
    if (!drag_.dragging)
        return;
    FinishDrag();
    if (inDragLoop_)
        QDrag::cancel();
}

void CKelvaneView::FinishDrag() {
    if (!drag_.dragging)
        return;
    drag_.dragging = false;
    SetDropTarget(kNoNode);
    drag_.dragged = kNoNode;
}

void CKelvaneView::SetDropTarget(NodeId node) {
    if (node == drag_.dropTarget)
        return;
    const NodeId previous = drag_.dropTarget;
    drag_.dropTarget = node;
    UpdateRowOf(previous);
    UpdateRowOf(node);
}

void CKelvaneView::UpdateRowOf(NodeId node) {
    if (node == kNoNode || !tree_.IsValid(node))
        return;
    const QRect r = visualRect(model_->IndexOf(node));
    if (r.isValid())
        viewport()->update(QRect(0, r.top(), viewport()->width(), r.height()));
}

void CKelvaneView::SetProblemMarks(std::unordered_map<NodeId, ProblemSeverity> marks) {
    if (marks.empty() && problemMarks_.empty())
        return;
    problemMarks_ = std::move(marks);
    viewport()->update();
}

void CKelvaneView::DrawRowOverlay(QPainter& painter, NodeId node, const QRect& itemRect) const {
    if (const auto mark = problemMarks_.find(node); mark != problemMarks_.end()) {
        // A small dot on the picture's lower right corner, red for an error, amber for a
        // warning, blue for a note.
        const int d = 7;
        const int pictureBottom =
            itemRect.top() + (itemRect.height() + NodePictures::kPictureHeight) / 2;
        const QRect dot(itemRect.left() + NodePictures::kPictureWidth - d + 4, pictureBottom - d, d,
                        d);
        const QColor colour = mark->second == ProblemSeverity::Error     ? QColor(220, 30, 30)
                              : mark->second == ProblemSeverity::Warning ? QColor(240, 170, 0)
                                                                         : QColor(40, 110, 220);
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Qt::white, 1));
        painter.setBrush(colour);
        painter.drawEllipse(dot);
        painter.restore();
    }
    if (drag_.dropTarget == kNoNode || node != drag_.dropTarget)
        return;
    const QRect r = itemRect.adjusted(0, 0, -1, -1);
    painter.save();
    QColor wash = kDropHighlight;
    wash.setAlpha(60);
    painter.fillRect(r, wash);
    painter.setPen(QPen(kDropHighlight, 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(r.adjusted(1, 1, 0, 0));
    painter.restore();
}

// --- Drops: the view's own drag, and files from elsewhere ------------------------------------

// A drag of this view's nodes is answered by the model's rules. Any other drag is taken only
// for the local files it carries: the nodes of another view or of another editor process are
// refused (the clipboard carries them between documents and processes).

void CKelvaneView::dragEnterEvent(QDragEnterEvent* event) {
    if (IsOwnDrag(event->mimeData())) {
        // Taken, so that the moves that follow reach the view; each of them answers whether a
        // drop there would move the node.
        TrackDrag(event->position().toPoint());
        event->setDropAction(Qt::MoveAction);
        event->accept();
        return;
    }
    if (DroppedFiles(event->mimeData()).isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
}

void CKelvaneView::dragMoveEvent(QDragMoveEvent* event) {
    if (IsOwnDrag(event->mimeData())) {
        AnswerOwnDrag(event);
        return;
    }
    if (DroppedFiles(event->mimeData()).isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
}

void CKelvaneView::dropEvent(QDropEvent* event) {
    if (IsOwnDrag(event->mimeData())) {
        if (DropDragged(event->mimeData(), event->position().toPoint())) {
            event->setDropAction(Qt::MoveAction);
            event->accept();
        } else {
            event->ignore();
        }
        return;
    }
    const QStringList paths = DroppedFiles(event->mimeData());
    if (paths.isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // The drag source waits until the drop is answered; the files are inserted afterwards,
    // so that a refusal's message box does not hold it up.
    const QPoint pos = event->position().toPoint();
    QMetaObject::invokeMethod(
        this, [this, paths, pos] { InsertDroppedFiles(paths, pos); }, Qt::QueuedConnection);
}

void CKelvaneView::InsertDroppedFiles(const QStringList& paths, const QPoint& dropPoint) {
    // The node under the drop point, followed through the tree's changes (and through any
    // message box shown on the way).
    const QPersistentModelIndex targetIndex(indexAt(dropPoint));
    // Every file of the drop is one step.
    auto step = std::make_unique<CompoundCommand>(doc_, tr("Drop Files"));
    NodeId lastAdded = kNoNode;
    bool selectLast = false;
    for (const QString& path : paths) {
        const std::string bytes = ToBytes(path);
        const MediaExtensionRow* row = FindMediaExtension(FileNameExtension(bytes));
        if (!row)
            continue; // not a media file: skipped without a word
        const NodeId target = model_->NodeOf(targetIndex);
        if (target == kNoNode || !tree_.IsValid(target))
            break;
        const NodeKind kind = tree_.Kind(target);
        const bool afterClip = IsClip(kind);
        if (kind != NodeKind::Body && !IsContainer(kind) && !afterClip && !IsLayoutNode(kind))
            break; // the Script or the Header: the rest of the drop is abandoned
        // The label is the path as dropped, so the whole path must be free of the separator.
        if (!AcceptClipPath(window(), path, std::string()))
            continue;
        NodeId parent;
        uint32_t place;
        if (!NewNodePlace(tree_, target, /*fileDrop=*/true, parent, place))
            break;
        auto insert = std::make_unique<InsertNodes>(
            parent, place, std::vector<NodeRecord>{{0, PresentationNode{row->kind, 0, bytes}}});
        InsertNodes* made = insert.get();
        if (!step->AddApplied(std::move(insert)))
            break;
        lastAdded = made->Tops().front();
        selectLast = afterClip;
    }
    if (!step->Empty() && editor_->Push(std::move(step)) && selectLast)
        SelectNode(lastAdded);
    LayOutNow();
    viewport()->update();
}

} // namespace kelvane
