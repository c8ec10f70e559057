// SPDX-License-Identifier: GPL-2.0-or-later
// Core dumps switched off, or left on when a developer asks. Each case runs
// in a child process: once not dumpable, this runner would stay so.
#include "app/CoreDumps.h"
#include "tests/support/Limits.h"

#include <QtTest>

#include <optional>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

bool writeAll(int fd, const void *data, size_t size)
{
    return ::write(fd, data, size) == ssize_t(size);
}

bool readAll(int fd, void *data, size_t size)
{
    auto *to = static_cast<char *>(data);
    while (size > 0) {
        const ssize_t n = ::read(fd, to, size);
        if (n <= 0)
            return false;
        to += n;
        size -= size_t(n);
    }
    return true;
}

// The limit the child starts with: not 0, so that switching it off shows.
std::optional<rlimit> raisedLimit()
{
    rlimit now{};
    if (::getrlimit(RLIMIT_CORE, &now) != 0)
        return std::nullopt;
    if (now.rlim_max != 0)
        return rlimit{now.rlim_max, now.rlim_max};
    if (::geteuid() == 0)
        return rlimit{RLIM_INFINITY, RLIM_INFINITY};
    return std::nullopt;
}

// What the child saw of itself, and what this process saw of its limits.
struct Outcome {
    QString limitBefore;
    QString limitAfter;
    int dumpableBefore = -1;
    int dumpableAfter = -1;
    bool switchedOff = false;
};

// In a child started with `limit` and QUADVIEW_CORE_DUMPS as given (unset
// when null), calls switchOffCoreDumps(), its limits read from here before
// and after. False when the child did not get that far.
bool runInChild(const rlimit &limit, const QByteArray &value, Outcome &out)
{
    int toChild[2];
    int fromChild[2];
    if (::pipe(toChild) != 0)
        return false;
    if (::pipe(fromChild) != 0) {
        ::close(toChild[0]);
        ::close(toChild[1]);
        return false;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(toChild[1]);
        ::close(fromChild[0]);
        char go = 0;
        if (::setrlimit(RLIMIT_CORE, &limit) != 0 || !writeAll(fromChild[1], "r", 1) || !readAll(toChild[0], &go, 1))
            ::_exit(1);
        if (value.isNull())
            qunsetenv("QUADVIEW_CORE_DUMPS");
        else
            qputenv("QUADVIEW_CORE_DUMPS", value);
        const int seen[3] = {::prctl(PR_GET_DUMPABLE), int(switchOffCoreDumps()), ::prctl(PR_GET_DUMPABLE)};
        writeAll(fromChild[1], seen, sizeof seen);
        // Stays until its limits have been read.
        readAll(toChild[0], &go, 1);
        ::_exit(0);
    }
    ::close(toChild[0]);
    ::close(fromChild[1]);
    bool ran = false;
    char ready = 0;
    int seen[3] = {};
    if (pid > 0 && readAll(fromChild[0], &ready, 1)) {
        out.limitBefore = support::coreFileLimit(pid);
        if (writeAll(toChild[1], "g", 1) && readAll(fromChild[0], seen, sizeof seen)) {
            out.limitAfter = support::coreFileLimit(pid);
            out.dumpableBefore = seen[0];
            out.switchedOff = seen[1] != 0;
            out.dumpableAfter = seen[2];
            ran = true;
        }
    }
    ::close(toChild[1]);
    ::close(fromChild[0]);
    int status = 0;
    if (pid > 0)
        ::waitpid(pid, &status, 0);
    return ran && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

class TestCoreDumps : public QObject {
    Q_OBJECT
private slots:
    void switchedOff_data();
    void switchedOff();
};

void TestCoreDumps::switchedOff_data()
{
    QTest::addColumn<QByteArray>("value"); // of QUADVIEW_CORE_DUMPS; null: unset
    QTest::addColumn<bool>("off");
    QTest::newRow("unset") << QByteArray() << true;
    QTest::newRow("0") << QByteArray("0") << true;
    QTest::newRow("empty") << QByteArray("") << true;
    QTest::newRow("1: a developer's") << QByteArray("1") << false;
}

void TestCoreDumps::switchedOff()
{
    QFETCH(QByteArray, value);
    QFETCH(bool, off);
    const std::optional<rlimit> limit = raisedLimit();
    if (!limit)
        QSKIP("core dumps cannot be switched on here, so their switching off would not show");
    Outcome seen;
    QVERIFY(runInChild(*limit, value, seen));
    QCOMPARE(seen.limitBefore, support::limitAsShown(*limit));
    QCOMPARE(seen.dumpableBefore, 1);
    QCOMPARE(seen.switchedOff, off);
    QCOMPARE(seen.limitAfter, off ? QStringLiteral("0 0") : seen.limitBefore);
    QCOMPARE(seen.dumpableAfter, off ? 0 : 1);
}

QTEST_APPLESS_MAIN(TestCoreDumps)
#include "tst_coredumps.moc"
