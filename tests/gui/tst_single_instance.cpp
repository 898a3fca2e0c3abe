// One editor per user: a later start hands its document (or only an activation request) to
// the running one and ends; a socket left by a crashed instance does not block the next
// start; nobody can reach the socket through a folder others may enter.
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <future>
#include <thread>
#include <vector>

#include <signal.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "app/single_instance.h"
#include "support/shell_fixture.h"

using namespace kelvane;
using namespace kelvane::test;

namespace {

// Runs a later start on its own thread: the running instance answers from this thread's
// event loop, which the test spins meanwhile.
std::future<SingleInstance::Role> StartLater(const QString& name, const QString& path) {
    return std::async(std::launch::async, [name, path]() {
        SingleInstance later(name);
        return later.Start(path);
    });
}

SingleInstance::Role Finish(std::future<SingleInstance::Role>& f) {
    while (f.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return f.get();
}

// A socket file nobody listens on, as a killed instance leaves it.
bool MakeStaleSocket(const QString& path) {
    const QByteArray p = QFile::encodeName(path);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (size_t(p.size()) >= sizeof(addr.sun_path))
        return false;
    memcpy(addr.sun_path, p.constData(), size_t(p.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
    ::close(fd);
    return ok;
}

// A listening socket whose owner accepts every connection and never reads or answers, as a
// stopped or hung instance looks from outside. Closed when it goes out of scope.
class SilentListener {
  public:
    explicit SilentListener(const QString& path) {
        const QByteArray p = QFile::encodeName(path);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        if (size_t(p.size()) >= sizeof(addr.sun_path))
            return;
        memcpy(addr.sun_path, p.constData(), size_t(p.size()));
        fd_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 ||
            ::listen(fd_, 8) != 0)
            return;
        accepter_ = std::thread([this] {
            for (;;) {
                const int c = ::accept(fd_, nullptr, nullptr);
                if (c < 0)
                    return;
                held_.push_back(c);
            }
        });
    }
    ~SilentListener() {
        if (fd_ >= 0)
            ::shutdown(fd_, SHUT_RDWR); // ends the accept loop
        if (accepter_.joinable())
            accepter_.join();
        for (int c : held_)
            ::close(c);
        if (fd_ >= 0)
            ::close(fd_);
    }
    bool Listening() const { return accepter_.joinable(); }

  private:
    int fd_ = -1;
    std::thread accepter_;
    std::vector<int> held_;
};

// A child process that is killed when the test leaves its scope.
struct Editor {
    QProcess process;
    QByteArray out;
    explicit Editor(const QProcessEnvironment& env) {
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::SeparateChannels);
        QObject::connect(&process, &QProcess::readyReadStandardOutput,
                         [this]() { out += process.readAllStandardOutput(); });
    }
    ~Editor() {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(10000);
        }
    }
    void Start(const QStringList& args) {
        process.start(QStringLiteral(KELVANE_EDITOR_PATH), args);
    }
    bool Shows(const QString& title) const {
        return out.contains(("title: " + title + "\n").toUtf8());
    }
};

} // namespace

class TestSingleInstance : public QObject {
    Q_OBJECT
  private slots:
    void laterStartHandsOver_data();
    void laterStartHandsOver();
    void staleSocketIsTakenOver();
    void refusesAFolderOthersMayEnter();
    void ignoresMalformedRequests();
    void instanceThatDoesNotAnswer();
    void twoEditorProcesses();
};

void TestSingleInstance::laterStartHandsOver_data() {
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("received");
    QTest::newRow("activation only") << QString() << QString();
    QTest::newRow("absolute path") << "/data/shows/ü and space.sms"
                                   << "/data/shows/ü and space.sms";
    QTest::newRow("relative path")
        << "shows/a.sms" << QDir::current().absoluteFilePath("shows/a.sms");
}

void TestSingleInstance::laterStartHandsOver() {
    QFETCH(QString, given);
    QFETCH(QString, received);
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("Kelvane-test"));
    SingleInstance first(name);
    QCOMPARE(first.Start(QString()), SingleInstance::Role::Primary);
    QSignalSpy spy(&first, &SingleInstance::requestReceived);

    auto later = StartLater(name, given);
    QCOMPARE(Finish(later), SingleInstance::Role::HandedOver);
    QTRY_COMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toString(), received);

    // The socket is user-only.
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(name).constData(), &st), 0);
    QCOMPARE(st.st_mode & 077, 0u);
}

void TestSingleInstance::staleSocketIsTakenOver() {
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("Kelvane-test"));
    QVERIFY(MakeStaleSocket(name));
    QVERIFY(QFileInfo::exists(name));

    SingleInstance next(name);
    QCOMPARE(next.Start(QStringLiteral("/x.sms")), SingleInstance::Role::Primary);
    QSignalSpy spy(&next, &SingleInstance::requestReceived);
    auto later = StartLater(name, QStringLiteral("/y.sms"));
    QCOMPARE(Finish(later), SingleInstance::Role::HandedOver);
    QTRY_COMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("/y.sms"));
}

