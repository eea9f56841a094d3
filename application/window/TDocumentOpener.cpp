/*
 * Decides at startup whether this process becomes the single per-user instance or hands its
 * document paths to the one already running, and afterwards receives such hand-overs. claim()
 * takes an exclusive flock on the lock file; the holder calls listen() to serve the socket, while
 * any other launch connects through forwardToRunningInstance() and retries until its deadline.
 * handleConnection() gathers each accepted connection's bytes until the peer disconnects, then
 * turns them into openDocumentWithPathname through deliver(), or into activationRequested. The
 * lock descriptor and the server are kept until destruction, so the lock is held for as long as
 * this object lives.
 */
#include "TDocumentOpener.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

#include <algorithm>
#include <memory>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// One path per line, UTF-8; an empty message asks the running instance to come forward.
constexpr qint64 kMaxMessage = 64 * 1024;

// The user id at the other end of a connected local socket, or -1 when it cannot be told.
long long peerUid(qintptr descriptor)
{
    ucred credentials{};
    socklen_t size = sizeof credentials;
    // A negative descriptor or a failing getsockopt both give -1, which no uid compares equal to,
    // so the peer counts as foreign.
    if (descriptor < 0 || ::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
        return -1;
    return credentials.uid;
}

bool isOwnPeer(const QLocalSocket& socket)
{
    return peerUid(socket.socketDescriptor()) == static_cast<long long>(::getuid());
}
} // namespace

TDocumentOpener::TDocumentOpener(QObject* parent)
    : QObject(parent)
{
}

TDocumentOpener::~TDocumentOpener()
{
    if (m_server) {
        m_server->close(); // removes the socket file while we still hold the lock
        delete m_server;
    }
    // Closing the descriptor releases the flock, which lets the next launch become the instance.
    if (m_lockFd >= 0)
        ::close(m_lockFd);
}

QString TDocumentOpener::runtimeFolder()
{
    // Qt makes the fallback folder with mode 0700 and refuses one owned by someone else.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        return {};
    struct stat info {};
    // lstat does not follow a symbolic link, so a link in place of the folder fails S_ISDIR. Any
    // group or other bit is refused: mode 0750 gives 050 & 077 != 0.
    if (::lstat(QFile::encodeName(folder).constData(), &info) != 0 || !S_ISDIR(info.st_mode)
        || info.st_uid != ::getuid() || (info.st_mode & 077) != 0) {
        qWarning("Runtime folder %s is not a private folder of this user; documents cannot be handed "
                 "to a running instance", qPrintable(folder));
        return {};
    }
    return folder;
}

QString TDocumentOpener::socketPath()
{
    const QString folder = runtimeFolder();
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/mixwarden.socket");
}

QString TDocumentOpener::lockPath()
{
    const QString folder = runtimeFolder();
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/mixwarden.lock");
}

TDocumentOpener::TClaim TDocumentOpener::claim(const QStringList& paths, int timeoutMs)
{
    // Already listening: a repeated call returns Primary without touching the lock again.
    if (m_server)
        return TClaim::Primary;
    const QString lock = lockPath();
    if (lock.isEmpty())
        return TClaim::Alone;
    if (m_lockFd < 0)
        m_lockFd = ::open(QFile::encodeName(lock).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (m_lockFd < 0) {
        qWarning("Cannot open %s; documents cannot be handed to a running instance", qPrintable(lock));
        return TClaim::Alone;
    }
    // Whoever holds the lock is the instance; it may still be on its way to listening, or
    // on its way out (then the lock comes free).
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        // LOCK_NB makes a held lock fail at once instead of blocking, so each round can try a
        // hand-over instead.
        if (::flock(m_lockFd, LOCK_EX | LOCK_NB) == 0) {
            if (listen())
                return TClaim::Primary;
            ::close(std::exchange(m_lockFd, -1)); // let a later launch try
            return TClaim::Alone;
        }
        // Each connection attempt waits at most the remaining time, clamped to 1..1000 ms: 10000
        // ms left gives 1000, 300 left gives 300, and an expired deadline gives 1 rather than zero
        // or less.
        if (forwardToRunningInstance(paths, int(std::clamp<qint64>(deadline.remainingTime(), 1, 1000)))) {
            ::close(std::exchange(m_lockFd, -1));
            return TClaim::HandedOver;
        }
        if (deadline.hasExpired())
            break;
        // A short pause between rounds gives an instance that holds the lock but is not yet
        // listening time to start.
        QThread::msleep(20);
    }
    ::close(std::exchange(m_lockFd, -1));
    qWarning("The running instance did not answer; this one runs on its own");
    return TClaim::Alone;
}

