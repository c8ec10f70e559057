// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/support/Limits.h"

#include <QFile>
#include <QRegularExpression>

namespace support {

QString coreFileLimit(qint64 pid)
{
    QFile limits(QStringLiteral("/proc/%1/limits").arg(pid));
    if (!limits.open(QIODevice::ReadOnly))
        return QString();
    const QString label = QStringLiteral("Max core file size");
    for (const QString &line : QString::fromLatin1(limits.readAll()).split(u'\n')) {
        if (line.startsWith(label)) {
            // The label has spaces itself, so it is cut off before the split. "Max core file size
            // 0  unlimited  bytes" leaves "0", "unlimited", "bytes" and returns "0 unlimited".
            const QStringList fields =
                line.mid(label.size()).split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
            return fields.size() < 2 ? QString() : fields.at(0) + u' ' + fields.at(1);
        }
    }
    return QString();
}

QString limitAsShown(const rlimit &limit)
{
    const auto shown = [](rlim_t value) {
        // RLIM_INFINITY is a marker, written as the word /proc uses; as a number it would not
        // match coreFileLimit().
        return value == RLIM_INFINITY ? QStringLiteral("unlimited") : QString::number(value);
    };
    // Soft before hard, the order coreFileLimit() returns.
    return shown(limit.rlim_cur) + u' ' + shown(limit.rlim_max);
}

} // namespace support
