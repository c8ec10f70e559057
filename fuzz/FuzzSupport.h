// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <unistd.h>

namespace fuzz {

// Stops the run with a message when a property does not hold.
#define FUZZ_CHECK(cond, what)                                                                                         \
    do {                                                                                                               \
        if (!(cond)) {                                                                                                 \
            std::fprintf(stderr, "check failed: %s (%s)\n", what, #cond);                                              \
            __builtin_trap();                                                                                          \
        }                                                                                                              \
    } while (false)

// Text for a failure message, unambiguous: printable ASCII as it is, a
// backslash and every other byte of the UTF-8 as \xHH.
inline QByteArray escaped(const QString &text)
{
    QByteArray out;
    for (const char c : text.toUtf8()) {
        if (c > 0x20 && c < 0x7f && c != '\\')
            out.append(c);
        else
            out.append(QByteArrayLiteral("\\x") + QByteArray::number(uchar(c), 16).rightJustified(2, '0'));
    }
    return out;
}

// One scratch folder per process, in memory when /dev/shm is there (the
// writers sync every file), removed at normal exit.
inline const QString &scratchDir()
{
    // Never destroyed: the exit handler is registered while this static is
    // made, so it runs after the static's destructor would have run.
    static const QString *const dir = [] {
        const QString base = QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
        auto *d = new QString(base + QStringLiteral("/qv-fuzz-%1").arg(::getpid()));
        QDir(*d).removeRecursively();
        if (!QDir().mkpath(*d)) {
            std::fprintf(stderr, "cannot make %s\n", qPrintable(*d));
            std::abort();
        }
        std::atexit([] { QDir(scratchDir()).removeRecursively(); });
        return d;
    }();
    return *dir;
}

inline void writeFile(const QString &path, const QByteArray &bytes)
{
    // O_TRUNC matters when a short input follows a longer one under the same name: no old tail
    // remains.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    FUZZ_CHECK(fd >= 0, "open scratch file");
    qsizetype done = 0;
    while (done < bytes.size()) {
        // write may take fewer bytes than asked, so the loop goes on from what is done. Empty
        // input skips it and leaves an empty file.
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        FUZZ_CHECK(n > 0, "write scratch file");
        done += n;
    }
    ::close(fd);
}

inline QByteArray readFile(const QString &path)
{
    QByteArray out;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    FUZZ_CHECK(fd >= 0, "open file to read back");
    char buf[65536];
    for (;;) {
        // Only a read of 0 means the end. A file of exactly 65536 bytes takes two reads.
        const ssize_t n = ::read(fd, buf, sizeof buf);
        FUZZ_CHECK(n >= 0, "read file back");
        if (n == 0)
            break;
        out.append(buf, n);
    }
    ::close(fd);
    return out;
}

} // namespace fuzz
