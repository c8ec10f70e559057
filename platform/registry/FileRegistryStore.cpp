// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/registry/FileRegistryStore.h"

#include "platform/file/AtomicFile.h"
#include "platform/file/FileLock.h"
#include "platform/registry/RegFileFormat.h"
#include "platform/text/Log.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Answers reads from a tree in memory and writes changes through to one settings file. A change is
// an Edit, run on a tree freshly read from the file under a lock, so that what other processes
// wrote meanwhile is kept; the result replaces the file and then becomes the tree in memory.
// Between beginBatch and commitBatch edits run on the memory tree at once, and run again on the
// file's tree at the commit. A damaged file is copied or moved aside before a new one takes its
// place, and what the user should know gathers in m_notice until takeRecoveryNotice hands it out.
const QString kHive = QStringLiteral("HKEY_CURRENT_USER");

QStringList inHive(const QStringList &parts)
{
    return QStringList{kHive} + parts;
}

QString errnoText(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

// Takes the settings file's lock, waiting for another writer when one has it.
bool takeLock(files::FileLock &lock, const QString &path, QString *why)
{
    bool busy = false;
    // The first try does not wait, so that a wait can be logged and timed. A failure for another
    // reason than a busy lock is final, with the reason in `why`.
    if (lock.tryAcquire(path, &busy, why))
        return true;
    if (!busy)
        return false;
    qCDebug(lcStore) << "waiting for the lock" << path << "(another program is writing the settings)";
    QElapsedTimer waited;
    waited.start();
    if (!lock.acquire(path, why))
        return false;
    qCDebug(lcStore) << "got the lock" << path << "after" << waited.elapsed() << "ms";
    return true;
}

bool notWritten(const QString &path, const QString &why)
{
    qCDebug(lcStore) << "settings file" << path << "not written:" << why;
    return false;
}

// Every file the store writes: 0600 always, and never in place, since
// readers do not take the lock.
const files::WriteRules kPrivateRules{0600, false, false};

QString unreadableNotice(const QString &path, const QString &why)
{
    return QStringLiteral(
               "The settings file %1 cannot be read (%2); the settings start from their "
               "defaults and will not be saved.")
        .arg(path, why);
}

QString leftOutNotice(const QString &path, const QList<regfile::Damage> &damage)
{
    return QStringLiteral(
               "Part of the settings file %1 could not be read (%2) and was left out; every other "
               "setting was kept.")
        .arg(path, regfile::describe(damage));
}

// Uses lstat, so a link whose target is gone still counts as there and asideName does not choose
// its name.
bool pathExists(const QString &path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

} // namespace

FileRegistryStore::FileRegistryStore(const QString &filePath) : m_path(QFileInfo(filePath).absoluteFilePath())
{
    // Read without the lock, which is enough for a look because writers replace the file as a
    // whole. Anything that has to be changed on disk is left to recover, which takes the lock and
    // reads again.
    const Loaded first = load(m_tree);
    switch (first.load) {
    case Load::Loaded:
    case Load::Missing:
        // Even a sound file goes through recover when temporary files lie about, since they may be
        // removed only under the lock.
        if (!files::hasLeftovers(m_path)) {
            checkWritable();
            return;
        }
        break;
    // The file may be intact behind a permission or disk error, so it is neither moved nor
    // rewritten; the tree stays empty.
    case Load::Unreadable:
        m_notice = unreadableNotice(m_path, first.why);
        qCDebug(lcStore).noquote() << m_notice;
        return;
    case Load::Damaged:
    case Load::Corrupt: break;
    }
    recover(first);
}

void FileRegistryStore::recover(const Loaded &first)
{
    // Only under the lock: another process may be replacing the file just now.
    files::FileLock lock;
    QString why;
    if (!takeLock(lock, m_path + QStringLiteral(".lock"), &why)) {
        qCDebug(lcStore) << "settings file" << m_path << "left as it is: no lock:" << why;
        // Without the lock nothing on disk is touched. A corrupt file gives an empty tree, a
        // damaged one leaves in use what could be read, and if only leftovers led here there is
        // nothing to tell the user.
        if (first.load == Load::Corrupt) {
            m_tree = regtree::Tree();
            m_notice = QStringLiteral(
                           "The settings file %1 could not be read; the settings start "
                           "from their defaults.")
                           .arg(m_path);
        } else if (first.load == Load::Damaged) {
            m_notice = leftOutNotice(m_path, first.damage);
        }
        return;
    }
    // Under the lock, because a temporary file could otherwise belong to a write still going on in
    // another process.
    for (const QString &leftover : files::removeLeftovers(m_path, 0))
        qCDebug(lcStore) << "removed" << leftover << "left by a write of the settings that did not finish";

    // The first result was read without the lock and may be out of date: another process may have
    // repaired or replaced the file since, and then nothing is left to do but the check for
    // writing.
    const Loaded found = load(m_tree);
    switch (found.load) {
    case Load::Loaded:
    case Load::Missing: checkWritable(); return;
    case Load::Unreadable:
        m_tree = regtree::Tree();
        m_notice = unreadableNotice(m_path, found.why);
        qCDebug(lcStore).noquote() << m_notice;
        return;
    case Load::Corrupt:
        m_tree = regtree::Tree();
        moveAside(found.why);
        return;
    case Load::Damaged: break;
    }
    // What could be read stays, and the file is written without the rest
    // once a copy of it as it was is beside it.
    if (!copyAside(found))
        return;
    if (!files::replaceFile(m_path, regfile::format(m_tree), kPrivateRules, &why)) {
        // Appended, since copyAside has already put its own notice there. The settings that could
        // be read stay in use all the same.
        m_notice += QStringLiteral(" The settings file could not be repaired (%1).").arg(why);
        qCDebug(lcStore) << "damaged settings file" << m_path << "not repaired:" << why;
    }
}

void FileRegistryStore::checkWritable()
{
    // A write makes its temporary file beside the file a link names, and the
    // lock and any missing folders beside the path itself.
    QStringList folders{QFileInfo(m_path).path()};
    // Empty when the file does not exist or its link leads nowhere; then the path's own folder is
    // the one to test. For a link into another folder both are tested.
    const QString target = QFileInfo(m_path).canonicalFilePath();
    if (!target.isEmpty() && !folders.contains(QFileInfo(target).path()))
        folders.append(QFileInfo(target).path());
    for (QString folder : folders) {
        // The nearest folder on the way that is there: a write makes the rest.
        while (!pathExists(folder) && QFileInfo(folder).path() != folder)
            folder = QFileInfo(folder).path();
        QString why;
        // The climb stops at anything that exists, which may be a plain file where a folder is
        // needed.
        if (!QFileInfo(folder).isDir())
            why = errnoText(ENOTDIR);
        else if (files::canCreateIn(folder, &why))
            continue;
        // The two cases differ for the user: settings in an existing file are still read and just
        // cannot be changed, while without a file there are none to start from.
        const bool exists = pathExists(m_path);
        m_notice = exists ? QStringLiteral(
                                "The settings file %1 cannot be written (%2); changes to the "
                                "settings will not be saved.")
                                .arg(m_path, why)
                          : QStringLiteral(
                                "The settings file %1 cannot be created (%2); the settings start "
                                "from their defaults and will not be saved.")
                                .arg(m_path, why);
        qCDebug(lcStore).noquote() << m_notice << "Folder:" << folder;
        return;
    }
}

QString FileRegistryStore::defaultPath()
{
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME counts as unset; taken as it is, the file's place would depend on
    // the working directory.
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::homePath() + QStringLiteral("/.config");
    return QDir::cleanPath(base + QStringLiteral("/quadview/user.reg"));
}

FileRegistryStore::Loaded FileRegistryStore::load(regtree::Tree &tree) const
{
    Loaded found;
    // Cleared before reading, so a missing or unreadable file leaves an empty tree rather than the
    // old contents. After damage the tree holds what the parser kept, and found.bytes holds the
    // file as read, for copyAside.
    tree = regtree::Tree();
    switch (files::readFile(m_path, &found.bytes, &found.why)) {
    case files::Read::Missing: found.load = Load::Missing; return found;
    case files::Read::Failed: found.load = Load::Unreadable; return found;
    case files::Read::Ok: break;
    }
    switch (regfile::parse(found.bytes, tree, &found.damage)) {
    case regfile::Parse::Clean: found.load = Load::Loaded; break;
    case regfile::Parse::Damaged: found.load = Load::Damaged; break;
    case regfile::Parse::NotAnExport: found.load = Load::Corrupt; break;
    }
    found.why = regfile::describe(found.damage);
    return found;
}

// Both callers run under the lock, which keeps two stores on the same file from picking the same
// name. A second copy within the same second gets "-2" at the end, the next one "-3".
QString FileRegistryStore::asideName() const
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QString base = m_path + QStringLiteral(".corrupt-") + stamp;
    QString target = base;
    for (int n = 2; pathExists(target); ++n)
        target = base + u'-' + QString::number(n);
    return target;
}

