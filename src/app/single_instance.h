#pragma once
#include <QObject>
#include <QString>

class QLocalServer;
class QLocalSocket;

namespace kelvane {

// One running editor per user. The first start listens on a local socket named after the
// application title and the user, in the user's runtime folder; a later start connects,
// hands over its document path (or only asks the running one to come to the front) and
// ends. A socket left behind by a crashed instance is removed and taken over. A running
// instance that takes the connection but does not answer the request in time is reported
// as such; this start does not take its place.
//
// Only the same user can connect: the socket lives in a folder only the user can enter, is
// created with user-only access, and on Linux the peer's user id is checked as well.
class SingleInstance : public QObject {
    Q_OBJECT
  public:
    enum class Role {
        Primary,    // this process is the running instance and listens
        HandedOver, // another instance took the request; this start should end
        NoAnswer,   // another instance listens but did not answer (stopped or hung)
        Alone,      // neither: no safe place for the socket, or listening failed
    };

    // serverName: a full socket path; empty means DefaultServerName().
    explicit SingleInstance(QString serverName = {}, QObject* parent = nullptr);
    ~SingleInstance() override;

    // "<runtime folder>/Kelvane-<user>"; empty when the runtime folder is missing or not
    // private to the user.
    static QString DefaultServerName();

    // Hands `documentPath` (empty: an activation request) to a running instance, or becomes
    // the running instance. A relative path is made absolute against the current folder.
    Role Start(const QString& documentPath);

    Role CurrentRole() const { return role_; }
    // How long a running instance may take to answer a request (5 s unless set).
    void SetAnswerTimeoutMs(int ms) { answerMs_ = ms; }
    QString ServerName() const { return serverName_; }

  signals:
    // A later start asked for this path (empty: come to the front only).
    void requestReceived(const QString& path);

  private:
    enum class HandOver { NoServer, Answered, NoAnswer };
    HandOver TryHandOver(const QString& message);
    bool Listen();
    void OnNewConnection();
    void OnReadyRead(QLocalSocket* socket);

    QString serverName_;
    QLocalServer* server_ = nullptr;
    Role role_ = Role::Alone;
    int answerMs_ = 5000;
};

} // namespace kelvane
