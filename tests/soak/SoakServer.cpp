// SPDX-License-Identifier: GPL-2.0-or-later
#include "SoakServer.h"

#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace {

// Local servers for trying a player against lost, stalled or unreachable streams. SoakServer runs
// on Qt signals, so the event loop must keep turning: accept() makes a Client per socket, a
// complete request head starts that client's timer, and pump() writes what is due until the clip
// ends or a stall point is reached. Clients leave through drop(), whether the peer hung up, the
// clip ended or kill() ran.
constexpr qint64 kTsPacket = 188;
constexpr double kLeadMs = 1500; // sent at once, so that playback starts soon
constexpr int kPumpMs = 50;

QByteArray nullPacket()
{
    QByteArray packet(kTsPacket, char(0xff));
    packet[0] = char(0x47);
    packet[1] = char(0x1f);
    packet[2] = char(0xff);
    packet[3] = char(0x10);
    return packet;
}

} // namespace

struct SoakServer::Client {
    QPointer<QTcpSocket> socket;
    QByteArray head;
    bool answered = false;
    // Started when the reply goes out, so a slow request doesn't build up a burst of due bytes.
    QElapsedTimer since;
    qint64 sent = 0;
    qint64 stallAt = -1; // bytes of the clip before going silent
    bool trickle = false;
    QTimer timer;
};

// The rate reads m_data, as `data` has been moved from; this relies on m_data being declared
// before m_bytesPerMs. 3,000,000 bytes over 30 s give 100 bytes per ms.
SoakServer::SoakServer(QByteArray data, double seconds, QObject *parent)
    : QObject(parent), m_data(std::move(data)), m_bytesPerMs(double(m_data.size()) / (seconds * 1000.0))
{
    m_clock.start();
    QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] { accept(); });
}

SoakServer::~SoakServer()
{
    kill();
}

bool SoakServer::listen(quint16 port)
{
    if (!m_server.listen(QHostAddress::LocalHost, port ? port : m_port))
        return false;
    m_port = m_server.serverPort();
    return true;
}

void SoakServer::kill()
{
    m_server.close();
    // Iterates over a copy, because drop() removes entries from m_clients.
    const QList<Client *> clients = m_clients;
    for (Client *client : clients)
        drop(client);
}

QString SoakServer::url(const QString &path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path);
}

void SoakServer::stallNextAfter(double seconds, bool trickle)
{
    m_stallNextSeconds = seconds;
    m_stallNextTrickle = trickle;
    m_stalledAtMs = -1;
}

void SoakServer::accept()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        m_connectionTimes << m_clock.elapsed();
        auto *client = new Client;
        client->socket = socket;
        if (m_stallNextSeconds >= 0) {
            const qint64 bytes = qint64(m_stallNextSeconds * 1000.0 * m_bytesPerMs);
            // Rounded down to a whole packet, so that filler starts on a packet boundary: 5 s at
            // 100 bytes per ms is 500,000, cut to 499,892.
            client->stallAt = bytes - bytes % kTsPacket;
            client->trickle = m_stallNextTrickle;
            // One-shot: the connection after this one streams normally.
            m_stallNextSeconds = -1;
        }
        m_clients << client;
        QObject::connect(socket, &QTcpSocket::disconnected, this, [this, client] { drop(client); });
        QObject::connect(socket, &QTcpSocket::readyRead, this, [this, client] {
            if (!client->socket)
                return;
            const QByteArray bytes = client->socket->readAll();
            if (client->answered)
                return;
            client->head += bytes;
            if (!client->head.contains("\r\n\r\n"))
                return;
            client->answered = true;
            client->socket->write("HTTP/1.1 200 OK\r\nContent-Type: video/mp2t\r\nConnection: close\r\n\r\n");
            client->since.start();
            pump(client);
            // pump() may already have led to drop(), whose stopped timer must not start again.
            if (m_clients.contains(client))
                client->timer.start();
        });
        client->timer.setInterval(kPumpMs);
        QObject::connect(&client->timer, &QTimer::timeout, this, [this, client] { pump(client); });
    }
}

void SoakServer::pump(Client *client)
{
    if (!client->socket)
        return;
    // A running total, not a per-tick amount, so a late tick catches up: 500 ms in, at 100 bytes
    // per ms, 200,000 bytes are due.
    qint64 due = qMin<qint64>(m_data.size(), qint64((kLeadMs + double(client->since.elapsed())) * m_bytesPerMs));
    if (client->stallAt >= 0 && due >= client->stallAt) {
        due = client->stallAt;
        // The tick that reaches the stall point still sends the bytes before it; a later tick
        // notes the time, once.
        if (client->sent >= client->stallAt) {
            if (m_stalledAtMs < 0)
                m_stalledAtMs = m_clock.elapsed();
            if (client->trickle)
                client->socket->write(nullPacket());
            return;
        }
    }
    if (due > client->sent) {
        client->socket->write(m_data.constData() + client->sent, due - client->sent);
        client->sent = due;
    }
    if (client->sent >= m_data.size()) {
        client->timer.stop();
        // Closes after pending writes have gone out; the disconnected signal then calls drop().
        client->socket->disconnectFromHost();
    }
}

void SoakServer::drop(Client *client)
{
    // Makes a second call for the same client harmless.
    if (!m_clients.removeOne(client))
        return;
    client->timer.stop();
    if (QTcpSocket *socket = client->socket) {
        // Must precede abort(), which emits disconnected and would re-enter drop().
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
    // Signals of this client may still be queued: delete it after them.
    QTimer::singleShot(0, this, [client] { delete client; });
}

DeafListener::DeafListener()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return;
    sockaddr_in address;
    std::memset(&address, 0, sizeof address);
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    // getsockname() fetches the port the system chose for 0.
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || ::listen(fd, 0) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        ::close(fd);
        return;
    }
    // Set only after every step worked, so isValid() also vouches for the port.
    m_fd = fd;
    m_port = ntohs(address.sin_port);
}

DeafListener::~DeafListener()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

SilentServer::SilentServer(QObject *parent) : QObject(parent)
{
    QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            ++m_connections;
            // Discards the input, so unread requests don't pile up.
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] { socket->readAll(); });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

quint16 refusedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort(); // closed again when probe goes
}