bool FileRegistryStore::moveAside(const QString &damage)
{
    const QString target = asideName();
    const bool moved = ::rename(QFile::encodeName(m_path).constData(), QFile::encodeName(target).constData()) == 0;
    // Kept now, because the calls that build the notice may change errno.
    const int err = errno;
    QString notice;
    if (moved) {
        notice = QStringLiteral(
                     "The settings file %1 could not be read and was moved to %2; "
                     "the settings start from their defaults.")
                     .arg(m_path, target);
    } else {
        notice = QStringLiteral(
                     "The settings file %1 could not be read and could not be moved "
                     "aside (%2); the settings start from their defaults.")
                     .arg(m_path, errnoText(err));
    }
    qCDebug(lcStore).noquote() << notice << "Damage found:" << damage;
    // Found damaged again before anyone asked: both events in one line.
    m_notice += (m_notice.isEmpty() ? QString() : QStringLiteral(" ")) + notice;
    return moved;
}

// Returns true once the bytes are kept beside the file, and callers must not overwrite the damaged
// file before that. The bytes written are those that were parsed, not a second reading.
bool FileRegistryStore::copyAside(const Loaded &found)
{
    const QByteArray digest = QCryptographicHash::hash(found.bytes, QCryptographicHash::Sha256);
    // The same damage met again by a later write: its copy is there.
    if (digest == m_copied)
        return true;
    const QString target = asideName();
    QString why;
    const bool copied = files::replaceFile(target, found.bytes, kPrivateRules, &why);
    QString notice = leftOutNotice(m_path, found.damage);
    if (copied) {
        // Noted only after success, so that a copy that failed is tried again at the next write.
        m_copied = digest;
        notice += QStringLiteral(" The file as it was is kept as %1.").arg(target);
    } else {
        notice +=
            QStringLiteral(" A copy of the file as it was could not be made (%1), so it is left as it is.").arg(why);
    }
    qCDebug(lcStore).noquote() << notice;
    m_notice += (m_notice.isEmpty() ? QString() : QStringLiteral(" ")) + notice;
    return copied;
}

