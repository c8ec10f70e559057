// SPDX-License-Identifier: GPL-2.0-or-later
#include "LiveRelay.h"

// Cuts the MPEG-TS bytes fed to it into 188-byte packets, notes when those that start a video
// frame came by, and writes them to the clients. A client joins the list once its request head is
// complete, so it gets only what is fed after that. Feeding and accepting both run from Qt signals
// and share that list.
LiveRelay::LiveRelay(int fps, QObject *parent) : QObject(parent), m_fps(fps)
{
    m_clock.start();
    QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] { accept(); });
}

void LiveRelay::feed(const QByteArray &data)
{
    m_pending += data;
    // Only whole packets go on; the rest waits for the next call: of 400 bytes, 376 go and 24
    // stay.
    const qsizetype whole = m_pending.size() / 188 * 188;
    const QByteArray packets = m_pending.left(whole);
    m_pending.remove(0, whole);
    // Checked after the cut, so the bytes left pending still start on a packet boundary when the
    // hold ends.
    if (m_held)
        return;
    for (qsizetype i = 0; i + 188 <= packets.size(); i += 188)
        notePacket(reinterpret_cast<const uchar *>(packets.constData() + i));
    for (const QPointer<QTcpSocket> &c : m_clients)
        if (c)
            c->write(packets);
}

void LiveRelay::follow(QProcess &ffmpeg)
{
    QObject::connect(&ffmpeg, &QProcess::readyReadStandardOutput, this,
                     [this, &ffmpeg] { feed(ffmpeg.readAllStandardOutput()); });
}

qint64 LiveRelay::sentMs(int number) const
{
    const auto it = m_sent.find(number);
    return it == m_sent.end() ? -1 : it->second;
}

void LiveRelay::dropClients()
{
    for (const QPointer<QTcpSocket> &client : std::as_const(m_clients)) {
        if (client)
            client->abort();
    }
}

void LiveRelay::accept()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
            if (m_clients.contains(socket))
                return;
            m_heads[socket] += socket->readAll();
            if (!m_heads[socket].contains("\r\n\r\n"))
                return;
            m_heads.remove(socket);
            // Written before the socket joins the list, so no packet can get ahead of the header.
            socket->write("HTTP/1.0 200 OK\r\nContent-Type: video/mp2t\r\n\r\n");
            m_clients << socket;
        });
    }
}

void LiveRelay::notePacket(const uchar *p)
{
    if (p[0] != 0x47 || !(p[1] & 0x40))
        return;
    const int af = (p[3] >> 4) & 3;
    int j = 4;
    // An adaptation field comes before the payload: its length byte plus that many bytes.
    if (af & 2)
        j += 1 + p[4];
    if (!(af & 1) || j + 14 > 188 || p[j] != 0 || p[j + 1] != 0 || p[j + 2] != 1 || (p[j + 3] & 0xF0) != 0xE0
        || !(p[j + 7] & 0x80))
        return;
    const uchar *b = p + j + 9;
    const qint64 pts = (qint64((b[0] >> 1) & 7) << 30) | (qint64(b[1]) << 22) | (qint64(b[2] >> 1) << 15)
                       | (qint64(b[3]) << 7) | (b[4] >> 1);
    if (m_firstPts < 0)
        m_firstPts = pts;
    // At 25 fps a frame is 3600 ticks, so a PTS 7200 past the first is frame 2.
    const int number = int(qRound64(double(pts - m_firstPts) / (90000.0 / m_fps)));
    m_sent.emplace(number & 0xffff, nowMs());
}

QStringList liveSourceArgs(const QString &graph, int fps, const QStringList &more, int keyframeEvery, const QString &to)
{
    const int gop = keyframeEvery > 0 ? keyframeEvery : fps;
    // The picture is input 0, so inputs in `more` count from 1.
    return QStringList{"-hide_banner", "-loglevel", "error", "-nostdin", "-re", "-f", "lavfi", "-i", graph} + more
           + QStringList{
               "-c:v", "libx264", "-preset",  "ultrafast", "-tune",          "zerolatency", "-g", QString::number(gop),
               "-bf",  "0",       "-pix_fmt", "yuv420p",   "-flush_packets", "1",           "-f", "mpegts",
               to};
}
