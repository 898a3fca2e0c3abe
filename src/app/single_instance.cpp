#include "app/single_instance.h"

#include <QDataStream>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>

#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace kelvane {

namespace {

// A request is the magic, a 32-bit big-endian length and that many bytes of UTF-8 path; an
// empty path asks only for activation. The running instance answers with kAck.
constexpr char kMagic[] = "KELVANE1";
constexpr int kMagicSize = sizeof(kMagic) - 1;
constexpr int kHeaderSize = kMagicSize + 4;
constexpr quint32 kMaxPathBytes = 64 * 1024;
constexpr char kAck[] = "OK";
constexpr int kConnectMs = 1000;
constexpr int kLockMs = 10000;

QString UserName() {
    QString name;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_name)
        name = QString::fromLocal8Bit(pw->pw_name);
    if (name.isEmpty())
        name = QString::number(getuid());
    // Only characters that are safe in a file name.
    for (QChar& c : name) {
        if (!(c.isLetterOrNumber() || c == QLatin1Char('.') || c == QLatin1Char('_') ||
              c == QLatin1Char('-')))
            c = QLatin1Char('_');
    }
    return name;
}

// The folder exists, belongs to this user and nobody else may enter it.
bool IsPrivateFolder(const QString& folder) {
    struct stat st {};
    if (folder.isEmpty() || ::stat(QFile::encodeName(folder).constData(), &st) != 0)
        return false;
    return S_ISDIR(st.st_mode) && st.st_uid == getuid() && (st.st_mode & 077) == 0;
}

bool PeerIsSameUser(QLocalSocket* socket) {
#ifdef SO_PEERCRED
    ucred cred{};
    socklen_t len = sizeof(cred);
    if (::getsockopt(static_cast<int>(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &cred,
                     &len) != 0)
        return false;
    return cred.uid == getuid();
#else
    Q_UNUSED(socket);
    return true; // the private folder alone keeps others out
#endif
}

QByteArray EncodeRequest(const QString& path) {
    QByteArray bytes = path.toUtf8();
    QByteArray message(kMagic, kMagicSize);
    const quint32 n = static_cast<quint32>(bytes.size());
    message.append(static_cast<char>((n >> 24) & 0xFF));
    message.append(static_cast<char>((n >> 16) & 0xFF));
    message.append(static_cast<char>((n >> 8) & 0xFF));
    message.append(static_cast<char>(n & 0xFF));
    message.append(bytes);
    return message;
}

} // namespace

SingleInstance::SingleInstance(QString serverName, QObject* parent)
    : QObject(parent), serverName_(serverName.isEmpty() ? DefaultServerName() : serverName) {}

SingleInstance::~SingleInstance() {
    if (server_)
        server_->close(); // removes the socket file
}

QString SingleInstance::DefaultServerName() {
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!IsPrivateFolder(runtime))
        return {};
    return QDir(runtime).filePath(QStringLiteral("Kelvane-") + UserName());
}

SingleInstance::Role SingleInstance::Start(const QString& documentPath) {
    role_ = Role::Alone;
    if (serverName_.isEmpty())
        return role_;
    if (!IsPrivateFolder(QFileInfo(serverName_).absolutePath()))
        return role_;

    QString path = documentPath;
    if (!path.isEmpty())
        path = QFileInfo(path).absoluteFilePath();
    // A path too long to hand over only brings the running instance to the front.
    if (path.toUtf8().size() > qsizetype(kMaxPathBytes))
        path.clear();

    // The test and the take-over are one step, so that two starts at the same moment do not
    // both become the running instance (or remove each other's socket).
    QLockFile lock(serverName_ + QStringLiteral(".lock"));
    if (!lock.tryLock(kLockMs))
        return role_;

    switch (TryHandOver(path)) {
    case HandOver::Answered:
        role_ = Role::HandedOver;
        break;
    case HandOver::NoAnswer:
        role_ = Role::NoAnswer;
        break;
    case HandOver::NoServer:
        if (Listen())
            role_ = Role::Primary;
        break;
    }
    return role_;
}

SingleInstance::HandOver SingleInstance::TryHandOver(const QString& path) {
    QLocalSocket socket;
    socket.connectToServer(serverName_);
    if (!socket.waitForConnected(kConnectMs))
        return HandOver::NoServer; // nobody there, or a stale socket
    socket.write(EncodeRequest(path));
    socket.flush();
    while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(answerMs_)) {
    }
    // The running instance answers once it has read the request; its event loop runs also
    // while a dialog is open. One that is stopped or hung never answers: the socket still
    // takes the connection, but nobody reads it.
    QByteArray answer;
    while (answer.size() < 2 && socket.waitForReadyRead(answerMs_))
        answer += socket.readAll();
    socket.abort();
    return answer.startsWith(kAck) ? HandOver::Answered : HandOver::NoAnswer;
}

bool SingleInstance::Listen() {
    auto* server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(serverName_)) {
        // A socket file without a listener: an instance that ended without cleaning up.
        QLocalServer::removeServer(serverName_);
        if (!server->listen(serverName_)) {
            delete server;
            return false;
        }
    }
    connect(server, &QLocalServer::newConnection, this, &SingleInstance::OnNewConnection);
    server_ = server;
    return true;
}

void SingleInstance::OnNewConnection() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        if (!PeerIsSameUser(socket)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket]() { OnReadyRead(socket); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (socket->bytesAvailable() > 0)
            OnReadyRead(socket);
    }
}

void SingleInstance::OnReadyRead(QLocalSocket* socket) {
    if (socket->property("done").toBool()) {
        socket->readAll();
        return;
    }
    if (socket->bytesAvailable() < kHeaderSize)
        return;
    const QByteArray header = socket->peek(kHeaderSize);
    if (!header.startsWith(QByteArray(kMagic, kMagicSize))) {
        socket->abort();
        return;
    }
    const auto* u = reinterpret_cast<const unsigned char*>(header.constData() + kMagicSize);
    const quint32 n = (quint32(u[0]) << 24) | (quint32(u[1]) << 16) | (quint32(u[2]) << 8) | u[3];
    if (n > kMaxPathBytes) {
        socket->abort();
        return;
    }
    if (socket->bytesAvailable() < kHeaderSize + qint64(n))
        return;
    socket->read(kHeaderSize);
    const QString path = QString::fromUtf8(socket->read(n));
    socket->setProperty("done", true);
    socket->write(kAck, 2);
    socket->flush();
    emit requestReceived(path);
}

} // namespace kelvane
