// SPDX-License-Identifier: GPL-2.0-or-later
// What the main window keeps between runs, and the two rules it applies:
// where a stored position goes on the screens there are now, and which
// panes are heard.
#include "app/WindowState.h"
#include "platform/ui/ErrorBox.h"
#include "settings/Settings.h"
#include "tests/support/MemoryRegistryStore.h"
#include "tests/support/StoredValues.h"

#include "platform/registry/FileRegistryStore.h"
#include "tests/support/Files.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/inotify.h>
#include <unistd.h>

using Areas = QList<ScreenArea>;
using Silent = std::array<bool, 4>;

// Q_DECLARE_METATYPE lets QTest::addColumn and QFETCH carry these types in a table. It must stand
// before their first use there. Silent is an alias because the macro would split std::array<bool,
// 4> at its comma. Areas needs no line of its own: Qt registers a QList once its element type is
// declared.
Q_DECLARE_METATYPE(std::optional<QRect>)
Q_DECLARE_METATYPE(ScreenArea)
Q_DECLARE_METATYPE(Silent)

class TestWindowState : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs a slot ending in _data first, to fill the table, then runs the slot of the same
    // name without that ending once for each row. The two names have to match, or the test gets no
    // rows.
    void bringOnto_data();
    void bringOnto();
    void fit_data();
    void fit();
    void movedOnto_data();
    void movedOnto();
    void silentPanes_data();
    void silentPanes();
    void readsBackWhatItWrote();
    void badValueTakesItsDefault();
    void exitIsOneReplacement_data();
    void exitIsOneReplacement();
    void twoCopiesKeepEachOthersChanges();
    void profilesKeepTheirOwnValues();
    void failedSaveSaysItsFirstWrite();
};

namespace {
// Every value other than what a fresh start reads.
WindowState changedState()
{
    // Because each field is changed, one that write() or read() forgets comes back as its default
    // and the comparison with this state fails. A new field of WindowState needs a line here to be
    // covered.
    WindowState s;
    // Counted from zero, so this is the fourth pane; the store holds it as "4".
    s.audio = 3;
    s.mute = true;
    s.onTop = true;
    s.grid = true;
    s.zoom = 150;
    // An empty name and one outside ASCII are here on purpose, so both have to survive the trip
    // through the store.
    s.panes = {{{"Door", true}, {"", false}, {"Café", true}, {"Yard", false}}};
    // A negative x has to keep its sign: a window may lie partly or wholly left of the origin.
    s.position = QPoint(-20, 340);
    return s;
}

// Counts the times a file in a folder is replaced (renamed onto), from now on.
class Replacements final {
public:
    // The folder is watched, not the file, since a rename puts a new file under the name and a
    // watch on the old file would not follow it. IN_MOVED_TO sees that rename; IN_CLOSE_WRITE also
    // counts a file written in place. IN_NONBLOCK lets of() stop when nothing is queued instead of
    // waiting.
    explicit Replacements(const QString &folder) : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        ::inotify_add_watch(m_fd, QFile::encodeName(folder).constData(), IN_MOVED_TO | IN_CLOSE_WRITE);
    }
    ~Replacements() { ::close(m_fd); }
    // The object owns its descriptor; a copy would close the same one a second time.
    Replacements(const Replacements &) = delete;
    Replacements &operator=(const Replacements &) = delete;
    bool watching() const { return m_fd >= 0; }
    // The events that named `name` since the last call.
    int of(const QByteArray &name)
    {
        // Reading takes events off the queue, also those naming other files. A second call
        // therefore counts just what happened since the first, and asking for one name discards
        // what was queued for another.
        int count = 0;
        // The kernel writes inotify_event records straight into this buffer, so it needs their
        // alignment. It also has to hold at least one event with the longest file name, or read()
        // fails.
        alignas(inotify_event) char buf[8192];
        // An empty queue makes the non-blocking read return -1, which ends the loop.
        for (ssize_t got; (got = ::read(m_fd, buf, sizeof buf)) > 0;) {
            for (char *p = buf; p < buf + got;) {
                const auto *e = reinterpret_cast<const inotify_event *>(p);
                // An event about the watched folder itself carries no name and has a len of 0, so
                // its name must not be read.
                if (e->len > 0 && name == e->name)
                    ++count;
                // Records vary in size: len counts the name with its padding zeros, so this step
                // lands on the next header.
                p += sizeof(inotify_event) + e->len;
            }
        }
        return count;
    }

private:
    int m_fd;
};
} // namespace

