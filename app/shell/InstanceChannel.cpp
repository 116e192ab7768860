#include "shell/InstanceChannel.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>
#include <QUuid>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <utility>

namespace {
constexpr int kConnectMs = 1000;
constexpr int kAnswerMs = 2000;
constexpr int kRetryMs = 50;
constexpr qint64 kMaxMessage = 1 << 20;
constexpr size_t kSeenIds = 256;

// The answers on the channel: the program holds the whole message ('r'), the start commits it ('c'),
// the program queued it ('k').
constexpr char kReady = 'r';
constexpr char kCommit = 'c';
constexpr char kQueued = 'k';

// Whether the process at the other end of the connected socket runs as this user.
bool peerIsThisUser(qintptr fd) {
    ucred peer{};
    socklen_t size = sizeof peer;
    return ::getsockopt(static_cast<int>(fd), SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 &&
           size == sizeof peer && peer.uid == ::geteuid();
}

// A socket descriptor, closed when it goes.
class Socket {
  public:
    explicit Socket(int fd) : _fd(fd) {}
    ~Socket() {
        if (_fd >= 0) ::close(_fd);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int fd() const { return _fd; }

  private:
    int _fd;
};

// Waits until one of events is ready on fd; false when the deadline passed first or on an error.
bool waitFor(int fd, short events, const QDeadlineTimer& deadline) {
    for (;;) {
        pollfd p{fd, events, 0};
        const int r = ::poll(&p, 1, static_cast<int>(std::max<qint64>(deadline.remainingTime(), 0)));
        if (r < 0 && errno == EINTR) continue;
        return r == 1 && (p.revents & events) != 0;
    }
}

bool sendAll(int fd, const char* data, size_t size, const QDeadlineTimer& deadline) {
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n > 0) {
            data += n;
            size -= static_cast<size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && waitFor(fd, POLLOUT, deadline)) {
            continue;
        } else {
            return false;
        }
    }
    return true;
}

// The program's one-byte answer; 0 when none came before the deadline or the program closed.
char answerOf(int fd, const QDeadlineTimer& deadline) {
    for (;;) {
        char c = 0;
        const ssize_t n = ::recv(fd, &c, 1, 0);
        if (n == 1) return c;
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && waitFor(fd, POLLIN, deadline)) continue;
        return 0;
    }
}

} // namespace

// The channel's own thread: the local server and its connections live there, so they are answered while
// the main thread works. Connections of another user's processes are dropped unread. A complete message
// is answered kReady and queued (InstanceChannel::receive) once its start commits it; a connection that
// ends before that takes its message with it.
class InstanceChannel::Server {
  public:
    explicit Server(InstanceChannel* owner) : _owner(owner) { _thread.setObjectName("kiv-channel"); }

    ~Server() {
        if (_context)
            QMetaObject::invokeMethod(
                _context, [this] { settle(); }, Qt::BlockingQueuedConnection);
        // The server and its connections go with their context, on their own thread, as it finishes.
        _thread.quit();
        _thread.wait();
    }

    bool listen(const QString& name) {
        _context = new QObject;
        _context->moveToThread(&_thread);
        QObject::connect(&_thread, &QThread::finished, _context, &QObject::deleteLater);
        _thread.start();
        bool ok = false;
        QMetaObject::invokeMethod(
            _context,
            [&] {
                auto* server = new QLocalServer(_context);
                server->setSocketOptions(QLocalServer::UserAccessOption);
                // Only the holder of the lock serves, so a socket file left here is one of a program
                // that is gone.
                QLocalServer::removeServer(name);
                ok = server->listen(name);
                QObject::connect(server, &QLocalServer::newConnection, server,
                                 [this, server] { accept(server); });
            },
            Qt::BlockingQueuedConnection);
        return ok;
    }

  private:
    struct Message {
        QByteArray id;
        QStringList paths;
    };

