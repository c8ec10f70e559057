// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/registry/FileRegistryStore.h"
#include "tests/support/Clips.h"
#include "tests/support/Files.h"
#include "tests/support/Limits.h"
#include "tests/support/Signals.h"
#include "tests/support/StoredValues.h"

#include <QtTest>

#include <csignal>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Counts how often a file is opened, by any process.
class OpenCounter {
public:
    explicit OpenCounter(const QString &path)
        : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)),
          m_watch(m_fd < 0 ? -1 : ::inotify_add_watch(m_fd, QFile::encodeName(path).constData(), IN_OPEN))
    {
    }
    ~OpenCounter()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    OpenCounter(const OpenCounter &) = delete;
    OpenCounter &operator=(const OpenCounter &) = delete;

    bool isValid() const { return m_watch >= 0; }
    int opens()
    {
        alignas(inotify_event) char buf[4096];
        for (;;) {
            const ssize_t n = ::read(m_fd, buf, sizeof buf);
            if (n <= 0)
                break;
            for (ssize_t at = 0; at < n;) {
                const auto *e = reinterpret_cast<const inotify_event *>(buf + at);
                if (e->mask & IN_OPEN)
                    ++m_opens;
                at += ssize_t(sizeof(inotify_event)) + e->len;
            }
        }
        return m_opens;
    }

private:
    int m_fd;
    int m_watch;
    int m_opens = 0;
};

QString stored(RegistryStore &store, const QString &key, const QString &name)
{
    return support::storedText(store, "Software\\Quadview\\" + key, name);
}

} // namespace

class TestProgram : public QObject {
    Q_OBJECT
private slots:
    void runsAndSavesOnSigterm();
    void startsOnTheWall_data();
    void startsOnTheWall();
    void dumpsNoCore_data();
    void dumpsNoCore();
};

void TestProgram::runsAndSavesOnSigterm()
{
    QTemporaryDir dir;
    const QString exe = dir.filePath("quadview");
    QVERIFY(QFile::copy(QUADVIEW_EXE, exe));
    QVERIFY(QFile::setPermissions(exe, QFile::permissions(QUADVIEW_EXE)));

    const QString clip = dir.filePath("clip.mp4");
    QString why;
    QVERIFY2(
        support::makeClip(
            clip, {"-f", "lavfi", "-i", "testsrc=s=160x120:r=10:d=1", "-c:v", "libx264", "-pix_fmt", "yuv420p"}, &why),
        qPrintable(why));
    QVERIFY(support::writeFile(dir.filePath("quadview.ini"),
                               "[CHANNELS]\nClip=" + clip.toUtf8() + "\nOther=http://127.0.0.1:9/none\n"));

    const QString reg = dir.filePath("config/quadview/user.reg");
    {
        FileRegistryStore store(reg);
        for (auto [key, name, value] : {std::tuple{"Cam1", "On", "1"},
                                        {"Cam1", "Channel", "clip"},
                                        {"Config", "Left", "10"},
                                        {"Config", "Top", "20"},
                                        {"Config", "Zoom", "150"}}) {
            const QString path = QStringLiteral("Software\\Quadview\\") + key;
            QVERIFY(store.createKey(path));
            QVERIFY(store.setString(path, name, value));
        }
    }

    OpenCounter clipOpens(clip);
    QVERIFY(clipOpens.isValid());

    QProcess app;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    app.start(exe, {});
    QVERIFY(app.waitForStarted());
    // Running: its window is up once it handles SIGTERM itself.
    QTRY_VERIFY_WITH_TIMEOUT(support::catchesSignal(app.processId(), SIGTERM), 60000);
    // Let the pane play and reopen its one-second clip a few times.
    QTRY_VERIFY_WITH_TIMEOUT(clipOpens.opens() >= 3, 120000);
    QCOMPARE(app.state(), QProcess::Running);

    ::kill(pid_t(app.processId()), SIGTERM);
    QVERIFY(app.waitForFinished(60000));
    QCOMPARE(app.exitStatus(), QProcess::NormalExit);
    QCOMPARE(app.exitCode(), 0);

    FileRegistryStore store(reg);
    QCOMPARE(stored(store, "Cam1", "On"), QString("1"));
    QCOMPARE(stored(store, "Cam1", "Channel"), QString("Clip"));
    QCOMPARE(stored(store, "Cam2", "On"), QString("0"));
    QCOMPARE(stored(store, "Config", "Zoom"), QString("150"));
    QCOMPARE(stored(store, "Config", "Left"), QString("10"));
    QCOMPARE(stored(store, "Config", "Top"), QString("20"));
    QCOMPARE(stored(store, "Config", "Audio"), QString("1"));
}

void TestProgram::startsOnTheWall_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("shown"); // what the pane log says, in order
    QTest::newRow("--wall") << QStringList{"--wall"} << QStringList{"wall view"};
    QTest::newRow("--full-screen 2") << QStringList{"--full-screen", "2"} << QStringList{"pane2 full screen"};
    QTest::newRow("both: the pane over the wall")
        << QStringList{"--full-screen=4", "--wall"} << QStringList{"wall view", "pane4 full screen"};
}

