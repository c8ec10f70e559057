// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/CommandLine.h"
#include "platform/registry/FileRegistryStore.h"
#include "tests/support/Clips.h"
#include "tests/support/Files.h"
#include "tests/support/Limits.h"
#include "tests/support/Signals.h"
#include "tests/support/StoredValues.h"

#include <QtTest>

#include <csignal>
#include <memory>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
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

// Two screens side by side, as the offscreen platform is told to make them.
const QByteArray kTwoScreens = R"({"screens": [
    {"name": "left", "x": 0, "y": 0, "width": 1920, "height": 1080},
    {"name": "right", "x": 1920, "y": 0, "width": 1280, "height": 1024}]})";

// One copy of the program running, and what it said on its error output.
class Running {
public:
    Running(const QString &exe, const QStringList &args, const QProcessEnvironment &env)
    {
        m_process.setProcessEnvironment(env);
        m_process.start(exe, args);
    }
    ~Running()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }
    Running(const Running &) = delete;
    Running &operator=(const Running &) = delete;

    QProcess &process() { return m_process; }
    const QString &log()
    {
        m_log += QString::fromUtf8(m_process.readAllStandardError());
        return m_log;
    }
    // Until the log holds `text`.
    bool waitToSay(const QString &text)
    {
        return QTest::qWaitFor([&] { return log().contains(text); }, 60000);
    }
    // Until its window is up.
    bool waitToRun() { return waitToSay("quadview.app: window shown\n"); }
    // Ends it as a logout would; whether it ended well.
    bool stop()
    {
        ::kill(pid_t(m_process.processId()), SIGTERM);
        return m_process.waitForFinished(60000) && m_process.exitStatus() == QProcess::NormalExit
               && m_process.exitCode() == 0;
    }
    // Until it ends by itself; its exit code, -1 for none.
    int waitToEnd()
    {
        if (!m_process.waitForFinished(60000) || m_process.exitStatus() != QProcess::NormalExit)
            return -1;
        return m_process.exitCode();
    }

private:
    QProcess m_process;
    QString m_log;
};

// A copy of the program in a folder of its own, with one channel, its own
// settings folder and its own runtime folder, on the offscreen platform
// (with two screens when asked).
class Site {
public:
    explicit Site(bool twoScreens = false)
    {
        m_exe = m_dir.filePath("quadview");
        m_ok = QFile::copy(QUADVIEW_EXE, m_exe) && QFile::setPermissions(m_exe, QFile::permissions(QUADVIEW_EXE))
               && support::writeFile(m_dir.filePath("quadview.ini"), "[CHANNELS]\nNone=http://127.0.0.1:9/none\n")
               && QDir().mkpath(runtimeFolder())
               && QFile::setPermissions(runtimeFolder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QString platform = "offscreen";
        if (twoScreens) {
            m_ok = m_ok && support::writeFile(m_dir.filePath("screens.json"), kTwoScreens);
            platform += ":configfile=" + m_dir.filePath("screens.json");
        }
        m_env = QProcessEnvironment::systemEnvironment();
        m_env.insert("QT_QPA_PLATFORM", platform);
        m_env.insert("XDG_CONFIG_HOME", m_dir.filePath("config"));
        m_env.insert("XDG_RUNTIME_DIR", runtimeFolder());
        m_env.insert("QT_LOGGING_RULES", "quadview.app.debug=true;quadview.pane.debug=true");
    }
    bool isValid() const { return m_dir.isValid() && m_ok; }
    QString settingsFile() const { return m_dir.filePath("config/quadview/user.reg"); }
    QString runtimeFolder() const { return m_dir.filePath("run"); }
    QString path(const QString &name) const { return m_dir.filePath(name); }
    // Started with the debug log; `quiet` with the warnings alone; with
    // these variables besides.
    std::unique_ptr<Running> start(const QStringList &args, bool quiet = false,
                                   const QMap<QString, QString> &besides = {}) const
    {
        QProcessEnvironment env = m_env;
        if (quiet)
            env.remove("QT_LOGGING_RULES");
        for (auto it = besides.cbegin(); it != besides.cend(); ++it)
            env.insert(it.key(), it.value());
        return std::make_unique<Running>(m_exe, args, env);
    }

private:
    QTemporaryDir m_dir;
    QString m_exe;
    QProcessEnvironment m_env;
    bool m_ok = false;
};

} // namespace

