// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/support/MemoryRegistryStore.h"

using regtree::fold;

namespace {

// Serves the registry calls from a tree in memory, with failures that a test plants by path. A
// path is split into parts first, and one that does not split is refused. Reads and setValue go
// through openable(), which turns denied keys away before it looks in the tree. Denied paths and
// failing values are stored folded, so their lookups fold as well.
const regtree::Key kEmptyRoot;

} // namespace

bool MemoryRegistryStore::denied(const QStringList &parts) const
{
    return m_denied.count(fold(parts)) > 0;
}

const regtree::Key *MemoryRegistryStore::openable(const QString &path, QStringList *parts) const
{
    const auto split = regtree::splitPath(path);
    if (!split || denied(*split))
        return nullptr;
    // Filled before the lookup, so a caller that gets a key also has its parts.
    if (parts)
        *parts = *split;
    if (const regtree::Key *key = m_tree.find(*split))
        return key;
    // The root always exists, with or without values.
    return split->isEmpty() ? &kEmptyRoot : nullptr;
}

bool MemoryRegistryStore::openKey(const QString &path)
{
    return openable(path) != nullptr;
}

bool MemoryRegistryStore::createKey(const QString &path)
{
    const auto parts = regtree::splitPath(path);
    if (!parts || denied(*parts))
        return false;
    // Each missing key is made inside its parent, which must let us in.
    for (qsizetype n = 1; n <= parts->size(); ++n) {
        // With only a present, making a/b/c checks a for the missing b, then a/b for the missing
        // c; for n = 1 the parent is the root. The checks all come before make(), so a refusal
        // leaves the tree as it was.
        if (!m_tree.find(parts->first(n)) && denied(parts->first(n - 1)))
            return false;
    }
    m_tree.make(*parts, 1);
    return true;
}

std::optional<RegistryStore::ValueInfo> MemoryRegistryStore::queryValue(const QString &path, const QString &name)
{
    const regtree::Key *key = openable(path);
    const regtree::Value *value = key ? regtree::Tree::value(*key, name) : nullptr;
    if (!value)
        return std::nullopt;
    return ValueInfo{value->type, std::uint32_t(value->data.size())};
}

std::optional<QByteArray> MemoryRegistryStore::getValue(const QString &path, const QString &name)
{
    QStringList parts;
    const regtree::Key *key = openable(path, &parts);
    const regtree::Value *value = key ? regtree::Tree::value(*key, name) : nullptr;
    if (!value || m_failGet.count({fold(parts), fold(name)}) > 0)
        return std::nullopt;
    return value->data;
}

bool MemoryRegistryStore::setValue(const QString &path, const QString &name, std::uint32_t type, const QByteArray &data)
{
    QStringList parts;
    if (!openable(path, &parts) || !regtree::validValueName(name))
        return false;
    // The key must already be openable. The write goes through make() because openable() gives a
    // const key, which for the root may be the shared kEmptyRoot.
    regtree::Tree::setValue(m_tree.make(parts, 1), name, type, data);
    return true;
}

QString MemoryRegistryStore::takeRecoveryNotice()
{
    // The notice is handed out once: the next call gives an empty string unless a new one was set.
    return std::exchange(m_notice, QString());
}

void MemoryRegistryStore::denyKey(const QString &path)
{
    if (const auto parts = regtree::splitPath(path))
        m_denied.insert(fold(*parts));
}

void MemoryRegistryStore::failGetValue(const QString &path, const QString &name)
{
    if (const auto parts = regtree::splitPath(path))
        m_failGet.insert({fold(*parts), fold(name)});
}