bool TDocumentOpener::forwardToRunningInstance(const QStringList& paths, int timeoutMs)
{
    const QString path = socketPath();
    if (path.isEmpty())
        return false;
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    // Nothing is written to a socket served under another user id.
    if (!isOwnPeer(socket)) {
        qWarning("%s is served by another user; nothing handed over", qPrintable(path));
        socket.abort();
        return false;
    }
    QByteArray message;
    for (const QString& document : paths)
        message += QFileInfo(document).absoluteFilePath().toUtf8() + '\n';
    socket.write(message);
    socket.flush();
    // The receiver parses only when the connection closes, so disconnecting marks the end of the
    // message.
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(timeoutMs);
    // True once the bytes were written and the connection closed; no answer is read, so this does
    // not confirm that any document was opened.
    return true;
}

bool TDocumentOpener::listen()
{
    const QString path = socketPath();
    if (path.isEmpty())
        return false;
    auto server = std::make_unique<QLocalServer>(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    // Called with the lock held: a socket file left here belongs to an instance that ended.
    QLocalServer::removeServer(path);
    if (!server->listen(path)) {
        qWarning("Cannot listen on %s: %s", qPrintable(path), qPrintable(server->errorString()));
        return false;
    }
    connect(server.get(), &QLocalServer::newConnection, this, &TDocumentOpener::handleConnection);
    m_server = server.release();
    return true;
}

void TDocumentOpener::handleConnection()
{
    // Loops until no connection is pending, since one newConnection signal may stand for several
    // connections.
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        if (!isOwnPeer(*socket)) {
            socket->abort();
            socket->deleteLater();
            emit foreignConnectionRefused();
            continue;
        }
        // Shared by both handlers below, so the bytes gathered on readyRead are still there when
        // the disconnect arrives.
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QLocalSocket::readyRead, this, [socket, buffer] {
            buffer->append(socket->readAll());
            // Past 64 KiB the connection is cut; the disconnect handler then finds the size over
            // the limit and opens nothing.
            if (buffer->size() > kMaxMessage)
                socket->abort();
        });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket, buffer] {
            // Bytes that arrived together with the disconnect are still read before parsing.
            buffer->append(socket->readAll());
            socket->deleteLater();
            if (buffer->size() > kMaxMessage)
                return;
            QStringList paths;
            // Empty lines are skipped: "a\n\nb\n" gives two paths, and a message made only of
            // newlines counts as an activation request.
            for (const QByteArray& line : buffer->split('\n'))
                if (!line.isEmpty())
                    paths << QString::fromUtf8(line);
            if (paths.isEmpty())
                emit activationRequested();
            else
                deliver(paths);
        });
    }
}

QStringList TDocumentOpener::documentArguments(const QStringList& arguments)
{
    QStringList paths;
    // Index 0, the program itself, is skipped; every argument starting with '-' is dropped and all
    // others are kept as paths.
    for (int i = 1; i < arguments.size(); ++i) {
        const QString& arg = arguments[i];
        if (arg.startsWith(QLatin1Char('-')))
            continue;
        paths << arg;
    }
    return paths;
}

void TDocumentOpener::deliver(const QStringList& paths)
{
    for (const QString& path : paths)
        emit openDocumentWithPathname(QFileInfo(path).absoluteFilePath());
}
