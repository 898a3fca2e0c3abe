/*
 * Runs the editor's main window: it builds the view, docks, bars and status panes around one
 * document and its editor, and carries out the open, save, import, print and recent-file flows. A
 * command arrives as an id in OnCommand, which runs a flow here or passes the id to the
 * controller, then refreshes command states and title. New, open and import ask SaveModified first
 * and stop when it returns false. Messages raised while a document is read are queued until the
 * window matches the result. Paths from later starts wait in a second queue until no modal dialog
 * is open.
 */
#include "app/main_frame.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QStatusBar>
#include <QToolBar>
#include <QUrl>
#include <cstdio>

#include "app/about_dialog.h"
#include "app/command_controller.h"
#include "app/command_ids.h"
#include "app/command_table.h"
#include "app/outline_printer.h"
#include "app/toolbar_pictures.h"
#include "base/qstring_bytes.h"
#include "dialogs/import_report_dlg.h"
#include "edit/document_editor.h"
#include "script/smil_reader.h"
#include "settings/settings_store.h"
#include "view/file_chooser.h"
#include "view/kelvane_view.h"
#include "view/layout_canvas.h"
#include "view/node_pictures.h"
#include "view/problems_dock.h"
#include "view/timeline_dock.h"
#include <QUndoView>

namespace kelvane {

namespace {

const QString kAppName = QStringLiteral("Kelvane");
constexpr const char* kRecentSection = "Recent File List";
constexpr const char* kDockSection = "Dock";
// The window's own position and size, kept beside the bar layout.
constexpr const char* kWindowSection = "Window";
// A filter is a run of pairs, shown text and then patterns, separated by "|" and closed by "||";
// several patterns in one pair are separated by ";".
const QString kDocumentFilter = QStringLiteral("SMIL Source Document (*.sms)|*.sms||");
const QString kOpenFilter = QStringLiteral("SMIL Source Document (*.sms)|*.sms|All Files (*)|*||");
const QString kScriptFilter =
    QStringLiteral("SMIL File (*.smi *.smil)|*.smi;*.smil|All Files (*)|*||");
const QString kDocumentExtension = QStringLiteral(".sms");

// The code counts entries from 0 and the store from 1: index 0 is kept under "File1", index 3
// under "File4".
std::string RecentKey(int i) {
    return "File" + std::to_string(i + 1);
}

// canonicalFilePath() resolves symbolic links but is empty for a file that does not exist.
// Canonical paths are therefore compared only when both files exist; otherwise the cleaned
// absolute paths decide, so a deleted file still matches its own entry, and "/a/b/../c.sms"
// matches "/a/c.sms".
bool SameFile(const QString& a, const QString& b) {
    const QFileInfo fa(a), fb(b);
    const QString ca = fa.canonicalFilePath(), cb = fb.canonicalFilePath();
    if (!ca.isEmpty() && !cb.isEmpty())
        return ca == cb;
    return QDir::cleanPath(fa.absoluteFilePath()) == QDir::cleanPath(fb.absoluteFilePath());
}

// "the reason" -> "The reason."
QString Sentence(QString text) {
    text = text.trimmed();
    // An empty text has no first character, so it must leave before text[0] is touched.
    if (text.isEmpty())
        return text;
    text[0] = text[0].toUpper();
    if (!text.endsWith(QLatin1Char('.')))
        text += QLatin1Char('.');
    return text;
}

// Set to print the window title to standard output whenever it changes, so that scripts
// and tests driving the editor from outside can follow which document it shows.
bool ReportTitleEnabled() {
    // Read once, on the first call; a later change of the environment has no effect.
    static const bool enabled = qEnvironmentVariableIsSet("KELVANE_REPORT_TITLE");
    return enabled;
}

// X11 key state bits for Caps Lock and Num Lock.
constexpr quint32 kX11LockMask = 0x02;
// X11 has no fixed bit for Num Lock; this is Mod2, where it usually sits.
constexpr quint32 kX11NumLockMask = 0x10;

} // namespace

QString CMainFrame::DefaultTitle() {
    return QStringLiteral("Untitled");
}

// A null store or chooser is replaced by the Qt one, so both pointers are set from here on.
// editor_ is built from *doc_, and members are initialised in the order of their declaration, so
// doc_ has to be declared before editor_.
CMainFrame::CMainFrame(std::unique_ptr<SettingsStore> store, std::unique_ptr<FileChooser> chooser,
                       QWidget* parent)
    : QMainWindow(parent), store_(store ? std::move(store) : std::make_unique<QtSettingsStore>()),
      chooser_(chooser ? std::move(chooser) : std::make_unique<QtFileChooser>()),
      doc_(std::make_unique<CKelvaneDoc>()), editor_(std::make_unique<DocumentEditor>(*doc_)) {
    setObjectName(QStringLiteral("MainFrame"));
    setWindowIcon(AppIcon());
    // The document reports warnings and failed loads and saves through this pointer; the
    // destructor takes it back.
    doc_->SetMessages(this);
    doc_->SetTitle(ToBytes(DefaultTitle()));

    // The controller and the layout dock take references to the view, and the undo list below
    // shows the editor's stack, so this order of construction matters.
    view_ = new CKelvaneView(*editor_, *store_, *chooser_, this);
    view_->setObjectName(QStringLiteral("KelvaneView"));
    setCentralWidget(view_);
    controller_ = new CommandController(*editor_, *view_, *store_, this);
    layoutDock_ = new LayoutDock(*view_, *editor_, *store_, *chooser_, this);
    addDockWidget(Qt::RightDockWidgetArea, layoutDock_);
    // View > History: the undo stack; clicking an entry goes back (or on) to it.
    historyDock_ = new QDockWidget(QStringLiteral("History"), this);
    // saveState() and restoreState() recognise docks and tool bars by object name; a renamed one
    // loses its place in layouts already stored.
    historyDock_->setObjectName(QStringLiteral("HistoryDock"));
    auto* history = new QUndoView(&editor_->Stack(), historyDock_);
    history->setObjectName(QStringLiteral("HistoryView"));
    history->setEmptyLabel(QStringLiteral("<empty>"));
    historyDock_->setWidget(history);
    addDockWidget(Qt::LeftDockWidgetArea, historyDock_);
    historyDock_->hide();

    commands_ = new CommandActions(this);
    commands_->BuildMenus(menuBar());
    connect(commands_, &CommandActions::triggered, this, &CMainFrame::OnCommand);

    toolBar_ = new QToolBar(QStringLiteral("Standard"), this);
    toolBar_->setObjectName(QStringLiteral("ToolBar"));
    toolBar_->setIconSize(QSize(kToolbarPictureWidth, kToolbarPictureHeight));
    toolBar_->setMovable(true);
    toolBar_->setAllowedAreas(Qt::AllToolBarAreas);
    commands_->BuildToolBar(toolBar_);
    addToolBar(Qt::TopToolBarArea, toolBar_);
    connect(layoutDock_, &LayoutDock::documentChanged, this, [this] {
        UpdateCommands();
        UpdateTitle();
    });
    // The tool bar can also be hidden from the window's own context menu, so the check mark
    // follows the bar and not the command.
    connect(toolBar_, &QToolBar::visibilityChanged, this, [this](bool visible) {
        if (QAction* a = commands_->Action(ID_VIEW_TOOLBAR))
            a->setChecked(visible);
    });

    BuildStatusBar();
    BuildDocks();

    // findChildren() searches recursively, so opening a submenu below the bar refreshes the
    // command states as well.
    for (QMenu* menu : menuBar()->findChildren<QMenu*>())
        connect(menu, &QMenu::aboutToShow, this, &CMainFrame::UpdateCommands);
    if (QMenu* file = commands_->Menu(QStringLiteral("&File")))
        connect(file, &QMenu::aboutToShow, this, &CMainFrame::RebuildRecentFileMenu);
    RebuildRecentFileMenu();

    connect(view_, &CKelvaneView::statusMessage, this,
            [this](const QString& text) { statusBar()->showMessage(text); });
    connect(view_, &CKelvaneView::commandStateChanged, this, [this]() {
        UpdateCommands();
        UpdateTitle();
    });
    // Every change to the presentation passes through the model, so its signals keep the
    // modified mark current.
    QAbstractItemModel* model = view_->model();
    if (model) {
        // These two signals have the same signature and fit in one list; the signals below differ
        // in type and need a connect of their own.
        for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
            connect(model, signal, this, &CMainFrame::UpdateTitle);
        connect(model, &QAbstractItemModel::dataChanged, this, &CMainFrame::UpdateTitle);
        connect(model, &QAbstractItemModel::rowsMoved, this, &CMainFrame::UpdateTitle);
        connect(model, &QAbstractItemModel::modelReset, this, &CMainFrame::UpdateTitle);
    }

    setAcceptDrops(true);
    // A filter on the application sees key events for whichever widget has the focus, dialogs
    // included, so the lock panes stay current there too.
    qApp->installEventFilter(this);

    // This size holds when no geometry is stored. The saved layout is loaded only now because
    // restoreState() can place only docks and tool bars that already exist, and it must override
    // the hide() calls made while building them.
    resize(QSize(720, 540));
    LoadWindowPlacement();
    LoadBarState();
    UpdateTitle();
    UpdateCommands();
}

CMainFrame::~CMainFrame() {
    // Deleting the widgets below can send events, and eventFilter() must not run on a window that
    // is being taken apart.
    qApp->removeEventFilter(this);
    // The docks show the view's tree and go first; the view is a child widget and goes before
    // the document it listens to.
    delete layoutDock_;
    // Cleared at once: should a signal run UpdateCommands during the remaining deletes, BarOf()
    // returns null for this dock and it is skipped.
    layoutDock_ = nullptr;
    // The history shows the document's undo stack.
    delete historyDock_;
    historyDock_ = nullptr;
    delete problemsDock_;
    problemsDock_ = nullptr;
    delete timelineDock_;
    timelineDock_ = nullptr;
    delete view_;
    view_ = nullptr;
    // doc_ is destroyed with the other members after this body has run, and must not report to a
    // window that is half gone by then.
    doc_->SetMessages(nullptr);
}

void CMainFrame::BuildStatusBar() {
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("StatusBar"));
    readyLabel_ = new QLabel(QStringLiteral("Ready"), bar);
    readyLabel_->setObjectName(QStringLiteral("ReadyPane"));
    // A normal widget, unlike the permanent panes, gives way while showMessage() displays a text.
    // Stretch 1 lets it take the free width and pushes the panes to the right.
    bar->addWidget(readyLabel_, 1);
    auto makeIndicator = [bar](const QString& name, const QString& text) {
        auto* label = new QLabel(bar);
        label->setObjectName(name);
        label->setAlignment(Qt::AlignCenter);
        label->setFrameShape(QFrame::Panel);
        label->setFrameShadow(QFrame::Sunken);
        // The label starts empty and is emptied whenever the lock is off, so the width of its text
        // plus 12 pixels is reserved; otherwise the panes would shift with each press of a lock
        // key.
        label->setMinimumWidth(label->fontMetrics().horizontalAdvance(text) + 12);
        label->setProperty("indicatorText", text);
        bar->addPermanentWidget(label);
        return label;
    };
    capsLabel_ = makeIndicator(QStringLiteral("CapPane"), QStringLiteral("CAP"));
    numLabel_ = makeIndicator(QStringLiteral("NumPane"), QStringLiteral("NUM"));
}

