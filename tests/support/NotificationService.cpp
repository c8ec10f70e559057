// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/support/NotificationService.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QJsonDocument>

namespace support {

namespace {
// Starting Python and reaching the bus, on a slow shared machine.
constexpr int kStartMs = 60000;
} // namespace

NotificationService::~NotificationService()
{
    stop();
}

bool NotificationService::start(QString *why)
{
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
        *why = QStringLiteral("no private session bus: run under dbus-run-session");
        return false;
    }
    const QString python = QFile::exists("/usr/bin/python3") ? QStringLiteral("/usr/bin/python3") : "python3";
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(python, {QStringLiteral(QUADVIEW_TEST_SUPPORT_DIR "/notification_service.py")});
    QDeadlineTimer deadline(kStartMs);
    // Waits for one whole line. The wait is kept at 1 ms or more, so after the deadline a last
    // short wait fails and ends the loop.
    while (!m_process.canReadLine()) {
        if (m_process.state() == QProcess::NotRunning
            || !m_process.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())))) {
            *why = QStringLiteral("the notification service did not start (python3-dbus and python3-gi): ")
                   + m_process.errorString();
            stop();
            return false;
        }
    }
    return m_process.readLine().trimmed() == "ready";
}

void NotificationService::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    // The end of its input is the service's cue to finish; it is killed only when it has not ended
    // within kStartMs.
    m_process.closeWriteChannel();
    if (!m_process.waitForFinished(kStartMs)) {
        m_process.kill();
        m_process.waitForFinished();
    }
}

void NotificationService::readLines()
{
    // Splits the output in two: lines with "done" answer a command, the others are recorded calls.
    // A line that has only partly arrived stays in the process buffer for the next read.
    while (m_process.canReadLine()) {
        const QJsonObject line = QJsonDocument::fromJson(m_process.readLine()).object();
        if (line.contains(u"done"))
            m_done << line.value(u"done").toString();
        else
            m_calls << line;
    }
}

QList<QJsonObject> NotificationService::calls()
{
    // This does not wait: only lines that QProcess has already received are taken in.
    readLines();
    return m_calls;
}

bool NotificationService::command(const QByteArray &line)
{
    if (m_process.state() != QProcess::Running || m_process.write(line + '\n') < 0)
        return false;
    // The service answers with the command's own text, so "invoke 3 default" waits for a line
    // whose "done" is "invoke 3 default". Calls that arrive meanwhile still go to m_calls.
    const QString said = QString::fromUtf8(line);
    QDeadlineTimer deadline(kStartMs);
    readLines();
    while (!m_done.contains(said)) {
        if (!m_process.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))))
            return false;
        readLines();
    }
    // One answer is used up per command, so the same command sent again has to wait for an answer
    // of its own.
    m_done.removeOne(said);
    return true;
}

bool NotificationService::invoke(uint id, const QString &action)
{
    return command("invoke " + QByteArray::number(id) + ' ' + action.toUtf8());
}

bool NotificationService::close(uint id)
{
    return command("close " + QByteArray::number(id));
}

} // namespace support
