// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/file/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace files {

namespace {

// Reads and replaces whole files through plain system calls. A write resolves links, checks what
// stands at the target, then fills a locked temporary file beside it and renames that over the
// target; only when this fails, and the rules allow it, is an existing file overwritten in place.
// The lock on the temporary file is what the clean-up later tests to tell an abandoned one from
// one still in use. Failures travel as errno turned into text, so errno is saved before a close or
// unlink can change it.
bool fail(QString *why, int err)
{
    if (why)
        *why = QString::fromLocal8Bit(std::strerror(err));
    return false;
}

bool fail(QString *why, const QString &text)
{
    if (why)
        *why = text;
    return false;
}

bool readAll(int fd, QByteArray *out, qsizetype sizeHint)
{
    // The hint only saves reallocations: reading goes on until read returns 0, so a file that grew
    // since its stat is still taken to its end.
    QByteArray buf;
    buf.reserve(sizeHint + 1);
    char chunk[65536];
    for (;;) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (got == 0)
            break;
        buf.append(chunk, got);
    }
    *out = std::move(buf);
    return true;
}

bool writeAllAt(int fd, const QByteArray &data)
{
    qsizetype done = 0;
    while (done < data.size()) {
        // Written by offset, so the position that readAll leaves at the end of the file does not
        // matter to rewriteInPlace; a short write goes on from done.
        const ssize_t put = ::pwrite(fd, data.constData() + done, size_t(data.size() - done), done);
        if (put < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += put;
    }
    return true;
}

// The file the path finally names, symbolic links followed; a link to a
// missing file names that missing file. Empty on a link loop.
QByteArray resolveLinks(QByteArray path)
{
    // Forty links in a row count as a loop; replaceFile turns the empty result into ELOOP.
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (::lstat(path.constData(), &st) != 0 || !S_ISLNK(st.st_mode))
            return path;
        QByteArray target(PATH_MAX, Qt::Uninitialized);
        const ssize_t len = ::readlink(path.constData(), target.data(), size_t(target.size()));
        if (len < 0 || len >= target.size())
            return path;
        target.truncate(len);
        const qsizetype slash = path.lastIndexOf('/');
        // A relative target is read from the link's own folder: /a/b pointing to c gives /a/c,
        // while a bare b pointing to c gives c.
        path = target.startsWith('/') || slash < 0 ? target : path.left(slash + 1) + target;
    }
    return {};
}

QByteArray folderOf(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : path.left(slash);
}

// Makes the rename itself last through a crash, as the file's own fsync need not cover its folder
// entry. Failure is not reported, because by then the file has been replaced.
void syncFolder(const QByteArray &dir)
{
    const int fd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

struct Target {
    QByteArray path; // links resolved
    bool exists = false;
    struct stat st {};
};

bool replaceByRename(const Target &t, const QByteArray &data, const WriteRules &rules, QString *why)
{
    const qsizetype slash = t.path.lastIndexOf('/');
    // In the same folder, as rename cannot cross file systems: /e/a.ini is written as
    // /e/.a.ini.XXXXXX, and a bare a.ini, where slash is -1, as .a.ini.XXXXXX. leftoversOf matches
    // this form, so the two must change together.
    QByteArray tmp = t.path.left(slash + 1) + '.' + t.path.mid(slash + 1) + ".XXXXXX";
    const int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
    if (fd < 0)
        return fail(why, errno);
    // Held until the file is renamed or removed: a lock that can be had on
    // a temporary file says that its writer is gone (removeLeftovers).
    ::flock(fd, LOCK_EX);

    bool ok = true;
    if (t.exists && rules.keepMode) {
        struct stat mine;
        ok = ::fstat(fd, &mine) == 0;
        // The rename brings in a new inode, so owner and group are carried over by hand. Where the
        // user may not do that, this way fails and rewriteInPlace, which keeps the inode, can take
        // over. It comes before fchmod because a change of owner can clear the set-user-ID and
        // set-group-ID bits.
        if (ok && (mine.st_uid != t.st.st_uid || mine.st_gid != t.st.st_gid))
            ok = ::fchown(fd, t.st.st_uid, t.st.st_gid) == 0;
        ok = ok && ::fchmod(fd, rules.privateMode ? 0600 : t.st.st_mode & 07777) == 0;
    } else if (rules.privateMode) {
        ok = ::fchmod(fd, 0600) == 0;
    } else {
        ok = ::fchmod(fd, rules.newMode) == 0;
    }
    // Synced before the rename, or a crash could leave the file's name on bytes that never reached
    // the disk.
    ok = ok && writeAllAt(fd, data) && ::fsync(fd) == 0;
    int err = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok && ::rename(tmp.constData(), t.path.constData()) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        ::unlink(tmp.constData());
        return fail(why, err);
    }
    syncFolder(folderOf(t.path));
    return true;
}

