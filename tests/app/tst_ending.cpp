// SPDX-License-Identifier: GPL-2.0-or-later
// Ending on SIGTERM, SIGINT and SIGHUP in every state, and boxes at start-up:
// in process with the real window and real signals, and the real program.
#include "app/MainWindow.h"
#include "dialogs/AboutDialog.h"
#include "dialogs/ChannelDialog.h"
#include "dialogs/ChannelListDialog.h"
#include "platform/registry/FileRegistryStore.h"
#include "platform/ui/ErrorBox.h"
#include "platform/ui/Signals.h"
#include "tests/support/Child.h"
#include "tests/support/FakePlayer.h"
#include "tests/support/Files.h"
#include "tests/support/Signals.h"
#include "tests/support/StoredValues.h"

#include <QMessageBox>
#include <QtTest>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

const QString kRoot = QStringLiteral("Software\\Quadview\\");

QString stored(RegistryStore &store, const QString &key, const QString &name)
{
    return support::storedText(store, kRoot + key, name);
}

// A copy of the program in a folder of its own (so that its channel file is
// its own too), run on the offscreen platform with its settings in `config`.
class Program {
public:
    Program(const QTemporaryDir &dir, const QString &config, const QString &loggingRules = QString())
    {
        const QString exe = dir.filePath("quadview");
        QVERIFY(QFile::exists(exe) || QFile::copy(QUADVIEW_EXE, exe));
        QVERIFY(QFile::setPermissions(exe, QFile::permissions(QUADVIEW_EXE)));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("XDG_CONFIG_HOME", config);
        if (!loggingRules.isEmpty())
            env.insert("QT_LOGGING_RULES", loggingRules);
        process.setProcessEnvironment(env);
        QObject::connect(&process, &QProcess::readyReadStandardError,
                         [this] { err += QString::fromLocal8Bit(process.readAllStandardError()); });
        process.start(exe, {});
    }
    ~Program()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
    }
    qint64 pid() const { return process.processId(); }
    void signal(int sig) const { ::kill(pid_t(process.processId()), sig); }

    QProcess process;
    QString err; // everything it wrote to stderr so far
};

// Fills the stored settings; "Audio" is stored with a numeric type, which
// makes start-up show "Invalid data type for 'Audio'", unless `audioAsText`.
// The values storeSettings() writes, but for "Audio": key, name, value.
const std::tuple<const char *, const char *, const char *> kStoredValues[] = {
    {"Cam1", "On", "1"},         {"Cam1", "Channel", "Door"}, {"Cam3", "On", "1"},
    {"Cam3", "Channel", "Yard"}, {"Config", "Left", "30"},    {"Config", "Top", "40"},
    {"Config", "Zoom", "75"},    {"Config", "Align", "1"},    {"Config", "Mute", "1"},
};

void storeSettings(const QString &reg, bool audioAsText = false)
{
    FileRegistryStore store(reg);
    for (auto [key, name, value] : kStoredValues) {
        QVERIFY(store.createKey(kRoot + key));
        QVERIFY(store.setString(kRoot + key, name, value));
    }
    const quint32 three = 3;
    if (audioAsText)
        QVERIFY(store.setString(kRoot + "Config", "Audio", "3"));
    else
        QVERIFY(store.setValue(kRoot + "Config", "Audio", reg::REG_DWORD,
                               QByteArray(reinterpret_cast<const char *>(&three), 4)));
}

// What kind of dialog a top-level widget is (the dialogs have no meta-object
// of their own).
QString kind(QWidget *w)
{
    if (dynamic_cast<AboutDialog *>(w))
        return "AboutDialog";
    if (dynamic_cast<ChannelListDialog *>(w))
        return "ChannelListDialog";
    if (dynamic_cast<ChannelDialog *>(w))
        return "ChannelDialog";
    if (qobject_cast<QMessageBox *>(w))
        return "QMessageBox";
    return QString::fromLatin1(w->metaObject()->className());
}

const char kChannels[] = "[CHANNELS]\nDoor=http://127.0.0.1:9/door\nYard=http://127.0.0.1:9/yard\n";

} // namespace

class TestEnding : public QObject {
    Q_OBJECT
private slots:
    void init();
    void signalClosesWhatIsOpen_data();
    void signalClosesWhatIsOpen();
    void signalDuringStartUpBoxSavesEverything_data();
    void signalDuringStartUpBoxSavesEverything();
    void signalWhileStarting_data();
    void signalWhileStarting();
    void unwritableSettingsEndOnSignal();
    void secondSignalEndsAtOnce();

private:
    QStringList m_log;
};

