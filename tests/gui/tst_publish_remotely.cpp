// File > Publish > Remotely against a real FTP server: the "Publish Remotely" dialog, the
// upload off the window's thread, the settings it keeps, the temporary script and the
// metafile.
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

#include "../support/ftp_server_process.h"
#include "app/command_controller.h"
#include "app/command_ids.h"
#include "base/clock.h"
#include "dialogs/publish_remotely_dlg.h"
#include "edit/document_editor.h"
#include "model/archive.h"
#include "model/document.h"
#include "model/tree_archive.h"
#include "model/tree_ops.h"
#include "publish/local_publish.h"
#include "script/smil_writer.h"
#include "support/fake_file_chooser.h"
#include "support/modal.h"
#include "support/temp_settings.h"
#include "support/view_load.h"
#include "view/kelvane_view.h"

using namespace kelvane;
using namespace kelvane::test;
using kelvane::testing::FtpServerProcess;

namespace {

// The test server's own account (its defaults), so that no password stands on the command
// line of the server process either.
const QString kPassword = QStringLiteral("secret");

// A file that cannot be opened reads as an empty array, so a missing script or metafile fails the
// comparisons and contains checks on it without a separate test for existence.
QByteArray ReadFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// True only when the file opened and every byte was accepted. No text flag is set, so CR LF pairs
// reach the disk exactly as given.
bool WriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// Answers the first visible modal widget that `matches`, on the modal's own event loop. Each
// answer has its own timer: a timer does not fire again while its slot runs, and an answer
// that presses OK runs the upload's nested loop inside that slot.
std::shared_ptr<ModalAnswer> AnswerModalWhere(std::function<bool(QWidget*)> matches,
                                              std::function<void(QWidget*)> answer,
                                              int timeoutMs = 30000) {
    // Shared between the timer's slot and the caller, so either may go first. The caller checks
    // `ran` once the call that showed the modal has returned.
    auto state = std::make_shared<ModalAnswer>();
    // On the heap because it must outlive this function. It deletes itself after an answer or a
    // timeout, and qApp owns it until then.
    auto* timer = new QTimer(qApp);
    timer->setInterval(5);
    auto deadline = std::make_shared<QDeadlineTimer>(timeoutMs);
    // The functions are copied into the slot, but whatever the caller's `answer` captured by
    // reference is not. Those locals must live until the answer has run.
    QObject::connect(timer, &QTimer::timeout, timer, [=] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal->isVisible() && matches(modal)) {
            // Stopped and marked as run before `answer` is called, since the answer may enter a
            // nested event loop. The deferred delete waits until control is back in the loop that
            // fired the timer, so the slot's captures stay valid throughout the answer.
            timer->stop();
            timer->deleteLater();
            state->ran = true;
            answer(modal);
            return;
        }
        // Looked at only on a tick that found no match, so a modal that turns up late but before
        // that tick is still answered.
        if (deadline->hasExpired()) {
            timer->stop();
            timer->deleteLater();
            state->timedOut = true;
        }
    });
    timer->start();
    return state;
}

bool IsPublishDialog(QWidget* w) {
    return qobject_cast<CPublishRemotelyDlg*>(w) != nullptr;
}
bool IsMessageBox(QWidget* w) {
    return qobject_cast<QMessageBox*>(w) != nullptr;
}
bool IsProgress(QWidget* w) {
    return qobject_cast<QProgressDialog*>(w) != nullptr;
}

// Notes every modal widget that shows, and counts the ticks of the window's event loop.
class ModalRecorder {
  public:
    // The timer is both a member and the connection's context, so nothing can call back into a
    // recorder that has been destroyed.
    ModalRecorder() {
        QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] {
            // Counted ahead of the early return, so ticks measure the event loop whether or not a
            // modal is open.
            ++ticks;
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || !modal->isVisible() || modal == last_)
                return;
            // A modal that stays open is noted once, not every 10 ms. When another comes on top
            // and closes again, the lower one is noted a second time.
            last_ = modal;
            // An entry reads like "kelvane::CPublishRemotelyDlg:Publish Remotely". The class name
            // comes from the meta object and so carries its namespace.
            seen << QString::fromLatin1(modal->metaObject()->className()) + QLatin1Char(':') +
                        modal->windowTitle();
            if (IsProgress(modal))
                progressShown = true;
            // A message that no answer waits for is closed, so that a fault shows as a
            // failed check rather than a test that never ends.
            if (closeMessages && IsMessageBox(modal))
                QTimer::singleShot(0, modal, &QWidget::close);
        });
        timer_.start(10);
    }
    // Matches the whole class name by including the colon after it: "QMessageBox" finds
    // "QMessageBox:Title" but not a class whose name merely begins that way. Namespaced classes
    // must be given in full.
    bool Saw(const char* className) const {
        for (const QString& s : seen)
            if (s.startsWith(QString::fromLatin1(className) + QLatin1Char(':')))
                return true;
        return false;
    }
    QStringList seen;
    int ticks = 0;
    bool progressShown = false;
    // Left off where AnswerError is to read the message box, since closing it here would compete
    // with that answer. Tests that expect no message turn it on.
    bool closeMessages = false;

  private:
    QTimer timer_;
    // A QPointer, so it turns null when the modal is destroyed and a later one at the same address
    // is not taken for the old one.
    QPointer<QWidget> last_;
};

