// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QString>

namespace files {

// An exclusive flock on a lock file, held for the object's lifetime: the
// one way the writers of a file, in any process, take turns. Readers need
// none, as the file is replaced atomically.
class FileLock final {
public:
    FileLock() = default;
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;
    ~FileLock();

    // Takes the lock on `path` (made 0600 when missing) without waiting;
    // false when it cannot be had now, *busy telling whether another holder
    // is the reason (else *why says what failed).
    bool tryAcquire(const QString &path, bool *busy, QString *why = nullptr);
    // Takes it, waiting for another holder to let go.
    bool acquire(const QString &path, QString *why = nullptr);

private:
    bool open(const QString &path, QString *why);

    int m_fd = -1;
};

} // namespace files