void TestEnding::init()
{
    m_log.clear();
    // Errors open real boxes again (a test before may have ended on a signal).
    ui::holdErrors({});
    ui::showHeldErrors(nullptr);
}

void TestEnding::signalClosesWhatIsOpen_data()
{
    QTest::addColumn<QString>("open");
    QTest::addColumn<QStringList>("dialogs"); // class names of what is open when the signal comes
    QTest::newRow("about box") << "about" << QStringList{"AboutDialog"};
    QTest::newRow("channel list editor") << "editor" << QStringList{"ChannelListDialog"};
    QTest::newRow("channel dialog over the editor") << "channel" << QStringList{"ChannelDialog", "ChannelListDialog"};
    QTest::newRow("error box") << "error" << QStringList{"QMessageBox"};
    QTest::newRow("start-up box") << "startup" << QStringList{"QMessageBox"};
}

void TestEnding::signalClosesWhatIsOpen()
{
    QFETCH(QString, open);
    QFETCH(QStringList, dialogs);

    QTemporaryDir dir;
    QFile ini(dir.filePath("quadview.ini"));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write(kChannels);
    ini.close();
    const QString reg = dir.filePath("config/quadview/user.reg");
    FakePlayerFactory players;
    auto store = std::make_unique<FileRegistryStore>(reg);

    if (open == "startup")
        ui::holdErrors([this](const QString &m) { m_log << "log: " + m; });
    if (open == "startup") {
        ui::showError("Raised while the window was built");
        ui::showError("And raised after it");
    }
    auto window = std::make_unique<MainWindow>(*store, dir.filePath("quadview.ini"), players);
    support::child<ui::ComboBox>(window.get(), "zoom")->setItemIndex(2); // 150%, as the user picks it
    emit support::child<ui::ComboBox>(window.get(), "zoom")->activated(2);
    support::child<ui::CheckBox>(window.get(), "mute")->setChecked(true);
    window->pane(1)->setChannel("Yard");
    window->pane(1)->setOn(true);
    auto ending = std::make_unique<ui::TerminationSignals>();
    QObject::connect(ending.get(), &ui::TerminationSignals::received,
                     [&] { ui::endOnSignal(window.get(), [this](const QString &m) { m_log << "log: " + m; }); });

    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));

    // Opens what the row names, from the event loop as a user would.
    QTimer::singleShot(0, this, [&] {
        if (open == "about")
            QTest::mouseClick(support::child<ui::FlatButton>(window.get(), "about"), Qt::LeftButton);
        else if (open == "editor" || open == "channel")
            QTest::mouseClick(support::child<ui::FlatButton>(window.get(), "settings"), Qt::LeftButton);
        else if (open == "error")
            ui::showError("Something failed");
        else if (open == "startup")
            ui::showHeldErrors(window.get());
    });
    // Once the wanted dialog is up: the channel dialog is opened from the
    // editor; then the signal comes.
    QStringList seen;
    qsizetype callsBefore[4] = {};
    bool adding = false;
    QTimer watch;
    watch.setInterval(10);
    connect(&watch, &QTimer::timeout, this, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible())
            return;
        if (open == "channel" && !adding) {
            auto *editor = dynamic_cast<ChannelListDialog *>(modal);
            QVERIFY(editor);
            adding = true; // from a timer of its own: this one must keep ticking in the dialog's loop
            QTimer::singleShot(
                0, editor, [editor] { QTest::mouseClick(editor->findChild<ui::FlatButton *>("add"), Qt::LeftButton); });
            return;
        }
        if (open == "channel" && !dynamic_cast<ChannelDialog *>(modal))
            return;
        watch.stop();
        for (int n = 0; n < 4; ++n)
            callsBefore[n] = players.players.at(n)->calls.size();
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (qobject_cast<QDialog *>(w) && w->isVisible())
                seen << kind(w);
        }
        ::raise(SIGTERM);
    });
    watch.start();
    QTimer::singleShot(60000, this, [] { QCoreApplication::exit(99); }); // never reached when it works
    const int code = QApplication::exec();

    QCOMPARE(code, 0);
    seen.sort();
    dialogs.sort();
    QCOMPARE(seen, dialogs);
    for (QWidget *w : QApplication::topLevelWidgets())
        QVERIFY2(!(qobject_cast<QDialog *>(w) && w->isVisible()), qPrintable(kind(w)));
    QVERIFY(!window->isVisible());
    // Every pane was shut down (its player cancelled) after the signal.
    for (int n = 0; n < 4; ++n)
        QCOMPARE(players.players.at(n)->calls.value(callsBefore[n]), QString("cancel"));

    ending.reset();
    window.reset(); // saves, as after the main loop
    // The first held box is logged as it opens, the one still held when the
    // signal came as the program ends.
    const QStringList logged = open == "startup"
                                   ? QStringList{"log: Raised while the window was built", "log: And raised after it"}
                                   : QStringList();
    QCOMPARE(m_log, logged);
    store = std::make_unique<FileRegistryStore>(reg);
    QCOMPARE(stored(*store, "Config", "Zoom"), QString("150"));
    QCOMPARE(stored(*store, "Config", "Mute"), QString("1"));
    QCOMPARE(stored(*store, "Cam2", "Channel"), QString("Yard"));
    QCOMPARE(stored(*store, "Cam2", "On"), QString("1"));
}