// What a failed upload showed.
struct ShownError {
    QString text;
    // Starts as NoIcon, so a message that never came cannot pass a check for Critical.
    QMessageBox::Icon icon = QMessageBox::NoIcon;
};

// `out` is held by reference and filled in when the box appears, so it must be declared before the
// click that starts the upload and outlive the answer.
std::shared_ptr<ModalAnswer> AnswerError(ShownError& out) {
    return AnswerModalWhere(IsMessageBox, [&out](QWidget* w) {
        auto* box = static_cast<QMessageBox*>(w);
        // Text and icon are copied before accept(), because the code that showed the box may
        // destroy it once it closes.
        out.text = box->text();
        out.icon = box->icon();
        box->accept();
    });
}

// The label is given as the dialog writes it, with its & mnemonic. The result is null when the
// widget found is no line edit.
QLineEdit* Field(QWidget* dlg, const char* label) {
    return qobject_cast<QLineEdit*>(FieldForLabel(dlg, QString::fromLatin1(label)));
}

// Filled by position in the tests, so the order server, directory, user, password must stay as it
// is.
struct Account {
    QString server, dir, user, password;
};

void FillIn(QWidget* dlg, const Account& a) {
    TypeInto(Field(dlg, "FTP &Server:"), a.server);
    TypeInto(Field(dlg, "&Directory:"), a.dir);
    TypeInto(Field(dlg, "&Username:"), a.user);
    TypeInto(Field(dlg, "Pass&word:"), a.password);
}

// A presentation with one clip in a sequence and one region.
void BuildSample(PresentationTree& t) {
    BuildInitialTree(t);
    t.AppendChild(GetHeaderNode(t), {NodeKind::Region, 0, "main : fill"});
    const NodeId seq = t.AppendChild(GetBodyNode(t), {NodeKind::Sequence, 0, "Sequence"});
    // The region name before the dash is the one of the region node above, and MakeView adds a
    // region "main" to the document as well.
    t.AppendChild(seq, {NodeKind::Image, 10000, "main - /home/ann/media/b.gif"});
}

} // namespace

// The three temporary folders last for the whole run, while settings, document and view are made
// afresh for each test. Tests that only need the dialog skip MakeView and hand the dialog
// localFile_ themselves.
class TestPublishRemotely : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void dialogLayout();
    void focusRule_data();
    void focusRule();
    void uploadThroughTheCommand();
    void failuresShowAnFtpError_data();
    void failuresShowAnFtpError();
    void credentialsInTheServerFieldAreNeverStored();
    void silentServerTimesOutWhileTheWindowAnswers();
    void cancelInTheProgressDialog();
    void cancelInTheDialogStillWritesTheMetafile();
    void unsizedPlayerAsksFirst();
    void metafileGoesToTheFolderLastChosen_data();
    void metafileGoesToTheFolderLastChosen();

  private:
    std::vector<std::string> ServerArgs(std::vector<std::string> extra = {}) const;
    void MakeView();
    QStringList TempScripts() const;
    // Where a script named demo arrives when the directory typed is "shows": the server's root
    // plus that directory.
    QString ShowsFile() const { return root_.filePath(QStringLiteral("shows/demo.smi")); }

    QTemporaryDir tmp_;  // TMPDIR while the tests run
    QTemporaryDir cwd_;  // the current folder while the tests run
    QTemporaryDir root_; // the FTP server's root
    QString oldCwd_;
    QByteArray oldTmpdir_;
    std::unique_ptr<TempSettings> settings_;
    std::unique_ptr<CKelvaneDoc> doc_;
    std::unique_ptr<DocumentEditor> editor_;
    std::unique_ptr<FakeFileChooser> chooser_;
    std::unique_ptr<CKelvaneView> view_;
    std::unique_ptr<CommandController> commands_;
    // The small file uploaded by tests that drive the dialog directly, in place of the temporary
    // script the command makes.
    QString localFile_;
};

// Always serves root_, followed by the options a test adds. The silent-server tests pass their own
// list instead, since no file is to arrive there.
std::vector<std::string> TestPublishRemotely::ServerArgs(std::vector<std::string> extra) const {
    std::vector<std::string> a = {"--root", root_.path().toStdString()};
    a.insert(a.end(), extra.begin(), extra.end());
    return a;
}

