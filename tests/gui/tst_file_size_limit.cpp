// The editor under a file-size limit (ulimit -f): a save cut short is a reported failure, the
// old file stays byte for byte, no temporary file is left and the document stays open and
// modified. Nothing here ignores SIGXFSZ itself: the editor's start-up must.
#include <QAction>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QTest>
#include <sys/resource.h>

#include "app/command_ids.h"
#include "app/command_table.h"
#include "app/kelvane_app.h"
#include "app/main_frame.h"
#include "model/tree_ops.h"
#include "support/modal.h"
#include "support/shell_fixture.h"
#include "support/temp_settings.h"
#include "view/kelvane_view.h"

using namespace kelvane;
using namespace kelvane::test;

namespace {

// A file that cannot be opened gives the same empty array as an empty one, so the caller first
// checks that its reading holds something; otherwise two failed reads would compare equal.
QByteArray Bytes(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

} // namespace

class TestFileSizeLimit : public QObject {
    Q_OBJECT
  private slots:
    void saveBeyondTheLimitIsReported();
};

void TestFileSizeLimit::saveBeyondTheLimitIsReported() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("show.sms"));
    WriteDocument(path, QStringLiteral("intro.gif"));
    const QByteArray before = Bytes(path);
    QVERIFY(!before.isEmpty());

    TempSettings settings;
    StartOptions options;
    options.settingsPath = settings.IniPath();
    options.singleInstance = false;
    CKelvaneApp app(options);
    QVERIFY(app.InitInstance({QStringLiteral("kelvane"), path}));
    CMainFrame* frame = app.MainFrame();
    QVERIFY(frame);
    PresentationTree& tree = frame->View().Tree();
    // The nine-character labels alone come to 900 bytes, and with the rest of the document the
    // save has to pass the 1024 bytes allowed below.
    for (int i = 0; i < 100; ++i)
        tree.AppendChild(GetBodyNode(tree), {NodeKind::Image, 5000, "later.gif"});
    frame->Document().SetModifiedFlag(true);

    QString shown;
    // Armed before the save, since the box can open inside trigger() and would then wait for an
    // answer.
    auto answer = AnswerNextModal([&](QWidget* m) {
        if (auto* box = qobject_cast<QMessageBox*>(m))
            shown = box->text();
        m->close();
    });
    struct rlimit old {};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &old), 0);
    struct rlimit small = old;
    // Lowers the soft limit and leaves the hard one, so that the process may raise it again
    // without privileges.
    small.rlim_cur = 1024;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    frame->Commands().Action(ID_FILE_SAVE)->trigger();
    // Restored before the first check that can leave the function, or later writes of the process
    // would be cut short too.
    setrlimit(RLIMIT_FSIZE, &old);
    QVERIFY(WaitAnswered(answer));

    QVERIFY2(shown.contains(QDir::toNativeSeparators(path)), qPrintable(shown));
    QVERIFY2(shown.contains(QString::fromLocal8Bit(std::strerror(EFBIG))), qPrintable(shown));
    QCOMPARE(Bytes(path), before);
    // Hidden files are listed as well, so a leftover whose name starts with a dot is found.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"show.sms"});
    QVERIFY(frame->Document().IsModified());
    QCOMPARE(frame->Document().GetPathName(), path.toStdString());
    // The one clip written by WriteDocument and the 100 added here.
    QCOMPARE(tree.ChildCount(GetBodyNode(tree)), 101u);
    QCOMPARE(app.ExitInstance(0), 0);
}

QTEST_MAIN(TestFileSizeLimit)
#include "tst_file_size_limit.moc"