    void accept(QLocalServer* server) {
        while (QLocalSocket* socket = server->nextPendingConnection()) {
            if (!peerIsThisUser(socket->socketDescriptor())) {
                qWarning("kivplayer: a process of another user reached the channel; not listened to");
                socket->abort();
                socket->deleteLater();
                continue;
            }
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, socket] { read(socket); });
            QObject::connect(socket, &QLocalSocket::disconnected, socket, [this, socket] {
                // A message never committed goes with its connection.
                _committing.erase(socket);
                socket->deleteLater();
            });
            if (socket->bytesAvailable() > 0) read(socket);
        }
    }

    void read(QLocalSocket* socket) {
        if (_committing.count(socket) == 0) {
            if (socket->bytesAvailable() > kMaxMessage) return socket->abort();
            QDataStream in(socket);
            in.startTransaction();
            Message message;
            in >> message.id >> message.paths;
            if (!in.commitTransaction()) {
                if (in.status() == QDataStream::ReadCorruptData) socket->abort();
                return; // else wait for the rest
            }
            _committing.emplace(socket, std::move(message));
            socket->write(&kReady, 1);
            socket->flush(); // may end the connection, and the message with it
        }
        const auto waiting = _committing.find(socket);
        if (waiting == _committing.end() || socket->bytesAvailable() == 0) return;
        char commit = 0;
        socket->getChar(&commit);
        const Message message = std::move(waiting->second);
        _committing.erase(waiting);
        if (commit != kCommit) return socket->abort();
        _owner->receive(message.id, message.paths);
        socket->write(&kQueued, 1);
        socket->flush();
        socket->disconnectFromServer();
    }

    // The program stops answering. Each connection still waiting for its commit is shut for reading:
    // from then on its start's commit fails on the start's side, so a commit it did send is in the
    // socket already and its message is queued.
    void settle() {
        for (auto& [socket, message] : _committing) {
            const int fd = static_cast<int>(socket->socketDescriptor());
            ::shutdown(fd, SHUT_RD);
            char commit = 0;
            const bool read = socket->bytesAvailable() > 0 ? socket->getChar(&commit)
                                                           : ::recv(fd, &commit, 1, MSG_DONTWAIT) == 1;
            if (read && commit == kCommit) _owner->receive(message.id, message.paths);
        }
        _committing.clear();
    }

    InstanceChannel* _owner;
    QThread _thread;
    QObject* _context = nullptr;
    // Complete messages answered kReady, by connection, waiting for their commit (the channel's thread).
    std::map<QLocalSocket*, Message> _committing;
};

InstanceChannel::InstanceChannel(QObject* parent) : QObject(parent) {}

InstanceChannel::~InstanceChannel() {
    _server.reset();
    if (_lockFd >= 0) ::close(_lockFd);
}

QString InstanceChannel::defaultName() {
    QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    QByteArray id =
        QCryptographicHash::hash((config + QString::number(getuid())).toUtf8(), QCryptographicHash::Md5);
    const QString name = QStringLiteral("kivplayer-") + QString::fromLatin1(id.toHex().left(16));
    // Qt's runtime folder is $XDG_RUNTIME_DIR, or without it one in the shared temporary folder; either
    // is used only when it is private.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (isPrivateFolder(runtime)) return runtime + "/" + name;
    // Else a folder of the user's own, never the shared temporary folder.
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (!QDir::isAbsolutePath(cache) || !QDir().mkpath(cache)) return {};
    const QString own = cache + QStringLiteral("/kivplayer-runtime");
    (void)::mkdir(QFile::encodeName(own).constData(), 0700);
    return isPrivateFolder(own) ? own + "/" + name : QString();
}

QString InstanceChannel::lockPath(const QString& name) {
    return name + ".lock";
}

bool InstanceChannel::isPrivateFolder(const QString& path) {
    struct stat st {};
    if (path.isEmpty() || ::lstat(QFile::encodeName(path).constData(), &st) != 0) return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

InstanceChannel::Lock InstanceChannel::takeLock(const QString& name) {
    if (_lockFd >= 0) return Lock::Taken;
    if (!QDir::isAbsolutePath(name) || !isPrivateFolder(QFileInfo(name).path())) {
        qWarning("kivplayer: the folder of the channel %s is not the user's own; running without a channel",
                 qPrintable(name));
        return Lock::Unsafe;
    }
    // Never removed: a program that opened the file before a removal would lock another file than a
    // later one. The kernel lets the lock go with the process, however it ends.
    const QByteArray path = QFile::encodeName(lockPath(name));
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        if (fd >= 0) ::close(fd);
        qWarning("kivplayer: the lock %s is not the user's own file; running without a channel",
                 path.constData());
        return Lock::Unsafe;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        _lockFd = fd;
        return Lock::Taken;
    }
    const int error = errno;
    ::close(fd);
    if (error == EWOULDBLOCK) return Lock::Held;
    qWarning("kivplayer: the lock %s cannot be taken; running without a channel", path.constData());
    return Lock::Unsafe;
}

void InstanceChannel::serve(const QString& name, const QStringList& ownPaths) {
    // The program's own files go before anything handed over.
    if (!ownPaths.isEmpty()) receive({}, ownPaths);
    _server = std::make_unique<Server>(this);
    if (!_server->listen(name)) {
        qWarning("kivplayer: cannot listen on %s; later starts will not reach this program",
                 qPrintable(name));
        _server.reset();
    }
}

bool InstanceChannel::listen(const QString& name) {
    switch (takeLock(name)) {
    case Lock::Held:
        return false;
    case Lock::Taken:
        serve(name, {});
        return true;
    case Lock::Unsafe:
        break;
    }
    return true;
}

bool InstanceChannel::isListening() const {
    return _server != nullptr;
}

void InstanceChannel::close() {
    _server.reset();
}