void CMainFrame::BuildDocks() {
    // Both start hidden (View > Problems, View > Timeline); the saved bar state brings back
    // what the user showed. The counts and the length are in the status bar either way.
    problemsDock_ = new ProblemsDock(*view_, this);
    addDockWidget(Qt::BottomDockWidgetArea, problemsDock_);
    problemsDock_->hide();
    timelineDock_ = new TimelineDock(*view_, this);
    addDockWidget(Qt::RightDockWidgetArea, timelineDock_);
    timelineDock_->hide();
    auto pane = [this](const QString& name) {
        auto* label = new QLabel(statusBar());
        label->setObjectName(name);
        label->setFrameShape(QFrame::Panel);
        label->setFrameShadow(QFrame::Sunken);
        // BuildStatusBar() must have run before: index 1 is the first place after the message
        // pane. Both panes go in at that index, so the later one ends up further left: Ready,
        // problems, length, CAP, NUM.
        statusBar()->insertPermanentWidget(1, label); // after the message pane
        return label;
    };
    lengthLabel_ = pane(QStringLiteral("LengthPane"));
    problemsLabel_ = pane(QStringLiteral("ProblemsPane"));
    auto showCounts = [this] { problemsLabel_->setText(problemsDock_->CountsText()); };
    auto showLength = [this] { lengthLabel_->setText(timelineDock_->LengthText()); };
    connect(problemsDock_, &ProblemsDock::problemsChanged, this, showCounts);
    connect(timelineDock_, &TimelineDock::timelineChanged, this, showLength);
    // The signals only tell of changes from here on, so the panes get their first texts by direct
    // calls.
    showCounts();
    showLength();
    // Each dock's View command shows whether it is shown.
    for (int id : {ID_VIEW_LAYOUT, ID_VIEW_HISTORY, ID_VIEW_PROBLEMS, ID_VIEW_TIMELINE}) {
        // These four ids map to dock widgets in BarOf(), which is what makes the static_cast below
        // valid. The tool bar and the status bar must not join this list.
        QWidget* dock = BarOf(id);
        connect(static_cast<QDockWidget*>(dock), &QDockWidget::visibilityChanged, this,
                [this, dock, id] {
                    // visibilityChanged also reports false when a dock is merely covered by
                    // another tab. isHidden() stays false then, so the command keeps its check
                    // mark while the dock is open.
                    if (QAction* a = commands_->Action(id))
                        a->setChecked(!dock->isHidden());
                });
    }
}

