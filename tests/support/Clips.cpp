// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/support/Clips.h"

#include <QFileInfo>
#include <QProcess>

namespace support {

// Runs ffmpeg and blocks until it ends or timeoutMs passes; success takes a clean exit and a file
// with bytes in it.
bool makeClip(const QString &path, const QStringList &args, QString *why, int timeoutMs)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), QStringList{QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
                                                       QStringLiteral("error"), QStringLiteral("-y")}
                                               + args + QStringList{path});
    // Also false when ffmpeg could not be started, so errorString() is what tells that from a
    // timeout.
    if (!ffmpeg.waitForFinished(timeoutMs)) {
        *why = QStringLiteral("%1: ffmpeg did not finish: %2").arg(path, ffmpeg.errorString());
        ffmpeg.kill();
        // Waits for the killed process to go before its QProcess is destroyed.
        ffmpeg.waitForFinished();
        return false;
    }
    if (ffmpeg.exitStatus() != QProcess::NormalExit || ffmpeg.exitCode() != 0) {
        *why = QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(ffmpeg.readAllStandardError()).trimmed());
        return false;
    }
    // size() is 0 for a missing file too, so one test covers both.
    if (QFileInfo(path).size() <= 0) {
        *why = QStringLiteral("%1: ffmpeg made no file").arg(path);
        return false;
    }
    return true;
}

} // namespace support
