// SPDX-License-Identifier: GPL-2.0-or-later
#include "RtspServer.h"

#include "ReadyLine.h"

#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringList>

namespace support {

namespace {

// Runs a Python RTSP server for tests as a child process and gives the URLs of its streams.
// start() first looks for a Python that can load GStreamer's bindings, then starts the script and
// takes the port from its READY line. A failure is sorted into "cannot run here", kept in
// m_missing, and a plain failure to start.
constexpr int kStartMs = 30000;
constexpr int kMissing = 77; // the script's "not installed"

// The system's python has GStreamer's bindings, where another first on the
// path may not.
QString pythonWithGstreamer()
{
    for (const QString &candidate : {QStringLiteral("/usr/bin/python3"), QStringLiteral("python3")}) {
        // An absolute path is checked as a file, a bare name is looked up on the path.
        if (candidate.startsWith('/') ? !QFile::exists(candidate) : QStandardPaths::findExecutable(candidate).isEmpty())
            continue;
        QProcess probe;
        // Finding Python is not enough: the import has to work, and if it fails the exit code is
        // not 0.
        probe.start(candidate, {"-c",
                                "import gi; gi.require_version('GstRtspServer', '1.0'); "
                                "from gi.repository import GstRtspServer"});
        if (probe.waitForFinished(30000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0)
            return candidate;
    }
    return QString();
}

} // namespace

RtspServer::RtspServer(Options options) : m_options(std::move(options))
{
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
}

RtspServer::~RtspServer()
{
    stop();
}

bool RtspServer::start(QString *why)
{
    const QString python = pythonWithGstreamer();
    if (python.isEmpty()) {
        m_missing = true;
        *why = QStringLiteral(
            "GStreamer's RTSP server for Python (python3-gi, gir1.2-gst-rtsp-server-1.0) is "
            "not installed");
        return false;
    }
    QStringList args{QStringLiteral(QUADVIEW_TEST_SUPPORT_DIR "/rtsp_server.py"), "--port",
                     QString::number(m_options.port), "--seconds", QString::number(m_options.seconds)};
    // The login goes as a pair; a password without a user is not passed on.
    if (!m_options.user.isEmpty())
        args << "--user" << m_options.user << "--password" << m_options.password;
    m_process.start(python, args);

    static const QRegularExpression ready(QStringLiteral("READY (\\d+)"));
    QByteArray out;
    const QRegularExpressionMatch match = waitForReadyLine(m_process, ready, kStartMs, &out);
    if (match.hasMatch()) {
        m_port = quint16(match.captured(1).toUInt());
        return true;
    }
    out += m_process.readAllStandardError();
    // The process must have ended before its exit code is read. A server that stop() had to kill
    // does not count as a normal exit, so only a script that itself ended with 77 sets m_missing.
    stop();
    m_missing = m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == kMissing;
    *why = (m_missing ? QStringLiteral("GStreamer's RTSP server cannot run here: ")
                      : QStringLiteral("the RTSP server did not start: "))
           + QString::fromUtf8(out).trimmed();
    return false;
}

void RtspServer::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.kill();
    m_process.waitForFinished(10000);
}

QString RtspServer::url(const QString &path) const
{
    // The path follows the port directly, so it must bring its own leading slash. It is added
    // after arg(), so a percent sign in it is left alone.
    return QStringLiteral("rtsp://127.0.0.1:%1").arg(m_port) + path;
}

} // namespace support