// For a file that may be written in a folder that may not: overwrite in
// place, and put the old bytes back if that fails half way.
bool rewriteInPlace(const Target &t, const QByteArray &data, bool makePrivate, QString *why)
{
    const int fd = ::open(t.path.constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return fail(why, errno);
    // Before the secret is in it.
    if (makePrivate && ::fchmod(fd, 0600) != 0) {
        const int err = errno;
        ::close(fd);
        return fail(why, err);
    }
    QByteArray old;
    if (!readAll(fd, &old, qsizetype(t.st.st_size))) {
        const int err = errno;
        ::close(fd);
        return fail(why, err);
    }
    // Cut to length after writing: 10 new bytes over 30 old ones leave bytes 10 to 29 to remove.
    const bool ok = writeAllAt(fd, data) && ::ftruncate(fd, data.size()) == 0 && ::fsync(fd) == 0;
    const int err = errno;
    if (!ok) {
        const bool restored = writeAllAt(fd, old) && ::ftruncate(fd, old.size()) == 0 && ::fsync(fd) == 0;
        Q_UNUSED(restored);
    }
    ::close(fd);
    return ok || fail(why, err);
}

} // namespace

Read readFile(const QString &path, QByteArray *out, QString *why)
{
    out->clear();
    // Not blocking on a FIFO or device that is no file of ours.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        const int err = errno;
        fail(why, err);
        // Only ENOENT counts as missing; a file standing where a folder should be gives ENOTDIR
        // and so Failed, and the caller does not take the path for a free one.
        return err == ENOENT ? Read::Missing : Read::Failed;
    }
    struct stat st {};
    bool ok = true;
    if (::fstat(fd, &st) != 0) {
        ok = fail(why, errno);
    } else if (S_ISDIR(st.st_mode)) {
        ok = fail(why, EISDIR);
    } else if (!S_ISREG(st.st_mode)) {
        ok = fail(why, QStringLiteral("not a regular file"));
    } else if (!readAll(fd, out, qsizetype(st.st_size))) {
        ok = fail(why, errno);
        out->clear();
    }
    ::close(fd);
    return ok ? Read::Ok : Read::Failed;
}

bool replaceFile(const QString &path, const QByteArray &bytes, const WriteRules &rules, QString *why)
{
    Target t;
    t.path = resolveLinks(QFile::encodeName(path));
    if (t.path.isEmpty())
        return fail(why, ELOOP);
    if (::stat(t.path.constData(), &t.st) == 0) {
        if (!S_ISREG(t.st.st_mode))
            return fail(why, S_ISDIR(t.st.st_mode) ? QString::fromLocal8Bit(std::strerror(EISDIR))
                                                   : QStringLiteral("not a regular file"));
        t.exists = true;
        // A file made read-only stays as it is.
        if (rules.keepMode && ::access(t.path.constData(), W_OK) != 0)
            return fail(why, errno);
    } else if (errno != ENOENT) {
        return fail(why, errno);
    }
    QString renameWhy;
    if (replaceByRename(t, bytes, rules, &renameWhy))
        return true;
    // A new file has nothing to overwrite, so only an existing one gets the second try; if both
    // fail, the caller gets both reasons.
    if (t.exists && rules.inPlaceFallback) {
        QString inPlaceWhy;
        if (rewriteInPlace(t, bytes, rules.privateMode, &inPlaceWhy))
            return true;
        return fail(why, renameWhy + QStringLiteral("; in place: ") + inPlaceWhy);
    }
    return fail(why, renameWhy);
}

