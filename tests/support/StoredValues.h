// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

class RegistryStore;

namespace support {

// REG_SZ data as the stores keep a text: its UTF-8 bytes and one zero byte.
QByteArray sz(const QString &text);

// A value's text as the settings read it (its data up to the first zero
// byte); "<none>" when the key or the value is not there.
QString storedText(RegistryStore &store, const QString &key, const QString &name);
// The same from a settings file (user.reg), read afresh.
QString storedText(const QString &settingsFile, const QString &key, const QString &name);

} // namespace support