void TestPublishRemotely::initTestCase() {
    QVERIFY(tmp_.isValid() && cwd_.isValid() && root_.isValid());
    // Kept so that cleanupTestCase can restore it. An empty value is treated as not set, and the
    // variable is then removed again.
    oldTmpdir_ = qgetenv("TMPDIR");
    // Must come before any script is made: temporary files then land in a folder of the test's
    // own, and TempScripts() cannot pick up those of another program.
    qputenv("TMPDIR", tmp_.path().toLocal8Bit());
    // The remote metafile goes to the current folder.
    oldCwd_ = QDir::currentPath();
    QVERIFY(QDir::setCurrent(cwd_.path()));
    // An upload to "shows" needs this directory to be there. The "unknown directory" row relies on
    // no/such/dir not being made.
    QVERIFY(QDir(root_.path()).mkpath(QStringLiteral("shows")));
    // A fixed clock, so that the script made here and the one uploaded are the same bytes.
    clock::SetNowForTesting(1000000000);
}

void TestPublishRemotely::cleanupTestCase() {
    clock::SetNowForTesting(std::nullopt);
    // Leaves cwd_ before that folder is removed along with the test object.
    QDir::setCurrent(oldCwd_);
    if (oldTmpdir_.isEmpty())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", oldTmpdir_);
}

void TestPublishRemotely::init() {
    settings_ = std::make_unique<TempSettings>();
    // root_ and cwd_ are shared by all tests, so the results of the previous one are removed.
    // Otherwise the checks that no script or metafile exists would find an old one.
    QFile::remove(ShowsFile());
    QFile::remove(cwd_.filePath(QStringLiteral("demo.ram")));
    localFile_ = tmp_.filePath(QStringLiteral("upload.smi"));
    // The content has CR LF line ends and a three-byte UTF-8 character, 22 bytes in all.
    QVERIFY(WriteFile(localFile_, QByteArray("<smil>\r\n\xE2\x82\xAC\r\n</smil>\r\n")));
}

void TestPublishRemotely::cleanup() {
    // Reset in the reverse order of MakeView, because each object holds references to those made
    // before it. The settings go last, as view and controller were given their store. For a test
    // without a view the pointers are null and reset() does nothing.
    commands_.reset();
    view_.reset();
    chooser_.reset();
    editor_.reset();
    doc_.reset();
    settings_.reset();
    QFile::remove(localFile_);
}

// Each object is built from references to the earlier ones, so the order matters: document,
// editor, chooser, view, controller. init() must already have made the settings.
void TestPublishRemotely::MakeView() {
    doc_ = std::make_unique<CKelvaneDoc>();
    editor_ = std::make_unique<DocumentEditor>(*doc_);
    chooser_ = std::make_unique<FakeFileChooser>();
    view_ = std::make_unique<CKelvaneView>(*editor_, settings_->Store(), *chooser_);
    commands_ = std::make_unique<CommandController>(*editor_, *view_, settings_->Store());
    PresentationTree t;
    BuildSample(t);
    LoadThroughHint(*view_, t);
    doc_->Regions().AddRegion(CSmilRegion("main", "fill", 0, 0, 100, 100, kNoColor, -1));
    // A sized player lets the publish command go straight to its dialog. unsizedPlayerAsksFirst
    // clears the size again to get the question.
    doc_->ApplyPlayerAttributes(320, 240, 0);
    doc_->SetBaseAddressesRaw("/home/ann/media/", "media.example.com/shows/");
    // The name gives demo.smi and demo.ram. The path lies in cwd_, so here the document's folder
    // and the current folder are the same one; metafileGoesToTheFolderLastChosen separates them.
    doc_->SetPathName(cwd_.filePath(QStringLiteral("demo.sms")).toStdString());
    // Comes after the changes above, so that a later IsModified() check speaks about publishing
    // and not about this setup.
    doc_->SetModifiedFlag(false);
    view_->resize(400, 300);
    view_->show();
    view_->SelectNode(GetBodyNode(view_->Tree()));
}

QStringList TestPublishRemotely::TempScripts() const {
    // Hidden files are listed too, so a temporary script left behind under such an attribute still
    // shows. upload.smi is in the same folder but does not match the pattern.
    return QDir(tmp_.path()).entryList({QStringLiteral("~SS*")}, QDir::Files | QDir::Hidden);
}