void CMainFrame::UpdateLockIndicators(quint32 nativeModifiers) {
    capsLabel_->setText((nativeModifiers & kX11LockMask) ? QStringLiteral("CAP") : QString());
    numLabel_->setText((nativeModifiers & kX11NumLockMask) ? QStringLiteral("NUM") : QString());
}

// Only watches: the event goes on to its receiver unless the base class stops it. The platform
// test is needed because native modifiers carry the X11 bits only under xcb.
bool CMainFrame::eventFilter(QObject* watched, QEvent* event) {
    if ((event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) &&
        QGuiApplication::platformName() == QLatin1String("xcb")) {
        // X11 reports the modifier state from just before the event. Switching Caps Lock on
        // therefore does not show in the key's press but in its release, which is why both kinds
        // of event are looked at.
        UpdateLockIndicators(static_cast<QKeyEvent*>(event)->nativeModifiers());
    }
    return QMainWindow::eventFilter(watched, event);
}

// --- Title and command state ---------------------------------------------------------------

void CMainFrame::UpdateTitle() {
    QString title = FromBytes(doc_->GetTitle());
    if (title.isEmpty())
        title = DefaultTitle();
    // A literal "[*]" in a file name is not the modified mark.
    title.replace(QLatin1String("[*]"), QLatin1String("[*][*]"));
    // Qt turns "[*]" into an asterisk while the window is marked modified and into nothing
    // otherwise: "a.sms* - Kelvane" or "a.sms - Kelvane". The placeholder has to be in the title
    // before setWindowModified() is called.
    setWindowTitle(title + QStringLiteral("[*] - ") + kAppName);
    setWindowModified(doc_->IsModified());
    ReportTitle();
}

void CMainFrame::ReportTitle() {
    // started_ is false until ProcessCommandLine() has its document in place, so the passing
    // titles of start-up are not printed.
    if (!ReportTitleEnabled() || !started_)
        return;
    QString shown = FromBytes(doc_->GetTitle());
    if (shown.isEmpty())
        shown = DefaultTitle();
    shown += (doc_->IsModified() ? QStringLiteral("* - ") : QStringLiteral(" - ")) + kAppName;
    // UpdateTitle() runs after commands and model changes alike, mostly with the same result; only
    // a title that differs from the last one printed is written.
    if (shown == reportedTitle_)
        return;
    reportedTitle_ = shown;
    std::fprintf(stdout, "title: %s\n", shown.toUtf8().constData());
    // Output into a pipe is buffered in blocks, so without the flush a reading script would learn
    // of the title much later.
    std::fflush(stdout);
}

