// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/CameraTasks.h"
#include "app/CommandLine.h"
#include "platform/registry/FileRegistryStore.h"
#include "settings/Settings.h"
#include "tests/support/Clips.h"
#include "tests/support/Files.h"
#include "tests/support/Limits.h"
#include "tests/support/NetNamespace.h"
#include "tests/support/OnvifCamera.h"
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
    // Started as from a console with no display at all and no log.
    std::unique_ptr<Running> startWithoutDisplay(const QStringList &args) const
    {
        QProcessEnvironment env = m_env;
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "QT_LOGGING_RULES"})
            env.remove(name);
        return std::make_unique<Running>(m_exe, args, env);
    }
    QString channelFile() const { return m_dir.filePath("quadview.ini"); }

private:
    QTemporaryDir m_dir;
    QString m_exe;
    QProcessEnvironment m_env;
    bool m_ok = false;
};

// The test camera's login: with characters an address must carry encoded.
const QString kCameraUser = QStringLiteral("admin");
const QString kCameraPassword = QStringLiteral("S3cret:p@ss w");
const QString kCameraMain = QStringLiteral("rtsp://127.0.0.1:8554/main"); // never opened here
const QString kCameraSub = QStringLiteral("rtsp://127.0.0.1:8554/sub");
// What the camera's site has before a camera is added.
const QByteArray kBeforeCamera = "[CHANNELS]\nNone=http://127.0.0.1:9/none\n";

support::OnvifCamera::Options cameraOptions()
{
    return support::OnvifCamera::Options::withLogin(kCameraUser, kCameraPassword, kCameraMain, kCameraSub);
}

// The camera's device service address with this login in it.
QString deviceWithLogin(const support::OnvifCamera &camera, const QString &password)
{
    QUrl url = camera.deviceUrl();
    url.setUserName(kCameraUser);
    url.setPassword(password);
    return url.toString(QUrl::FullyEncoded);
}

// An address with its login taken out, and the login.
QStringList loginOf(const QString &address)
{
    QUrl url(address, QUrl::StrictMode);
    const QStringList out{url.userName(QUrl::FullyDecoded), url.password(QUrl::FullyDecoded)};
    url.setUserInfo(QString());
    return out + QStringList{url.toString()};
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
    void commandLine_data();
    void commandLine();
    void secondStartHandsOver();
    void crashedCopyLeavesNoObstacle();
    void viewsOnTheScreenAsked_data();
    void viewsOnTheScreenAsked();
    void cameraCommandLine_data();
    void cameraCommandLine();
    void passwordsBlankedInTheArguments_data();
    void passwordsBlankedInTheArguments();
    void addCamera_data();
    void addCamera();
    void addCameraFailureWritesNothing_data();
    void addCameraFailureWritesNothing();
    void passwordGoneFromTheProcessList();
    void findCameras();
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

void TestProgram::cameraCommandLine_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode"); // -1: the task (or the window) runs
    QTest::addColumn<int>("task");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("error"); // the first line of the error output
    const int none = int(CommandLine::CameraTask::None);
    const int find = int(CommandLine::CameraTask::Find);
    const int add = int(CommandLine::CameraTask::Add);
    const QString url = "http://admin:pw@127.0.0.1:8080/onvif/device_service";
    QTest::newRow("--find-cameras") << QStringList{"--find-cameras"} << -1 << find << ""
                                    << ""
                                    << "";
    QTest::newRow("--add-camera") << QStringList{"--add-camera", url} << -1 << add << url << ""
                                  << "";
    QTest::newRow("--add-camera= --name=")
        << QStringList{"--add-camera=" + url, "--name=Front door"} << -1 << add << url << "Front door"
        << "";
    QTest::newRow("--name before") << QStringList{"--name", "Gate", "--add-camera", url} << -1 << add << url << "Gate"
                                   << "";
    // Alone, it is Qt's own (X11's class name), for QApplication.
    QTest::newRow("-name alone") << QStringList{"-name", "wall"} << -1 << none << ""
                                 << ""
                                 << "";
    QTest::newRow("both tasks") << QStringList{"--find-cameras", "--add-camera", url} << 2 << none << ""
                                << ""
                                << "Give --find-cameras or --add-camera, not both.";
    QTest::newRow("--add-camera without an address") << QStringList{"--add-camera"} << 2 << none << ""
                                                     << ""
                                                     << "Missing value after '--add-camera'.";
    QTest::newRow("--help") << QStringList{"--help"} << 0 << none << ""
                            << ""
                            << "";
}

