#pragma once
#include <QString>
#include <QStringList>
#include <memory>

namespace kelvane {

class CMainFrame;
class SingleInstance;

// How a start is set up; the defaults are the user's.
struct StartOptions {
    QString settingsPath; // INI file of the settings store; empty: the user's store
    QString serverName;   // single-instance socket; empty: the user's default
    bool singleInstance = true;
};

// The application: start-up in order (command line, single-instance test, settings store,
// main window with document and view, the command line's document or a new presentation,
// showing the window, taking over as the running instance) and exit.
class CKelvaneApp {
  public:
    explicit CKelvaneApp(StartOptions options = {});
    ~CKelvaneApp();

    // Runs start-up with the program's arguments (the first is the program). False when the
    // program ends here: a second start that handed over, or a document that could not be
    // opened; ExitCode() then tells the status.
    bool InitInstance(const QStringList& arguments);
    // Runs after the event loop; returns the program's exit status.
    int ExitInstance(int loopResult);

    int ExitCode() const { return exitCode_; }
    CMainFrame* MainFrame() const { return frame_.get(); }
    SingleInstance* Instance() const { return instance_.get(); }

  private:
    StartOptions options_;
    std::unique_ptr<SingleInstance> instance_;
    std::unique_ptr<CMainFrame> frame_;
    int exitCode_ = 0;
};

} // namespace kelvane