void TestPublishRemotely::dialogLayout() {
    CPublishRemotelyDlg dlg(settings_->Store(), nullptr);
    // Given without its extension; the label looked for below shows demo.smi.
    dlg.SetRemoteName("demo");
    dlg.show();
    // Positions are compared further down, and the layout has placed the widgets only once the
    // window is shown.
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    QCOMPARE(dlg.windowTitle(), QStringLiteral("Publish Remotely"));

    // The file name stands first, and cannot be edited.
    const QList<QLabel*> labels = dlg.findChildren<QLabel*>();
    QLabel* fileName = nullptr;
    for (QLabel* l : labels)
        if (l->text() == QStringLiteral("demo.smi"))
            fileName = l;
    QVERIFY(fileName);
    QCOMPARE(fileName->focusPolicy(), Qt::NoFocus);
    // Coordinates grow downwards, so a smaller or equal top means the label stands level with the
    // server field or above it.
    for (QLabel* l : labels) {
        if (l->text() == QStringLiteral("File Name:"))
            QVERIFY(l->geometry().top() <= Field(&dlg, "FTP &Server:")->geometry().top());
    }
    QCOMPARE(Field(&dlg, "Pass&word:")->echoMode(), QLineEdit::Password);

    auto* ok = qobject_cast<QPushButton*>(FindButton(&dlg, QDialogButtonBox::Ok));
    auto* cancel = FindButton(&dlg, QDialogButtonBox::Cancel);
    QVERIFY(ok && cancel);
    QCOMPARE(ok->text(), QStringLiteral("OK"));
    QCOMPARE(cancel->text(), QStringLiteral("Cancel"));
    QVERIFY(ok->isDefault());

    // Tab goes server, directory, user name, password, OK, Cancel and round again.
    dlg.activateWindow();
    // QApplication::focusWidget() gives a widget only while the window is active, so the Tab walk
    // has to wait for that.
    QVERIFY(QTest::qWaitForWindowActive(&dlg));
    // The first field is repeated at the end so that the last step checks the wrap from Cancel
    // back to the server. Seven entries make six key presses.
    const QList<QWidget*> order = {Field(&dlg, "FTP &Server:"),
                                   Field(&dlg, "&Directory:"),
                                   Field(&dlg, "&Username:"),
                                   Field(&dlg, "Pass&word:"),
                                   ok,
                                   cancel,
                                   Field(&dlg, "FTP &Server:")};
    order.front()->setFocus(Qt::TabFocusReason);
    for (int i = 1; i < order.size(); ++i) {
        // The key goes to whichever widget has the focus now, so each step starts from where the
        // last one really ended.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), order[i]);
    }
}

void TestPublishRemotely::focusRule_data() {
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("user");
    // Holds the label of the field expected to have the focus.
    QTest::addColumn<QString>("focus");
    QTest::newRow("nothing stored") << ""
                                    << ""
                                    << "FTP &Server:";
    // A user name alone does not move the start: without a server the focus stays in the server
    // field. With a server it goes to the user name if that is empty, else to the password.
    QTest::newRow("user only") << ""
                               << "ann"
                               << "FTP &Server:";
    QTest::newRow("server only") << "ftp.example.com"
                                 << ""
                                 << "&Username:";
    QTest::newRow("server and user") << "ftp.example.com"
                                     << "ann"
                                     << "Pass&word:";
}

void TestPublishRemotely::focusRule() {
    QFETCH(QString, server);
    QFETCH(QString, user);
    QFETCH(QString, focus);
    // Written before the dialog is built, since the dialog takes its fields from the store. The
    // directory is filled in every row, so it cannot be what decides the focus.
    settings_->Store().WriteProfileString("FTP", "Server", server.toStdString());
    settings_->Store().WriteProfileString("FTP", "Dir", "shows");
    settings_->Store().WriteProfileString("FTP", "User", user.toStdString());
    CPublishRemotelyDlg dlg(settings_->Store(), nullptr);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    QCOMPARE(Field(&dlg, "FTP &Server:")->text(), server);
    QCOMPARE(Field(&dlg, "&Directory:")->text(), QStringLiteral("shows"));
    QCOMPARE(Field(&dlg, "&Username:")->text(), user);
    // Asks the dialog for its own focus widget, which works even if the window never becomes the
    // active one.
    QCOMPARE(dlg.focusWidget(), Field(&dlg, focus.toLatin1().constData()));
}