// Brings the actions in line with the present state. It is called after commands, on menu opening
// and when a dialog closes, so it only sets action states and texts and changes nothing in the
// document.
void CMainFrame::UpdateCommands() {
    for (const CommandSpec& spec : CommandTable()) {
        QAction* action = commands_->Action(spec.id);
        if (!action)
            continue;
        switch (spec.owner) {
        case CommandOwner::Disabled:
            action->setEnabled(false);
            break;
        case CommandOwner::Controller:
            action->setEnabled(controller_->IsCommandEnabled(spec.id));
            break;
        case CommandOwner::Frame:
            if (spec.id == ID_FILE_MRU_FILE1)
                action->setEnabled(false); // the placeholder of an empty list
            else
                action->setEnabled(true);
            break;
        }
    }
    for (int id : {ID_VIEW_TOOLBAR, ID_VIEW_STATUS_BAR, ID_VIEW_LAYOUT, ID_VIEW_HISTORY,
                   ID_VIEW_PROBLEMS, ID_VIEW_TIMELINE}) {
        QAction* a = commands_->Action(id);
        // isHidden() looks at the bar's own state; isVisible() would be false for all bars as long
        // as the window itself is not shown, as during construction.
        if (const QWidget* bar = BarOf(id); a && bar)
            a->setChecked(!bar->isHidden());
    }
    // "Undo <action>" and "Redo <action>" name the step they take back or again.
    QUndoStack& stack = editor_->Stack();
    if (QAction* a = commands_->Action(ID_EDIT_UNDO))
        a->setText(stack.canUndo() ? QStringLiteral("&Undo %1").arg(stack.undoText())
                                   : QStringLiteral("&Undo"));
    if (QAction* a = commands_->Action(ID_EDIT_REDO))
        a->setText(stack.canRedo() ? QStringLiteral("&Redo %1").arg(stack.redoText())
                                   : QStringLiteral("&Redo"));
}

// The one place that ties a View command to the widget it shows or hides. OnCommand,
// UpdateCommands and BuildDocks go through it, so a new bar needs a case here. Null means that the
// id belongs to no bar.
QWidget* CMainFrame::BarOf(int id) const {
    switch (id) {
    case ID_VIEW_TOOLBAR:
        return toolBar_;
    case ID_VIEW_STATUS_BAR:
        return statusBar();
    case ID_VIEW_LAYOUT:
        return layoutDock_;
    case ID_VIEW_HISTORY:
        return historyDock_;
    case ID_VIEW_PROBLEMS:
        return problemsDock_;
    case ID_VIEW_TIMELINE:
        return timelineDock_;
    default:
        return nullptr;
    }
}

// Unknown ids do no harm: without a case, a bar or a table row owned by the controller, only the
// refresh at the end runs.
void CMainFrame::OnCommand(int id) {
    switch (id) {
    case ID_FILE_NEW:
        OnFileNew();
        break;
    case ID_FILE_OPEN:
        OnFileOpen();
        break;
    case ID_FILE_IMPORT_SMIL:
        OnFileImportScript();
        break;
    case ID_FILE_SAVE:
        DoFileSave();
        break;
    case ID_FILE_SAVE_AS:
        // The empty path makes DoSave() ask for a name even when the document has one.
        DoSave(QString());
        break;
    case ID_FILE_PRINT:
        OnFilePrint();
        break;
    case ID_FILE_PRINT_PREVIEW:
        OnFilePrintPreview();
        break;
    case ID_FILE_PRINT_SETUP:
        OnFilePrintSetup();
        break;
    case ID_APP_EXIT:
        // close() leads to closeEvent(), which asks about unsaved changes and can refuse.
        close();
        break;
    case ID_APP_ABOUT:
        OnAppAbout();
        break;
    case ID_FILE_EXPORT_LAYOUT:
        layoutDock_->ExportPicture();
        break;
    default:
        // Passing isHidden() to setVisible() flips the bar. Bars are tried before the controller,
        // so the id of a bar is not passed on to it.
        if (QWidget* bar = BarOf(id))
            bar->setVisible(bar->isHidden());
        else if (const CommandSpec* spec = FindCommand(id);
                 spec && spec->owner == CommandOwner::Controller)
            controller_->OnCommand(id);
        break;
    }
    // A command may change what the tree does not show: regions, the player, base addresses.
    if (problemsDock_)
        problemsDock_->Refresh();
    UpdateCommands();
    UpdateTitle();
}

// --- Document flows ------------------------------------------------------------------------

bool CMainFrame::SaveModified() {
    // True means that the caller may replace the presentation: it was unmodified, has just been
    // saved, or the user chose No. Cancel, a closed box and a save that failed or was itself
    // cancelled all give false, and the edits stay.
    if (!doc_->IsModified())
        return true;
    QString name = FromBytes(doc_->GetTitle());
    if (name.isEmpty())
        name = DefaultTitle();
    QMessageBox box(QMessageBox::Warning, kAppName, QStringLiteral("Save changes to %1?").arg(name),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, this);
    box.setDefaultButton(QMessageBox::Yes);
    switch (box.exec()) {
    case QMessageBox::Yes:
        return DoFileSave();
    case QMessageBox::No:
        return true;
    default:
        return false;
    }
}

// Replaces the presentation without asking; OnFileNew() asks first, while start-up calls this
// directly because there is nothing to lose yet.
void CMainFrame::NewPresentation() {
    doc_->OnNewDocument();
    doc_->SetTitle(ToBytes(DefaultTitle()));
    view_->OnInitialUpdate();
    problemsDock_->CheckMediaFiles();
    UpdateTitle();
    UpdateCommands();
}