// What the command line asks of cameras; both tasks are in --help.
void TestProgram::cameraCommandLine()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(int, task);
    QFETCH(QString, address);
    QFETCH(QString, name);
    QFETCH(QString, error);
    const CommandLine read = readCommandLine(QStringList{"quadview"} + args, "1.0");
    QCOMPARE(read.exitCode, exitCode);
    QCOMPARE(read.errors.section('\n', 0, 0), error);
    QCOMPARE(int(read.cameraTask), task);
    QCOMPARE(read.cameraAddress, address);
    QCOMPARE(read.cameraName, name);
    if (exitCode == 0) {
        for (const char *option : {"--find-cameras", "--add-camera <URL>", "--name <NAME>"})
            QVERIFY2(read.output.contains(option), option);
    }
}

void TestProgram::passwordsBlankedInTheArguments_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("blanked");
    QTest::newRow("address") << QStringList{"--add-camera", "http://admin:pw@h/onvif/device_service"}
                             << QStringList{"--add-camera", "http://admin:**@h/onvif/device_service"};
    QTest::newRow("after =, encoded") << QStringList{"--add-camera=http://a:p%40ss%3A@h:80/x"}
                                      << QStringList{"--add-camera=http://a:*********@h:80/x"};
    QTest::newRow("@ unencoded in the password")
        << QStringList{"--add-camera", "http://a:p@ss@h"} << QStringList{"--add-camera", "http://a:****@h"};
    QTest::newRow("an @ in the path is no login")
        << QStringList{"--add-camera", "http://h/a:b@c"} << QStringList{"--add-camera", "http://h/a:b@c"};
    QTest::newRow("no password") << QStringList{"--add-camera", "http://admin@h/", "--name", "Gate"}
                                 << QStringList{"--add-camera", "http://admin@h/", "--name", "Gate"};
    QTest::newRow("empty password") << QStringList{"--add-camera", "http://admin:@h/"}
                                    << QStringList{"--add-camera", "http://admin:@h/"};
}

// The password leaves the command line as others see it, byte for byte
// the same length.
void TestProgram::passwordsBlankedInTheArguments()
{
    QFETCH(QStringList, args);
    QFETCH(QStringList, blanked);
    QList<QByteArray> bytes{"quadview"};
    for (const QString &arg : args)
        bytes << arg.toUtf8();
    std::vector<char *> argv;
    for (QByteArray &b : bytes)
        argv.push_back(b.data());
    blankPasswords(int(argv.size()), argv.data());
    QStringList after;
    for (qsizetype i = 1; i < bytes.size(); ++i)
        after << QString::fromUtf8(argv[std::size_t(i)]);
    QCOMPARE(after, blanked);
}

void TestProgram::addCamera_data()
{
    QTest::addColumn<QStringList>("name"); // --name and its value; none: the camera's own
    QTest::addColumn<bool>("digest");
    QTest::addColumn<bool>("oneProfile");
    QTest::addColumn<QString>("added");
    QTest::newRow("named after the camera") << QStringList{} << false << false << "Quadview Test TestCam 1";
    QTest::newRow("--name") << QStringList{"--name", " Front door "} << false << false << "Front door";
    QTest::newRow("HTTP Digest") << QStringList{"--name", "Gate"} << true << false << "Gate";
    QTest::newRow("one profile: no close-up") << QStringList{"--name", "Gate"} << false << true << "Gate";
}