void TestPublishRemotely::uploadThroughTheCommand() {
    FtpServerProcess server(ServerArgs());
    QVERIFY(server.Running());
    MakeView();
    const ScriptInputs inputs =
        ScriptInputs::FromDocument(*doc_, view_->Indent(), view_->Verbose());
    // The expected bytes are made from the same tree, inputs and name as the command uses. The
    // fixed clock keeps any time in the script equal.
    const std::string script =
        ToTextMode(GenerateScript(view_->Tree(), inputs, "demo.smi", true).text);

    ModalRecorder recorder;
    recorder.closeMessages = true;
    QString shownName;
    QStringList tempWhileOpen;
    // Set up before the command runs, because OnCommand returns only after the dialog has closed.
    // The answer therefore runs inside that call, and its locals are filled when the call returns.
    auto answer = AnswerModalWhere(IsPublishDialog, [&](QWidget* dlg) {
        for (QLabel* l : dlg->findChildren<QLabel*>())
            if (l->text().endsWith(QStringLiteral(".smi")))
                shownName = l->text();
        // Taken while the dialog is open, to show that the temporary script already exists then.
        // The check after the command shows it is gone again.
        tempWhileOpen = TempScripts();
        FillIn(dlg, {QString::fromStdString(server.Address()), QStringLiteral("shows"),
                     QStringLiteral("ann"), kPassword});
        // A failed QVERIFY in here leaves the lambda only, but still marks the test as failed. The
        // click itself returns once the upload is over.
        QVERIFY(ClickButton(dlg, QDialogButtonBox::Ok));
    });
    QSignalSpy status(view_.get(), &CKelvaneView::statusMessage);
    QVERIFY(commands_->IsCommandEnabled(ID_PUBLISH_REMOTELY));
    QVERIFY(commands_->OnCommand(ID_PUBLISH_REMOTELY));
    QVERIFY(answer->ran);

    // The status bar's text: where the script went, with the writer's counts.
    const GeneratedScript counted = GenerateScript(view_->Tree(), inputs, "demo.smi", true);
    // Exactly one message, so no progress or second result is reported through the status bar.
    QCOMPARE(status.count(), 1);
    QCOMPARE(status.at(0).at(0).toString(),
             QStringLiteral("Published %1/shows/demo.smi: %2 error(s), %3 warning(s)")
                 .arg(QString::fromStdString(server.Address()))
                 .arg(counted.errors)
                 .arg(counted.warnings));

    QCOMPARE(shownName, QStringLiteral("demo.smi"));
    QCOMPARE(tempWhileOpen.size(), 1);
    QVERIFY(!recorder.Saw("QMessageBox"));
    // The script as the writer makes it, byte for byte, in the directory typed.
    QCOMPARE(ReadFile(ShowsFile()), QByteArray::fromStdString(script));
    QVERIFY(ReadFile(ShowsFile()).contains("\r\n"));
    QVERIFY(TempScripts().isEmpty());
    // The metafile in the current folder names the host the player streams from.
    QVERIFY(ReadFile(cwd_.filePath(QStringLiteral("demo.ram")))
                .contains("\r\nrtsp://127.0.0.1/shows/demo/demo.smi\r\n"));

    // The account is kept, the password nowhere.
    const QByteArray ini = ReadFile(settings_->IniPath());
    QVERIFY(ini.contains("[FTP]"));
    std::unique_ptr<QtSettingsStore> reread = settings_->Reopen();
    QCOMPARE(reread->GetProfileString("FTP", "Server"), server.Address());
    QCOMPARE(reread->GetProfileString("FTP", "Dir"), std::string("shows"));
    QCOMPARE(reread->GetProfileString("FTP", "User"), std::string("ann"));
    QVERIFY(!ini.contains(kPassword.toUtf8()));
    // No key may hint at a password either. Lower case catches Pass, PASSWORD and the like.
    QVERIFY(!ini.toLower().contains("pass"));
    QVERIFY(!doc_->IsModified());

    // The next dialog shows the account, an empty password, and starts in the password field.
    QString password = QStringLiteral("unset");
    QWidget* focused = nullptr;
    QLineEdit* passwordField = nullptr;
    QString serverShown;
    auto again = AnswerModalWhere(IsPublishDialog, [&](QWidget* dlg) {
        passwordField = Field(dlg, "Pass&word:");
        password = passwordField->text();
        focused = dlg->focusWidget();
        serverShown = Field(dlg, "FTP &Server:")->text();
        QVERIFY(ClickButton(dlg, QDialogButtonBox::Cancel));
    });
    commands_->OnCommand(ID_PUBLISH_REMOTELY);
    QVERIFY(again->ran);
    QVERIFY(password.isEmpty());
    // The dialog has closed by now; the two pointers are only compared, to see that the focused
    // widget was the password field.
    QCOMPARE(focused, passwordField);
    QCOMPARE(serverShown, QString::fromStdString(server.Address()));
}

void TestPublishRemotely::failuresShowAnFtpError_data() {
    // "normal", "unreachable" and "bad port" add no server option. The last two change the address
    // typed instead, and the others are passed to the server as options.
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("dir");
    QTest::newRow("wrong password") << "normal"
                                    << "wrong"
                                    << "shows";
    QTest::newRow("unknown directory") << "normal" << kPassword << "no/such/dir";
    QTest::newRow("unreachable server") << "unreachable" << kPassword << "shows";
    QTest::newRow("refused upload") << "readonly" << kPassword << "shows";
    QTest::newRow("bad port") << "bad port" << kPassword << "shows";
    QTest::newRow("closed mid-upload") << "close-mid-upload" << kPassword << "shows";
    QTest::newRow("part of the file kept") << "truncate-upload" << kPassword << "shows";
}