// An edit may run twice, on the memory tree now and on the file's tree at the commit, so it must
// carry its data by value and work on whatever tree it is given.
bool FileRegistryStore::update(const Edit &edit)
{
    if (!m_batch)
        return store({edit});
    // Answered at once; stored by commitBatch.
    if (edit(m_tree) == Change::Failed)
        return false;
    // Queued even when it changed nothing here, as the file may differ from memory by the time of
    // the commit.
    m_pending.append(edit);
    return true;
}

// The order matters: the folder has to exist before the lock file can be made in it, the file is
// read after the lock is held, and a damaged file is put aside before it is replaced. A return
// before the end leaves m_tree as it was.
bool FileRegistryStore::store(const QList<Edit> &edits)
{
    QString why;
    const QString folder = QFileInfo(m_path).path();
    if (!files::makePrivateFolder(folder, &why))
        return notWritten(m_path, QStringLiteral("no folder %1: %2").arg(folder, why));
    files::FileLock lock;
    if (!takeLock(lock, m_path + QStringLiteral(".lock"), &why))
        return notWritten(m_path, QStringLiteral("no lock: ") + why);
    regtree::Tree tree;
    const Loaded found = load(tree);
    // A file whose damaged lines were left out is written again without them.
    bool changed = false;
    switch (found.load) {
    case Load::Loaded:
    case Load::Missing: break;
    case Load::Damaged:
        if (!copyAside(found))
            return notWritten(m_path, QStringLiteral("damaged and cannot be copied aside"));
        // Makes the write happen even if no edit changes anything, which is what repairs the file.
        changed = true;
        break;
    case Load::Corrupt:
        if (!moveAside(found.why))
            return notWritten(m_path, QStringLiteral("damaged and cannot be moved aside"));
        // Drops whatever the parser took from a file it did not accept, so the edits start from
        // nothing.
        tree = regtree::Tree();
        break;
    case Load::Unreadable: return notWritten(m_path, QStringLiteral("cannot read it: ") + found.why);
    }
    bool failed = false;
    for (const Edit &edit : edits) {
        switch (edit(tree)) {
        // One failed edit does not hold up the others: they are still applied and stored, and the
        // caller gets false at the end.
        case Change::Failed: failed = true; break;
        case Change::Changed: changed = true; break;
        case Change::Unchanged: break;
        }
    }
    if (changed && !files::replaceFile(m_path, regfile::format(tree), kPrivateRules, &why))
        return notWritten(m_path, why);
    // Reached after a successful write or when none was needed, so memory matches the file. With
    // no change it still picks up what other processes wrote, and after a failed edit reads show
    // that the key is gone.
    m_tree = std::move(tree);
    if (failed)
        return notWritten(m_path, QStringLiteral("the key is no longer there"));
    return true;
}

