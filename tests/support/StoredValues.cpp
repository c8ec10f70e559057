// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/support/StoredValues.h"

#include "platform/registry/FileRegistryStore.h"

namespace support {

QByteArray sz(const QString &text)
{
    QByteArray data = text.toUtf8();
    data.append('\0');
    return data;
}

QString storedText(RegistryStore &store, const QString &key, const QString &name)
{
    const auto data = store.getValue(key, name);
    if (!data)
        return QStringLiteral("<none>");
    const qsizetype zero = data->indexOf('\0');
    return QString::fromUtf8(zero < 0 ? *data : data->first(zero));
}

QString storedText(const QString &settingsFile, const QString &key, const QString &name)
{
    FileRegistryStore store(settingsFile);
    return storedText(store, key, name);
}

} // namespace support