void TestPublishRemotely::failuresShowAnFtpError() {
    QFETCH(QString, mode);
    QFETCH(QString, password);
    QFETCH(QString, dir);
    std::vector<std::string> extra;
    if (mode == QStringLiteral("readonly"))
        extra = {"--readonly"};
    if (mode == QStringLiteral("truncate-upload"))
        extra = {"--mode", "truncate-upload"};
    if (mode == QStringLiteral("close-mid-upload")) {
        extra = {"--mode", "close-mid-upload"};
        // 4 << 20 is 4,194,304 bytes instead of the usual 22, so that the transfer has a middle in
        // which the connection can close.
        QVERIFY(WriteFile(localFile_, QByteArray(4 << 20, 'x')));
    }
    FtpServerProcess server(ServerArgs(extra));
    QVERIFY(server.Running());
    QString address = QString::fromStdString(server.Address());
    if (mode == QStringLiteral("unreachable"))
        address = QStringLiteral("127.0.0.1:1");
    // 99999 lies above 65535, the highest TCP port, so this address can never be connected to.
    if (mode == QStringLiteral("bad port"))
        address = QStringLiteral("127.0.0.1:99999");

    CPublishRemotelyDlg dlg(settings_->Store(), nullptr);
    dlg.SetRemoteName("demo");
    dlg.SetLocalFile(localFile_.toStdString());
    // Shorter than the 30 s that AnswerModalWhere waits, so a timeout still shows its message
    // while an answer is waiting for it.
    dlg.SetTimeoutSeconds(10);
    dlg.show();
    FillIn(&dlg, {address, dir, QStringLiteral("ann"), password});
    ShownError error;
    auto answered = AnswerError(error);
    // The click returns only after the upload has failed and its message has been answered, so the
    // results can be checked at once.
    QVERIFY(ClickButton(&dlg, QDialogButtonBox::Ok));
    QVERIFY(answered->ran);

    QVERIFY2(error.text.startsWith(QStringLiteral("FTP Error:\n")), qPrintable(error.text));
    // "FTP Error:" alone is 10 characters after trimming, so a longer text proves that a reason
    // follows the heading.
    QVERIFY(error.text.trimmed().size() > QStringLiteral("FTP Error:").size());
    QVERIFY(!error.text.contains(kPassword));
    QCOMPARE(error.icon, QMessageBox::Critical);
    // The dialog closes with OK after a failure too, and the account as typed is kept.
    QVERIFY(!dlg.isVisible());
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    QVERIFY(!dlg.Uploaded());
    // Reopened from disk, so the account is shown to be saved even though nothing was uploaded.
    QCOMPARE(settings_->Reopen()->GetProfileString("FTP", "Server"), address.toStdString());
    QCOMPARE(settings_->Reopen()->GetProfileString("FTP", "Dir"), dir.toStdString());
    QVERIFY(!ReadFile(settings_->IniPath()).contains(password.toUtf8()));
    // In the two excepted modes the server takes part of the file before the upload fails, so a
    // piece of it may remain.
    if (mode != QStringLiteral("close-mid-upload") && mode != QStringLiteral("truncate-upload"))
        QVERIFY(!QFile::exists(ShowsFile()));
}

void TestPublishRemotely::credentialsInTheServerFieldAreNeverStored() {
    FtpServerProcess server(ServerArgs());
    QVERIFY(server.Running());
    const QString address = QString::fromStdString(server.Address());
    CPublishRemotelyDlg dlg(settings_->Store(), nullptr);
    dlg.SetRemoteName("demo");
    dlg.SetLocalFile(localFile_.toStdString());
    dlg.SetTimeoutSeconds(10);
    dlg.show();
    for (const QString& field :
         {QStringLiteral("ftp://ann:") + kPassword + QLatin1Char('@') + address,
          QStringLiteral("ann:") + kPassword + QLatin1Char('@') + address}) {
        FillIn(&dlg, {field, QStringLiteral("shows"), QStringLiteral("ann"), kPassword});
        ShownError error;
        // An answer serves one message only, so each round sets up its own.
        auto answered = AnswerError(error);
        QVERIFY(ClickButton(&dlg, QDialogButtonBox::Ok));
        QVERIFY(answered->ran);
        QVERIFY2(error.text.startsWith(QStringLiteral("FTP Error:\n")), qPrintable(error.text));
        QVERIFY(!error.text.contains(kPassword));
        QCOMPARE(error.icon, QMessageBox::Critical);
        // Nothing stored, nothing sent; the dialog stays for the correction.
        QVERIFY(!ReadFile(settings_->IniPath()).contains(kPassword.toUtf8()));
        // An empty string means the key was never written: init() gave this test new settings.
        QCOMPARE(settings_->Reopen()->GetProfileString("FTP", "Server"), std::string());
        QVERIFY(!QFile::exists(ShowsFile()));
        // Unlike after a failed upload, the dialog stays open here, and the next round and the
        // final upload use the same one.
        QVERIFY(dlg.isVisible());
    }
    // With the server corrected, the same dialog uploads.
    FillIn(&dlg, {address, QStringLiteral("shows"), QStringLiteral("ann"), kPassword});
    QVERIFY(ClickButton(&dlg, QDialogButtonBox::Ok));
    QVERIFY(dlg.Uploaded());
    QCOMPARE(settings_->Reopen()->GetProfileString("FTP", "Server"), address.toStdString());
}