bool CMainFrame::OnFileNew() {
    if (!SaveModified())
        return false;
    NewPresentation();
    return true;
}

// Cancelled and Failed are kept apart because OnOpenRecentFile() removes an entry after a failure
// but not after a cancel. Scripts are sent to the import first, so callers may pass either kind of
// path.
CMainFrame::OpenResult CMainFrame::OpenDocument(const QString& path) {
    if (IsScriptPath(path))
        return ImportScript(path);
    const QString absolute = QFileInfo(path).absoluteFilePath();
    // The document that is open already is only brought forward, not read again.
    if (!doc_->GetPathName().empty() && SameFile(absolute, FromBytes(doc_->GetPathName()))) {
        // Returning before SaveModified() leaves unsaved edits in the open document without a
        // question.
        ActivateFrame();
        return OpenResult::Opened;
    }
    if (!SaveModified())
        return OpenResult::Cancelled;

    // While this is set, Warning() and LoadFailed() only collect their texts. A message box in the
    // middle of the read would run its own event loop over a document that is not complete;
    // ShowPendingMessages() shows them once view, title and commands are up to date.
    queueMessages_ = true;
    const bool ok = doc_->OnOpenDocument(ToBytes(absolute));
    queueMessages_ = false;
    // A failed open leaves the open presentation exactly as it was, and starts nothing
    // (no player dialog over the message).
    if (ok) {
        view_->OnInitialUpdate();
        AddToRecentFileList(absolute);
    }
    problemsDock_->CheckMediaFiles();
    UpdateTitle();
    UpdateCommands();
    ShowPendingMessages();
    return ok ? OpenResult::Opened : OpenResult::Failed;
}

bool CMainFrame::OpenDocumentFile(const QString& path) {
    return OpenDocument(path) == OpenResult::Opened;
}

// An empty result stands for a cancelled choice, and the callers then do nothing.
QString CMainFrame::ChooseFileToRead(const QString& title, const QString& extension,
                                     const QString& filter) {
    FileChooserRequest request;
    request.title = title;
    request.defaultExtension = extension;
    request.filter = filter;
    request.filterIndex = 1;
    request.saveStyle = false;
    request.folder = DocumentFolder();
    const FileChooserResult result = RunFileChooser(*chooser_, this, request);
    return result.accepted ? result.path : QString();
}

void CMainFrame::OnFileOpen() {
    const QString path =
        ChooseFileToRead(QStringLiteral("Open"), QStringLiteral("sms"), kOpenFilter);
    if (!path.isEmpty())
        OpenDocumentFile(path);
}

// DropExtension() returns the extension in lower case with its dot, so "Intro.SMIL" is recognised
// too.
bool CMainFrame::IsScriptPath(const QString& path) {
    const QString ext = DropExtension(path);
    return ext == QLatin1String(".smi") || ext == QLatin1String(".smil");
}

CMainFrame::OpenResult CMainFrame::ImportScript(const QString& path) {
    const QString absolute = QFileInfo(path).absoluteFilePath();
    if (!SaveModified())
        return OpenResult::Cancelled;
    // Read into a tree of its own: a script that cannot be read leaves the open presentation
    // as it was.
    PresentationTree tree;
    ImportedScript script;
    const SmilReadResult r = ReadSmilScriptFile(ToBytes(absolute), tree, script);
    if (!r.ok) {
        QMessageBox::critical(
            this, kAppName,
            QStringLiteral("Cannot import the script \"%1\".\n\n%2")
                .arg(QDir::toNativeSeparators(absolute), Sentence(FromBytes(r.error))));
        return OpenResult::Failed;
    }
    ApplyImportedScript(*doc_, tree, script);
    // Modified until saved, whatever is undone meanwhile.
    editor_->MarkUnsaved();
    // The presentation does not take the script's name, and the script does not enter the
    // recent-file list.
    doc_->SetTitle(ToBytes(DefaultTitle()));
    view_->OnInitialUpdate();
    UpdateTitle();
    UpdateCommands();
    if (!r.report.empty()) {
        QStringList lines;
        lines.reserve(qsizetype(r.report.size()));
        for (const std::string& line : r.report)
            lines << FromBytes(line);
        // Shown once the window is up: at start-up it is not shown yet.
        const QString shown = QDir::toNativeSeparators(absolute);
        // The lambda runs from the event loop after this method has returned, so path and lines
        // are captured by value. With the window as context object, the call is dropped if the
        // window is destroyed first.
        QMetaObject::invokeMethod(
            this,
            [this, shown, lines] {
                CImportReportDlg dialog(this);
                dialog.SetReport(shown, lines);
                dialog.exec();
            },
            Qt::QueuedConnection);
    }
    return OpenResult::Opened;
}

bool CMainFrame::ImportScriptFile(const QString& path) {
    return ImportScript(path) == OpenResult::Opened;
}

void CMainFrame::OnFileImportScript() {
    const QString path = ChooseFileToRead(QStringLiteral("Import SMIL Script"),
                                          QStringLiteral("smi"), kScriptFilter);
    if (!path.isEmpty())
        ImportScriptFile(path);
}

// Asks for a name when the document has no path or its file is read-only. A file that has vanished
// since is simply written again under its path, because the read-only test applies only to an
// existing file.
bool CMainFrame::DoFileSave() {
    const QString path = FromBytes(doc_->GetPathName());
    if (path.isEmpty())
        return DoSave(QString());
    const QFileInfo info(path);
    // A read-only file is saved under a new name.
    if (info.exists() && !info.isWritable())
        return DoSave(QString());
    return DoSave(path);
}

