// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "platform/registry/RegistryStore.h"
#include "platform/registry/RegistryTree.h"

#include <set>
#include <utility>

// A registry held in memory, for tests: any type, any bytes, plus ways to
// make keys and values fail the way a real registry can.
class MemoryRegistryStore final : public RegistryStore {
public:
    bool openKey(const QString &path) override;
    bool createKey(const QString &path) override;
    std::optional<ValueInfo> queryValue(const QString &path, const QString &name) override;
    std::optional<QByteArray> getValue(const QString &path, const QString &name) override;
    bool setValue(const QString &path, const QString &name, std::uint32_t type, const QByteArray &data) override;
    QString takeRecoveryNotice() override;

    // The key (existing or not) may no longer be opened with full access:
    // every call on it fails, and so does making a missing key inside it.
    // Its subkeys keep their own access.
    void denyKey(const QString &path);
    // getValue fails for this value while queryValue still describes it.
    void failGetValue(const QString &path, const QString &name);
    // What takeRecoveryNotice gives next.
    void setRecoveryNotice(const QString &notice) { m_notice = notice; }

private:
    bool denied(const QStringList &parts) const;
    // The key when it exists and may be opened.
    const regtree::Key *openable(const QString &path, QStringList *parts = nullptr) const;

    regtree::Tree m_tree;
    std::set<QStringList> m_denied;                      // folded paths
    std::set<std::pair<QStringList, QString>> m_failGet; // folded path and name
    QString m_notice;
};