namespace {
// The two screens stand side by side with their tops level. The right one covers x 1920 to 3199
// and y 0 to 1023, so a point at y 1050 is on the left screen but below the right one.
const QRect kLeftScreen(0, 0, 1920, 1080);
const QRect kLeftAvailable(0, 0, 1920, 1040); // a panel at the bottom
const QRect kRightScreen(1920, 0, 1280, 1024);
} // namespace

void TestWindowState::bringOnto_data()
{
    QTest::addColumn<QPoint>("corner");
    QTest::addColumn<Areas>("screens");
    QTest::addColumn<std::optional<QRect>>("area");
    const Areas two{{kLeftScreen, kLeftAvailable}, {kRightScreen, kRightScreen}};
    QTest::newRow("on a screen stays") << QPoint(300, 200) << two << std::optional<QRect>();
    QTest::newRow("on the second screen stays") << QPoint(3000, 900) << two << std::optional<QRect>();
    // A corner under the panel is still on the screen.
    QTest::newRow("under a panel stays") << QPoint(10, 1070) << two << std::optional<QRect>();
    // x 3300 is past the last column, 3199, so the corner is on no screen and the right one is the
    // nearest.
    QTest::newRow("unplugged right screen") << QPoint(3300, 200) << two << std::optional<QRect>(kRightScreen);
    // The area handed back is the available one, 1040 high, so the window is not brought back
    // under the panel.
    QTest::newRow("left of everything") << QPoint(-900, 500) << two << std::optional<QRect>(kLeftAvailable);
    QTest::newRow("below the right one") << QPoint(2500, 1500) << two << std::optional<QRect>(kRightScreen);
    QTest::newRow("no usable area: the whole screen")
        << QPoint(-50, -50) << Areas{{kLeftScreen, QRect()}} << std::optional<QRect>(kLeftScreen);
    // Without a screen there is nowhere to bring the window, so the answer is the same empty value
    // as for a corner that may stay.
    QTest::newRow("no screens") << QPoint(-50, -50) << Areas{} << std::optional<QRect>();
}

void TestWindowState::bringOnto()
{
    QFETCH(QPoint, corner);
    QFETCH(Areas, screens);
    QFETCH(std::optional<QRect>, area);
    QCOMPARE(areaToBringOnto(corner, screens), area);
}

void TestWindowState::fit_data()
{
    QTest::addColumn<QRect>("frame");
    QTest::addColumn<QPoint>("at");
    QTest::newRow("inside stays") << QRect(300, 200, 740, 190) << QPoint(300, 200);
    // The frame is pushed back just far enough: 1920 - 740 = 1180 for x, while y is already inside
    // and stays.
    QTest::newRow("off the right edge") << QRect(1500, 200, 740, 190) << QPoint(1180, 200);
    // The limit comes from the available height, not the screen's: 1040 - 190 = 850.
    QTest::newRow("below the panel") << QRect(300, 1000, 740, 190) << QPoint(300, 850);
    QTest::newRow("above and left") << QRect(-100, -40, 740, 190) << QPoint(0, 0);
    // Larger than the area: its top-left corner is what shows.
    QTest::newRow("too large") << QRect(500, 500, 2500, 1500) << QPoint(0, 0);
}

void TestWindowState::fit()
{
    QFETCH(QRect, frame);
    QFETCH(QPoint, at);
    // The result is only a corner; the frame's size is never changed to make it fit.
    QCOMPARE(fitted(frame, kLeftAvailable), at);
}