// An empty path asks the user for the target. With replace false the file is a copy: the document
// gets its old path and title back, the editor is not marked saved, and the copy stays out of the
// recent-file list. False is returned both for a cancelled choice and for a failed save.
bool CMainFrame::DoSave(const QString& path, bool replace) {
    QString target = path;
    if (target.isEmpty()) {
        QString proposed = FromBytes(doc_->GetPathName());
        if (proposed.isEmpty()) {
            proposed = FromBytes(doc_->GetTitle());
            if (proposed.isEmpty())
                proposed = DefaultTitle();
            // A title is no place for folder separators.
            for (qsizetype i = 0; i < proposed.size(); ++i) {
                // The title is cut at the first separator: "Plan: part 1/2" becomes "Plan", and
                // the proposed name "Plan.sms".
                const QChar c = proposed[i];
                if (c == QLatin1Char(':') || c == QLatin1Char('/') || c == QLatin1Char('\\')) {
                    proposed.truncate(i);
                    break;
                }
            }
            proposed += kDocumentExtension;
        }
        FileChooserRequest request;
        request.title = QStringLiteral("Save As");
        request.defaultExtension = QStringLiteral("sms");
        request.initialFileName = proposed;
        request.filter = kDocumentFilter;
        request.filterIndex = 1;
        request.saveStyle = true;
        request.folder = DocumentFolder();
        const FileChooserResult result = RunFileChooser(*chooser_, this, request);
        if (!result.accepted || result.path.isEmpty())
            return false;
        target = result.path;
    }
    target = QFileInfo(target).absoluteFilePath();
    // Fetched before the save, because the copy case below must put back what the document had
    // until now.
    const std::string oldPath = doc_->GetPathName();
    const std::string oldTitle = doc_->GetTitle();
    if (!doc_->OnSaveDocument(ToBytes(target))) {
        // The document stays unsaved, and through SaveModified() the false also stops a New, Open
        // or close that was waiting for this save.
        UpdateTitle();
        return false;
    }
    if (replace) {
        editor_->MarkSaved();
        AddToRecentFileList(target);
    } else {
        doc_->SetPathName(oldPath);
        doc_->SetTitle(oldTitle);
    }
    problemsDock_->CheckMediaFiles();
    UpdateTitle();
    UpdateCommands();
    return true;
}

bool CMainFrame::ProcessCommandLine(const QString& path) {
    bool ok = true;
    if (path.isEmpty())
        NewPresentation();
    else
        ok = OpenDocument(path) == OpenResult::Opened;
    // Set after a failed open as well, so the first title is reported in either case.
    started_ = true;
    ReportTitle();
    return ok;
}

// --- Messages from the document ------------------------------------------------------------

void CMainFrame::Warning(const std::string& text) {
    if (queueMessages_) {
        // The flag picks the kind of box later: false gives a warning here, true an error in
        // LoadFailed().
        pendingMessages_.push_back({false, FromBytes(text)});
        return;
    }
    QMessageBox::warning(this, kAppName, FromBytes(text));
}

void CMainFrame::LoadFailed(const std::string& path, const std::string& reason) {
    QString text = QStringLiteral("Cannot open the document \"%1\".")
                       .arg(QDir::toNativeSeparators(FromBytes(path)));
    if (!reason.empty())
        text += QStringLiteral("\n\n") + Sentence(FromBytes(reason));
    if (queueMessages_) {
        pendingMessages_.push_back({true, text});
        return;
    }
    QMessageBox::critical(this, kAppName, text);
}

void CMainFrame::SaveFailed(const std::string& path, const std::string& reason) {
    QString text = QStringLiteral("Cannot save the document as \"%1\".")
                       .arg(QDir::toNativeSeparators(FromBytes(path)));
    if (!reason.empty())
        text += QStringLiteral("\n\n") + Sentence(FromBytes(reason));
    // Shown at once, without the queue: queueMessages_ is set only around the reading of a
    // document, after any save that came before it.
    QMessageBox::critical(this, kAppName, text);
}

void CMainFrame::ShowPendingMessages() {
    std::vector<PendingMessage> messages;
    // The queue is emptied before the first box opens. Each box runs an event loop, and a message
    // queued during it must not change the list being walked.
    messages.swap(pendingMessages_);
    for (const PendingMessage& m : messages) {
        if (m.error)
            QMessageBox::critical(this, kAppName, m.text);
        else
            QMessageBox::warning(this, kAppName, m.text);
    }
}

// --- Recent files --------------------------------------------------------------------------

QStringList CMainFrame::RecentFiles() const {
    // Empty slots are skipped, so the result has no gaps: with only "File1" and "File3" filled,
    // the entries have index 0 and 1.
    QStringList files;
    for (int i = 0; i < kRecentFileCount; ++i) {
        const QString path = FromBytes(store_->GetProfileString(kRecentSection, RecentKey(i)));
        if (!path.isEmpty())
            files.append(path);
    }
    return files;
}

// Writes all slots, those beyond the list as empty texts. If only the filled ones were written, a
// list that became shorter would leave its old last entry in the store.
static void WriteRecentFiles(SettingsStore& store, const QStringList& files) {
    for (int i = 0; i < kRecentFileCount; ++i)
        store.WriteProfileString(kRecentSection, RecentKey(i),
                                 i < files.size() ? ToBytes(files[i]) : std::string());
}

