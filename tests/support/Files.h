// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

namespace support {

// The file's bytes; "<unreadable>" when it cannot be read, so that a
// comparison shows it.
QByteArray readFile(const QString &path);
// Makes or overwrites the file with these bytes; false when it could not.
bool writeFile(const QString &path, const QByteArray &bytes);
// The permission bits of what the path names (links followed); -1 when
// there is nothing.
int fileMode(const QString &path);

} // namespace support
