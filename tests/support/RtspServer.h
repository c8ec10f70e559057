// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QProcess>
#include <QString>

namespace support {

// GStreamer's RTSP server, tests/support/rtsp_server.py, as a child
// process on 127.0.0.1: a live H.264 test pattern at /test, the same over
// UDP only at /udp and over TCP only at /tcp.
class RtspServer final {
public:
    struct Options {
        QString user; // with a user, the streams ask for it and the password (Basic)
        QString password;
        quint16 port = 0;  // 0: a free one
        int seconds = 300; // it ends by itself after this, should the test not end it
    };

    explicit RtspServer(Options options);
    ~RtspServer();
    RtspServer(const RtspServer &) = delete;
    RtspServer &operator=(const RtspServer &) = delete;

    // Starts it and waits until it listens. False, with why in *why, when it
    // did not come up; missing() then says whether GStreamer's RTSP server
    // for Python is not installed, for the test to skip.
    bool start(QString *why);
    void stop();
    bool missing() const { return m_missing; }

    quint16 port() const { return m_port; }
    // rtsp://127.0.0.1:PORT/test (or another path), without the login.
    QString url(const QString &path = QStringLiteral("/test")) const;

private:
    Options m_options;
    QProcess m_process;
    quint16 m_port = 0;
    bool m_missing = false;
};

} // namespace support