// Without a display, the camera read is added to the channel file the
// window would use: the small stream, the sharp one as its close-up
// address, the camera's own address, each with the login; the channel line
// is printed with the password masked.
void TestProgram::addCamera()
{
    QFETCH(QStringList, name);
    QFETCH(bool, digest);
    QFETCH(bool, oneProfile);
    QFETCH(QString, added);
    support::OnvifCamera::Options options = cameraOptions();
    options.digest = digest;
    options.oneProfile = oneProfile;
    support::OnvifCamera camera(options);
    QString why;
    QVERIFY2(camera.start(&why), qPrintable(why));
    Site site;
    QVERIFY(site.isValid());
    QCOMPARE(support::readFile(site.channelFile()), kBeforeCamera);

    auto run = site.startWithoutDisplay(QStringList{"--add-camera", deviceWithLogin(camera, kCameraPassword)} + name);
    QCOMPARE(run->waitToEnd(), 0);
    const QString grid = oneProfile ? kCameraMain : kCameraSub;
    QCOMPARE(QString::fromUtf8(run->process().readAllStandardOutput()),
             added + "=" + QString(grid).replace("rtsp://", "rtsp://admin:***@") + "\n");
    QCOMPARE(run->log(), QString());

    ChannelList channels;
    settings::loadChannelFile(site.channelFile(), channels);
    QCOMPARE(channels.count(), 2);
    QCOMPARE(channels.at(0).line(), "None=http://127.0.0.1:9/none");
    QCOMPARE(channels.at(1).name, added);
    QCOMPARE(loginOf(channels.urlOf(added)), QStringList({kCameraUser, kCameraPassword, grid}));
    if (oneProfile)
        QCOMPARE(channels.closeUpOf(added), QString());
    else
        QCOMPARE(loginOf(channels.closeUpOf(added)), QStringList({kCameraUser, kCameraPassword, kCameraMain}));
    QCOMPARE(loginOf(channels.onvifOf(added)),
             QStringList({kCameraUser, kCameraPassword, camera.deviceUrl().toString()}));
    const QByteArray file = support::readFile(site.channelFile());
    QVERIFY2(file.contains("\n[ONVIF]\n" + added.toUtf8() + "="), file.constData());
    QCOMPARE(file.contains("\n[CLOSE-UP]\n" + added.toUtf8() + "="), !oneProfile);
    QCOMPARE(support::fileMode(site.channelFile()), 0600);
    // The settings file is not the command's business.
    QVERIFY(!QFile::exists(site.settingsFile()));
}

void TestProgram::addCameraFailureWritesNothing_data()
{
    QTest::addColumn<QString>("address"); // %1: the camera's device address with the login given
    QTest::addColumn<QString>("password");
    QTest::addColumn<QStringList>("more");
    QTest::addColumn<bool>("notOnvif");
    QTest::addColumn<bool>("listening");
    QTest::addColumn<QString>("error");
    const QString device = "%1";
    QTest::newRow("wrong password") << device << "wrong" << QStringList{} << false << true << "Wrong password.";
    QTest::newRow("no password") << device << "" << QStringList{} << false << true << "Wrong password.";
    QTest::newRow("not an ONVIF camera") << device << kCameraPassword << QStringList{} << true << true
                                         << "Not an ONVIF camera.";
    QTest::newRow("nothing there") << device << kCameraPassword << QStringList{} << false << false << "No answer.";
    QTest::newRow("name taken") << device << kCameraPassword << QStringList{"--name", "NONE"} << false << true
                                << "There is a channel named \"NONE\" already.";
    QTest::newRow("name with =") << device << kCameraPassword << QStringList{"--name", "a=b"} << false << true
                                 << "A channel name cannot hold \"=\".";
    QTest::newRow("no address") << "ftp://admin:S3cret@127.0.0.1/" << kCameraPassword << QStringList{} << false << true
                                << "'ftp://admin:***@127.0.0.1/' is no camera address: give its device service "
                                   "address, http://user:password@host/onvif/device_service.";
}