void TestWindowState::movedOnto_data()
{
    QTest::addColumn<QRect>("frame");
    QTest::addColumn<ScreenArea>("from");
    QTest::addColumn<ScreenArea>("to");
    QTest::addColumn<QPoint>("at");
    const ScreenArea left{kLeftScreen, kLeftAvailable};
    const ScreenArea right{kRightScreen, kRightScreen};
    // The offset from the old screen's corner is kept on the new one: 300 + 1920 = 2220.
    QTest::newRow("left to right") << QRect(300, 200, 740, 190) << left << right << QPoint(2220, 200);
    QTest::newRow("right to left") << QRect(2000, 100, 740, 190) << right << left << QPoint(80, 100);
    // The kept offset gives (3020, 900), which would stick out on both sides, so it is then
    // fitted: x to 3200 - 740 = 2460 and y to 1024 - 190 = 834.
    QTest::newRow("into a smaller screen") << QRect(1100, 900, 740, 190) << left << right << QPoint(2460, 834);
    QTest::newRow("above a panel") << QRect(2000, 900, 740, 190) << right << left << QPoint(80, 850);
    // Screens of their own X servers' screens lie at the same place.
    const ScreenArea other{kLeftScreen, QRect()};
    // Both screens start at (0, 0), so the corner does not move. The target has no available area,
    // and the whole screen stands in for it.
    QTest::newRow("another X screen") << QRect(700, 100, 420, 362) << left << other << QPoint(700, 100);
}

void TestWindowState::movedOnto()
{
    QFETCH(QRect, frame);
    QFETCH(ScreenArea, from);
    QFETCH(ScreenArea, to);
    QFETCH(QPoint, at);
    // The :: is needed: inside this class the bare name means the test slot, which hides the
    // function under test.
    QCOMPARE(::movedOnto(frame, from, to), at);
}

void TestWindowState::silentPanes_data()
{
    QTest::addColumn<bool>("mute");
    QTest::addColumn<int>("heard");
    QTest::addColumn<int>("fullScreen");
    QTest::addColumn<Silent>("silent");
    // In the expected array true means silent, so pane 2 is the one false entry. A fullScreen of
    // -1 means that no pane fills the screen.
    QTest::newRow("the heard pane") << false << 2 << -1 << Silent{true, true, false, true};
    QTest::newRow("full screen is heard") << false << 2 << 0 << Silent{false, true, true, true};
    QTest::newRow("mute") << true << 2 << -1 << Silent{true, true, true, true};
    QTest::newRow("mute beats full screen") << true << 2 << 0 << Silent{true, true, true, true};
}

void TestWindowState::silentPanes()
{
    QFETCH(bool, mute);
    QFETCH(int, heard);
    QFETCH(int, fullScreen);
    QFETCH(Silent, silent);
    QCOMPARE(::silentPanes(mute, heard, fullScreen), silent);
}

void TestWindowState::readsBackWhatItWrote()
{
    MemoryRegistryStore store;
    const WindowState s = changedState();
    {
        // This Settings ends with the block, and the read below goes through a new one on the same
        // store, so what is compared has passed through the store.
        Settings settings(store, QString());
        // write() returns nothing on success and the error's text on failure.
        QCOMPARE(s.write(settings), std::nullopt);
    }
    // Panes are counted from 1 in the store: audio 3 is kept as "4", and panes[2] lies under Cam3.
    QCOMPARE(support::storedText(store, "Software\\Quadview\\Config", "Audio"), QString("4"));
    QCOMPARE(support::storedText(store, "Software\\Quadview\\Cam3", "Channel"), QString("Café"));
    Settings settings(store, QString());
    QCOMPARE(WindowState::read(settings), s);
}