InstanceChannel::Start InstanceChannel::start(const QString& name, const QStringList& paths, int giveUpMs) {
    const QByteArray messageId = QUuid::createUuid().toRfc4122();
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        // A lock left by a program that is gone is free: this start becomes the program.
        switch (takeLock(name)) {
        case Lock::Taken:
            serve(name, paths);
            return Start::Running;
        case Lock::Unsafe:
            if (!paths.isEmpty()) receive({}, paths);
            return Start::Running;
        case Lock::Held:
            break;
        }
        switch (attempt(name, paths, messageId)) {
        case Attempt::Taken:
            return Start::HandedOver;
        case Attempt::Refused:
            qWarning("kivplayer: the program on the channel %s runs as another user; running without a "
                     "channel",
                     qPrintable(name));
            if (!paths.isEmpty()) receive({}, paths);
            return Start::Running;
        case Attempt::NoAnswer:
            break;
        }
        // Nothing was committed: what this start sent is never opened.
        if (clock.elapsed() >= giveUpMs) return Start::NoAnswer;
        QThread::msleep(kRetryMs);
    }
}

bool InstanceChannel::handOver(const QString& name, const QStringList& paths, const QByteArray& messageId) {
    return attempt(name, paths, messageId) == Attempt::Taken;
}

InstanceChannel::Attempt InstanceChannel::attempt(const QString& name, const QStringList& paths,
                                                  const QByteArray& messageId) {
    const QByteArray path = QFile::encodeName(name);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.isEmpty() || static_cast<size_t>(path.size()) >= sizeof address.sun_path)
        return Attempt::NoAnswer;
    std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
    const Socket socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (socket.fd() < 0) return Attempt::NoAnswer;
    // No socket yet (starting), none any more (ending), or one whose program takes no connections now.
    if (::connect(socket.fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        if (errno != EINPROGRESS || !waitFor(socket.fd(), POLLOUT, QDeadlineTimer(kConnectMs)))
            return Attempt::NoAnswer;
        int error = 0;
        socklen_t size = sizeof error;
        if (::getsockopt(socket.fd(), SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0)
            return Attempt::NoAnswer;
    }
    if (!peerIsThisUser(socket.fd())) return Attempt::Refused;

    QByteArray message;
    QDataStream out(&message, QIODevice::WriteOnly);
    out << messageId << paths;
    const QDeadlineTimer deadline(kAnswerMs);
    if (!sendAll(socket.fd(), message.constData(), static_cast<size_t>(message.size()), deadline))
        return Attempt::NoAnswer;
    const char answer = answerOf(socket.fd(), deadline);
    // A program of the version before queues a message as it arrives and answers kQueued.
    if (answer == kQueued) return Attempt::Taken;
    if (answer != kReady) return Attempt::NoAnswer;
    // Once sent, the commit is in the program's socket: the program queues the paths as it reads it,
    // also when it stops answering first. A commit that cannot be sent leaves nothing behind.
    if (!sendAll(socket.fd(), &kCommit, 1, QDeadlineTimer(kAnswerMs))) return Attempt::NoAnswer;
    // The paths are the program's from here; waiting for it to queue them keeps starts in their order.
    (void)answerOf(socket.fd(), QDeadlineTimer(kAnswerMs));
    return Attempt::Taken;
}

void InstanceChannel::receive(const QByteArray& messageId, const QStringList& paths) {
    {
        std::lock_guard lock(_mutex);
        if (!messageId.isEmpty()) {
            if (std::find(_seen.begin(), _seen.end(), messageId) != _seen.end()) return;
            _seen.push_back(messageId);
            if (_seen.size() > kSeenIds) _seen.pop_front();
        }
        _queue.push_back(paths);
    }
    postDelivery();
}

void InstanceChannel::startDelivering() {
    _deliveryStarted = true;
    postDelivery();
}

int InstanceChannel::pending() const {
    std::lock_guard lock(_mutex);
    return static_cast<int>(_queue.size());
}

std::deque<QStringList> InstanceChannel::takeUndelivered() {
    // No answer after this, and every commit sent is queued: nothing a start was told it handed over is
    // missing from what is returned here.
    close();
    _deliveryStarted = false;
    std::lock_guard lock(_mutex);
    return std::exchange(_queue, {});
}

void InstanceChannel::postDelivery() {
    QMetaObject::invokeMethod(
        this, [this] { deliverNext(); }, Qt::QueuedConnection);
}

void InstanceChannel::deliverNext() {
    // While a hand-over is being handled (its open shows a message box), the next one waits for it.
    if (_delivering || !_deliveryStarted) return;
    QStringList paths;
    {
        std::lock_guard lock(_mutex);
        if (_queue.empty()) return;
        paths = std::move(_queue.front());
        _queue.pop_front();
    }
    _delivering = true;
    emit filesReceived(paths);
    _delivering = false;
    if (pending() > 0) postDelivery();
}
