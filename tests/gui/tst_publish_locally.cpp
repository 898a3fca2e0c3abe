// Publish Locally: the chooser, the script and the metafile, the same bytes as kelvane-cli.
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "app/command_controller.h"
#include "app/command_ids.h"
#include "edit/document_editor.h"
#include "model/archive.h"
#include "model/document.h"
#include "model/labels.h"
#include "model/tree_archive.h"
#include "model/tree_ops.h"
#include "settings/settings_store.h"
#include "support/fake_file_chooser.h"
#include "support/modal.h"
#include "support/view_load.h"
#include "view/kelvane_view.h"

using namespace kelvane;
using namespace kelvane::test;

namespace {

// The time given to both the test process and the command-line tool, so that a time written to the
// output cannot make the two differ.
constexpr const char* kEpoch = "1700000000";

// A file that cannot be opened gives the same empty result as an empty file, so callers also check
// for expected content or for the file's existence.
QByteArray ReadAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// The data is flushed and the file closed when f goes out of scope, so it can be read as soon as
// this returns.
void WriteAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A saved presentation in <root>/shows/demo.sms, shown by a view whose settings store is
// the INI file kelvane-cli reads when XDG_CONFIG_HOME is <root>/config.
struct Published {
    // Members are destroyed in reverse order: first the commands, then the view, the editor and
    // document they work on, and the store, with the temporary folder last. Keep this order, since
    // the later members hold on to the earlier ones.
    QTemporaryDir root;
    QString configHome, iniPath, shows, out, docPath;
    std::unique_ptr<QtSettingsStore> store;
    CKelvaneDoc doc;
    DocumentEditor editor{doc};
    FakeFileChooser chooser;
    std::unique_ptr<CKelvaneView> view;
    std::unique_ptr<CommandController> commands;

    // Passing 0 for genRam turns the metafile off. The indent goes into the same INI file, so the
    // view and the command-line tool both work from it.
    explicit Published(int genRam = 1, int indent = 5) {
        configHome = root.filePath(QStringLiteral("config"));
        iniPath = configHome + QStringLiteral("/Torvenna/Kelvane.ini");
        shows = root.filePath(QStringLiteral("shows"));
        out = root.filePath(QStringLiteral("out"));
        QDir().mkpath(configHome + QStringLiteral("/Torvenna"));
        QDir().mkpath(shows);
        QDir().mkpath(out);
        docPath = shows + QStringLiteral("/demo.sms");
        store = std::make_unique<QtSettingsStore>(iniPath);
        // Written before the view is created, so the view never works with other values.
        store->WriteProfileInt("Script", "Indent", indent);
        store->WriteProfileInt("Script", "Verbose", 1);
        store->WriteProfileInt("Script", "GenRAM", genRam);
        view = std::make_unique<CKelvaneView>(editor, *store, chooser);
        commands = std::make_unique<CommandController>(editor, *view, *store);
        view->show();

        PresentationTree t;
        BuildInitialTree(t);
        t.AppendChild(GetHeaderNode(t), {NodeKind::Region, 0, "main : fill"});
        const NodeId body = GetBodyNode(t);
        const NodeId seq = t.AppendChild(body, {NodeKind::Sequence, 0, "Sequence"});
        t.AppendChild(seq, {NodeKind::RealText, WithClipEnd(0, 5000), "main - intro.rt"});
        t.AppendChild(seq, {NodeKind::Image, 4000, "main - /pics/b.gif"});
        // Left without children on purpose: this is the one error that sameBytesAsTheCommandLine
        // expects in the status message.
        t.AppendChild(body, {NodeKind::Anchor, 0, "Anchor"});
        LoadThroughHint(*view, t);
        doc.ApplyPlayerAttributes(320, 240, 0x00336699);
        doc.Regions().AddRegion(CSmilRegion("main", "fill", 10, 20, 200, 100, kNoColor, 2));
        doc.SetBaseAddressesRaw(root.path().toStdString() + "/media/", "http://example.org/m/");
        // Saved last, so the file holds the tree, player attributes, region and base addresses set
        // above. The command-line tool reads this file, while the view publishes from memory.
        QVERIFY(doc.OnSaveDocument(docPath.toStdString()));
    }
};

} // namespace

