// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/registry/RegistryTree.h"

#include <algorithm>

namespace regtree {

namespace {

bool plainName(const QString &s)
{
    for (const QChar ch : s) {
        if (ch == u'\r' || ch == u'\n' || ch == u'\0')
            return false;
    }
    return true;
}

} // namespace

QString fold(const QString &name)
{
    return name.toCaseFolded();
}

QStringList fold(const QStringList &parts)
{
    QStringList out;
    out.reserve(parts.size());
    for (const QString &p : parts)
        out.append(p.toCaseFolded());
    return out;
}

std::optional<QStringList> splitPath(const QString &path)
{
    if (path.isEmpty())
        return QStringList();
    const QStringList parts = path.split(u'\\');
    for (const QString &p : parts) {
        if (p.isEmpty() || !plainName(p))
            return std::nullopt;
    }
    return parts;
}

bool validValueName(const QString &name)
{
    return plainName(name);
}

const Key *Tree::find(const QStringList &parts) const
{
    const auto it = m_keys.constFind(fold(parts));
    return it == m_keys.cend() ? nullptr : &*it;
}

Key *Tree::find(const QStringList &parts)
{
    const auto it = m_keys.find(fold(parts));
    return it == m_keys.end() ? nullptr : &*it;
}

Key &Tree::make(const QStringList &parts, qsizetype minDepth)
{
    const QStringList folded = fold(parts);
    for (qsizetype n = std::min(minDepth, parts.size()); n <= parts.size(); ++n) {
        const QStringList sub = folded.first(n);
        if (m_keys.contains(sub))
            continue;
        // Spelled as its parent already is, when there is one; else as the
        // keys below it spell it (a key above minDepth may come after them).
        const auto parent = n > 0 ? m_keys.constFind(folded.first(n - 1)) : m_keys.cend();
        const bool hasParent = parent != m_keys.cend();
        QStringList spelled = hasParent ? parent->parts + QStringList{parts[n - 1]} : parts.first(n);
        const auto isBelow = [&](QMap<QStringList, Key>::iterator it) {
            return it != m_keys.end() && it.key().size() > n && it.key().first(n) == sub;
        };
        const auto below = m_keys.upperBound(sub);
        if (!hasParent && isBelow(below))
            spelled = below->parts.first(n);
        // And every key below spells its path as this one, so that the tree
        // reads back the same from a file.
        for (auto it = below; isBelow(it); ++it) {
            for (qsizetype k = 0; k < n; ++k)
                it->parts[k] = spelled[k];
        }
        m_keys.insert(sub, Key{spelled, {}});
    }
    return m_keys[folded];
}

bool Tree::setValue(Key &key, const QString &name, std::uint32_t type, const QByteArray &data)
{
    const QString folded = fold(name);
    auto it = key.values.find(folded);
    if (it == key.values.end()) {
        key.values.insert(folded, Value{name, type, data});
        return true;
    }
    if (it->type == type && it->data == data)
        return false;
    it->type = type;
    it->data = data;
    return true;
}

const Value *Tree::value(const Key &key, const QString &name)
{
    const auto it = key.values.constFind(fold(name));
    return it == key.values.cend() ? nullptr : &*it;
}

} // namespace regtree