void TestEnding::signalDuringStartUpBoxSavesEverything_data()
{
    QTest::addColumn<int>("sig");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGHUP") << int(SIGHUP);
}

void TestEnding::signalDuringStartUpBoxSavesEverything()
{
    QFETCH(int, sig);
    QTemporaryDir dir;
    QFile ini(dir.filePath("quadview.ini"));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write(kChannels);
    ini.close();
    const QString reg = dir.filePath("config/quadview/user.reg");
    storeSettings(reg);

    Program app(dir, dir.filePath("config"));
    QVERIFY(app.process.waitForStarted());
    // The box is open over the window once its message is logged.
    const QString notice = "quadview.store: Invalid data type for 'Audio'\n";
    QTRY_VERIFY_WITH_TIMEOUT(app.err.contains(notice), 60000);
    QVERIFY(support::catchesSignal(app.pid(), sig));
    app.signal(sig);
    QVERIFY(app.process.waitForFinished(60000));
    QCOMPARE(app.process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(app.process.exitCode(), 0);
    // Nothing failed on the way out: the notice is the one line of its log.
    QCOMPARE(app.err.count("quadview.store:"), 1);

    // Every value was written, Audio now as text (the unreadable one gave way
    // to pane 1).
    FileRegistryStore store(reg);
    for (auto [key, name, value] : kStoredValues)
        QCOMPARE(stored(store, key, name), QString(value));
    QCOMPARE(stored(store, "Cam2", "On"), QString("0"));
    QCOMPARE(stored(store, "Config", "Audio"), QString("1"));
}

void TestEnding::signalWhileStarting_data()
{
    QTest::addColumn<int>("sig");
    QTest::addColumn<bool>("locked"); // the settings file damaged, its lock held by another program
    for (const auto &[name, sig] : {std::pair{"SIGTERM", SIGTERM}, {"SIGINT", SIGINT}, {"SIGHUP", SIGHUP}}) {
        QTest::addRow("%s as soon as it is caught", name) << int(sig) << false;
        QTest::addRow("%s while waiting for the settings lock", name) << int(sig) << true;
    }
}

// A signal that comes while the program starts ends it as one that comes
// later would: exit 0, the stored values and the channel file whole.
// Sent the moment the program catches it, it lands anywhere in start-up;
// sent while the program waits for the settings lock, before the window is
// made.
void TestEnding::signalWhileStarting()
{
    QFETCH(int, sig);
    QFETCH(bool, locked);
    QTemporaryDir dir;
    QVERIFY(support::writeFile(dir.filePath("quadview.ini"), kChannels));
    const QString reg = dir.filePath("config/quadview/user.reg");
    storeSettings(reg, true);
    const QByteArray damaged = "Windows Registry Editor Version 5.00\n\n\"Name\"=\"a value before any key\"\n";
    int lock = -1;
    const auto unlock = qScopeGuard([&lock] {
        if (lock >= 0)
            ::close(lock);
    });
    if (locked) {
        QVERIFY(support::writeFile(reg, damaged));
        lock = ::open(QFile::encodeName(reg + ".lock").constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        QVERIFY(lock >= 0);
        QVERIFY(::flock(lock, LOCK_EX) == 0);
    }

    Program app(dir, dir.filePath("config"), locked ? "quadview.store.debug=true" : QString());
    QVERIFY(app.process.waitForStarted());
    if (locked) {
        QTRY_VERIFY_WITH_TIMEOUT(app.err.contains("waiting for the lock"), 60000);
        QVERIFY(support::catchesSignal(app.pid(), sig));
        app.signal(sig);
        ::close(lock); // lets it go on
        lock = -1;
    } else {
        // Checked without pause, so that the signal comes close behind the
        // handler; the bound only keeps a broken program from hanging the test.
        QElapsedTimer waited;
        waited.start();
        bool caught = false;
        while (!(caught = support::catchesSignal(app.pid(), sig)) && waited.elapsed() < 60000)
            QThread::usleep(100);
        QVERIFY(caught);
        app.signal(sig);
    }
    QVERIFY(app.process.waitForFinished(60000));
    QCOMPARE(app.process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(app.process.exitCode(), 0);

    QCOMPARE(support::readFile(dir.filePath("quadview.ini")), QByteArray(kChannels));
    if (locked) {
        // Ended before the window was made: the damaged file was copied
        // aside whole and written again without its damaged line, as at any
        // start, the log says where and which line, and nothing was saved.
        const QStringList aside = QDir(dir.filePath("config/quadview")).entryList({"user.reg.corrupt-*"});
        QCOMPARE(aside.size(), 1);
        QCOMPARE(support::readFile(dir.filePath("config/quadview/" + aside.at(0))), damaged);
        QVERIFY2(app.err.contains("could not be read (line 3: value before any key)"), qPrintable(app.err));
        QVERIFY2(
            app.err.contains("The file as it was is kept as " + dir.filePath("config/quadview/" + aside.at(0)) + ".\n"),
            qPrintable(app.err));
        QCOMPARE(support::readFile(reg), QByteArray("Windows Registry Editor Version 5.00\n\n"));
        return;
    }
    QVERIFY2(!app.err.contains("quadview.store:"), qPrintable(app.err));
    // Whether it ended before the window was made or saved as it closed, the
    // stored values are those it started with.
    FileRegistryStore store(reg);
    QCOMPARE(store.takeRecoveryNotice(), QString());
    for (auto [key, name, value] : kStoredValues)
        QCOMPARE(stored(store, key, name), QString(value));
    QCOMPARE(stored(store, "Config", "Audio"), QString("3"));
}

void TestEnding::unwritableSettingsEndOnSignal()
{
    // A folder where the settings file should be: nothing can be saved, and
    // closing from the close box would show "Failed to create key Config.".
    QTemporaryDir dir;
    const QString reg = dir.filePath("config/quadview/user.reg");
    QVERIFY(QDir().mkpath(reg));

    Program app(dir, dir.filePath("config"));
    QVERIFY(app.process.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(support::catchesSignal(app.pid(), SIGTERM), 60000);
    // Reported at start, naming the file, in a box over the window.
    QTRY_VERIFY_WITH_TIMEOUT(app.err.contains("quadview.store: ") && app.err.contains(reg), 10000);

    app.signal(SIGTERM);
    QVERIFY(app.process.waitForFinished(60000));
    QCOMPARE(app.process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(app.process.exitCode(), 0);
    // The failure met on the way out is logged, not boxed.
    QVERIFY2(app.err.contains("quadview.store: Failed to create key Config.\n"), qPrintable(app.err));
    QVERIFY(QFileInfo(reg).isDir());
}

void TestEnding::secondSignalEndsAtOnce()
{
    QTemporaryDir dir;
    const QString reg = dir.filePath("config/quadview/user.reg");
    Program app(dir, dir.filePath("config"));
    QVERIFY(app.process.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(support::catchesSignal(app.pid(), SIGTERM) && support::catchesSignal(app.pid(), SIGINT),
                             60000);
    // Both arrive before the program can handle the first: the second ends it.
    app.signal(SIGSTOP);
    app.signal(SIGTERM);
    app.signal(SIGINT);
    app.signal(SIGCONT);
    QVERIFY(app.process.waitForFinished(60000));
    QCOMPARE(app.process.exitStatus(), QProcess::CrashExit);
    // Ended before it saved anything.
    FileRegistryStore store(reg);
    QCOMPARE(stored(store, "Config", "Zoom"), QString("<none>"));
}

QTEST_MAIN(TestEnding)
#include "tst_ending.moc"