void TestPublishRemotely::silentServerTimesOutWhileTheWindowAnswers() {
    FtpServerProcess server({"--mode", "silent"});
    QVERIFY(server.Running());
    CPublishRemotelyDlg dlg(settings_->Store(), nullptr);
    dlg.SetRemoteName("demo");
    dlg.SetLocalFile(localFile_.toStdString());
    // Two seconds of waiting allow up to about 200 ticks of the 10 ms timer. The check below asks
    // for 20, which leaves room for a slow machine.
    dlg.SetTimeoutSeconds(2);
    dlg.show();
    FillIn(&dlg,
           {QString::fromStdString(server.Address()), QString(), QStringLiteral("ann"), kPassword});
    // closeMessages stays off here, since AnswerError has to read the message first.
    ModalRecorder recorder;
    ShownError error;
    auto answered = AnswerError(error);
    const int ticksBefore = recorder.ticks;
    QVERIFY(ClickButton(&dlg, QDialogButtonBox::Ok));
    QVERIFY(answered->ran);
    // The window's event loop kept running through the wait for the server: a 10 ms timer
    // ticked on, and the progress dialog showed.
    QVERIFY2(recorder.ticks - ticksBefore >= 20, qPrintable(QString::number(recorder.ticks)));
    QVERIFY(recorder.progressShown);
    QVERIFY2(error.text.startsWith(QStringLiteral("FTP Error:\n")), qPrintable(error.text));
    QVERIFY2(error.text.contains(QStringLiteral("timed out"), Qt::CaseInsensitive) ||
                 error.text.contains(QStringLiteral("timeout"), Qt::CaseInsensitive),
             qPrintable(error.text));
    // A timeout is a failure and must not be taken for the user's Cancel, which closes without a
    // message.
    QVERIFY(!dlg.LastResult().cancelled);
}

void TestPublishRemotely::cancelInTheProgressDialog() {
    FtpServerProcess server({"--mode", "silent"});
    QVERIFY(server.Running());
    CPublishRemotelyDlg dlg(settings_->Store(), nullptr);
    dlg.SetRemoteName("demo");
    dlg.SetLocalFile(localFile_.toStdString());
    dlg.show(); // the standard 30 s: only Cancel ends this wait early
    FillIn(&dlg,
           {QString::fromStdString(server.Address()), QString(), QStringLiteral("ann"), kPassword});
    ModalRecorder recorder;
    recorder.closeMessages = true;
    QString label;
    // Waits for the progress dialog, which appears only after OK is pressed, so the cancel comes
    // in the middle of the upload.
    auto cancelled = AnswerModalWhere(IsProgress, [&](QWidget* w) {
        label = static_cast<QProgressDialog*>(w)->labelText();
        QVERIFY(ClickButton(w, QStringLiteral("Cancel")));
    });
    QVERIFY(ClickButton(&dlg, QDialogButtonBox::Ok));
    QVERIFY(cancelled->ran);
    QVERIFY(label.contains(QStringLiteral("demo.smi")));
    QVERIFY(!label.contains(kPassword));
    // Cancelling is recorded in the result and shows no message, yet the dialog closes with
    // Accepted, as it does after a failure.
    QVERIFY(dlg.LastResult().cancelled);
    QVERIFY(!dlg.Uploaded());
    QVERIFY(!recorder.Saw("QMessageBox"));
    QVERIFY(!dlg.isVisible());
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
}

