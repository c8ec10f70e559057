// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/file/FileLock.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace files {

namespace {

// Takes an exclusive flock on a lock file, at once or after waiting. Both ways first open the file
// and keep the descriptor, so a second try reuses it; the lock lives as long as that descriptor
// and ends when the destructor closes it.
bool failed(QString *why)
{
    if (why)
        *why = QString::fromLocal8Bit(std::strerror(errno));
    return false;
}

} // namespace

FileLock::~FileLock()
{
    if (m_fd >= 0)
        ::close(m_fd); // releases the lock
}

bool FileLock::open(const QString &path, QString *why)
{
    if (m_fd >= 0)
        return true;
    const QByteArray name = QFile::encodeName(path);
    m_fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    // A lock file the user may only read serves too, since flock does not ask for write access.
    if (m_fd < 0 && errno == EACCES)
        m_fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    return m_fd >= 0 || failed(why);
}

bool FileLock::tryAcquire(const QString &path, bool *busy, QString *why)
{
    *busy = false;
    if (!open(path, why))
        return false;
    if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0)
        return true;
    *busy = errno == EWOULDBLOCK || errno == EINTR;
    return failed(why);
}

bool FileLock::acquire(const QString &path, QString *why)
{
    if (!open(path, why))
        return false;
    while (::flock(m_fd, LOCK_EX) != 0) {
        if (errno != EINTR)
            return failed(why);
    }
    return true;
}

} // namespace files
