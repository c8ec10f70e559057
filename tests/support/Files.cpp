// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/support/Files.h"

#include <QFile>

#include <sys/stat.h>

namespace support {

QByteArray readFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray("<unreadable>");
    return f.readAll();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // flush() pushes out buffered bytes, so a failure to write them shows in the result. A short
    // write counts as failure.
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size() && f.flush();
}

int fileMode(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    // Drops the file type but keeps setuid, setgid and sticky: 0100644 gives 0644.
    return int(st.st_mode & 07777);
}

} // namespace support