class TestProgram : public QObject {
    Q_OBJECT
private slots:
    void runsAndSavesOnSigterm();
    void startsOnTheWall_data();
    void startsOnTheWall();
    void dumpsNoCore_data();
    void dumpsNoCore();
    void commandLine_data();
    void commandLine();
    void secondStartHandsOver();
    void crashedCopyLeavesNoObstacle();
    void viewsOnTheScreenAsked_data();
    void viewsOnTheScreenAsked();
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

void TestProgram::commandLine_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode"); // -1: the program runs
    QTest::addColumn<QString>("profile");
    QTest::addColumn<int>("screen");    // counted from 0; -1: the window's
    QTest::addColumn<QString>("error"); // the first line of the error output
    QTest::newRow("nothing") << QStringList{} << -1 << "" << -1 << "";
    QTest::newRow("--profile left") << QStringList{"--profile", "left"} << -1 << "left" << -1 << "";
    QTest::newRow("--profile=, with blanks and a slash")
        << QStringList{"--profile=Hall / Door 2"} << -1 << "Hall / Door 2" << -1 << "";
    QTest::newRow("--screen 2") << QStringList{"--screen", "2"} << -1 << "" << 1 << "";
    // How many screens there are is known once the program runs.
    QTest::newRow("--screen 40") << QStringList{"--screen=40"} << -1 << "" << 39 << "";
    QTest::newRow("the right monitor's wall")
        << QStringList{"--profile", "right", "--wall", "--screen", "2"} << -1 << "right" << 1 << "";
    QTest::newRow("--help with both") << QStringList{"--profile", "left", "--screen", "2", "--help"} << 0 << "left" << 1
                                      << "";
    const QString badName =
        "Bad profile name '%1' for --profile: give 1 or more characters, none of them \\, [, ] or "
        "a control character.";
    for (const char *name : {"", "a\\b", "left]", "[left", "a\nb"})
        QTest::newRow(qPrintable(QStringLiteral("--profile '%1'").arg(name)))
            << QStringList{"--wall", "--profile", name} << 2 << "" << -1 << badName.arg(name).section('\n', 0, 0);
    QTest::newRow("--profile without a name")
        << QStringList{"--profile"} << 2 << "" << -1 << "Missing value after '--profile'.";
    for (const char *n : {"0", "-1", "two", "1.5", "", "99999999999"})
        QTest::newRow(qPrintable(QStringLiteral("--screen '%1'").arg(n)))
            << QStringList{"--wall", "--screen", n} << 2 << "" << -1
            << QStringLiteral("Bad screen '%1' for --screen: give 1 for the first screen, 2 for the second, and so on.")
                   .arg(n);
    QTest::newRow("--screen without a number")
        << QStringList{"--screen"} << 2 << "" << -1 << "Missing value after '--screen'.";
}

// What the command line asks for; one that cannot be used ends the real
// program with exit code 2 and says why, before it makes anything.
void TestProgram::commandLine()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, profile);
    QFETCH(int, screen);
    QFETCH(QString, error);
    const CommandLine read = readCommandLine(QStringList{"quadview"} + args, "1.0");
    QCOMPARE(read.exitCode, exitCode);
    QCOMPARE(read.errors.section('\n', 0, 0), error);
    if (exitCode == 0)
        QVERIFY(read.output.contains("--profile <NAME>") && read.output.contains("--screen <N>"));
    if (exitCode != 2) {
        QCOMPARE(read.profile, profile);
        QCOMPARE(read.views.screen, screen);
        QCOMPARE(read.views.wall, args.contains("--wall"));
        return;
    }
    // No display: the program would fail had it got as far as its window.
    QProcess app;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(name);
    app.setProcessEnvironment(env);
    app.start(QUADVIEW_EXE, args);
    QVERIFY(app.waitForFinished(60000));
    QCOMPARE(app.exitStatus(), QProcess::NormalExit);
    QCOMPARE(app.exitCode(), 2);
    QCOMPARE(QString::fromLocal8Bit(app.readAllStandardError()).section('\n', 0, 0), error);
}

