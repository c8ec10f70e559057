// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>

#include <map>

// Serves what ffmpeg writes (MPEG-TS) to every HTTP client on 127.0.0.1 as
// it comes (a live stream: no length, no ranges), and notes when each frame
// went out: the frame number is the PTS of its video PES packet counted
// from the first, at `fps`. Held, it sends nothing and keeps its
// connections open: a camera that stalls.
class LiveRelay : public QObject {
public:
    explicit LiveRelay(int fps, QObject *parent = nullptr);

    bool listen() { return m_server.listen(QHostAddress::LocalHost, 0); }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/live.ts").arg(m_server.serverPort()); }
    qint64 nowMs() const { return m_clock.elapsed(); }

    void feed(const QByteArray &data);
    // Feeds what ffmpeg writes to its standard output, as it comes.
    void follow(QProcess &ffmpeg);
    // While held, what is fed is dropped.
    void setHeld(bool held) { m_held = held; }
    // Closes every client's connection, as a camera that restarts does;
    // later clients are served as before.
    void dropClients();

    // When frame n went out (ms on nowMs()), -1 if it has not.
    qint64 sentMs(int number) const;
    // Clients that asked for the stream so far, gone ones included.
    int clients() const { return int(m_clients.size()); }

private:
    void accept();
    void notePacket(const uchar *p);

    const int m_fps;
    QTcpServer m_server;
    QList<QPointer<QTcpSocket>> m_clients;
    QHash<QTcpSocket *, QByteArray> m_heads;
    QByteArray m_pending;
    QElapsedTimer m_clock;
    qint64 m_firstPts = -1;
    std::map<int, qint64> m_sent;
    bool m_held = false;
};

// The ffmpeg arguments of a camera-like live source: the lavfi picture
// `graph` sent in real time (with `more` inputs and maps after it), H.264
// with no delay and a keyframe every `fps` frames (or every `keyframeEvery`
// frames), MPEG-TS to the standard output (or to the address `to`), flushed
// at every packet.
QStringList liveSourceArgs(const QString &graph, int fps, const QStringList &more = {}, int keyframeEvery = 0,
                           const QString &to = QStringLiteral("pipe:1"));
