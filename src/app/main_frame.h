#pragma once
#include <QDockWidget>
#include <QMainWindow>
#include <QStringList>
#include <deque>
#include <memory>
#include <vector>

#include "base/settings_store_iface.h"
#include "model/document.h"
#include "view/file_chooser.h"

class QLabel;
class QPrinter;
class QToolBar;

namespace kelvane {

class CKelvaneView;
class CommandController;
class DocumentEditor;
class LayoutDock;
class CommandActions;
class ProblemsDock;
class TimelineDock;

// The editor's main window: menus, toolbar and status bar built from the command table, the
// tree view as the central widget, and the document's file commands (New, Open, Save,
// Save As, the recent-file list, Exit), printing, About, documents dropped on the frame and
// documents handed over by a second start. It owns the document and, beside it, the
// document's editor (the undo stack); the document's and the view's commands go to the
// command controller.
class CMainFrame : public QMainWindow, public DocumentMessages {
    Q_OBJECT
  public:
    // Without a store or a chooser the frame uses the user's settings store and the Qt file
    // dialog.
    explicit CMainFrame(std::unique_ptr<SettingsStore> store = nullptr,
                        std::unique_ptr<FileChooser> chooser = nullptr, QWidget* parent = nullptr);
    ~CMainFrame() override;

    CKelvaneDoc& Document() { return *doc_; }
    // The document's undo stack and the one way the editor changes the document.
    DocumentEditor& Editor() { return *editor_; }
    CKelvaneView& View() { return *view_; }
    CommandController& Controller() { return *controller_; }
    LayoutDock& Layout() { return *layoutDock_; }
    QDockWidget* HistoryDock() const { return historyDock_; }
    ProblemsDock& Problems() { return *problemsDock_; }
    TimelineDock& Timeline() { return *timelineDock_; }
    SettingsStore& Store() { return *store_; }
    FileChooser& Chooser() { return *chooser_; }
    CommandActions& Commands() { return *commands_; }
    QToolBar* ToolBar() const { return toolBar_; }

    // --- The document's file flows ---
    // Asks to save a modified document (Yes, No, Cancel). False when the user cancelled or
    // the save failed; the caller then stops.
    bool SaveModified();
    // File New: a new presentation after SaveModified. False when cancelled.
    bool OnFileNew();
    // Opens a document after SaveModified. False when cancelled or the load failed; after a
    // failed load the window holds a new presentation.
    bool OpenDocumentFile(const QString& path);
    // Save: Save As when the document has no path yet.
    bool DoFileSave();
    // Saves to path; an empty path asks for one first. On success with replace the document
    // takes the path and title and the recent-file list is updated.
    bool DoSave(const QString& path, bool replace = true);
    // Runs the Open dialog and opens the chosen file.
    void OnFileOpen();
    // File > Import SMIL Script...: runs the chooser and imports the chosen script.
    void OnFileImportScript();
    // Reads a SMIL script into a new, untitled, modified presentation after SaveModified,
    // then shows what the script held that the presentation cannot keep, if anything. False
    // when cancelled or when the script cannot be read; the open presentation then stays.
    bool ImportScriptFile(const QString& path);
    // A path that names a SMIL script (.smi or .smil, in any case): Open, the command line,
    // a hand-over and a frame drop import it.
    static bool IsScriptPath(const QString& path);

    // Start-up: a new presentation, or the named document. False when the document could not
    // be opened.
    bool ProcessCommandLine(const QString& path);

    // --- Commands ---
    void OnCommand(int id);
    // Enables and disables every action: the controller's rules, the frame's own, the always
    // disabled ones.
    void UpdateCommands();
    // The bar (toolbar, status bar or dock) a View command shows or hides, or nullptr.
    QWidget* BarOf(int id) const;

    // --- Recent files (kept in the settings store, section "Recent File List") ---
    QStringList RecentFiles() const;
    void AddToRecentFileList(const QString& path);
    void RemoveFromRecentFileList(const QString& path);

    // --- A second start's request: empty path = come to the front only ---
    void HandOver(const QString& path);
    void ActivateFrame();

    // --- Files dropped on the frame ---
    // True when a drop at pos (window coordinates) is the frame's: outside the tree view,
    // that is on the toolbar band, the status bar, the menu bar or the window's margins.
    bool IsFrameDropPoint(const QPoint& pos) const;
    // The path from its last '.' on, lower case; empty when the path has no '.'.
    static QString DropExtension(const QString& path);
    // Handles a file dropped on the frame: opens a document, or refuses other types.
    void OnDropFile(const QString& path);

    // --- Printing ---
    void OnFilePrint();
    void OnFilePrintPreview();
    void OnFilePrintSetup();
    QPrinter& Printer();

    void OnAppAbout();

    // The caption: document title, "[*]", " - Kelvane".
    void UpdateTitle();

    // DocumentMessages
    void Warning(const std::string& text) override;
    void LoadFailed(const std::string& path, const std::string& reason) override;
    void SaveFailed(const std::string& path, const std::string& reason) override;

    // The document title a new presentation gets.
    static QString DefaultTitle();

  protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void BuildStatusBar();
    // The problems and timeline docks with their status bar panes.
    void BuildDocks();
    void SaveBarState();
    void LoadBarState();
    void SaveWindowPlacement();
    void LoadWindowPlacement();
    // Where Open and Save As start: the current document's folder, else the folder of the
    // document opened or saved last; empty when there is neither.
    QString DocumentFolder() const;
    void RebuildRecentFileMenu();
    void OnOpenRecentFile(int index);
    void ProcessPendingHandOvers();
    void NewPresentation();
    void UpdateLockIndicators(quint32 nativeModifiers);
    // Runs the file chooser for a file to read, starting in the document's folder; empty when
    // nothing was chosen.
    QString ChooseFileToRead(const QString& title, const QString& extension, const QString& filter);
    enum class OpenResult { Opened, Cancelled, Failed };
    OpenResult OpenDocument(const QString& path);
    OpenResult ImportScript(const QString& path);
    void ShowPendingMessages();
    void ReportTitle();

    std::unique_ptr<SettingsStore> store_;
    std::unique_ptr<FileChooser> chooser_;
    std::unique_ptr<CKelvaneDoc> doc_;
    // Goes before the document: its steps hold parts of the document's tree.
    std::unique_ptr<DocumentEditor> editor_;
    CKelvaneView* view_ = nullptr;
    CommandController* controller_ = nullptr;
    LayoutDock* layoutDock_ = nullptr;
    QDockWidget* historyDock_ = nullptr;
    ProblemsDock* problemsDock_ = nullptr;
    TimelineDock* timelineDock_ = nullptr;
    QLabel* problemsLabel_ = nullptr;
    QLabel* lengthLabel_ = nullptr;
    CommandActions* commands_ = nullptr;
    QToolBar* toolBar_ = nullptr;
    QLabel* readyLabel_ = nullptr;
    QLabel* capsLabel_ = nullptr;
    QLabel* numLabel_ = nullptr;
    std::unique_ptr<QPrinter> printer_;
    QList<QAction*> recentActions_;
    // Messages the document gives while it loads are shown once the load is over, so that
    // no dialog runs while the tree is half rebuilt.
    bool queueMessages_ = false;
    struct PendingMessage {
        bool error;
        QString text;
    };
    std::vector<PendingMessage> pendingMessages_;
    std::deque<QString> pendingHandOvers_;
    QString reportedTitle_;
    bool handingOver_ = false;
    bool started_ = false; // the start-up document is in place
};

} // namespace kelvane