void CMainFrame::AddToRecentFileList(const QString& path) {
    const QString absolute = QFileInfo(path).absoluteFilePath();
    QStringList files = RecentFiles();
    // Compared as files and not as texts, so two spellings of one path do not make two entries.
    // Opening B with the list A, B, C gives B, A, C.
    files.erase(std::remove_if(files.begin(), files.end(),
                               [&](const QString& f) { return SameFile(f, absolute); }),
                files.end());
    files.prepend(absolute);
    while (files.size() > kRecentFileCount)
        files.removeLast();
    WriteRecentFiles(*store_, files);
    RebuildRecentFileMenu();
}

void CMainFrame::RemoveFromRecentFileList(const QString& path) {
    QStringList files = RecentFiles();
    // Plain text comparison is enough, since the caller's path was read from this same list.
    files.removeAll(path);
    WriteRecentFiles(*store_, files);
    RebuildRecentFileMenu();
}

void CMainFrame::RebuildRecentFileMenu() {
    QAction* placeholder = commands_->Action(ID_FILE_MRU_FILE1);
    QMenu* file = commands_->Menu(QStringLiteral("&File"));
    if (!placeholder || !file)
        return;
    // Deleting an action also takes it out of the menu. The placeholder stays as the fixed point
    // before which the new entries are inserted, which keeps them in list order; it is visible
    // only when there are none.
    qDeleteAll(recentActions_);
    recentActions_.clear();
    const QStringList files = RecentFiles();
    placeholder->setVisible(files.isEmpty());
    const QFontMetrics metrics(file->font());
    for (int i = 0; i < files.size(); ++i) {
        QString shown = metrics.elidedText(QDir::toNativeSeparators(files[i]), Qt::ElideMiddle,
                                           metrics.averageCharWidth() * 48);
        // A single "&" would mark a shortcut letter. Doubling comes after shortening, so that the
        // cut cannot split a pair.
        shown.replace(QLatin1Char('&'), QLatin1String("&&"));
        // The path goes in last, so a "%1" in a file name is not taken for a place to fill. The
        // "&" before the number makes the digit the entry's shortcut key.
        auto* action = new QAction(QStringLiteral("&%1 %2").arg(i + 1).arg(shown), file);
        action->setStatusTip(QStringLiteral("Open this document"));
        action->setData(ID_FILE_MRU_FILE1 + i);
        connect(action, &QAction::triggered, this, [this, i]() { OnOpenRecentFile(i); });
        file->insertAction(placeholder, action);
        recentActions_.append(action);
    }
}

void CMainFrame::OnOpenRecentFile(int index) {
    const QStringList files = RecentFiles();
    // The list is read anew from the store and may be shorter than when the menu was built.
    if (index < 0 || index >= files.size())
        return;
    const QString path = files[index];
    // An entry that cannot be opened any more leaves the list; a cancelled open does not.
    if (OpenDocument(path) == OpenResult::Failed)
        RemoveFromRecentFileList(path);
}

// --- Bar layout ----------------------------------------------------------------------------

QString CMainFrame::DocumentFolder() const {
    // The folder of the open document comes first, then that of the latest recent file; value(0)
    // gives an empty text instead of failing on an empty list.
    QString path = FromBytes(doc_->GetPathName());
    if (path.isEmpty())
        path = RecentFiles().value(0);
    if (path.isEmpty())
        return {};
    return QFileInfo(path).absolutePath();
}

void CMainFrame::SaveWindowPlacement() {
    // saveGeometry() returns raw bytes; base64 turns them into plain text that a string entry can
    // hold.
    store_->WriteProfileString(kWindowSection, "Geometry", saveGeometry().toBase64().toStdString());
}

void CMainFrame::LoadWindowPlacement() {
    const std::string geometry = store_->GetProfileString(kWindowSection, "Geometry");
    if (!geometry.empty())
        restoreGeometry(QByteArray::fromBase64(QByteArray::fromStdString(geometry)));
}

void CMainFrame::SaveBarState() {
    store_->WriteProfileString(kDockSection, "State", saveState().toBase64().toStdString());
    // saveState() covers tool bars and docks but not the status bar, which therefore has an entry
    // of its own.
    store_->WriteProfileInt(kDockSection, "StatusBar", statusBar()->isHidden() ? 0 : 1);
}

void CMainFrame::LoadBarState() {
    const std::string state = store_->GetProfileString(kDockSection, "State");
    if (!state.empty())
        restoreState(QByteArray::fromBase64(QByteArray::fromStdString(state)));
    // The default of 1 shows the status bar when nothing has been stored yet.
    statusBar()->setVisible(store_->GetProfileInt(kDockSection, "StatusBar", 1) != 0);
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    // Stored before the question about unsaved changes, so the layout is kept even if the user
    // then cancels the close.
    SaveBarState();
    SaveWindowPlacement();
    if (!SaveModified()) {
        event->ignore();
        return;
    }
    event->accept();
    QMainWindow::closeEvent(event);
}

// --- Second start --------------------------------------------------------------------------

void CMainFrame::ActivateFrame() {
    // show() alone would leave a minimised window minimised.
    if (isMinimized())
        showNormal();
    show();
    raise();
    activateWindow();
}

// Requests are served in order of arrival. An empty path, from a start without a document, only
// brings the window forward.
void CMainFrame::HandOver(const QString& path) {
    pendingHandOvers_.push_back(path);
    ProcessPendingHandOvers();
}

