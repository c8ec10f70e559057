// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

// Keys and values of a hive as both stores keep them. Names are compared by
// Unicode case folding, the same in every locale (a settings file must not
// change meaning with the user's language); each key and value keeps the
// spelling it was first given.
namespace regtree {

struct Value {
    QString name;
    std::uint32_t type = 0;
    QByteArray data;
};

struct Key {
    QStringList parts;           // path parts as first spelled
    QMap<QString, Value> values; // by folded name, so the default value ("") comes first
};

QString fold(const QString &name);
QStringList fold(const QStringList &parts);

// The parts of a backslash-separated key path ("" is the root: no parts);
// nothing when a part is empty or holds a line break or a zero character.
std::optional<QStringList> splitPath(const QString &path);
// Whether a value name can be kept: no line break, no zero character.
bool validValueName(const QString &name);

class Tree final {
public:
    const Key *find(const QStringList &parts) const;
    Key *find(const QStringList &parts);
    // The key, made when missing together with its missing ancestors that
    // have at least `minDepth` parts.
    Key &make(const QStringList &parts, qsizetype minDepth);
    // Sets a value; false when it already had that type and data.
    static bool setValue(Key &key, const QString &name, std::uint32_t type, const QByteArray &data);
    static const Value *value(const Key &key, const QString &name);

    // By folded parts: a parent always comes before its children.
    const QMap<QStringList, Key> &keys() const { return m_keys; }

private:
    QMap<QStringList, Key> m_keys;
};

} // namespace regtree
