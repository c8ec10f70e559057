// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace support {

struct ReadOnlyRun {
    bool ran = false; // false: no way to make the folder read-only here
    QString how;      // how the folder was made read-only, or why it could not be
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs a program for which `folder` refuses every change, even to root: a
// read-only bind mount of it in mount and user namespaces of the program's
// own (unshare(1)), so nothing outside sees it. Where no namespace can be
// made and the user is not root, the folder's write permission is taken
// away during the run instead.
ReadOnlyRun runWithReadOnlyFolder(const QString &folder, const QString &program, const QStringList &args,
                                  const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment());

} // namespace support