void CMainFrame::ProcessPendingHandOvers() {
    // OpenDocument() may open a dialog, whose event loop can deliver another request. The flag
    // makes that nested call return and leave its path in the queue, where the outer loop picks it
    // up.
    if (handingOver_ || pendingHandOvers_.empty())
        return;
    // While a dialog is open the request waits; it runs when the window is usable again.
    if (QWidget* modal = QApplication::activeModalWidget()) {
        // The window comes forward first and the dialog after it, so that the dialog ends up on
        // top. The path stays queued until event() sees the window unblocked.
        ActivateFrame();
        modal->raise();
        modal->activateWindow();
        return;
    }
    handingOver_ = true;
    while (!pendingHandOvers_.empty()) {
        const QString path = pendingHandOvers_.front();
        pendingHandOvers_.pop_front();
        if (!path.isEmpty())
            OpenDocument(path);
        ActivateFrame();
    }
    handingOver_ = false;
}

bool CMainFrame::event(QEvent* event) {
    const bool result = QMainWindow::event(event);
    if (event->type() == QEvent::WindowUnblocked) {
        // A dialog closed: its changes may have touched the document.
        UpdateTitle();
        UpdateCommands();
        // Queued, so that the dialog's own closing code finishes before a document is opened. If
        // another dialog is open by then, ProcessPendingHandOvers() waits again.
        if (!pendingHandOvers_.empty())
            QMetaObject::invokeMethod(this, &CMainFrame::ProcessPendingHandOvers,
                                      Qt::QueuedConnection);
    }
    return result;
}

// --- Drops ---------------------------------------------------------------------------------

QString CMainFrame::DropExtension(const QString& path) {
    // The extension of the file's own name, not a dot in a folder name.
    const qsizetype slash =
        std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    // A dot before the last separator belongs to a folder: "/a.b/readme" has its dot at 2 and its
    // slash at 4 and gives an empty text, while "/x/Show.SMS" gives ".sms".
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot < 0 || dot < slash)
        return {};
    return path.mid(dot).toLower();
}

bool CMainFrame::IsFrameDropPoint(const QPoint& pos) const {
    // The frame takes drops only outside the central view. mapTo() brings the view's rectangle
    // into window coordinates, which are those of pos.
    const QWidget* central = centralWidget();
    if (!central || !central->isVisible())
        return true;
    const QRect area(central->mapTo(this, QPoint(0, 0)), central->size());
    return !area.contains(pos);
}

// Only the first local file counts; further files and web addresses are passed over. An empty
// result means that there is nothing to open.
static QString FirstLocalFile(const QMimeData* data) {
    if (!data || !data->hasUrls())
        return {};
    for (const QUrl& url : data->urls())
        if (url.isLocalFile())
            return url.toLocalFile();
    return {};
}

void CMainFrame::dragEnterEvent(QDragEnterEvent* event) {
    if (IsFrameDropPoint(event->position().toPoint()) &&
        !FirstLocalFile(event->mimeData()).isEmpty())
        event->acceptProposedAction();
    else
        event->ignore();
}

// The test is repeated on each move because one drag can pass from the bars over the view and
// back.
void CMainFrame::dragMoveEvent(QDragMoveEvent* event) {
    if (IsFrameDropPoint(event->position().toPoint()) &&
        !FirstLocalFile(event->mimeData()).isEmpty())
        event->acceptProposedAction();
    else
        event->ignore();
}

void CMainFrame::dropEvent(QDropEvent* event) {
    const QString path = FirstLocalFile(event->mimeData());
    if (!IsFrameDropPoint(event->position().toPoint()) || path.isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // The drag source is still waiting for the drop to finish; answer it before any dialog.
    QMetaObject::invokeMethod(
        this, [this, path]() { OnDropFile(path); }, Qt::QueuedConnection);
}

void CMainFrame::OnDropFile(const QString& path) {
    const QString ext = DropExtension(path);
    if (ext == kDocumentExtension || IsScriptPath(path)) {
        // Opens a document or imports a script, since OpenDocument() tells them apart again, and
        // asks about unsaved changes on the way.
        OpenDocumentFile(path);
        return;
    }
    QMessageBox::critical(this, kAppName,
                          QStringLiteral("Sorry, cannot handle files with the extension '") + ext +
                              QStringLiteral("'"));
}

// --- Printing and About --------------------------------------------------------------------

QPrinter& CMainFrame::Printer() {
    // Created on first use and then kept, so choices made in the page setup carry over to printing
    // and preview. The name is set on each call because the document may have changed since.
    if (!printer_)
        printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer_->setDocName(FromBytes(doc_->GetTitle()));
    return *printer_;
}

void CMainFrame::OnFilePrint() {
    QPrinter& printer = Printer();
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    OutlinePrinter outline(view_->Tree(), *doc_, &NodePictures::Picture);
    // A result of 0 is treated as a failed print.
    if (outline.Print(printer) == 0)
        QMessageBox::critical(this, kAppName, QStringLiteral("The document cannot be printed."));
}

void CMainFrame::OnFilePrintPreview() {
    QPrinter& printer = Printer();
    QPrintPreviewDialog dialog(&printer, this);
    // The preview asks for its pages again when it needs them redrawn, for example after a change
    // of page orientation, so the outline is built afresh for each request.
    connect(&dialog, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* p) {
        OutlinePrinter outline(view_->Tree(), *doc_, &NodePictures::Picture);
        outline.Print(*p);
    });
    dialog.exec();
}

void CMainFrame::OnFilePrintSetup() {
    // The dialog works on the kept printer, so nothing has to be copied back after it closes.
    QPageSetupDialog dialog(&Printer(), this);
    dialog.exec();
}

void CMainFrame::OnAppAbout() {
    CAboutDlg dialog(this);
    dialog.exec();
}

} // namespace kelvane
