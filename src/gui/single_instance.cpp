#include "gui/single_instance.h"

#include <sys/socket.h>
#include <unistd.h>

#include <memory>

#include <QByteArray>
#include <QCryptographicHash>
#include <QLocalServer>
#include <QLocalSocket>

namespace lumetra::gui {

namespace {

// The arguments travel as UTF-8, each ended by a zero byte.
QByteArray Encode(const QStringList& args) {
    QByteArray bytes;
    for (const QString& a : args) {
        bytes += a.toUtf8();
        bytes += '\0';
    }
    return bytes;
}

QStringList Decode(const QByteArray& bytes) {
    QStringList args;
    qsizetype start = 0;
    while (start < bytes.size()) {
        qsizetype end = bytes.indexOf('\0', start);
        if (end < 0) end = bytes.size();
        args << QString::fromUtf8(bytes.mid(start, end - start));
        start = end + 1;
    }
    return args;
}

// The user of the process at the other end of a connected local socket (for
// a client: the process that listens); -1 when it cannot be told.
uid_t PeerUser(qintptr descriptor) {
    struct ucred peer {};
    socklen_t size = sizeof peer;
    if (descriptor < 0 ||
        ::getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) {
        return static_cast<uid_t>(-1);
    }
    return peer.uid;
}

}  // namespace

QString DefaultInstanceName(const std::string& dataFolder) {
    const QByteArray folder =
        QCryptographicHash::hash(QByteArray::fromStdString(dataFolder), QCryptographicHash::Sha1)
            .toHex()
            .left(12);
    return QStringLiteral("lumetra-%1-%2").arg(::getuid()).arg(QString::fromLatin1(folder));
}

SingleInstance::SingleInstance(QString name, QObject* parent)
    : QObject(parent), name_(std::move(name)) {}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::HandOver(const QStringList& args, int timeoutMs) {
    QLocalSocket socket;
    socket.connectToServer(name_);
    if (!socket.waitForConnected(timeoutMs)) return false;
    // The socket lives in a shared folder: a socket of the same name that
    // another user listens on is no instance of ours, and gets nothing.
    if (PeerUser(socket.socketDescriptor()) != ::getuid()) {
        socket.abort();
        return false;
    }
    socket.write(Encode(args));
    if (!socket.waitForBytesWritten(timeoutMs)) return false;
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(timeoutMs);
    return true;
}

bool SingleInstance::Listen() {
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, &SingleInstance::Accept);
    if (server_->listen(name_)) return true;
    // No instance of ours answered HandOver: a socket file there is a dead
    // one's, or a stranger's (removed where we may).
    QLocalServer::removeServer(name_);
    return server_->listen(name_);
}

void SingleInstance::Accept() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        if (PeerUser(socket->socketDescriptor()) != ::getuid()) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        auto received = std::make_shared<QByteArray>();
        auto finish = [this, socket, received] {
            *received += socket->readAll();
            socket->deleteLater();
            emit Received(Decode(*received));
        };
        connect(socket, &QLocalSocket::readyRead, socket,
                [socket, received] { *received += socket->readAll(); });
        if (socket->state() == QLocalSocket::UnconnectedState) {
            // The sender was done before we looked.
            finish();
        } else {
            connect(socket, &QLocalSocket::disconnected, this, finish);
        }
    }
}

}  // namespace lumetra::gui