// Two monitors, two profiles: a second start of a profile that runs hands
// its views to it and ends; another profile starts beside it; each keeps
// its values, and the default ones stay as they were.
void TestProgram::secondStartHandsOver()
{
    Site site(true);
    QVERIFY(site.isValid());
    {
        FileRegistryStore store(site.settingsFile());
        for (auto [key, name, value] : {std::tuple{"Config", "Zoom", "150"},
                                        {"Profiles\\right\\Config", "Zoom", "75"},
                                        {"Profiles\\right\\Config", "Align", "1"}}) {
            const QString path = QStringLiteral("Software\\Quadview\\") + key;
            QVERIFY(store.createKey(path));
            QVERIFY(store.setString(path, name, value));
        }
    }

    const auto left = site.start({"--profile", "left", "--wall"});
    QVERIFY2(left->waitToSay("Wall on screen 1 (left) at 0,0 1920x1080\n"), qPrintable(left->log()));
    QVERIFY2(left->log().contains("listening on " + site.runtimeFolder() + "/quadview/profile-"),
             qPrintable(left->log()));

    // Letter case aside, the same profile: its wall moves to the screen
    // asked, and its window with it.
    const auto again = site.start({"--profile", "LEFT", "--wall", "--screen", "2"}, true);
    QCOMPARE(again->waitToEnd(), 0);
    QCOMPARE(again->log(), QString());
    QVERIFY2(left->waitToSay("window brought to the front"), qPrintable(left->log()));
    QVERIFY2(left->log().contains("a later start handed over: show wall=1 pane=-1 screen=1\n"),
             qPrintable(left->log()));
    QVERIFY2(left->log().contains("window moved onto screen 2\n"), qPrintable(left->log()));
    QVERIFY2(left->log().contains("Wall on screen 2 (right) at 1920,0 1280x1024\n"), qPrintable(left->log()));
    // A screen that is not there is said where it was asked for, and the
    // window's is taken.
    const auto beyond = site.start({"--profile", "left", "--full-screen", "3", "--screen", "3"}, true);
    QCOMPARE(beyond->waitToEnd(), 0);
    QCOMPARE(beyond->log(), QString("quadview.app: There is no screen 3, only 2: the wall and the full-screen pane go "
                                    "on the window's screen.\n"));
    QVERIFY2(left->waitToSay("FullScreen on screen 2 (right) at 1920,0 1280x1024\n"), qPrintable(left->log()));

    const auto right = site.start({"--profile", "right", "--wall", "--screen", "2"});
    QVERIFY2(right->waitToSay("Wall on screen 2 (right) at 1920,0 1280x1024\n"), qPrintable(right->log()));
    QVERIFY2(right->log().contains("listening on " + site.runtimeFolder() + "/quadview/profile-"),
             qPrintable(right->log()));
    QVERIFY(!right->log().contains("handing over"));

    // Debian's, which any user may run.
    if (::geteuid() == 0 && QFileInfo::exists("/usr/bin/python3")) {
        // Another user's program cannot reach the sockets, even where it may
        // pass through every folder above the program's own and the socket
        // files are open to all (a umask of 0); where that folder, too, is
        // opened, it is not heard.
        const QDir sockets(site.runtimeFolder() + "/quadview");
        QStringList paths;
        for (const QString &name : sockets.entryList(QDir::System))
            paths << sockets.filePath(name);
        QCOMPARE(paths.size(), 2);
        for (const QString &path : QStringList{site.path(""), site.runtimeFolder()} + paths)
            QVERIFY(::chmod(QFile::encodeName(path).constData(), 0777) == 0);
        auto asNobody = [&](const QString &folder) {
            QProcess other;
            other.setChildProcessModifier([] {
                if (::setgid(65534) != 0 || ::setuid(65534) != 0)
                    ::_exit(9);
            });
            other.start("/usr/bin/python3",
                        QStringList{"-c",
                                    "import socket, sys\n"
                                    "for path in sys.argv[2:]:\n"
                                    "    s = socket.socket(socket.AF_UNIX)\n"
                                    "    try:\n"
                                    "        s.connect(path)\n"
                                    "    except PermissionError:\n"
                                    "        if sys.argv[1] == 'closed': continue\n"
                                    "        raise\n"
                                    "    if sys.argv[1] == 'closed': sys.exit('connected to ' + path)\n"
                                    "    try:\n"
                                    "        s.sendall(b'show wall=1 pane=-1 screen=-1\\n')\n"
                                    "        answer = s.recv(100)\n"
                                    "    except (BrokenPipeError, ConnectionResetError):\n"
                                    "        answer = b''\n"
                                    "    if answer: sys.exit('answered on ' + path)\n",
                                    folder}
                            + paths);
            return other.waitForFinished(60000) && other.exitStatus() == QProcess::NormalExit && other.exitCode() == 0
                       ? QString()
                       : other.errorString() + QString::fromUtf8(other.readAllStandardError());
        };
        QCOMPARE(asNobody("closed"), QString());
        QVERIFY(::chmod(QFile::encodeName(sockets.path()).constData(), 0777) == 0);
        QCOMPARE(asNobody("open"), QString());
        for (Running *copy : {left.get(), right.get()})
            QVERIFY(QTest::qWaitFor([&] { return copy->log().contains("not heard"); }, 60000));
        QCOMPARE(left->log().count("a later start handed over"), 2);
        QVERIFY(!right->log().contains("a later start handed over"));
    }

    QVERIFY(left->stop());
    QVERIFY(right->stop());
    FileRegistryStore store(site.settingsFile());
    QCOMPARE(stored(store, "Profiles\\left\\Config", "Zoom"), QString("100"));
    QCOMPARE(stored(store, "Profiles\\right\\Config", "Zoom"), QString("75"));
    QCOMPARE(stored(store, "Profiles\\right\\Config", "Align"), QString("1"));
    QCOMPARE(stored(store, "Config", "Zoom"), QString("150"));
    QCOMPARE(stored(store, "Config", "Left"), QString("<none>"));
    QCOMPARE(stored(store, "Cam1", "On"), QString("<none>"));
    QCOMPARE(QDir(site.runtimeFolder() + "/quadview").entryList(QDir::Files | QDir::System), QStringList());
}

