// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "platform/registry/RegFileFormat.h"
#include "platform/registry/RegistryStore.h"
#include "platform/registry/RegistryTree.h"

#include <QList>

#include <functional>

// The current user's hive kept in a file in the registry editor's export
// format (see RegFileFormat.h). Reads answer from what was loaded at
// construction, refreshed by each write of this object. Every write locks
// "<file>.lock", re-reads the file, applies the change and replaces the file
// atomically (mode 0600; through a symbolic link, the file it names), so
// values other processes wrote meanwhile are kept; a batch does all of its
// writes in one such step. A damaged line is skipped with what
// it spoils and the rest kept; the file as it was is copied aside and the
// file repaired. A file that is no export at all is moved aside, never
// overwritten. Temporary files of a write that was killed are removed at
// construction, under the lock. Keys of other hives in the file are kept as
// they are. No key is denied: a key opens exactly when it exists. One object
// is for one thread at a time.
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
    bool addValue(const QString &path, const QString &name, std::uint32_t type, const QByteArray &data) override;
    void beginBatch() override;
    bool commitBatch() override;
    // Set at construction when the file was damaged (repaired, or moved
    // aside), or when it cannot be read or written (naming the file and the
    // reason).
    QString takeRecoveryNotice() override;

private:
    enum class Change { Failed, Unchanged, Changed };
    enum class Load { Loaded, Missing, Damaged, Corrupt, Unreadable };
    using Edit = std::function<Change(regtree::Tree &)>;

    struct Loaded {
        Load load = Load::Missing;
        QByteArray bytes;
        QList<regfile::Damage> damage;
        QString why; // what went wrong, for the log
    };

    const regtree::Key *findKey(const QString &path) const;
    Loaded load(regtree::Tree &tree) const;
    // Tells in the notice when no write could succeed, so that the user
    // learns at start-up, not at the exit, that nothing will be kept.
    void checkWritable();
    // Under the lock, at construction: the file read again, a damaged one
    // dealt with, leftovers of killed writes removed.
    void recover(const Loaded &first);
    // Moves the damaged file aside and says so in the notice; false when it
    // could not be moved. `damage` says what is wrong with it, for the log.
    bool moveAside(const QString &damage);
    // Keeps a copy of a file with damaged lines beside it and says in the
    // notice what was left out; false when no copy could be made, and then
    // the file must stay as it is. The caller writes the rest back.
    bool copyAside(const Loaded &found);
    QString asideName() const;
    // Under the lock: re-read, apply the edits, write back when something
    // changed. Within a batch, the edit is applied to what this object
    // answers from and kept for commitBatch.
    bool update(const Edit &edit);
    bool store(const QList<Edit> &edits);
    bool put(const QString &path, const QString &name, std::uint32_t type, const QByteArray &data, bool onlyIfMissing);

    QString m_path;
    regtree::Tree m_tree;
    QString m_notice;
    bool m_batch = false;
    QList<Edit> m_pending;
    QByteArray m_copied; // digest of the damaged file last copied aside
};