class TestPublishLocally : public QObject {
    Q_OBJECT
  private slots:
    // Qt Test runs this once before the other slots, so the time is fixed before anything is
    // published.
    void initTestCase() { qputenv("SOURCE_DATE_EPOCH", kEpoch); }
    void sameBytesAsTheCommandLine();
    void withoutMetafileOnlyTheScript();
    void cancelWritesNothing();
    void unwritableScriptIsReported();
    void documentItselfIsRefused();
    void existingTargetAsksUnlessAScript_data();
    void existingTargetAsksUnlessAScript();
};

void TestPublishLocally::sameBytesAsTheCommandLine() {
    Published p;
    const QString script = p.out + QStringLiteral("/demo.smi");
    WriteAll(script, "an older script"); // replaced without a question
    p.chooser.QueueAccept(script);
    // Has to exist before the command runs, so that a dialog opened during it is counted.
    ModalGuard guard;
    QSignalSpy status(p.view.get(), &CKelvaneView::statusMessage);
    QVERIFY(p.commands->IsCommandEnabled(ID_PUBLISH_LOCALLY));
    QVERIFY(p.commands->OnCommand(ID_PUBLISH_LOCALLY));
    QCOMPARE(guard.Count(), 0);
    // Where the script went, with the writer's counts (the sample's empty anchor is an error).
    QCOMPARE(status.count(), 1);
    // Only the text up to the error count is compared; what follows the comma is left open.
    QVERIFY2(status.at(0).at(0).toString().startsWith(QStringLiteral("Published ") + script +
                                                      QStringLiteral(": 1 error(s), ")),
             qPrintable(status.at(0).at(0).toString()));

    const FileChooserRequest& req = p.chooser.LastRequest();
    QCOMPARE(req.title, QStringLiteral("Save SMIL Script"));
    QCOMPARE(req.initialFileName, QStringLiteral("demo"));
    QCOMPARE(req.defaultExtension, QStringLiteral("smi"));
    QCOMPARE(req.filter, QStringLiteral("SMIL File (*.smi)|*.smi||"));
    QVERIFY(req.saveStyle);
    // The chooser is told not to ask about overwriting because the command decides that itself:
    // scripts are replaced silently, other files only after a question, as
    // existingTargetAsksUnlessAScript checks.
    QVERIFY(!req.confirmOverwrite);
    // The folder and the file name are remembered under separate keys, the folder behind a "1,"
    // prefix.
    QCOMPARE(QString::fromStdString(p.store->GetProfileString("Settings", "SaveSMI")),
             QStringLiteral("1,") + p.out);
    QCOMPARE(QString::fromStdString(p.store->GetProfileString("Settings", "SaveSMIRef")),
             QStringLiteral("demo.smi"));

    // Read now because the file is deleted below, before the command-line tool writes it again.
    const QByteArray gui = ReadAll(script);
    QVERIFY(gui.contains("intro.rt"));
    QVERIFY(gui.contains("\r\n"));
    const QString metafile = p.shows + QStringLiteral("/demo.ram");
    const QByteArray guiRam = ReadAll(metafile);
    // The metafile lies beside the document and points at the script chosen.
    QVERIFY(guiRam.contains("\r\nfile://" + QFile::encodeName(script) + "\r\n"));
    // Publishing writes other files only and must not mark the document as changed.
    QVERIFY(p.doc.IsModified() == false);

    // The command-line tool, reading the same settings, writes the same bytes.
    QVERIFY(QFile::remove(metafile));
    QProcess cli;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Points the tool at the temporary folder, so the settings of the user running the test cannot
    // affect its output.
    env.insert(QStringLiteral("HOME"), p.root.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), p.configHome);
    env.insert(QStringLiteral("SOURCE_DATE_EPOCH"), QString::fromLatin1(kEpoch));
    cli.setProcessEnvironment(env);
    QVERIFY(QFile::remove(script));
    cli.start(QStringLiteral(KELVANE_CLI_PATH),
              {QStringLiteral("publish"), p.docPath, QStringLiteral("-o"), script});
    // Also false when the tool could not be started, so a wrong path fails here and not in the
    // comparisons.
    QVERIFY(cli.waitForFinished(60000));
    QVERIFY2(cli.exitCode() == 0, cli.readAllStandardError().constData());
    QCOMPARE(ReadAll(script), gui);
    QCOMPARE(ReadAll(metafile), guiRam);
}