// A value that cannot be read is reported, takes its default, and the
// others are read as stored.
void TestWindowState::badValueTakesItsDefault()
{
    MemoryRegistryStore store;
    {
        Settings settings(store, QString());
        WindowState s;
        s.zoom = 200;
        s.position = QPoint(300, 200);
        QVERIFY(!s.write(settings));
    }
    // Set after the write, so the stored zoom is 200 and only reading it back fails. A result of
    // 200 would mean that the failure went unnoticed.
    store.failGetValue("Software\\Quadview\\Config", "Zoom");
    QStringList errors;
    ui::setErrorSink([&](const QString &m) { errors << m; });
    Settings settings(store, QString());
    const WindowState read = WindowState::read(settings);
    // The sink holds a reference to the local errors list. It is cleared before the comparisons
    // because a failing QCOMPARE returns at once and would leave the sink pointing at a dead list.
    ui::setErrorSink({});
    QCOMPARE(errors.size(), 1);
    QCOMPARE(read.zoom, Settings::zoom.fallback);
    QCOMPARE(read.position, QPoint(300, 200));
}

void TestWindowState::exitIsOneReplacement_data()
{
    QTest::addColumn<int>("megabytes"); // of other keys in the file
    QTest::newRow("a normal file") << 0;
    QTest::newRow("a 5 MB file") << 5;
}

void TestWindowState::exitIsOneReplacement()
{
    // Every value changed at once is one lock, one read and one replacement
    // of the file, whatever its size.
    QFETCH(int, megabytes);
    QTemporaryDir dir;
    const QString path = dir.filePath("quadview/user.reg");
    // The temporary folder starts empty, and the watch set further down needs this subfolder to
    // exist.
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QByteArray text = "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Other]\n";
    const QByteArray filler(1000, 'x');
    // With 0 megabytes the condition is false at once and the file keeps just its header and an
    // empty key. With 5 it takes a little over five thousand values of about 1 KB each.
    for (int i = 0; text.size() < qsizetype(megabytes) * 1024 * 1024; ++i)
        text += "\"V" + QByteArray::number(i) + "\"=\"" + filler + "\"\n";
    QVERIFY(support::writeFile(path, text));

    FileRegistryStore store(path);
    Settings settings(store, dir.filePath("quadview.ini"));
    QCOMPARE(WindowState::read(settings), WindowState());
    // Created after the store and the settings are opened and read, so anything they did to the
    // file while starting is not counted.
    Replacements replaced(QFileInfo(path).path());
    QVERIFY(replaced.watching());
    const WindowState s = changedState();
    QCOMPARE(s.write(settings), std::nullopt);
    QCOMPARE(replaced.of("user.reg"), 1);
    // Nothing written for values left as they are.
    QCOMPARE(s.write(settings), std::nullopt);
    QCOMPARE(replaced.of("user.reg"), 0);

    // A second store has to load the file from disk, so this checks what was really saved and not
    // what the first store holds in memory.
    FileRegistryStore again(path);
    QCOMPARE(again.takeRecoveryNotice(), QString());
    Settings reread(again, dir.filePath("quadview.ini"));
    QCOMPARE(WindowState::read(reread), s);
    // A value of another program's key must come through the rewrite unchanged. V17 exists only
    // when the file was filled.
    if (megabytes > 0)
        QCOMPARE(support::storedText(again, "Software\\Other", "V17"), QString(filler));
}

void TestWindowState::twoCopiesKeepEachOthersChanges()
{
    // Two programs on one settings folder, each changing something else and
    // saving everything at its exit: both changes stay.
    QTemporaryDir dir;
    const QString path = dir.filePath("quadview/user.reg");
    FileRegistryStore storeA(path);
    FileRegistryStore storeB(path);
    Settings a(storeA, dir.filePath("quadview.ini"));
    Settings b(storeB, dir.filePath("quadview.ini"));
    // Both copies read before either one writes, so each holds the defaults for what the other is
    // about to change.
    WindowState first = WindowState::read(a);
    WindowState second = WindowState::read(b);
    first.zoom = 150;
    first.panes[0] = {"Door", true};
    second.mute = true;
    second.position = QPoint(40, 50);
    QCOMPARE(first.write(a), std::nullopt);
    // second still has the zoom it read at the start. If write() stored every field and not just
    // the changed ones, this call would undo the 150 that first has just saved.
    QCOMPARE(second.write(b), std::nullopt);

    FileRegistryStore store(path);
    Settings settings(store, dir.filePath("quadview.ini"));
    WindowState both;
    both.zoom = 150;
    both.panes[0] = {"Door", true};
    both.mute = true;
    both.position = QPoint(40, 50);
    QCOMPARE(WindowState::read(settings), both);
}