void FileRegistryStore::beginBatch()
{
    m_batch = true;
}

bool FileRegistryStore::commitBatch()
{
    m_batch = false;
    // The list is emptied whether or not the store succeeds; edits that could not be stored are
    // dropped, not tried again at the next commit.
    const QList<Edit> edits = std::exchange(m_pending, {});
    if (edits.isEmpty())
        return true;
    // The file is read again for the write: one tree in memory, not two.
    m_tree = regtree::Tree();
    if (store(edits))
        return true;
    // Answer from the file as it is now, not from what was not stored.
    regtree::Tree tree;
    if (const Loaded found = load(tree); found.load != Load::Unreadable)
        m_tree = std::move(tree);
    return false;
}

// The pointer leads into m_tree and must not be kept across an update, which may replace the whole
// tree. A path that cannot be split gives null, like a key that is not there.
const regtree::Key *FileRegistryStore::findKey(const QString &path) const
{
    const auto parts = regtree::splitPath(path);
    return parts ? m_tree.find(inHive(*parts)) : nullptr;
}

bool FileRegistryStore::openKey(const QString &path)
{
    // The empty path is the hive itself, which counts as open even while the tree holds nothing.
    return path.isEmpty() || findKey(path);
}

bool FileRegistryStore::createKey(const QString &path)
{
    const auto parts = regtree::splitPath(path);
    if (!parts)
        return false;
    // Answered from memory, which spares the lock and the reading of the file when the key is
    // known.
    if (parts->isEmpty() || findKey(path))
        return true;
    const QStringList full = inHive(*parts);
    return update([full](regtree::Tree &tree) {
        // Looked up again, as another process may have made the key since; Unchanged then avoids a
        // needless write.
        if (tree.find(full))
            return Change::Unchanged;
        tree.make(full, 2);
        return Change::Changed;
    });
}

std::optional<RegistryStore::ValueInfo> FileRegistryStore::queryValue(const QString &path, const QString &name)
{
    const regtree::Key *key = findKey(path);
    const regtree::Value *value = key ? regtree::Tree::value(*key, name) : nullptr;
    if (!value)
        return std::nullopt;
    return ValueInfo{value->type, std::uint32_t(value->data.size())};
}

std::optional<QByteArray> FileRegistryStore::getValue(const QString &path, const QString &name)
{
    const regtree::Key *key = findKey(path);
    const regtree::Value *value = key ? regtree::Tree::value(*key, name) : nullptr;
    if (!value)
        return std::nullopt;
    return value->data;
}

bool FileRegistryStore::setValue(const QString &path, const QString &name, std::uint32_t type, const QByteArray &data)
{
    return put(path, name, type, data, false);
}

bool FileRegistryStore::addValue(const QString &path, const QString &name, std::uint32_t type, const QByteArray &data)
{
    return put(path, name, type, data, true);
}

bool FileRegistryStore::put(const QString &path, const QString &name, std::uint32_t type, const QByteArray &data,
                            bool onlyIfMissing)
{
    const auto parts = regtree::splitPath(path);
    // The key must be known in memory before the edit is made; apart from the hive itself, a value
    // does not create its key.
    if (!parts || !regtree::validValueName(name) || !openKey(path))
        return false;
    const QStringList full = inHive(*parts);
    return update([full, parts, name, type, data, onlyIfMissing](regtree::Tree &tree) {
        regtree::Key *key = tree.find(full);
        // The key was there in memory but not in the tree being edited: another process may have
        // deleted it, and it is not brought back.
        if (!key && !parts->isEmpty())
            return Change::Failed;
        // Just the hive gets here, as a fresh tree has no key for it until the first value is set.
        if (!key)
            key = &tree.make(full, 2);
        // Decided inside the edit, on the tree read under the lock, so of two processes adding the
        // same value the first one's data stays.
        if (onlyIfMissing && regtree::Tree::value(*key, name))
            return Change::Unchanged;
        return regtree::Tree::setValue(*key, name, type, data) ? Change::Changed : Change::Unchanged;
    });
}

QString FileRegistryStore::takeRecoveryNotice()
{
    // Handing the notice out clears it, so it is told once and the next one starts afresh.
    return std::exchange(m_notice, QString());
}