// A copy that was killed leaves its socket behind: the next start takes
// its place, and a start after that hands over to it; a copy with other
// settings runs beside it, and one that cannot tell starts anyway.
void TestProgram::crashedCopyLeavesNoObstacle()
{
    Site site;
    QVERIFY(site.isValid());
    QString socket;
    {
        const auto crashed = site.start({});
        QVERIFY2(crashed->waitToRun(), qPrintable(crashed->log()));
        const QString listening = "quadview.app: listening on " + site.runtimeFolder() + "/quadview/default-";
        QVERIFY2(crashed->log().contains(listening), qPrintable(crashed->log()));
        socket = crashed->log().section("quadview.app: listening on ", 1).section('\n', 0, 0);
        crashed->process().kill();
        QVERIFY(crashed->process().waitForFinished(60000));
    }
    QVERIFY(QFileInfo::exists(socket));

    const auto next = site.start({});
    QVERIFY2(next->waitToRun(), qPrintable(next->log()));
    QVERIFY2(
        next->log().contains("removing " + socket + " that nobody listens on\nquadview.app: listening on " + socket),
        qPrintable(next->log()));
    const auto again = site.start({"--wall"}, true);
    QCOMPARE(again->waitToEnd(), 0);
    QVERIFY2(next->waitToSay("quadview.pane: wall view\n"), qPrintable(next->log()));
    // Settings of its own are another copy's, on another socket.
    const auto beside = site.start({}, false, {{"XDG_CONFIG_HOME", site.path("other config")}});
    QVERIFY2(beside->waitToRun(), qPrintable(beside->log()));
    QVERIFY2(!beside->log().contains(socket), qPrintable(beside->log()));
    QVERIFY(beside->stop());
    QVERIFY(next->stop());
    QVERIFY(!QFileInfo::exists(socket));

    // Where the sockets' folder is no folder of the user's own (a link to
    // one), nothing can be told: it starts all the same, and says so.
    QVERIFY(QDir().mkpath(site.path("elsewhere/quadview")) && QDir().mkpath(site.path("linked")));
    QVERIFY(QFile::link(site.path("elsewhere/quadview"), site.path("linked/quadview")));
    const auto unsure = site.start({}, false, {{"XDG_RUNTIME_DIR", site.path("linked")}});
    QVERIFY2(unsure->waitToRun(), qPrintable(unsure->log()));
    QVERIFY2(unsure->log().contains("quadview.app: Cannot tell whether Quadview runs already for this profile ("
                                    + site.path("linked/quadview") + " is no folder); it starts all the same.\n"),
             qPrintable(unsure->log()));
    QVERIFY(!unsure->log().contains("listening on"));
    QVERIFY(unsure->stop());
}