// The start views come up by themselves, and change no stored setting.
void TestProgram::startsOnTheWall()
{
    QFETCH(QStringList, args);
    QFETCH(QStringList, shown);
    QTemporaryDir dir;
    const QString exe = dir.filePath("quadview");
    QVERIFY(QFile::copy(QUADVIEW_EXE, exe));
    QVERIFY(QFile::setPermissions(exe, QFile::permissions(QUADVIEW_EXE)));
    QVERIFY(support::writeFile(dir.filePath("quadview.ini"), "[CHANNELS]\nNone=http://127.0.0.1:9/none\n"));
    const QString reg = dir.filePath("config/quadview/user.reg");
    {
        FileRegistryStore store(reg);
        QVERIFY(store.createKey("Software\\Quadview\\Config"));
        QVERIFY(store.setString("Software\\Quadview\\Config", "Align", "1"));
        QVERIFY(store.setString("Software\\Quadview\\Config", "Audio", "3"));
    }

    QProcess app;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
    env.insert("QT_LOGGING_RULES", "quadview.pane.debug=true");
    app.setProcessEnvironment(env);
    app.start(exe, args);
    QVERIFY(app.waitForStarted());
    QString log;
    auto said = [&] {
        log += QString::fromUtf8(app.readAllStandardError());
        QStringList lines;
        for (const QString &line : log.split('\n')) {
            if (line.startsWith("quadview.pane: ") && !line.contains(" start ") && !line.contains(" stop"))
                lines << line.mid(15);
        }
        return lines;
    };
    QTRY_VERIFY_WITH_TIMEOUT(said().size() >= shown.size(), 60000);
    QCOMPARE(said().mid(0, shown.size()), shown);
    QTRY_VERIFY_WITH_TIMEOUT(support::catchesSignal(app.processId(), SIGTERM), 60000);

    ::kill(pid_t(app.processId()), SIGTERM);
    QVERIFY(app.waitForFinished(60000));
    QCOMPARE(app.exitStatus(), QProcess::NormalExit);
    QCOMPARE(app.exitCode(), 0);
    FileRegistryStore store(reg);
    QCOMPARE(stored(store, "Config", "Align"), QString("1"));
    QCOMPARE(stored(store, "Config", "Audio"), QString("3"));
}

void TestProgram::dumpsNoCore_data()
{
    QTest::addColumn<QByteArray>("value"); // of QUADVIEW_CORE_DUMPS; null: unset
    QTest::addColumn<bool>("off");
    QTest::newRow("as users run it") << QByteArray() << true;
    QTest::newRow("a developer's, with QUADVIEW_CORE_DUMPS=1") << QByteArray("1") << false;
}

// Started with core dumps on, the program switches them off for itself.
void TestProgram::dumpsNoCore()
{
    QFETCH(QByteArray, value);
    QFETCH(bool, off);
    rlimit limit{};
    QVERIFY(::getrlimit(RLIMIT_CORE, &limit) == 0);
    if (limit.rlim_max == 0 && ::geteuid() == 0)
        limit.rlim_max = RLIM_INFINITY;
    limit.rlim_cur = limit.rlim_max;
    if (limit.rlim_cur == 0)
        QSKIP("core dumps cannot be switched on here, so their switching off would not show");

    QTemporaryDir dir;
    const QString exe = dir.filePath("quadview");
    QVERIFY(QFile::copy(QUADVIEW_EXE, exe));
    QVERIFY(QFile::setPermissions(exe, QFile::permissions(QUADVIEW_EXE)));
    QVERIFY(support::writeFile(dir.filePath("quadview.ini"), "[CHANNELS]\nNone=http://127.0.0.1:9/none\n"));

    QProcess app;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
    if (value.isNull())
        env.remove("QUADVIEW_CORE_DUMPS");
    else
        env.insert("QUADVIEW_CORE_DUMPS", QString::fromLatin1(value));
    // AddressSanitizer would lower the soft limit of its own accord.
    env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + ":disable_coredump=0");
    app.setProcessEnvironment(env);
    app.setChildProcessModifier([limit] { ::setrlimit(RLIMIT_CORE, &limit); });
    app.start(exe, {});
    QVERIFY(app.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(support::catchesSignal(app.processId(), SIGTERM), 60000);
    QCOMPARE(support::coreFileLimit(app.processId()), off ? QStringLiteral("0 0") : support::limitAsShown(limit));

    ::kill(pid_t(app.processId()), SIGTERM);
    QVERIFY(app.waitForFinished(60000));
    QCOMPARE(app.exitStatus(), QProcess::NormalExit);
    QCOMPARE(app.exitCode(), 0);
}

QTEST_GUILESS_MAIN(TestProgram)
#include "tst_program.moc"
