// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

// An HTTP server on 127.0.0.1 that serves one MPEG-TS clip as a live stream:
// every request (whatever its path) gets a 200 reply without a length and
// the clip's bytes paced at the clip's own rate, a short lead first; the
// connection is closed once the clip is sent. It can be killed (listener
// and every connection closed at once) and brought back on the same port,
// and it can let the next connection go silent in the middle of the clip.
class SoakServer : public QObject {
public:
    // `data`: the clip; `seconds`: how long it plays.
    SoakServer(QByteArray data, double seconds, QObject *parent = nullptr);
    ~SoakServer() override;

    // Listens on 127.0.0.1; port 0 takes a free one, later calls reuse it.
    bool listen(quint16 port = 0);
    // Closes the listener and every connection, without a word.
    void kill();
    bool isListening() const { return m_server.isListening(); }
    quint16 port() const { return m_port; }
    QString url(const QString &path = QStringLiteral("/live.ts")) const;

    // The next connection sends this many seconds of the clip, then nothing
    // more while the socket stays open. When `trickle` is set it goes on
    // sending MPEG-TS null packets instead (bytes but no pictures).
    void stallNextAfter(double seconds, bool trickle = false);

    // When each connection was accepted, in ms on the server's clock.
    const QList<qint64> &connectionTimes() const { return m_connectionTimes; }
    int connections() const { return int(m_connectionTimes.size()); }
    // When the stalled connection sent its last clip byte (-1: not yet).
    qint64 stalledAtMs() const { return m_stalledAtMs; }
    qint64 nowMs() const { return m_clock.elapsed(); }

private:
    struct Client;
    void accept();
    void pump(Client *client);
    void drop(Client *client);

    QTcpServer m_server;
    quint16 m_port = 0;
    QByteArray m_data;
    double m_bytesPerMs;
    QElapsedTimer m_clock;
    QList<qint64> m_connectionTimes;
    QList<Client *> m_clients;
    double m_stallNextSeconds = -1;
    bool m_stallNextTrickle = false;
    qint64 m_stalledAtMs = -1;
};

// A socket on 127.0.0.1 that listens with the smallest backlog and never
// accepts: once the backlog is full, connection attempts get no answer.
class DeafListener {
public:
    DeafListener();
    ~DeafListener();
    DeafListener(const DeafListener &) = delete;
    DeafListener &operator=(const DeafListener &) = delete;
    bool isValid() const { return m_fd >= 0; }
    quint16 port() const { return m_port; }

private:
    int m_fd = -1;
    quint16 m_port = 0;
};

// A TCP server on 127.0.0.1 that accepts, reads and never answers.
class SilentServer : public QObject {
public:
    explicit SilentServer(QObject *parent = nullptr);
    bool listen() { return m_server.listen(QHostAddress::LocalHost, 0); }
    quint16 port() const { return m_server.serverPort(); }
    int connections() const { return m_connections; }

private:
    QTcpServer m_server;
    int m_connections = 0;
};

// A port on 127.0.0.1 where nothing listens (connections are refused).
quint16 refusedPort();