void TestProgram::viewsOnTheScreenAsked_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QPoint>("window");     // its stored position
    QTest::addColumn<QStringList>("shown"); // what the log says, in order
    QTest::addColumn<QPoint>("saved");      // the position stored at the end
    const QString left = "on screen 1 (left) at 0,0 1920x1080";
    const QString right = "on screen 2 (right) at 1920,0 1280x1024";
    const QString none = "There is no screen 3, only 2: the wall and the full-screen pane go on the window's screen.";
    const QPoint onLeft(300, 200);
    const QPoint onRight(2000, 100);
    QTest::newRow("--wall: the window's screen")
        << QStringList{"--wall"} << onLeft << QStringList{"Wall " + left} << onLeft;
    QTest::newRow("--wall, the window on the right: there")
        << QStringList{"--wall"} << onRight << QStringList{"Wall " + right} << onRight;
    // The window goes along, as far from the screen's corner as it was.
    QTest::newRow("--wall --screen 2") << QStringList{"--wall", "--screen", "2"} << onLeft
                                       << QStringList{"window moved onto screen 2", "Wall " + right}
                                       << QPoint(2220, 200);
    QTest::newRow("--screen 1, the window on the right")
        << QStringList{"--screen", "1", "--wall"} << onRight
        << QStringList{"window moved onto screen 1", "Wall " + left} << QPoint(80, 100);
    QTest::newRow("--full-screen 3 --screen 2")
        << QStringList{"--full-screen", "3", "--screen", "2"} << onLeft
        << QStringList{"window moved onto screen 2", "FullScreen " + right} << QPoint(2220, 200);
    QTest::newRow("both on screen 2") << QStringList{"--wall", "--full-screen", "1", "--screen", "2"} << onRight
                                      << QStringList{"Wall " + right, "FullScreen " + right} << onRight;
    QTest::newRow("--screen 3 of 2: the window's")
        << QStringList{"--wall", "--screen", "3"} << onRight << QStringList{none, "Wall " + right} << onRight;
}

// Where the wall, the full-screen pane and the window go, on two screens.
void TestProgram::viewsOnTheScreenAsked()
{
    QFETCH(QStringList, args);
    QFETCH(QPoint, window);
    QFETCH(QStringList, shown);
    QFETCH(QPoint, saved);
    Site site(true);
    QVERIFY(site.isValid());
    {
        FileRegistryStore store(site.settingsFile());
        QVERIFY(store.createKey("Software\\Quadview\\Config"));
        QVERIFY(store.setString("Software\\Quadview\\Config", "Left", QString::number(window.x())));
        QVERIFY(store.setString("Software\\Quadview\\Config", "Top", QString::number(window.y())));
    }
    const auto app = site.start(args);
    QVERIFY2(app->waitToRun(), qPrintable(app->log()));
    auto said = [&] {
        QStringList lines;
        for (const QString &line : app->log().split('\n')) {
            if (line.startsWith("quadview.app: ")
                && (line.contains(" on screen ") || line.contains("no screen") || line.contains("moved onto")))
                lines << line.mid(14);
        }
        return lines;
    };
    QTRY_VERIFY_WITH_TIMEOUT(said().size() >= shown.size(), 60000);
    QCOMPARE(said(), shown);
    QVERIFY(app->stop());
    FileRegistryStore store(site.settingsFile());
    QCOMPARE(QPoint(stored(store, "Config", "Left").toInt(), stored(store, "Config", "Top").toInt()), saved);
}

QTEST_GUILESS_MAIN(TestProgram)
#include "tst_program.moc"
