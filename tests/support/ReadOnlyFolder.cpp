// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/support/ReadOnlyFolder.h"

#include <QFile>
#include <QProcess>

#include <sys/stat.h>
#include <unistd.h>

namespace support {

namespace {

// Mounts $1 read-only over itself and checks that it refuses a new file;
// then runs the rest of the arguments, if any.
const QString kScript = QStringLiteral(
    "mount --bind \"$1\" \"$1\" && mount -o remount,bind,ro \"$1\" || exit 125\n"
    "if (: > \"$1/.rw-probe\") 2>/dev/null; then rm -f \"$1/.rw-probe\"; exit 126; fi\n"
    "shift\n"
    "[ $# -eq 0 ] || exec \"$@\"\n");

// Waits up to two minutes for the program. ran stays false when it did not start, did not end in
// time or crashed, and exitCode counts only when ran is true.
ReadOnlyRun run(const QString &program, const QStringList &args, const QProcessEnvironment &env)
{
    ReadOnlyRun r;
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    if (!p.waitForFinished(120000)) {
        // errorString() is read before kill(), which would change the error it describes.
        r.how = program + QStringLiteral(": ") + p.errorString();
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.ran = p.exitStatus() == QProcess::NormalExit;
    r.exitCode = p.exitCode();
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

} // namespace

ReadOnlyRun runWithReadOnlyFolder(const QString &folder, const QString &program, const QStringList &args,
                                  const QProcessEnvironment &env)
{
    // -r makes the user root in a new user namespace and -m adds a mount namespace. The second
    // "sh" becomes $0 and the folder $1; a program and its arguments added at the end are what is
    // left in "$@" after the shift.
    const QStringList unshare{QStringLiteral("-rm"),
                              QStringLiteral("--"),
                              QStringLiteral("sh"),
                              QStringLiteral("-c"),
                              kScript,
                              QStringLiteral("sh"),
                              folder};
    // First without the program, so that a failure of unshare or mount is
    // not taken for the program's.
    ReadOnlyRun probe = run(QStringLiteral("unshare"), unshare, env);
    // Exit 0 here means the mount was made and a new file was refused. That mount ended with the
    // probe's namespace, so the second run makes it again.
    if (probe.ran && probe.exitCode == 0) {
        ReadOnlyRun r = run(QStringLiteral("unshare"), unshare + QStringList{program} + args, env);
        r.how = QStringLiteral("read-only bind mount");
        return r;
    }
    const QString noMount =
        QStringLiteral("no read-only mount (%1)")
            .arg(
                probe.ran
                    ? QStringLiteral("exit %1: %2").arg(probe.exitCode).arg(QString::fromLocal8Bit(probe.err).trimmed())
                    : probe.how);
    if (::geteuid() == 0)
        return ReadOnlyRun{false, noMount + QStringLiteral("; permission bits do not stop root"), -1, {}, {}};

    const QByteArray name = QFile::encodeName(folder);
    struct stat st {};
    // The mask takes away the write bits, so 0755 becomes 0555. st keeps the mode from before the
    // change, and that is what is put back after the run.
    if (::stat(name.constData(), &st) != 0 || ::chmod(name.constData(), st.st_mode & 05555) != 0)
        return ReadOnlyRun{false, noMount + QStringLiteral("; cannot change the folder's mode"), -1, {}, {}};
    ReadOnlyRun r = run(program, args, env);
    ::chmod(name.constData(), st.st_mode & 07777);
    r.how = QStringLiteral("write permission taken away");
    return r;
}

} // namespace support