void TestPublishLocally::withoutMetafileOnlyTheScript() {
    Published p(0, 3);
    // Confirms that the 0 in the settings reached the view, so that the missing metafile below is
    // due to the setting.
    QVERIFY(!p.view->GenerateMetafile());
    const QString script = p.out + QStringLiteral("/x.smi");
    p.chooser.QueueAccept(script);
    p.commands->OnCommand(ID_PUBLISH_LOCALLY);
    QVERIFY(QFile::exists(script));
    QVERIFY(!QFile::exists(p.shows + QStringLiteral("/demo.ram")));
}

void TestPublishLocally::cancelWritesNothing() {
    Published p;
    // An earlier value is planted so that a cancelled run overwriting it would be noticed.
    p.store->WriteProfileString("Settings", "SaveSMI", "1,/earlier");
    p.chooser.QueueCancel();
    p.commands->OnCommand(ID_PUBLISH_LOCALLY);
    // Shows that the chooser was really opened; otherwise a command that did nothing would pass
    // the checks below.
    QCOMPARE(p.chooser.RunCount(), 1);
    QCOMPARE(QDir(p.out).entryList(QDir::Files), QStringList{});
    QVERIFY(!QFile::exists(p.shows + QStringLiteral("/demo.ram")));
    QCOMPARE(p.store->GetProfileString("Settings", "SaveSMI"), std::string("1,/earlier"));
}

void TestPublishLocally::unwritableScriptIsReported() {
    Published p;
    // The folder "gone" is never created, so the script cannot be opened for writing there.
    const QString script = p.root.filePath(QStringLiteral("gone/demo.smi"));
    p.chooser.QueueAccept(script);
    QString shown;
    auto answer = AnswerNextModal([&](QWidget* modal) {
        shown = MessageText(modal);
        ClickButton(modal, QDialogButtonBox::Ok);
    });
    p.commands->OnCommand(ID_PUBLISH_LOCALLY);
    QVERIFY(WaitAnswered(answer));
    QVERIFY2(shown.contains(script), qPrintable(shown));
    QVERIFY(!QFile::exists(script));
    // The metafile would point at a script that does not exist, so a failed script must leave none
    // behind.
    QVERIFY(!QFile::exists(p.shows + QStringLiteral("/demo.ram")));
}

void TestPublishLocally::documentItselfIsRefused() {
    Published p;
    // Kept to prove that the saved document is byte for byte the same after the refusal.
    const QByteArray before = ReadAll(p.docPath);
    p.chooser.QueueAccept(p.docPath);
    QString shown;
    auto answer = AnswerNextModal([&](QWidget* modal) {
        shown = MessageText(modal);
        ClickButton(modal, QDialogButtonBox::Ok);
    });
    p.commands->OnCommand(ID_PUBLISH_LOCALLY);
    QVERIFY(WaitAnswered(answer));
    QVERIFY2(shown.contains(p.docPath), qPrintable(shown));
    QCOMPARE(ReadAll(p.docPath), before);
    QVERIFY(!QFile::exists(p.shows + QStringLiteral("/demo.ram")));
    // A refused target must not be remembered as the last place used.
    QCOMPARE(p.store->GetProfileString("Settings", "SaveSMI"), std::string());
}