void TestPublishRemotely::cancelInTheDialogStillWritesTheMetafile() {
    MakeView();
    settings_->Store().WriteProfileString("FTP", "Server", "stream.example.com");
    settings_->Store().WriteProfileString("FTP", "Dir", "media");
    settings_->Store().Flush(); // the store gathers writes; these are on disk from here on
    // The whole file is kept and compared afterwards, so a change to any setting would show, not
    // just one to the account.
    const QByteArray iniBefore = ReadFile(settings_->IniPath());
    bool tempWhileOpen = false;
    auto answer = AnswerModalWhere(IsPublishDialog, [&](QWidget* dlg) {
        tempWhileOpen = TempScripts().size() == 1;
        // Typed but cancelled: nothing is stored.
        FillIn(dlg, {QStringLiteral("other.example.com"), QStringLiteral("x"),
                     QStringLiteral("bob"), kPassword});
        QVERIFY(ClickButton(dlg, QDialogButtonBox::Cancel));
    });
    QSignalSpy status(view_.get(), &CKelvaneView::statusMessage);
    commands_->OnCommand(ID_PUBLISH_REMOTELY);
    QVERIFY(answer->ran);
    QCOMPARE(status.count(), 0); // nothing was published
    QVERIFY(tempWhileOpen);
    QVERIFY(TempScripts().isEmpty());
    QCOMPARE(ReadFile(settings_->IniPath()), iniBefore);
    // The address is built from the stored server and directory, stream.example.com and media, and
    // not from the other.example.com that was typed and cancelled.
    const QByteArray ram = ReadFile(cwd_.filePath(QStringLiteral("demo.ram")));
    QVERIFY2(ram.contains("\r\nrtsp://stream.example.com/media/demo/demo.smi\r\n"),
             ram.constData());
}

void TestPublishRemotely::unsizedPlayerAsksFirst() {
    MakeView();
    // Puts the size back to zero, which makes the command ask for the player's attributes first.
    doc_->SetPlayer(PlayerAttributes{});
    ModalRecorder recorder;
    recorder.closeMessages = true;
    // Starts with an entry, so an empty list afterwards proves that the folder was looked at while
    // the question was open.
    QStringList tempWhilePlayerOpen = {QStringLiteral("unset")};
    auto answer = AnswerModalWhere(
        [](QWidget* w) { return w->windowTitle() == QStringLiteral("Set Player Attributes"); },
        [&](QWidget* dlg) {
            tempWhilePlayerOpen = TempScripts();
            QVERIFY(ClickButton(dlg, QDialogButtonBox::Cancel));
        });
    commands_->OnCommand(ID_PUBLISH_REMOTELY);
    QVERIFY(answer->ran);
    // The question comes before the script is written. Cancelling it ends the command: no publish
    // dialog, no metafile, and the width still zero.
    QVERIFY(tempWhilePlayerOpen.isEmpty());
    QVERIFY(TempScripts().isEmpty());
    QVERIFY(!recorder.Saw("kelvane::CPublishRemotelyDlg"));
    QVERIFY(!QFile::exists(cwd_.filePath(QStringLiteral("demo.ram"))));
    QCOMPARE(doc_->Player().width, 0u);
}

void TestPublishRemotely::metafileGoesToTheFolderLastChosen_data() {
    QTest::addColumn<bool>("chooseFirst");
    QTest::newRow("after a media file was chosen") << true;
    QTest::newRow("before any choice: the document's folder") << false;
}

void TestPublishRemotely::metafileGoesToTheFolderLastChosen() {
    QFETCH(bool, chooseFirst);
    MakeView();
    // Two folders apart from cwd_, so that the metafile's place tells the chosen folder, the
    // document's folder and the current folder from one another.
    QTemporaryDir docs, media;
    doc_->SetPathName(docs.filePath(QStringLiteral("demo.sms")).toStdString());
    settings_->Store().WriteProfileString("FTP", "Server", "stream.example.com");
    if (chooseFirst) {
        view_->SelectNode(GetBodyNode(view_->Tree()));
        // The queued answer stands in for the user picking a file in media. Inserting the image
        // runs the chooser once, and that makes media the folder last chosen.
        chooser_->QueueAccept(media.filePath(QStringLiteral("pic.gif")));
        commands_->OnCommand(ID_INSERT_IMAGE);
        QCOMPARE(chooser_->RunCount(), 1);
    }
    auto answer = AnswerModalWhere(IsPublishDialog, [&](QWidget* dlg) {
        QVERIFY(ClickButton(dlg, QDialogButtonBox::Cancel));
    });
    commands_->OnCommand(ID_PUBLISH_REMOTELY);
    QVERIFY(answer->ran);
    // With a choice made the metafile is expected in media, otherwise next to the document in
    // docs. The current folder must stay without one in both cases.
    const QString expected = (chooseFirst ? media : docs).filePath(QStringLiteral("demo.ram"));
    QVERIFY2(ReadFile(expected).contains("rtsp://stream.example.com/"), qPrintable(expected));
    QVERIFY(!QFile::exists(cwd_.filePath(QStringLiteral("demo.ram"))));
}

// QTEST_MAIN creates the QApplication that the widgets need and that owns the answer timers. The
// moc file is included after it because the Q_OBJECT class is declared in this source file and not
// in a header.
QTEST_MAIN(TestPublishRemotely)
#include "tst_publish_remotely.moc"
