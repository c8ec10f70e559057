// SPDX-License-Identifier: GPL-2.0-or-later
#include "ReadyLine.h"

#include <QDeadlineTimer>
#include <QString>

namespace support {

// Collects the output in slices of up to 200 ms and matches all of it each time, since the line
// may arrive in pieces.
QRegularExpressionMatch waitForReadyLine(QProcess &process, const QRegularExpression &ready, int waitMs,
                                         QByteArray *out)
{
    QRegularExpressionMatch match;
    QDeadlineTimer deadline(waitMs);
    while (!deadline.hasExpired() && process.state() != QProcess::NotRunning) {
        process.waitForReadyRead(200);
        *out += process.readAllStandardOutput();
        match = ready.match(QString::fromUtf8(*out));
        if (match.hasMatch())
            return match;
    }
    *out += process.readAllStandardOutput();
    // Catches a line written just before the process ended or the time ran out.
    return ready.match(QString::fromUtf8(*out));
}

} // namespace support
