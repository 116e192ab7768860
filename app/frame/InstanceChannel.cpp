#include "frame/InstanceChannel.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>
#include <QUuid>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <utility>

namespace {
constexpr int kConnectMs = 1000;
constexpr int kAnswerMs = 2000;
constexpr int kRetryMs = 50;
constexpr qint64 kMaxMessage = 1 << 20;
constexpr size_t kSeenIds = 256;
} // namespace

// The channel's own thread: the local server and its connections live there, so they are answered while
// the main thread works. A complete message is queued (InstanceChannel::receive) before it is
// acknowledged.
class InstanceChannel::Server {
  public:
    explicit Server(InstanceChannel* owner) : _owner(owner) { _thread.setObjectName("kiv-channel"); }

    ~Server() {
        // The server and its connections go with their context, on their own thread, as it finishes.
        _thread.quit();
        _thread.wait();
    }

    bool listen(const QString& name) {
        auto* context = new QObject;
        context->moveToThread(&_thread);
        QObject::connect(&_thread, &QThread::finished, context, &QObject::deleteLater);
        _thread.start();
        bool ok = false;
        QMetaObject::invokeMethod(
            context,
            [&] {
                auto* server = new QLocalServer(context);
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
    void accept(QLocalServer* server) {
        while (QLocalSocket* socket = server->nextPendingConnection()) {
            auto tryRead = [this, socket] {
                if (socket->bytesAvailable() > kMaxMessage) {
                    socket->abort();
                    return;
                }
                QDataStream in(socket);
                in.startTransaction();
                QByteArray messageId;
                QStringList paths;
                in >> messageId >> paths;
                if (!in.commitTransaction()) return; // wait for the rest
                _owner->receive(messageId, paths);
                socket->write("k");
                socket->flush();
                socket->disconnectFromServer();
            };
            QObject::connect(socket, &QLocalSocket::readyRead, socket, tryRead);
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            if (socket->bytesAvailable() > 0) tryRead();
        }
    }

    InstanceChannel* _owner;
    QThread _thread;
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
    // In the user's private runtime folder, so no other user can stand in for the running program.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return runtime.isEmpty() ? name : runtime + "/" + name;
}

QString InstanceChannel::lockPath(const QString& name) {
    // A name that is not a path is a socket in the temporary folder.
    return (QDir::isAbsolutePath(name) ? name : QDir::tempPath() + "/" + name) + ".lock";
}

InstanceChannel::Lock InstanceChannel::takeLock(const QString& name) {
    // Never removed: a program that opened the file before a removal would lock another file than a
    // later one. The kernel lets the lock go with the process, however it ends.
    const QByteArray path = QFile::encodeName(lockPath(name));
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return Lock::Unavailable;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        _lockFd = fd;
        return Lock::Taken;
    }
    const int error = errno;
    ::close(fd);
    return error == EWOULDBLOCK ? Lock::Held : Lock::Unavailable;
}

bool InstanceChannel::listen(const QString& name) {
    return takeChannel(name, {});
}

bool InstanceChannel::takeChannel(const QString& name, const QStringList& ownPaths) {
    if (_lockFd < 0 && takeLock(name) == Lock::Held) return false;
    // The program's own files go before anything handed over.
    if (!ownPaths.isEmpty()) receive({}, ownPaths);
    _server = std::make_unique<Server>(this);
    if (!_server->listen(name)) {
        qWarning("kivplayer: cannot listen on %s; later starts will not reach this program",
                 qPrintable(name));
        _server.reset();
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
        if (takeChannel(name, paths)) return Start::Running;
        // Acknowledged: the files are queued there; never sent again.
        if (handOver(name, paths, messageId)) return Start::HandedOver;
        if (clock.elapsed() >= giveUpMs) return Start::NoAnswer;
        QThread::msleep(kRetryMs);
    }
}

bool InstanceChannel::handOver(const QString& name, const QStringList& paths, const QByteArray& messageId) {
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(kConnectMs)) return false;
    QByteArray message;
    QDataStream out(&message, QIODevice::WriteOnly);
    out << messageId << paths;
    socket.write(message);
    if (!socket.waitForBytesWritten(kAnswerMs)) return false;
    // The answer tells the paths arrived whole and were queued.
    return socket.waitForReadyRead(kAnswerMs) && socket.read(1) == "k";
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
    // No answer after this, so nothing is acknowledged that is not returned here.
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
