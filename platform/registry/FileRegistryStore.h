// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "platform/registry/RegistryStore.h"
#include "platform/registry/RegistryTree.h"

#include <functional>

// The current user's hive kept in a file in the registry editor's export
// format (see RegFileFormat.h). Reads answer from what was loaded at
// construction, refreshed by each write of this object. Every write locks
// "<file>.lock", re-reads the file, applies the change and replaces the file
// atomically (mode 0600; through a symbolic link, the file it names), so
// values other processes wrote meanwhile are kept. A file
// that cannot be parsed is moved aside, never overwritten. Keys of other
// hives in the file are kept as they are. No key is denied: a key opens
// exactly when it exists. One object is for one thread at a time.
class FileRegistryStore final : public RegistryStore {
public:
    explicit FileRegistryStore(const QString &filePath);

    // $XDG_CONFIG_HOME/quadview/user.reg, or ~/.config/quadview/user.reg
    // when the variable is unset, empty or not an absolute path.
    static QString defaultPath();
    QString filePath() const { return m_path; }

    bool openKey(const QString &path) override;
    bool createKey(const QString &path) override;
    std::optional<ValueInfo> queryValue(const QString &path, const QString &name) override;
    std::optional<QByteArray> getValue(const QString &path, const QString &name) override;
    bool setValue(const QString &path, const QString &name, std::uint32_t type, const QByteArray &data) override;
    // Set at construction when the file was damaged and moved aside, or when
    // it cannot be read or written (naming the file and the reason).
    QString takeRecoveryNotice() override;

private:
    enum class Change { Failed, Unchanged, Changed };
    enum class Load { Loaded, Missing, Corrupt, Unreadable };

    const regtree::Key *findKey(const QString &path) const;
    Load load(regtree::Tree &tree, QString *why = nullptr) const;
    // Tells in the notice when no write could succeed, so that the user
    // learns at start-up, not at the exit, that nothing will be kept.
    void checkWritable();
    // Moves the damaged file aside and says so in the notice; false when it
    // could not be moved. `damage` says what is wrong with it, for the log.
    bool moveAside(const QString &damage);
    // Under the lock: re-read, change, write back when something changed.
    bool update(const std::function<Change(regtree::Tree &)> &change);

    QString m_path;
    regtree::Tree m_tree;
    QString m_notice;
};
