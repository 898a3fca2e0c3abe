#include "app/kelvane_app.h"

#include <QApplication>
#include <QCommandLineParser>
#include <cstdio>

#include "app/main_frame.h"
#include "app/single_instance.h"
#include "app/toolbar_pictures.h"
#include "base/atomic_file.h"
#include "settings/settings_store.h"

namespace kelvane {

CKelvaneApp::CKelvaneApp(StartOptions options) : options_(std::move(options)) {}

CKelvaneApp::~CKelvaneApp() {
    frame_.reset();
    instance_.reset();
}

bool CKelvaneApp::InitInstance(const QStringList& arguments) {
    // A save beyond the file-size limit then fails and is reported instead of ending the
    // editor with the unsaved edits.
    IgnoreFileSizeSignal();
    QCoreApplication::setOrganizationName(QStringLiteral("Torvenna"));
    QCoreApplication::setApplicationName(QStringLiteral("Kelvane"));
    QGuiApplication::setDesktopFileName(QStringLiteral("kelvane"));
    QApplication::setWindowIcon(AppIcon());

    // 1. The command line: an optional document to open.
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Kelvane, an editor for SMIL presentations."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("document"),
                                 QStringLiteral("The presentation (.sms) to open."),
                                 QStringLiteral("[document]"));
    if (!parser.parse(arguments)) {
        std::fprintf(stderr, "%s\n", qPrintable(parser.errorText()));
        exitCode_ = 2;
        return false;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        std::fprintf(stdout, "%s", qPrintable(parser.helpText()));
        exitCode_ = 0;
        return false;
    }
    const QStringList positional = parser.positionalArguments();
    if (positional.size() > 1) {
        std::fprintf(stderr, "Only one document can be opened at a time.\n");
        exitCode_ = 2;
        return false;
    }
    const QString document = positional.isEmpty() ? QString() : positional.first();

    // 2. One instance per user: a later start hands its document over and ends. The running
    // instance takes the socket here already, in the same step as the test, so that two
    // starts at the same moment cannot both run; requests that arrive before the window is
    // up wait in the socket until the event loop runs.
    if (options_.singleInstance) {
        instance_ = std::make_unique<SingleInstance>(options_.serverName);
        switch (instance_->Start(document)) {
        case SingleInstance::Role::HandedOver:
            exitCode_ = 0;
            return false;
        case SingleInstance::Role::NoAnswer:
            std::fprintf(stderr, "Another Kelvane is running but does not answer\n");
            exitCode_ = 1;
            return false;
        case SingleInstance::Role::Alone:
            std::fprintf(stderr, "Kelvane: cannot reach or create the single-instance socket; "
                                 "running on its own.\n");
            break;
        case SingleInstance::Role::Primary:
            break;
        }
    }

    // 3. The settings store, and with it the recent-file list of four entries.
    std::unique_ptr<SettingsStore> store =
        options_.settingsPath.isEmpty() ? std::make_unique<QtSettingsStore>()
                                        : std::make_unique<QtSettingsStore>(options_.settingsPath);

    // 4. The main window with its document and view. Requests of later starts go to it; they
    // are handled once the window is up and no dialog is open.
    frame_ = std::make_unique<CMainFrame>(std::move(store));

    if (instance_ && instance_->CurrentRole() == SingleInstance::Role::Primary) {
        QObject::connect(instance_.get(), &SingleInstance::requestReceived, frame_.get(),
                         &CMainFrame::HandOver, Qt::QueuedConnection);
    }

    // 5. The command line's document, or a new presentation. A document that cannot be
    // opened ends the start after its message.
    if (!frame_->ProcessCommandLine(document)) {
        frame_.reset();
        exitCode_ = 1;
        return false;
    }

    // 6. Show the window; it accepts dropped files.
    frame_->show();
    exitCode_ = 0;
    return true;
}

int CKelvaneApp::ExitInstance(int loopResult) {
    frame_.reset();
    instance_.reset(); // removes the socket
    return loopResult;
}

} // namespace kelvane
