// SPDX-License-Identifier: GPL-2.0-or-later
#include "OnvifCamera.h"

#include "ReadyLine.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonValue>
#include <QRegularExpression>
#include <QStandardPaths>

namespace support {

namespace {

// Runs the test camera script as a child process and reads back the calls it logged. start() turns
// the options into arguments and waits for the READY line, which gives the two ports; until then
// both are 0. The calls come from a log file in a temporary folder, not from the child's output,
// so they can still be read after stop(). Each query parses the whole log again.
constexpr int kStartMs = 30000;

QString python()
{
    // Without a python3 on the path the fixed one is tried; if that is missing too, the process
    // does not run and start() returns false.
    const QString found = QStandardPaths::findExecutable(QStringLiteral("python3"));
    return found.isEmpty() ? QStringLiteral("/usr/bin/python3") : found;
}

// A key that the line lacks gives an empty string, or 0 for the time, so a log line need not hold
// every field.
OnvifCall callFrom(const QJsonObject &line)
{
    OnvifCall call;
    // JSON numbers are read as doubles. Milliseconds since the epoch are far below 2^53, so the
    // conversion loses nothing.
    call.time = qint64(line.value(QLatin1String("time")).toDouble());
    call.service = line.value(QLatin1String("service")).toString();
    call.operation = line.value(QLatin1String("op")).toString();
    call.result = line.value(QLatin1String("result")).toString();
    call.auth = line.value(QLatin1String("auth")).toString();
    call.fault = line.value(QLatin1String("fault")).toString();
    call.profile = line.value(QLatin1String("profile")).toString();
    call.preset = line.value(QLatin1String("preset")).toString();
    call.presetName = line.value(QLatin1String("presetName")).toString();
    // Keeps an absent number apart from a zero: a line with pan 0.5 and tilt 0 but no zoom gives
    // 0.5, 0 and nullopt.
    const auto number = [&line](const char *key) -> std::optional<double> {
        const QJsonValue value = line.value(QLatin1String(key));
        return value.isDouble() ? std::optional<double>(value.toDouble()) : std::nullopt;
    };
    call.pan = number("pan");
    call.tilt = number("tilt");
    call.zoom = number("zoom");
    call.timeout = line.value(QLatin1String("timeout")).toString();
    call.fields = line;
    return call;
}

} // namespace

OnvifCamera::OnvifCamera(Options options) : m_options(std::move(options))
{
    // Keeps error output out of the text that is searched for the READY line; start() reads it
    // separately when the camera fails.
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
}

OnvifCamera::~OnvifCamera()
{
    stop();
}

QString OnvifCamera::scriptPath()
{
    return QStringLiteral(QUADVIEW_ONVIF_CAMERA_SCRIPT);
}

QString OnvifCamera::host() const
{
    // Used both for the --host argument and for deviceUrl(), so the address listened on and the
    // one handed out stay the same.
    return m_options.host.isEmpty() ? QStringLiteral("127.0.0.1") : m_options.host;
}

bool OnvifCamera::start(QString *why)
{
    if (!m_dir.isValid()) {
        *why = QStringLiteral("no temporary folder for the camera's log");
        return false;
    }
    // Port 0 leaves the choice of a free port open, so cameras can run side by side; the port
    // really used comes back in the READY line.
    QStringList args{scriptPath(),
                     "--host",
                     host(),
                     "--port",
                     "0",
                     "--user",
                     m_options.user,
                     "--password",
                     m_options.password,
                     "--log",
                     m_dir.filePath("calls.jsonl")};
    // From here on an option left at its default adds no argument, and the script's own default
    // holds.
    if (m_options.clockOffsetSeconds != 0)
        args << "--clock-offset" << QString::number(m_options.clockOffsetSeconds);
    if (m_options.media1Only)
        args << "--media1-only";
    if (m_options.noPtz)
        args << "--no-ptz";
    if (m_options.digest)
        args << "--digest";
    if (m_options.oneProfile)
        args << "--one-profile";
    if (m_options.probeGroup)
        args << "--probe-group";
    if (!m_options.rtspMain.isEmpty())
        args << "--rtsp-main" << m_options.rtspMain;
    if (!m_options.rtspSub.isEmpty())
        args << "--rtsp-sub" << m_options.rtspSub;
    if (!m_options.name.isEmpty())
        args << "--name" << m_options.name;
    if (!m_options.hardware.isEmpty())
        args << "--hardware" << m_options.hardware;
    // Each entry gets its own flag: GetProfiles mapped to Busy becomes --fault GetProfiles=Busy.
    for (auto fault = m_options.faults.cbegin(); fault != m_options.faults.cend(); ++fault)
        args << "--fault" << fault.key() + '=' + fault.value();
    for (const QString &operation : m_options.unsupported)
        args << "--unsupported" << operation;
    for (const QString &operation : m_options.stall)
        args << "--stall" << operation;
    for (const QString &operation : m_options.oversize)
        args << "--oversize" << operation;
    if (m_options.notOnvif)
        args << "--not-onvif";
    m_process.start(python(), args);

    static const QRegularExpression ready(QStringLiteral("READY http=(\\d+) probe=(\\d+)"));
    QByteArray out;
    const QRegularExpressionMatch match = waitForReadyLine(m_process, ready, kStartMs, &out);
    if (match.hasMatch()) {
        // "READY http=41000 probe=41001" gives 41000 here and 41001 for the probe port.
        m_httpPort = quint16(match.captured(1).toUInt());
        m_probePort = quint16(match.captured(2).toUInt());
        return true;
    }
    // What the camera wrote to standard output was already taken from the process into out, so
    // only the error output is still to be read.
    QString words = QString::fromUtf8(out + m_process.readAllStandardError()).trimmed();
    // argparse echoes an argument it did not take, which may be the password.
    if (!m_options.password.isEmpty())
        words.replace(m_options.password, QStringLiteral("***"));
    *why = QStringLiteral("the test camera did not start: ") + words;
    stop();
    return false;
}

void OnvifCamera::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    // The child is killed without being asked, so it gets no chance to tidy up. The log stays, as
    // the temporary folder belongs to this object.
    m_process.kill();
    m_process.waitForFinished(10000);
}

