#include "frame/InstanceChannel.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>
#include <unistd.h>

namespace {
constexpr int kWaitMs = 3000;
constexpr qint64 kMaxMessage = 1 << 20;
} // namespace

InstanceChannel::InstanceChannel(QObject* parent) : QObject(parent) {
    connect(&_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = _server.nextPendingConnection()) {
            socket->setParent(this);
            auto tryRead = [this, socket] {
                if (socket->bytesAvailable() > kMaxMessage) {
                    socket->abort();
                    socket->deleteLater();
                    return;
                }
                QDataStream in(socket);
                in.startTransaction();
                QStringList paths;
                in >> paths;
                if (!in.commitTransaction()) return; // wait for the rest
                socket->write("k");
                socket->flush();
                socket->disconnectFromServer();
                socket->deleteLater();
                emit filesReceived(paths);
            };
            connect(socket, &QLocalSocket::readyRead, this, tryRead);
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            if (socket->bytesAvailable() > 0) tryRead();
        }
    });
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

bool InstanceChannel::handOver(const QString& name, const QStringList& paths) {
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(kWaitMs)) return false;
    QByteArray message;
    QDataStream out(&message, QIODevice::WriteOnly);
    out << paths;
    socket.write(message);
    if (!socket.waitForBytesWritten(kWaitMs)) return false;
    // The answer tells the paths arrived whole.
    return socket.waitForReadyRead(kWaitMs) && socket.read(1) == "k";
}

bool InstanceChannel::listen(const QString& name) {
    // Take the name over only from a program that is gone; a slow running one keeps its channel.
    // (With access options Qt replaces an existing socket file silently, so ask first.)
    QLocalSocket probe;
    probe.connectToServer(name);
    if (probe.waitForConnected(kWaitMs)) return false;
    _server.setSocketOptions(QLocalServer::UserAccessOption);
    QLocalServer::removeServer(name);
    return _server.listen(name);
}