void TestWindowState::profilesKeepTheirOwnValues()
{
    // Two windows for two screens, each of its own profile, beside the
    // default one that was there before: each reads back what it wrote,
    // letter case aside, and the default keys stay as they were.
    QTemporaryDir dir;
    const QString path = dir.filePath("quadview/user.reg");
    const QString ini = dir.filePath("quadview.ini");
    WindowState left;
    left.zoom = 200;
    left.panes = {{{"Door", true}, {"Yard", true}, {"Hall", true}, {"Gate", true}}};
    left.position = QPoint(30, 40);
    WindowState right;
    right.grid = true;
    right.audio = 2;
    right.panes[1] = {"Café", true};
    right.position = QPoint(1950, 40);
    {
        FileRegistryStore store(path);
        Settings plain(store, ini);
        // The default profile is filled first, with values that differ from the defaults, so a
        // profile that wrongly fell back on it would show them.
        QCOMPARE(changedState().write(plain), std::nullopt);
        Settings l(store, ini, "left");
        Settings r(store, ini, "right");
        // A new profile starts from the built-in defaults, not from a copy of the default profile.
        QCOMPARE(WindowState::read(l), WindowState());
        QCOMPARE(left.write(l), std::nullopt);
        QCOMPARE(right.write(r), std::nullopt);
    }

    FileRegistryStore store(path);
    QCOMPARE(store.takeRecoveryNotice(), QString());
    QCOMPARE(WindowState::read(Settings(store, ini)), changedState());
    QCOMPARE(WindowState::read(Settings(store, ini, "left")), left);
    QCOMPARE(WindowState::read(Settings(store, ini, "LEFT")), left);
    QCOMPARE(WindowState::read(Settings(store, ini, "right")), right);
    // Reading a profile that was never written gives plain defaults, even with three others in the
    // file.
    QCOMPARE(WindowState::read(Settings(store, ini, "third")), WindowState());
    QCOMPARE(support::storedText(store, "Software\\Quadview\\Config", "Zoom"), QString("150"));
    QCOMPARE(support::storedText(store, "Software\\Quadview\\Profiles\\left\\Config", "Zoom"), QString("200"));
    const QByteArray text = support::readFile(path);
    QVERIFY(text.contains("[HKEY_CURRENT_USER\\Software\\Quadview\\Profiles\\left\\Config]\n"));
    // The file's own bytes are checked too: panes[1] is Cam2, and its name is stored as UTF-8
    // text.
    QVERIFY(text.contains("[HKEY_CURRENT_USER\\Software\\Quadview\\Profiles\\right\\Cam2]\n\"Channel\"=\"Café\"\n"));
}

void TestWindowState::failedSaveSaysItsFirstWrite()
{
    // A settings file that has become a folder: the save fails as a whole,
    // and says so with its first write's words.
    QTemporaryDir dir;
    const QString path = dir.filePath("quadview/user.reg");
    FileRegistryStore store(path);
    Settings settings(store, dir.filePath("quadview.ini"));
    // QFile::remove() fails for a missing file, so this also shows that opening the store and
    // settings had already created it.
    QVERIFY(QFile::remove(path));
    QVERIFY(QDir().mkpath(path));
    QCOMPARE(changedState().write(settings), std::optional<QString>("Failed to create key Config"));
    // The folder is still there: the failed save did not replace it or clear it away.
    QVERIFY(QFileInfo(path).isDir());
}

QTEST_MAIN(TestWindowState)
#include "tst_windowstate.moc"