namespace {

// The temporary files replaceFile makes for the path, as names in a folder.
QStringList leftoversOf(const QString &path, QDir *folder)
{
    const QByteArray target = resolveLinks(QFile::encodeName(path));
    if (target.isEmpty())
        return {};
    *folder = QDir(QFile::decodeName(folderOf(target)));
    // A dot, the file's name, a dot and mkostemp's six letters and digits.
    const QString file = QFile::decodeName(target.mid(target.lastIndexOf('/') + 1));
    // For a.ini this takes .a.ini.x7Kd2Q but not .a.ini.swp, whose ending has three letters;
    // escaping keeps the dots in the name literal.
    const QRegularExpression name(QStringLiteral("^\\.%1\\.[A-Za-z0-9]{6}$").arg(QRegularExpression::escape(file)));
    QStringList found;
    for (const QString &entry : folder->entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (name.match(entry).hasMatch())
            found.append(entry);
    }
    return found;
}

} // namespace

bool hasLeftovers(const QString &path)
{
    QDir folder;
    return !leftoversOf(path, &folder).isEmpty();
}

QStringList removeLeftovers(const QString &path, int minAgeSeconds)
{
    QDir folder;
    QStringList removed;
    const time_t now = ::time(nullptr);
    for (const QString &entry : leftoversOf(path, &folder)) {
        const QByteArray file = QFile::encodeName(folder.filePath(entry));
        // O_NOFOLLOW refuses a link with a matching name, and O_NONBLOCK keeps a FIFO from holding
        // up the open.
        const int fd = ::open(file.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0)
            continue;
        struct stat st {};
        // Not while it is written (locked), nor a moment after it was made
        // and before its writer locked it.
        const bool gone = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0
                          && now - st.st_mtime >= minAgeSeconds;
        if (gone && ::unlink(file.constData()) == 0)
            removed.append(entry);
        ::close(fd);
    }
    return removed;
}

bool makePrivateFolder(const QString &dir, QString *why)
{
    const QByteArray name = QFile::encodeName(dir);
    struct stat st {};
    if (::stat(name.constData(), &st) == 0)
        return S_ISDIR(st.st_mode) || fail(why, ENOTDIR);
    if (errno != ENOENT)
        return fail(why, errno);
    const QString parent = QFileInfo(dir).path();
    // Climbs until a folder exists, then makes the missing ones on the way back down; the root is
    // its own parent, which ends the climb.
    if (parent != dir && !makePrivateFolder(parent, why))
        return false;
    if (::mkdir(name.constData(), 0700) != 0) {
        const int err = errno;
        // Another process may have made the folder since the stat above; it is then accepted with
        // the mode it has.
        if (err == EEXIST && ::stat(name.constData(), &st) == 0 && S_ISDIR(st.st_mode))
            return true;
        return fail(why, err);
    }
    // The umask may have taken bits from the mode given to mkdir.
    return ::chmod(name.constData(), 0700) == 0 || fail(why, errno);
}

bool canCreateIn(const QString &dir, QString *why)
{
    QByteArray probe = QFile::encodeName(dir) + "/.quadview-probe-XXXXXX";
    const int fd = ::mkostemp(probe.data(), O_CLOEXEC);
    if (fd < 0)
        return fail(why, errno);
    ::close(fd);
    ::unlink(probe.constData());
    return true;
}

} // namespace files