void TestSingleInstance::refusesAFolderOthersMayEnter() {
    QTemporaryDir dir;
    QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner |
                                                  QFile::ExeOwner | QFile::ReadOther |
                                                  QFile::ExeOther));
    const QString name = dir.filePath(QStringLiteral("Kelvane-test"));
    SingleInstance inst(name);
    QCOMPARE(inst.Start(QString()), SingleInstance::Role::Alone);
    QVERIFY(!QFileInfo::exists(name));
}

void TestSingleInstance::ignoresMalformedRequests() {
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("Kelvane-test"));
    SingleInstance first(name);
    QCOMPARE(first.Start(QString()), SingleInstance::Role::Primary);
    QSignalSpy spy(&first, &SingleInstance::requestReceived);

    const QByteArray bad[] = {
        QByteArray("GET / HTTP/1.0\r\n\r\n"),
        QByteArray("KELVANE1\xff\xff\xff\xff", 12), // a length beyond any path
    };
    for (const QByteArray& bytes : bad) {
        QLocalSocket socket;
        socket.connectToServer(name);
        QVERIFY(socket.waitForConnected(5000));
        socket.write(bytes);
        socket.flush();
        QTRY_COMPARE(socket.state(), QLocalSocket::UnconnectedState);
    }
    QCOMPARE(spy.count(), 0);

    // Still listening.
    auto later = StartLater(name, QStringLiteral("/ok.sms"));
    QCOMPARE(Finish(later), SingleInstance::Role::HandedOver);
    QTRY_COMPARE(spy.count(), 1);
}

void TestSingleInstance::instanceThatDoesNotAnswer() {
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("Kelvane-test"));
    SilentListener silent(name);
    QVERIFY(silent.Listening());
    for (const QString& path : {QString(), QStringLiteral("/x.sms")}) {
        SingleInstance later(name);
        later.SetAnswerTimeoutMs(300);
        QCOMPARE(later.Start(path), SingleInstance::Role::NoAnswer);
        // It does not take the socket from the one that holds it.
        QCOMPARE(later.CurrentRole(), SingleInstance::Role::NoAnswer);
    }
    QVERIFY(QFileInfo::exists(name));
}

void TestSingleInstance::twoEditorProcesses() {
    QTemporaryDir home;
    const QString runtime = home.filePath(QStringLiteral("run"));
    QVERIFY(QDir().mkpath(runtime));
    QVERIFY(QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QString a = home.filePath(QStringLiteral("a.sms"));
    const QString b = home.filePath(QStringLiteral("b.sms"));
    WriteDocument(a);
    WriteDocument(b);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("KELVANE_REPORT_TITLE"), QStringLiteral("1"));
    constexpr int kStartMs = 60000;

    Editor first(env);
    first.Start({a});
    QTRY_VERIFY_WITH_TIMEOUT(first.Shows(QStringLiteral("a.sms - Kelvane")), kStartMs);

    // A second start with a relative path: it ends, and the first shows the file.
    Editor second(env);
    second.process.setWorkingDirectory(home.path());
    second.Start({QStringLiteral("b.sms")});
    QVERIFY(second.process.waitForFinished(kStartMs));
    QCOMPARE(second.process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.process.exitCode(), 0);
    QVERIFY(!second.out.contains("title:"));
    QTRY_VERIFY_WITH_TIMEOUT(first.Shows(QStringLiteral("b.sms - Kelvane")), kStartMs);

    // Without a file: only an activation request.
    Editor third(env);
    third.Start({});
    QVERIFY(third.process.waitForFinished(kStartMs));
    QCOMPARE(third.process.exitCode(), 0);
    QCOMPARE(first.process.state(), QProcess::Running);

    // A stopped editor does not answer: the next start says so and ends with 1.
    QCOMPARE(::kill(pid_t(first.process.processId()), SIGSTOP), 0);
    Editor stopped(env);
    stopped.Start({b});
    const bool ended = stopped.process.waitForFinished(kStartMs);
    ::kill(pid_t(first.process.processId()), SIGCONT);
    QVERIFY(ended);
    QCOMPARE(stopped.process.exitCode(), 1);
    QVERIFY(stopped.process.readAllStandardError().contains(
        "Another Kelvane is running but does not answer\n"));
    QVERIFY(!stopped.out.contains("title:"));

    // A crash leaves the socket behind; the next start runs all the same.
    first.process.kill();
    QVERIFY(first.process.waitForFinished(kStartMs));
    QVERIFY(!QDir(runtime).entryList({QStringLiteral("Kelvane-*")}, QDir::System).isEmpty());
    Editor fourth(env);
    fourth.Start({a});
    QTRY_VERIFY_WITH_TIMEOUT(fourth.Shows(QStringLiteral("a.sms - Kelvane")), kStartMs);
}

QTEST_MAIN(TestSingleInstance)
#include "tst_single_instance.moc"
