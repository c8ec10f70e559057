#include "platform/registry/FileRegistryStore.h"

#include "platform/registry/RegFileFormat.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kHive = QStringLiteral("HKEY_CURRENT_USER");

QStringList inHive(const QStringList &parts)
{
    return QStringList{kHive} + parts;
}

QString errnoText(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

// Holds an exclusive flock on a file for its lifetime.
class FileLock {
public:
    FileLock() = default;
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;
    ~FileLock()
    {
        if (m_fd >= 0)
            ::close(m_fd); // releases the lock
    }

    bool acquire(const QString &path)
    {
        const QByteArray name = QFile::encodeName(path);
        m_fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (m_fd < 0 && errno == EACCES)
            m_fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
        if (m_fd < 0)
            return false;
        while (::flock(m_fd, LOCK_EX) != 0) {
            if (errno != EINTR)
                return false;
        }
        return true;
    }

private:
    int m_fd = -1;
};

// The folder and its missing parents, each made 0700.
bool makeFolder(const QString &dir)
{
    const QByteArray name = QFile::encodeName(dir);
    struct stat st {};
    if (::stat(name.constData(), &st) == 0)
        return S_ISDIR(st.st_mode);
    if (errno != ENOENT)
        return false;
    const QString parent = QFileInfo(dir).path();
    if (parent != dir && !makeFolder(parent))
        return false;
    if (::mkdir(name.constData(), 0700) != 0)
        return errno == EEXIST && ::stat(name.constData(), &st) == 0 && S_ISDIR(st.st_mode);
    return ::chmod(name.constData(), 0700) == 0;
}

enum class Read { Ok, Missing, Failed };

Read readFile(const QString &path, QByteArray &out)
{
    out.clear();
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT || errno == ENOTDIR ? Read::Missing : Read::Failed;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    char buf[65536];
    while (ok) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0)
            out.append(buf, n);
        else if (n == 0)
            break;
        else if (errno != EINTR)
            ok = false;
    }
    ::close(fd);
    return ok ? Read::Ok : Read::Failed;
}

bool writeAll(int fd, const QByteArray &bytes)
{
    const char *p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        left -= n;
    }
    return true;
}

// Writes a temporary file beside `path`, syncs it and renames it over `path`.
bool replaceFile(const QString &path, const QByteArray &bytes)
{
    QByteArray temp = QFile::encodeName(path) + ".tmp-XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = writeAll(fd, bytes) && ::fchmod(fd, 0600) == 0 && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temp.constData(), QFile::encodeName(path).constData()) == 0;
    if (!ok) {
        ::unlink(temp.constData());
        return false;
    }
    // Make the rename itself durable.
    const int dir = ::open(QFile::encodeName(QFileInfo(path).path()).constData(),
                           O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

bool pathExists(const QString &path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

} // namespace

FileRegistryStore::FileRegistryStore(const QString &filePath)
    : m_path(QFileInfo(filePath).absoluteFilePath())
{
    if (load(m_tree) != Load::Corrupt)
        return;
    m_tree = regtree::Tree();
    // Only under the lock: another process may be replacing the file just now.
    FileLock lock;
    if (!lock.acquire(m_path + QStringLiteral(".lock"))) {
        m_notice = QStringLiteral("The settings file %1 could not be read; the settings start "
                                  "from their defaults.").arg(m_path);
        return;
    }
    if (load(m_tree) != Load::Corrupt)
        return;
    m_tree = regtree::Tree();
    moveAside();
}

QString FileRegistryStore::defaultPath()
{
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::homePath() + QStringLiteral("/.config");
    return QDir::cleanPath(base + QStringLiteral("/quadview/user.reg"));
}

FileRegistryStore::Load FileRegistryStore::load(regtree::Tree &tree) const
{
    QByteArray bytes;
    switch (readFile(m_path, bytes)) {
    case Read::Missing:
        tree = regtree::Tree();
        return Load::Missing;
    case Read::Failed:
        return Load::Unreadable;
    case Read::Ok:
        break;
    }
    return regfile::parse(bytes, tree, nullptr) ? Load::Loaded : Load::Corrupt;
}

bool FileRegistryStore::moveAside()
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QString base = m_path + QStringLiteral(".corrupt-") + stamp;
    QString target = base;
    for (int n = 2; pathExists(target); ++n)
        target = base + u'-' + QString::number(n);
    const bool moved = ::rename(QFile::encodeName(m_path).constData(),
                                QFile::encodeName(target).constData()) == 0;
    const int err = errno;
    QString notice;
    if (moved) {
        notice = QStringLiteral("The settings file %1 could not be read and was moved to %2; "
                                "the settings start from their defaults.").arg(m_path, target);
    } else {
        notice = QStringLiteral("The settings file %1 could not be read and could not be moved "
                                "aside (%2); the settings start from their defaults.")
                     .arg(m_path, errnoText(err));
    }
    // Found damaged again before anyone asked: both events in one line.
    m_notice += (m_notice.isEmpty() ? QString() : QStringLiteral(" ")) + notice;
    return moved;
}

bool FileRegistryStore::update(const std::function<Change(regtree::Tree &)> &change)
{
    if (!makeFolder(QFileInfo(m_path).path()))
        return false;
    FileLock lock;
    if (!lock.acquire(m_path + QStringLiteral(".lock")))
        return false;
    regtree::Tree tree;
    switch (load(tree)) {
    case Load::Loaded:
    case Load::Missing:
        break;
    case Load::Corrupt:
        if (!moveAside())
            return false;
        tree = regtree::Tree();
        break;
    case Load::Unreadable:
        return false;
    }
    const Change result = change(tree);
    if (result == Change::Changed && !replaceFile(m_path, regfile::format(tree)))
        return false;
    m_tree = std::move(tree);
    return result != Change::Failed;
}

const regtree::Key *FileRegistryStore::findKey(const QString &path) const
{
    const auto parts = regtree::splitPath(path);
    return parts ? m_tree.find(inHive(*parts)) : nullptr;
}

bool FileRegistryStore::openKey(const QString &path)
{
    return path.isEmpty() || findKey(path);
}

bool FileRegistryStore::createKey(const QString &path)
{
    const auto parts = regtree::splitPath(path);
    if (!parts)
        return false;
    if (parts->isEmpty() || findKey(path))
        return true;
    const QStringList full = inHive(*parts);
    return update([&](regtree::Tree &tree) {
        if (tree.find(full))
            return Change::Unchanged;
        tree.make(full, 2);
        return Change::Changed;
    });
}

std::optional<RegistryStore::ValueInfo> FileRegistryStore::queryValue(const QString &path,
                                                                      const QString &name)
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

bool FileRegistryStore::setValue(const QString &path, const QString &name, std::uint32_t type,
                                 const QByteArray &data)
{
    const auto parts = regtree::splitPath(path);
    if (!parts || !regtree::validValueName(name) || !openKey(path))
        return false;
    const QStringList full = inHive(*parts);
    return update([&](regtree::Tree &tree) {
        regtree::Key *key = tree.find(full);
        if (!key && !parts->isEmpty())
            return Change::Failed;
        if (!key)
            key = &tree.make(full, 2);
        return regtree::Tree::setValue(*key, name, type, data) ? Change::Changed
                                                               : Change::Unchanged;
    });
}

QString FileRegistryStore::takeRecoveryNotice()
{
    return std::exchange(m_notice, QString());
}