void TestPublishLocally::existingTargetAsksUnlessAScript_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("compound"); // the file there is a document, else a text
    QTest::addColumn<int>("answer");    // 0: no question expected, else the button clicked
    QTest::addColumn<bool>("replaced");
    // The buttons are held as int because the "answer" column is declared with that type. Neither
    // equals 0, which leaves 0 free to mean that no question is expected.
    const int yes = QMessageBox::Yes, no = QMessageBox::No;
    QTest::newRow("script is replaced silently") << "old.smi" << false << 0 << true;
    QTest::newRow("other document, No") << "other.sms" << true << no << false;
    QTest::newRow("other document, Yes") << "other.sms" << true << yes << true;
    // The extension alone does not make a script: this file is a document inside, so it must still
    // lead to a question.
    QTest::newRow("document named .smi, No") << "disguised.smi" << true << no << false;
    QTest::newRow("text file, No") << "notes.txt" << false << no << false;
    QTest::newRow("text file, Yes") << "notes.txt" << false << yes << true;
    // The extension is matched without regard to case.
    QTest::newRow("upper-case script") << "OLD.SMI" << false << 0 << true;
}

void TestPublishLocally::existingTargetAsksUnlessAScript() {
    QFETCH(QString, name);
    QFETCH(bool, compound);
    QFETCH(int, answer);
    QFETCH(bool, replaced);
    Published p;
    const QString target = p.out + QLatin1Char('/') + name;
    // A copy of the saved presentation serves as a real document; otherwise a short text stands in
    // the target's place.
    if (compound)
        QVERIFY(QFile::copy(p.docPath, target));
    else
        WriteAll(target, "keep me\n");
    const QByteArray before = ReadAll(target);
    p.chooser.QueueAccept(target);

    std::shared_ptr<ModalAnswer> asked;
    QString text;
    bool defaultIsNo = false;
    if (answer != 0) {
        asked = AnswerNextModal([&](QWidget* m) {
            text = MessageText(m);
            auto* box = qobject_cast<QMessageBox*>(m);
            // The cast is needed because defaultButton() returns a QPushButton and button() a
            // QAbstractButton. The flag stays false if the dialog is not a message box. With No as
            // the default, pressing Enter without thinking keeps the file.
            defaultIsNo = box && static_cast<QAbstractButton*>(box->defaultButton()) ==
                                     box->button(QMessageBox::No);
            // QMessageBox and QDialogButtonBox use the same values for their standard buttons, so
            // the number from the row can be cast to either type.
            ClickButton(m, static_cast<QDialogButtonBox::StandardButton>(answer));
        });
        p.commands->OnCommand(ID_PUBLISH_LOCALLY);
        QVERIFY(WaitAnswered(asked));
        QVERIFY2(text.contains(target) && text.contains(QLatin1String("replace")),
                 qPrintable(text));
        QVERIFY(defaultIsNo);
    } else {
        // Used only where no dialog is expected, and counts any that appears while the command
        // runs.
        ModalGuard guard;
        p.commands->OnCommand(ID_PUBLISH_LOCALLY);
        QCOMPARE(guard.Count(), 0);
    }
    const QByteArray after = ReadAll(target);
    // The three effects go together: a replaced target also brings the metafile and the remembered
    // folder, while answering No leaves the file's bytes, the folder beside the document and the
    // setting as they were.
    if (replaced) {
        QVERIFY(after.contains("<smil"));
        QVERIFY(QFile::exists(p.shows + QStringLiteral("/demo.ram")));
        QVERIFY(!p.store->GetProfileString("Settings", "SaveSMI").empty());
    } else {
        QCOMPARE(after, before);
        QVERIFY(!QFile::exists(p.shows + QStringLiteral("/demo.ram")));
        QCOMPARE(p.store->GetProfileString("Settings", "SaveSMI"), std::string());
    }
}

QTEST_MAIN(TestPublishLocally)
#include "tst_publish_locally.moc"