// A camera that cannot be added ends the command with exit code 1 and the
// reason, the password never in it, and leaves the channel file as it was.
void TestProgram::addCameraFailureWritesNothing()
{
    QFETCH(QString, address);
    QFETCH(QString, password);
    QFETCH(QStringList, more);
    QFETCH(bool, notOnvif);
    QFETCH(bool, listening);
    QFETCH(QString, error);
    support::OnvifCamera::Options options = cameraOptions();
    options.notOnvif = notOnvif;
    support::OnvifCamera camera(options);
    QString why;
    QVERIFY2(camera.start(&why), qPrintable(why));
    address.replace("%1", password.isEmpty() ? camera.deviceUrl().toString() : deviceWithLogin(camera, password));
    if (!listening)
        camera.stop(); // its port is free now: nobody answers there
    Site site;
    QVERIFY(site.isValid());

    auto run = site.startWithoutDisplay(QStringList{"--add-camera", address} + more);
    QCOMPARE(run->waitToEnd(), 1);
    QCOMPARE(run->log(), error + "\n");
    QCOMPARE(run->process().readAllStandardOutput(), QByteArray());
    QCOMPARE(support::readFile(site.channelFile()), kBeforeCamera);
    for (const QString &secret : {kCameraPassword, QString("S3cret")})
        QVERIFY(!run->log().contains(secret));
}

// While the camera is read, which may take seconds, the process list shows
// the address without its password.
void TestProgram::passwordGoneFromTheProcessList()
{
    support::OnvifCamera::Options options = cameraOptions();
    options.stall = QStringList{"GetProfiles"};
    support::OnvifCamera camera(options);
    QString why;
    QVERIFY2(camera.start(&why), qPrintable(why));
    Site site;
    QVERIFY(site.isValid());
    auto run = site.startWithoutDisplay({"--add-camera", deviceWithLogin(camera, kCameraPassword)});
    QTRY_VERIFY_WITH_TIMEOUT(!camera.calls("GetProfiles").isEmpty(), 60000);
    const QByteArray cmdline = support::readFile(QStringLiteral("/proc/%1/cmdline").arg(run->process().processId()));
    QVERIFY2(cmdline.contains("--add-camera"), cmdline.constData());
    QVERIFY2(!cmdline.contains("S3cret"), cmdline.constData());
    QVERIFY2(cmdline.contains("admin:"), cmdline.constData());
    QCOMPARE(run->waitToEnd(), 1);
    QCOMPARE(support::readFile(site.channelFile()), kBeforeCamera);
}

// --find-cameras probes the discovery group, which only a network namespace
// of the test's own keeps on this machine, and prints each camera that
// answers as a tab-separated line.
void TestProgram::findCameras()
{
    if (!support::carryOnInNetNamespace())
        return;
    support::OnvifCamera::Options options = cameraOptions();
    options.probeGroup = true;
    options.name = "Front door";
    options.hardware = "TestCam-2";
    support::OnvifCamera camera(options);
    QString why;
    QVERIFY2(camera.start(&why), qPrintable(why));
    Site site;
    QVERIFY(site.isValid());
    auto run = site.startWithoutDisplay({"--find-cameras"});
    QCOMPARE(run->waitToEnd(), 0);
    QCOMPARE(QString::fromUtf8(run->process().readAllStandardOutput()),
             camera.deviceUrl().toString() + "\tFront door\tTestCam-2\n");
    QCOMPARE(run->log(), QString());
    QVERIFY(!camera.calls("Probe").isEmpty());
    QCOMPARE(support::readFile(site.channelFile()), kBeforeCamera);
}

QTEST_GUILESS_MAIN(TestProgram)
#include "tst_program.moc"
