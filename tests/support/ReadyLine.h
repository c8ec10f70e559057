// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QRegularExpression>
#include <QRegularExpressionMatch>

namespace support {

// Reads a test server's standard output until what it wrote matches ready
// (the line where it tells its ports), it ends, or waitMs pass. The match,
// whose captures hold what the line told; otherwise one that has no match.
// Either way *out holds all the server wrote to its standard output.
QRegularExpressionMatch waitForReadyLine(QProcess &process, const QRegularExpression &ready, int waitMs,
                                         QByteArray *out);

} // namespace support
