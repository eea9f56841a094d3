#pragma once
// The desktop's open-document request: a path on the command line, or a later launch of
// the program that hands its path to the running instance over a local socket. Both end
// up as openDocumentWithPathname with an absolute path.
//
// One instance per user: the socket and a lock file live in the user's runtime folder
// ($XDG_RUNTIME_DIR, else a per-user folder Qt makes with mode 0700), never in the shared
// temporary folder where another user could take the name first. The instance that holds
// the lock (flock, released by the kernel when the process ends) is the running one; only
// it replaces a socket file, so a slow but live instance is never cut off, and of two
// launches at the same moment one becomes the instance and the other hands over. Both
// sides check that the peer runs under the same user id (SO_PEERCRED).
// GUI thread only.

#include <QObject>
#include <QStringList>

class QLocalServer;

class TDocumentOpener : public QObject
{
    Q_OBJECT
public:
    enum class TClaim {
        Primary,    // this process is the instance; later launches reach it
        HandedOver, // a running instance took the paths: this process should quit
        Alone,      // no hand-over possible (no usable runtime folder, socket refused): run anyway
    };

    explicit TDocumentOpener(QObject* parent = nullptr);
    ~TDocumentOpener() override;

    // The user's runtime folder when it is a folder of this user with no access for others;
    // empty otherwise.
    static QString runtimeFolder();
    // The instance socket and lock file in it (empty without a runtime folder).
    static QString socketPath();
    static QString lockPath();

    // Becomes the single instance, or hands `paths` (may be empty: "come forward") to the
    // instance that holds the lock, waiting up to `timeoutMs` for it to answer.
    TClaim claim(const QStringList& paths, int timeoutMs = 10000);

    // Hands `paths` to an instance listening on the socket, after checking it runs under
    // this user. True when it took them.
    static bool forwardToRunningInstance(const QStringList& paths, int timeoutMs = 1000);

    // The document paths among the program arguments (everything that is not an option).
    static QStringList documentArguments(const QStringList& arguments);

    // Emits the request for each path, made absolute.
    void deliver(const QStringList& paths);

    bool isListening() const { return m_server != nullptr; }

signals:
    void openDocumentWithPathname(const QString& path);
    void activationRequested();
    // A connection from another user was closed unread.
    void foreignConnectionRefused();

private:
    bool listen();
    void handleConnection();

    QLocalServer* m_server = nullptr;
    int m_lockFd = -1;
};