QUrl OnvifCamera::deviceUrl() const
{
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(host());
    url.setPort(m_httpPort);
    url.setPath(QStringLiteral("/onvif/device_service"));
    return url;
}

QByteArray OnvifCamera::logText() const
{
    QFile log(m_dir.filePath("calls.jsonl"));
    // A log that cannot be opened, for instance because it does not exist yet, reads as no calls.
    return log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
}

QList<OnvifCall> OnvifCamera::calls() const
{
    QList<OnvifCall> found;
    const QByteArray all = logText();
    // A line still being written has no newline yet: it is read next time.
    const QList<QByteArray> lines = all.left(all.lastIndexOf('\n') + 1).split('\n');
    // With one whole line and the start of a second, only the first is left here. With no newline
    // at all, lastIndexOf gives -1 and the cut keeps 0 bytes. The empty piece after the last
    // newline is skipped.
    for (const QByteArray &line : lines) {
        if (line.trimmed().isEmpty())
            continue;
        const QJsonDocument doc = QJsonDocument::fromJson(line);
        if (doc.isObject())
            found.append(callFrom(doc.object()));
    }
    return found;
}

QList<OnvifCall> OnvifCamera::calls(const QString &operation) const
{
    QList<OnvifCall> found;
    // This reads the log anew, so a later query may hold calls that an earlier one did not.
    for (const OnvifCall &call : calls())
        if (call.operation == operation)
            found.append(call);
    return found;
}

QStringList OnvifCamera::operations() const
{
    QStringList found;
    for (const OnvifCall &call : calls())
        found.append(call.operation);
    return found;
}

} // namespace support
