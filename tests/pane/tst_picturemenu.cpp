// SPDX-License-Identifier: GPL-2.0-or-later
// A pane's picture menu and what it does, on the scripted player: the
// entries it offers, full screen (the picture lent to its window and back)
// and snapshots saved or copied.
#include "pane/Pane.h"
#include "pane/PictureMenu.h"
#include "platform/ui/ErrorBox.h"
#include "platform/ui/FullScreen.h"
#include "platform/ui/Snapshot.h"
#include "tests/support/Child.h"
#include "tests/support/FakePlayer.h"
#include "tests/support/ManualTimer.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A 64 x 36 picture, red but for its bottom right quarter (x 32 to 63, y 18 to 35), which is
// opaque blue. Since no two halves match, a flipped image or swapped colour channels would fail a
// comparison with it.
QImage quarters()
{
    QImage image(64, 36, QImage::Format_RGB32);
    image.fill(Qt::red);
    for (int y = 18; y < 36; ++y) {
        for (int x = 32; x < 64; ++x)
            image.setPixel(x, y, 0xff0000ffu);
    }
    return image;
}

// Hidden files are listed too, so a temporary file left behind shows up in a comparison. Sorting
// by name makes two listings comparable, and a folder that does not exist gives an empty list.
QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// Finds the menu by object name among all descendants of the pane. A closed menu can still be a
// child, so visibility decides. Returns null while none is up, which is why the tests poll with
// QTRY_VERIFY before they use the result.
QMenu *openMenu(const Pane &pane)
{
    for (QMenu *menu : pane.findChildren<QMenu *>("pictureMenu")) {
        if (menu->isVisible())
            return menu;
    }
    return nullptr;
}

// "Text" for an enabled entry, "(Text)" for a disabled one, "[x] " for a
// checked one.
QStringList described(const QMenu *menu)
{
    QStringList out;
    for (const QAction *a : menu->actions()) {
        // Separators and hidden actions are left out, so a position in the result counts visible
        // entries. failureInWords relies on that when it takes position 8.
        if (a->isSeparator() || !a->isVisible())
            continue;
        // The mark goes on first and the brackets around it, so an entry both checked and disabled
        // reads "([x] Text)".
        const QString text = (a->isChecked() ? "[x] " : "") + a->text();
        out << (a->isEnabled() ? text : "(" + text + ")");
    }
    return out;
}

// The comparison is exact and sees the bare text without the marks described() adds, so "Full
// screen" finds the entry even while it is listed as "[x] Full screen".
QAction *entry(const QMenu *menu, const QString &text)
{
    for (QAction *a : menu->actions()) {
        if (a->text() == text)
            return a;
    }
    return nullptr;
}

} // namespace

// QTest::addColumn and QFETCH carry a row's values as QVariant, which needs the type declared. The
// macro has to stand outside any namespace and before the first use.
Q_DECLARE_METATYPE(stream::MotionSetting)

class TestPictureMenu : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    // Qt Test calls init() and cleanup() around each row of each test, so no pane, message or
    // saved file carries over from one row to the next.
    void init();
    void cleanup();

    void menuFollowsThePicture_data();
    void menuFollowsThePicture();
    void entriesNameTheirKeys();
    void motionChosen_data();
    void motionChosen();
    void failureInWords_data();
    void failureInWords();
    void menuKeyOnTheControls_data();
    void menuKeyOnTheControls();
    void fullScreenLendsThePicture_data();
    void fullScreenLendsThePicture();
    void fullScreenFollowsThePane_data();
    void fullScreenFollowsThePane();
    void noFullScreenWithoutPicture();
    void snapshotSavedUnderTheChannelAsked();
    void snapshotCopied();
    void snapshotFailures_data();
    void snapshotFailures();
    void answerAfterShutdownIgnored();
    void clipSavedAndSaid_data();
    void clipSavedAndSaid();
    void recordingFollowsThePane_data();
    void recordingFollowsThePane();

private:
    // Replaces m_pane, so a pointer from an earlier call is dead after the next one.
    Pane *makePane();
    // The player made last, which is that of the current pane. Call makePane() first: last() must
    // not be called on an empty list.
    FakePlayer *fake() const { return m_factory.players.last(); }
    QString pictures() const { return m_home.filePath("Pictures/Quadview"); }
    QString videos() const { return m_home.filePath("Videos/Quadview"); }

    QTemporaryDir m_home;
    // Declared ahead of m_pane and so destroyed after it, as members go in reverse order. A pane
    // is built with this factory.
    FakePlayerFactory m_factory;
    // Not owned: makePane() moves the timer into the pane, so this pointer must not be used once
    // that pane is gone.
    ManualTimer *m_timer = nullptr;
    std::unique_ptr<Pane> m_pane;
    // What the error sink received since init(), in order. Tests compare it to show that a failure
    // was reported once, or not at all.
    QStringList m_errors;
};

void TestPictureMenu::initTestCase()
{
    // Snapshots go to $HOME/Pictures/Quadview.
    QVERIFY(m_home.isValid());
    // Set before any pane exists, so that the folders worked out from HOME agree with pictures()
    // and videos(). encodeName turns the path into the bytes the environment takes.
    qputenv("HOME", QFile::encodeName(m_home.path()));
    // The XDG user-dirs file, which can move Pictures and Videos elsewhere, is looked up under
    // this folder. Pointing it into the fresh temporary home keeps the settings of whoever runs
    // the test out of it.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.filePath("config")));
}

void TestPictureMenu::init()
{
    m_errors.clear();
    // The sink captures this, so it has to be taken away again before the test object goes;
    // cleanup() does that.
    ui::setErrorSink([this](const QString &m) { m_errors << m; });
    QDir(pictures()).removeRecursively();
    // Two tests put a plain file where the folder belongs. removeRecursively() does nothing when
    // the path is not a folder, so the file needs a removal of its own. With no file there, the
    // call merely returns false.
    QFile::remove(pictures());
    QDir(videos()).removeRecursively();
}

void TestPictureMenu::cleanup()
{
    // The pane goes while the sink is still in place, so a message raised during its destruction
    // still lands in m_errors.
    m_pane.reset();
    ui::setErrorSink({});
}

// Gives a pane that is shown, switched on and set to "Door", with "Yard" as the other channel. The
// new pane is built before the assignment destroys the old one, so for a moment both exist.
Pane *TestPictureMenu::makePane()
{
    auto timer = std::make_unique<ManualTimer>();
    // Taken before the move below, after which the local pointer is empty.
    m_timer = timer.get();
    m_pane = std::make_unique<Pane>(nullptr, "pane1", m_factory, false, std::move(timer));
    m_pane->setChannels(ChannelList::fromLines(QStringList{"Door=rtsp://door", "Yard=http://user:pw@yard/cam"}));
    m_pane->setChannel("Door");
    m_pane->setOn(true);
    m_pane->show();
    // Lets the pending show and layout events run, so that positions and sizes can be compared
    // afterwards.
    QCoreApplication::processEvents();
    // Drops what switching on made the player do. From here the list holds just what the test
    // itself causes.
    fake()->calls.clear();
    return m_pane.get();
}

void TestPictureMenu::menuFollowsThePicture_data()
{
    QTest::addColumn<bool>("picture");
    QTest::addColumn<QString>("details");
    QTest::addColumn<QStringList>("menu");
    // Without a picture the entries that need one are in brackets, while the wall view, the
    // close-up address and the motion submenu stay usable. The last entry is information and is
    // disabled in both rows.
    QTest::newRow("no picture yet") << false << "" << QStringList{"(Full screen)",        "Wall view",
                                                                  "(Save snapshot)",      "(Copy snapshot)",
                                                                  "(Save the last 30 s)", "(Record)",
                                                                  "Close-up address...",  "Motion",
                                                                  "(No stream details)"};
    QTest::newRow("picture up") << true << "1280 x 720, H.264, 30 fps, 2.9 Mbit/s, AAC audio"
                                << QStringList{"Full screen",
                                               "Wall view",
                                               "Save snapshot",
                                               "Copy snapshot",
                                               "Save the last 30 s",
                                               "Record",
                                               "Close-up address...",
                                               "Motion",
                                               "(1280 x 720, H.264, 30 fps, 2.9 Mbit/s, AAC audio)"};
}

void TestPictureMenu::menuFollowsThePicture()
{
    QFETCH(bool, picture);
    QFETCH(QString, details);
    QFETCH(QStringList, menu);
    Pane *pane = makePane();
    // Set without any signal from the player, so the right entries can come up only if the
    // player's state is read when the menu is opened.
    fake()->pictureUp = picture;
    fake()->details = details;
    // Any point inside the picture would do. It is turned into screen coordinates because the
    // menu's position is compared in them below.
    const QPoint at = fake()->picture()->mapToGlobal(QPoint(20, 30));
    emit fake()->contextMenuRequested(fake(), at);
    QTRY_VERIFY(openMenu(*pane));
    QMenu *shown = openMenu(*pane);
    QCOMPARE(described(shown), menu);
    QCOMPARE(shown->pos(), at);
    // Asking changes nothing yet.
    QVERIFY(fake()->calls.isEmpty());
    QVERIFY(!pane->isFullScreenOpen());
    shown->close();
    QTRY_VERIFY(!openMenu(*pane));
}

// Each entry that has a key in the window names it.
void TestPictureMenu::entriesNameTheirKeys()
{
    // Built without a parent, so the keys must be there from construction and not be added by a
    // pane.
    PictureMenu menu(nullptr);
    QMap<QString, QString> named;
    for (const QAction *a : menu.actions()) {
        // Entries without a key are left out and whole maps are compared, so both a missing key
        // and an unexpected extra one fail.
        if (!a->shortcut().isEmpty())
            named[a->objectName()] = a->shortcut().toString(QKeySequence::PortableText);
    }
    const QMap<QString, QString> keys{{"fullScreen", "F11"},
                                      {"wallView", "F10"},
                                      {"saveSnapshot", "Ctrl+S"},
                                      {"saveClip", "Ctrl+Shift+S"},
                                      {"record", "Ctrl+R"}};
    QCOMPARE(named, keys);
}

void TestPictureMenu::motionChosen_data()
{
    using stream::MotionLevel;
    QTest::addColumn<stream::MotionSetting>("setting");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<stream::MotionSetting>("wanted");
    const stream::MotionSetting lowTold{MotionLevel::Low, true};
    // In each row "wanted" differs from "setting" in one field. Choosing "High" turns {Low, false}
    // into {High, false}; choosing "Tell me about motion" flips the flag and leaves the level Low.
    QTest::newRow("another level") << stream::MotionSetting{MotionLevel::Low, false}
                                   << QStringList{"Off", "[x] Low", "Normal", "High", "Tell me about motion"} << "High"
                                   << stream::MotionSetting{MotionLevel::High, false};
    QTest::newRow("another level, told") << lowTold
                                         << QStringList{"Off", "[x] Low", "Normal", "High", "[x] Tell me about motion"}
                                         << "Off" << stream::MotionSetting{MotionLevel::Off, true};
    QTest::newRow("told from now on") << stream::MotionSetting{MotionLevel::Low, false}
                                      << QStringList{"Off", "[x] Low", "Normal", "High", "Tell me about motion"}
                                      << "Tell me about motion" << lowTold;
    QTest::newRow("told no more") << lowTold
                                  << QStringList{"Off", "[x] Low", "Normal", "High", "[x] Tell me about motion"}
                                  << "Tell me about motion" << stream::MotionSetting{MotionLevel::Low, false};
}

// The "Motion" entries show the channel's level and whether it is told on
// the desktop, and ask for another; the player watches by the channel's
// level as soon as it has one.
void TestPictureMenu::motionChosen()
{
    QFETCH(stream::MotionSetting, setting);
    QFETCH(QStringList, entries);
    QFETCH(QString, chosen);
    QFETCH(stream::MotionSetting, wanted);
    Pane *pane = makePane();
    // "Door" came from a plain line without a motion setting, so the player starts out at Normal.
    QCOMPARE(fake()->motionLevel, stream::MotionLevel::Normal);
    ChannelList list = pane->channels();
    list.setMotion("Door", setting);
    // Handing the changed list back has to reach the running player at once; no reopening takes
    // place between this and the next check.
    pane->setChannels(list);
    QCOMPARE(fake()->motionLevel, setting.level);

    QSignalSpy levelWanted(pane, &Pane::motionLevelWanted);
    QSignalSpy notifyWanted(pane, &Pane::motionNotifyWanted);
    emit fake()->contextMenuRequested(fake(), fake()->picture()->mapToGlobal(QPoint(20, 30)));
    QTRY_VERIFY(openMenu(*pane));
    QMenu *shown = openMenu(*pane);
    auto *motion = shown->findChild<QMenu *>("motionMenu");
    QVERIFY(motion);
    QVERIFY(motion->menuAction()->isEnabled());
    QCOMPARE(described(motion), entries);
    // The signals come out during trigger() itself, so they can be counted without waiting.
    entry(motion, chosen)->trigger();
    // One thing asked for: the level, or whether to be told.
    QCOMPARE(levelWanted.count() + notifyWanted.count(), 1);
    // The field that differs tells which spy holds the answer. value(0) on an empty spy gives an
    // empty result instead of an assertion.
    if (wanted.level != setting.level)
        QCOMPARE(levelWanted.value(0).value(0).value<stream::MotionLevel>(), wanted.level);
    else
        QCOMPARE(notifyWanted.value(0).value(0).toBool(), wanted.notify);
    shown->close();
    // Not for a channel that is not in the list.
    pane->setChannels(ChannelList::fromLines(QStringList{"Yard=http://yard"}));
    // The pane still stands on "Door", but the list now holds just "Yard", so there is no entry
    // whose motion setting could be changed.
    emit fake()->contextMenuRequested(fake(), fake()->picture()->mapToGlobal(QPoint(20, 30)));
    QTRY_VERIFY(openMenu(*pane));
    QVERIFY(!openMenu(*pane)->findChild<QMenu *>("motionMenu")->menuAction()->isEnabled());
    openMenu(*pane)->close();
}

void TestPictureMenu::failureInWords_data()
{
    QTest::addColumn<stream::FailureReason>("reason");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<int>("lines"); // of the library's words under it
    const QString refused = "tcp: Connection to tcp://127.0.0.1:41555?timeout=10000000 failed: Connection refused";
    QTest::newRow("refused port") << stream::FailureReason{"Refused", refused}
                                  << "Cannot play rtsp://admin@127.0.0.1:41555/cam: unrecognized file format ("
                                         + refused + ")"
                                  << "Refused" << 2;
    // One word that no line holds: broken anywhere, the rest cut.
    const QString address = "http://127.0.0.1:18080/" + QString(300, 'x');
    // The address has over 300 characters and no space, so it cannot be wrapped between words. It
    // has to be split within the word and cut at the end of the second line.
    QTest::newRow("address without spaces")
        << stream::FailureReason{"Not found (404)", address} << "Cannot play " + address << "Not found (404)" << 2;
    // A short reason with an empty detail: the short reason stands alone and the label under it is
    // hidden.
    QTest::newRow("nothing more to say") << stream::FailureReason{"No stream to open", ""} << "Cannot play: no address"
                                         << "No stream to open" << 0;
    // Both parts of the reason are empty, so the entry falls back to "Not playing" and the whole
    // message takes the place of the detail on one line.
    QTest::newRow("no short reason") << stream::FailureReason{} << "Cannot play /tmp/a.ts: no such file"
                                     << "Not playing" << 1;
}

// A pane whose stream failed: the menu says why in short, the library's
// words under it in at most two lines no wider than 400 pixels, and the
// whole message as the tooltip.
void TestPictureMenu::failureInWords()
{
    QFETCH(stream::FailureReason, reason);
    QFETCH(QString, message);
    QFETCH(QString, entry);
    QFETCH(int, lines);
    Pane *pane = makePane();
    fake()->raiseError(message, reason);
    emit fake()->contextMenuRequested(fake(), fake()->picture()->mapToGlobal(QPoint(20, 30)));
    QTRY_VERIFY(openMenu(*pane));
    QMenu *shown = openMenu(*pane);
    // Position 8 is the ninth visible entry, the one that otherwise shows the stream details.
    // mid() gives an empty list if the menu is shorter, so the comparison fails instead of reading
    // past the end.
    QCOMPARE(described(shown).mid(8, 1), QStringList{"(" + entry + ")"});
    QAction *details = shown->findChild<QAction *>("details");
    QVERIFY(details);
    QCOMPARE(details->toolTip(), message);
    auto *why = shown->findChild<QLabel *>("why");
    QVERIFY(why);
    QCOMPARE(why->isVisible(), lines > 0);
    if (lines > 0) {
        const QStringList drawn = why->text().split('\n');
        QCOMPARE(drawn.size(), lines);
        // The same fallback as in the "no short reason" row: without a detail, the message is what
        // the label shows.
        QString words = reason.detail.isEmpty() ? message : reason.detail;
        // The words as they were, up to where they are cut.
        QString said = drawn.join("");
        // The ellipsis marks the cut and is not part of the words, so it must go before the
        // comparison. Text that fits has none.
        if (said.endsWith(QChar(0x2026)))
            said.chop(1);
        // A line broken at a space loses that space: "a b" drawn as "a" and "b" joins to "ab".
        // Taking the spaces out of both sides makes them comparable. A prefix is enough, since the
        // rest may have been cut.
        QVERIFY2(words.remove(' ').startsWith(said.remove(' ')), qPrintable(why->text()));
        QVERIFY2(why->width() <= PictureMenu::kReasonWidth, qPrintable(QString::number(why->width())));
        // Each line is measured in the label's own font, because a label of the right width could
        // still clip a line that is too long.
        for (const QString &line : drawn)
            QVERIFY2(why->fontMetrics().horizontalAdvance(line) <= PictureMenu::kReasonWidth, qPrintable(line));
        QCOMPARE(why->toolTip(), message);
    }
    // The 40 pixels leave room for what the menu draws around the label. This is checked in the
    // rows without a label too, so a long message must not widen the menu by another way.
    QVERIFY2(shown->width() <= PictureMenu::kReasonWidth + 40, qPrintable(QString::number(shown->width())));
    shown->close();
}

void TestPictureMenu::menuKeyOnTheControls_data()
{
    QTest::addColumn<int>("reason");
    QTest::addColumn<bool>("opens");
    QTest::newRow("menu key") << int(QContextMenuEvent::Keyboard) << true;
    QTest::newRow("right click on a control") << int(QContextMenuEvent::Mouse) << false;
}

void TestPictureMenu::menuKeyOnTheControls()
{
    QFETCH(int, reason);
    QFETCH(bool, opens);
    Pane *pane = makePane();
    fake()->pictureUp = true;
    for (QWidget *control :
         QList<QWidget *>{support::child<QWidget>(pane, "on"), support::child<QWidget>(pane, "audio"),
                          support::child<QWidget>(pane, "channel")}) {
        // The event's own position, (2, 2) in the control, is far from where the menu should open,
        // so a menu placed by the event would fail the position check below.
        QContextMenuEvent event(QContextMenuEvent::Reason(reason), QPoint(2, 2), control->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(control, &event);
        if (!opens) {
            QVERIFY(!openMenu(*pane));
            continue;
        }
        QTRY_VERIFY2(openMenu(*pane), qPrintable(control->objectName()));
        QMenu *shown = openMenu(*pane);
        QWidget *home = support::child<QWidget>(pane, "picture");
        // Opened by key, the menu goes to the centre of the picture area, whichever control had
        // the key.
        QCOMPARE(shown->pos(), home->mapToGlobal(home->rect().center()));
        QCOMPARE(described(shown).first(), QString("Full screen"));
        shown->close();
        // The next control must start with no menu up, or openMenu() would find this one and prove
        // nothing.
        QTRY_VERIFY(!openMenu(*pane));
    }
}

void TestPictureMenu::fullScreenLendsThePicture_data()
{
    QTest::addColumn<QString>("leave");
    QTest::newRow("double-click") << "double-click";
    QTest::newRow("Escape") << "Escape";
    QTest::newRow("F11") << "F11";
    QTest::newRow("menu") << "menu";
    QTest::newRow("window manager's close") << "close";
}

void TestPictureMenu::fullScreenLendsThePicture()
{
    QFETCH(QString, leave);
    Pane *pane = makePane();
    fake()->pictureUp = true;
    QWidget *picture = fake()->picture();
    QWidget *home = support::child<QWidget>(pane, "picture");
    // The picture starts as a child filling its home in the pane. The same two checks are repeated
    // after leaving.
    QCOMPARE(picture->parentWidget(), home);
    QCOMPARE(picture->geometry(), home->rect());

    emit fake()->doubleClicked(fake());
    QVERIFY(pane->isFullScreenOpen());
    auto *full = pane->findChild<ui::FullScreenWindow *>();
    QVERIFY(full);
    QCOMPARE(picture->parentWidget(), full);
    QVERIFY(full->isWindow());
    QVERIFY(full->windowFlags().testFlag(Qt::FramelessWindowHint));
    QVERIFY(full->isVisible());
    // The window system may confirm the full-screen state later, so this is polled, and the
    // geometry is compared after it.
    QTRY_VERIFY(full->windowState().testFlag(Qt::WindowFullScreen));
    QCOMPARE(full->geometry(), pane->screen()->geometry());
    QCOMPARE(picture->geometry(), full->rect());
    QVERIFY(picture->isVisible());
    // The channel's name in the top-left corner, over the picture.
    auto *caption = full->findChild<QLabel *>("caption");
    QVERIFY(caption);
    QCOMPARE(caption->text(), QString("Door"));
    QVERIFY(caption->isVisible());
    QCOMPARE(caption->pos(), QPoint(8, 8));
    // childAt() skips widgets that are transparent to the mouse. Getting the picture at the
    // caption's centre shows that a double-click on the name still reaches the picture.
    QCOMPARE(full->childAt(caption->geometry().center()), picture);
    // Among siblings the last child is drawn on top, so the caption has to come after the picture
    // that was moved in.
    QCOMPARE(full->children().indexOf(caption), full->children().size() - 1);
    // The same player goes on: nothing was stopped or opened.
    QCOMPARE(pane->player(), static_cast<MediaPlayer *>(fake()));
    QVERIFY(fake()->calls.isEmpty());

    // Another key leaves it be; Ctrl+S and the menu key work there too.
    QTest::keyClick(full, Qt::Key_Space);
    QVERIFY(pane->isFullScreenOpen());
    // Activation comes in from the window system (a transient child counts
    // as active with its parent, so qWaitForWindowActive cannot tell).
    QTRY_COMPARE(QGuiApplication::focusWindow(), full->windowHandle());
    QTest::keyClick(full, Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(fake()->calls, QStringList{"snapshot"});
    // Cleared so that the check for an empty list at the end covers the leaving. Clips and
    // recordings are looked up in fields of their own.
    fake()->calls.clear();
    QTest::keyClick(full, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(fake()->clipPaths.size(), 1);
    // The same key starts and ends a recording, and it must end here: the leaving is to be tested
    // on a player with nothing going on.
    QTest::keyClick(full, Qt::Key_R, Qt::ControlModifier);
    QVERIFY(pane->isRecording());
    QTest::keyClick(full, Qt::Key_R, Qt::ControlModifier);
    QVERIFY(!pane->isRecording());
    QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, full->rect().center(),
                              full->mapToGlobal(full->rect().center()));
    QApplication::sendEvent(full, &menuKey);
    QTRY_VERIFY(openMenu(*pane));
    QCOMPARE(openMenu(*pane)->pos(), full->mapToGlobal(full->rect().center()));
    QCOMPARE(described(openMenu(*pane)).first(), QString("[x] Full screen"));
    openMenu(*pane)->close();
    QTRY_VERIFY(!openMenu(*pane));
    // Closing the menu must not be taken for leaving full screen.
    QVERIFY(pane->isFullScreenOpen());

    if (leave == "double-click") {
        emit fake()->doubleClicked(fake());
    } else if (leave == "Escape") {
        QTest::keyClick(full, Qt::Key_Escape);
    } else if (leave == "F11") {
        QTest::keyClick(full, Qt::Key_F11);
    } else if (leave == "menu") {
        emit fake()->contextMenuRequested(fake(), QPoint(5, 5));
        QTRY_VERIFY(openMenu(*pane));
        QMenu *shown = openMenu(*pane);
        QCOMPARE(described(shown).first(), QString("[x] Full screen"));
        entry(shown, "Full screen")->trigger();
        // trigger() runs the action without closing the menu, as a real click would, so it is
        // closed by hand.
        shown->close();
    } else {
        QVERIFY(full->close() == false); // the pane decides, and leaves
    }
    QVERIFY(!pane->isFullScreenOpen());
    // The picture is back as soon as full screen ends, before the window is deleted. Were it still
    // a child then, it would be destroyed along with the window.
    QCOMPARE(picture->parentWidget(), home);
    QCOMPARE(picture->geometry(), home->rect());
    QVERIFY(picture->isVisible());
    // The window outlives the leaving for a moment and is deleted from the event loop, which
    // QTRY_VERIFY runs. The pointer turns null when that happens.
    QPointer<ui::FullScreenWindow> gone(full);
    QTRY_VERIFY(gone.isNull());
    QVERIFY(fake()->calls.isEmpty());
    QVERIFY(m_errors.isEmpty());
}

void TestPictureMenu::fullScreenFollowsThePane_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<bool>("stays");
    QTest::addColumn<QStringList>("calls");
    // The calls are compared in order. When another channel is chosen the old stream is cancelled
    // before the new address opens, and the window stays.
    QTest::newRow("channel chosen: the new one shows")
        << "choose" << true << QStringList{"cancel", "open:http://user:pw@yard/cam", "EnableContextMenu=false"};
    QTest::newRow("restarted after an end")
        << "end" << true << QStringList{"cancel", "open:rtsp://door", "EnableContextMenu=false"};
    // Switching off and shutting down give the same calls: nothing is opened again, so the picture
    // goes home and the window closes.
    QTest::newRow("switched off") << "off" << false << QStringList{"cancel", "playState", "clear"};
    QTest::newRow("shut down") << "shutdown" << false << QStringList{"cancel", "playState", "clear"};
}

void TestPictureMenu::fullScreenFollowsThePane()
{
    QFETCH(QString, what);
    QFETCH(bool, stays);
    QFETCH(QStringList, calls);
    Pane *pane = makePane();
    fake()->pictureUp = true;
    pane->openFullScreen();
    QVERIFY(pane->isFullScreenOpen());
    auto *full = pane->findChild<ui::FullScreenWindow *>();
    QVERIFY(full);
    if (what == "choose") {
        // One step down in the channel list leads from "Door" to "Yard".
        QTest::keyClick(support::child<QWidget>(pane, "channel"), Qt::Key_Down);
    } else if (what == "end") {
        fake()->raiseEnded();
        // Reopening after an end waits on the timer. Moving it by hand far enough saves the test
        // the real wait.
        m_timer->advance(60000);
    } else if (what == "off") {
        pane->setOn(false);
    } else {
        pane->shutDown();
    }
    QCoreApplication::processEvents();
    QStringList got;
    // Status texts are also noted among the calls. They are not what the rows are about, so they
    // are filtered out.
    for (const QString &c : fake()->calls) {
        if (!c.startsWith("status:"))
            got << c;
    }
    QCOMPARE(got, calls);
    QCOMPARE(pane->isFullScreenOpen(), stays);
    // "full" is compared as an address and not followed, since in the rows that leave full screen
    // the window may be gone.
    QCOMPARE(fake()->picture()->parentWidget() == full, stays);
    QVERIFY(m_errors.isEmpty());
}

void TestPictureMenu::noFullScreenWithoutPicture()
{
    Pane *pane = makePane();
    // A double-click and a direct call are both tried without a picture, and neither may create a
    // window.
    emit fake()->doubleClicked(fake());
    pane->openFullScreen();
    QVERIFY(!pane->isFullScreenOpen());
    QVERIFY(!pane->findChild<ui::FullScreenWindow *>());
    QCOMPARE(fake()->picture()->parentWidget(), support::child<QWidget>(pane, "picture"));

    // Going away while full screen takes the window along.
    fake()->pictureUp = true;
    pane->openFullScreen();
    QPointer<ui::FullScreenWindow> full(pane->findChild<ui::FullScreenWindow *>());
    QVERIFY(full);
    QPointer<QWidget> picture(fake()->picture());
    // No event loop runs between this and the checks, so the window and the lent picture must be
    // deleted by the pane's destructor itself, not later.
    m_pane.reset();
    QVERIFY(full.isNull());
    QVERIFY(picture.isNull());
}

void TestPictureMenu::snapshotSavedUnderTheChannelAsked()
{
    Pane *pane = makePane();
    QSignalSpy saved(pane, &Pane::snapshotSaved);
    // Nothing is asked of a player without a picture.
    pane->saveSnapshot();
    QVERIFY(fake()->calls.isEmpty());

    fake()->pictureUp = true;
    const QDateTime before = QDateTime::currentDateTime();
    emit fake()->contextMenuRequested(fake(), QPoint(5, 5));
    QTRY_VERIFY(openMenu(*pane));
    entry(openMenu(*pane), "Save snapshot")->trigger();
    const QDateTime after = QDateTime::currentDateTime();
    QCOMPARE(fake()->calls, QStringList{"snapshot"});
    // The number of the request just made. An answer is matched by it, so it has to be kept before
    // anything else is asked.
    const quint64 request = fake()->lastSnapshot;
    // The channel changes before the player answers.
    pane->setChannel("Yard");
    fake()->raiseSnapshot(request + 7, quarters()); // not ours
    QVERIFY(saved.isEmpty());
    fake()->raiseSnapshot(request, quarters());
    QVERIFY(saved.isEmpty()); // written on another thread
    QTRY_COMPARE(saved.size(), 1);
    const QString path = saved.at(0).at(0).toString();
    QCOMPARE(QFileInfo(path).path(), pictures());
    // Exactly one entry, hidden ones included, so nothing temporary may be left beside the
    // snapshot.
    QCOMPARE(entries(pictures()), QStringList{QFileInfo(path).fileName()});
    const QRegularExpressionMatch name = QRegularExpression("^Door (\\d{4}-\\d\\d-\\d\\d \\d\\d-\\d\\d-\\d\\d)\\.png$")
                                             .match(QFileInfo(path).fileName());
    QVERIFY2(name.hasMatch(), qPrintable(path));
    const QDateTime named = QDateTime::fromString(name.captured(1), "yyyy-MM-dd HH-mm-ss");
    // The file name has whole seconds, so "before" loses its milliseconds first. Asked at
    // 12:00:05.700, the file is named 12-00-05, which would otherwise seem earlier than the
    // request.
    QVERIFY(named >= before.addMSecs(-before.time().msec()) && named <= after);
    // PNG loses nothing, but a loaded image may come in another pixel format, so it is converted
    // before the comparison.
    QCOMPARE(QImage(path).convertToFormat(QImage::Format_RGB32), quarters());
    QVERIFY(m_errors.isEmpty());
}

void TestPictureMenu::snapshotCopied()
{
    Pane *pane = makePane();
    fake()->pictureUp = true;
    // Emptied first, so that the check before the answer shows that nothing is copied until the
    // player delivers.
    QGuiApplication::clipboard()->clear();
    emit fake()->contextMenuRequested(fake(), QPoint(5, 5));
    QTRY_VERIFY(openMenu(*pane));
    entry(openMenu(*pane), "Copy snapshot")->trigger();
    QCOMPARE(fake()->calls, QStringList{"snapshot"});
    QVERIFY(QGuiApplication::clipboard()->image().isNull());
    fake()->raiseSnapshot(fake()->lastSnapshot, quarters());
    // Compared without waiting: unlike saving, copying is done as soon as the answer is in.
    QCOMPARE(QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32), quarters());
    // Copying must not even create the folder.
    QVERIFY(!QFileInfo::exists(pictures()));
    QVERIFY(m_errors.isEmpty());
}

void TestPictureMenu::snapshotFailures_data()
{
    QTest::addColumn<bool>("blockFolder"); // a file where the folder goes
    QTest::addColumn<QString>("playerError");
    QTest::addColumn<QString>("message");
    QTest::newRow("player could not take it") << false << "error running command"
                                              << "Cannot take a snapshot: error running command";
    // The %1 stands for the folder, whose path is known only at run time because the home is a
    // temporary directory.
    QTest::newRow("folder cannot be made") << true << ""
                                           << "Cannot save the snapshot: %1 is not a folder";
}

void TestPictureMenu::snapshotFailures()
{
    QFETCH(bool, blockFolder);
    QFETCH(QString, playerError);
    QFETCH(QString, message);
    Pane *pane = makePane();
    fake()->pictureUp = true;
    if (blockFolder) {
        QVERIFY(QDir().mkpath(QFileInfo(pictures()).path()));
        QFile blocker(pictures());
        // Opening for writing creates the file. It is closed at the end of this block but stays on
        // disk, where a folder of the same name can no longer be made.
        QVERIFY(blocker.open(QIODevice::WriteOnly));
    }
    // Listed after the blocker is in place, so an equal listing afterwards means that nothing was
    // added or removed.
    const QStringList before = entries(QFileInfo(pictures()).path());
    QSignalSpy saved(pane, &Pane::snapshotSaved);
    pane->saveSnapshot();
    fake()->raiseSnapshot(fake()->lastSnapshot, playerError.isEmpty() ? quarters() : QImage(), playerError);
    // The whole list is compared, so the failure must be reported once and with no second message.
    QTRY_COMPARE(m_errors, QStringList{message.contains("%1") ? message.arg(pictures()) : message});
    QVERIFY(saved.isEmpty());
    QCOMPARE(entries(QFileInfo(pictures()).path()), before);
    if (blockFolder)
        QVERIFY(QFileInfo(pictures()).isFile());
}

void TestPictureMenu::answerAfterShutdownIgnored()
{
    Pane *pane = makePane();
    fake()->pictureUp = true;
    QSignalSpy saved(pane, &Pane::snapshotSaved);
    pane->saveSnapshot();
    pane->shutDown();
    // The request was made before the shutdown and its number is right, yet the answer must be
    // dropped: no file, no signal, no message.
    fake()->raiseSnapshot(fake()->lastSnapshot, quarters());
    QCoreApplication::processEvents();
    QVERIFY(saved.isEmpty());
    QVERIFY(m_errors.isEmpty());
    QVERIFY(!QFileInfo::exists(pictures()));

    // A file being written when the pane shuts down is finished quietly,
    // even one that fails.
    Pane *other = makePane();
    QSignalSpy otherSaved(other, &Pane::snapshotSaved);
    fake()->pictureUp = true;
    QVERIFY(QDir().mkpath(QFileInfo(pictures()).path()));
    // The blocked folder makes the write fail, so there is an error that would be reported if the
    // pane still listened.
    QFile blocker(pictures());
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    other->saveSnapshot();
    fake()->raiseSnapshot(fake()->lastSnapshot, quarters());
    // Here the answer comes first and the shutdown second, so the writer is already at work.
    other->shutDown();
    // Writers are children of the pane. Waiting until none is left makes sure the failure has
    // happened before its silence is checked.
    QTRY_VERIFY(other->findChildren<ui::SnapshotWriter *>().isEmpty());
    // Delivers what the writer may have queued before it went.
    QCoreApplication::processEvents();
    QVERIFY(otherSaved.isEmpty());
    QVERIFY(m_errors.isEmpty());
}

// "Save the last 30 s" asks the player for 30 s into a new file named
// after the channel, and the status line says for a while what came of it.
void TestPictureMenu::clipSavedAndSaid_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("said");
    // The length is rounded to whole seconds: 30.4 reads as 30 and 11.6 as 12, where cutting off
    // the fraction would give 11.
    QTest::newRow("all 30 s") << 30.4 << ""
                              << "Saved 30 s";
    QTest::newRow("less, right after an open") << 11.6 << ""
                                               << "Saved 12 s";
    QTest::newRow("a failure in words") << 0.0 << "disk full"
                                        << "Not saved: disk full";
}

void TestPictureMenu::clipSavedAndSaid()
{
    QFETCH(double, seconds);
    QFETCH(QString, error);
    QFETCH(QString, said);
    Pane *pane = makePane();
    fake()->pictureUp = true;
    fake()->raisePlaybackStarted();
    fake()->calls.clear();
    emit fake()->contextMenuRequested(fake(), QPoint(5, 5));
    QTRY_VERIFY(openMenu(*pane));
    entry(openMenu(*pane), "Save the last 30 s")->trigger();
    openMenu(*pane)->close();
    QCOMPARE(fake()->clipPaths.size(), 1);
    QCOMPARE(fake()->clipSeconds, 30.0);
    const QFileInfo file(fake()->clipPaths[0]);
    QCOMPARE(file.path(), videos());
    QVERIFY2(file.fileName().startsWith("Door ") && file.fileName().endsWith(".mkv"), qPrintable(file.fileName()));
    // The file is already there before the player has reported the clip as saved.
    QVERIFY(file.exists());
    QVERIFY(fake()->calls.isEmpty());

    fake()->raiseClipSaved(1, seconds, error);
    QCOMPARE(pane->status().text(), said);
    QCOMPARE(fake()->statusLine, said);
    // Gone by itself, the line as it was before.
    QTRY_COMPARE_WITH_TIMEOUT(pane->status().state(), stream::StatusLine::State::Quiet, 15000);
    QCOMPARE(fake()->statusLine, QString());
    QVERIFY(m_errors.isEmpty());
}

// "Record" starts a recording into a new file and marks the picture; it
// goes on in a new file after a reopen or a clip, and ends as the pane
// does.
void TestPictureMenu::recordingFollowsThePane_data()
{
    QTest::addColumn<QString>("then");
    QTest::addColumn<int>("files");    // recordings started in all
    QTest::addColumn<bool>("goesOn");  // still recording after it
    QTest::addColumn<QString>("said"); // the status line after it
    // An end the user asked for leaves the status line empty, and one the player reports as a
    // failure gives its reason there.
    QTest::newRow("Record again") << "menu" << 1 << false << "";
    QTest::newRow("switched off") << "off" << 1 << false << "";
    QTest::newRow("another channel") << "channel" << 1 << false << "";
    QTest::newRow("the same channel chosen again") << "same channel" << 1 << true << "";
    QTest::newRow("opened again") << "reopen" << 2 << true << "";
    QTest::newRow("a clip took the writer") << "clip" << 2 << true << "Saved 30 s";
    QTest::newRow("disk full") << "disk full" << 1 << false << "Recording stopped: disk full";
    QTest::newRow("write failed") << "write failed" << 1 << false << "Recording stopped: cannot write";
    QTest::newRow("no picture size") << "no picture size" << 1 << false << "Recording stopped: no picture size yet";
}

void TestPictureMenu::recordingFollowsThePane()
{
    QFETCH(QString, then);
    QFETCH(int, files);
    QFETCH(bool, goesOn);
    QFETCH(QString, said);
    Pane *pane = makePane();
    fake()->pictureUp = true;
    fake()->raisePlaybackStarted();
    emit fake()->contextMenuRequested(fake(), QPoint(5, 5));
    QTRY_VERIFY(openMenu(*pane));
    entry(openMenu(*pane), "Record")->trigger();
    openMenu(*pane)->close();
    QVERIFY(pane->isRecording());
    QCOMPARE(fake()->recordingPaths.size(), 1);
    const QFileInfo file(fake()->recordingPath);
    QCOMPARE(file.path(), videos());
    QVERIFY2(file.fileName().startsWith("Door ") && file.fileName().endsWith(".mkv"), qPrintable(file.fileName()));
    // The mark shows with zero time right at the start, not after the first second.
    QCOMPARE(fake()->recordingMark, QString("REC 00:00"));
    QTRY_VERIFY(!openMenu(*pane));
    emit fake()->contextMenuRequested(fake(), QPoint(5, 5));
    QTRY_VERIFY(openMenu(*pane));
    QVERIFY(described(openMenu(*pane)).contains("[x] Record"));
    openMenu(*pane)->close();
    QTRY_VERIFY(!openMenu(*pane));

    if (then == "menu") {
        emit fake()->contextMenuRequested(fake(), QPoint(5, 5));
        QTRY_VERIFY(openMenu(*pane));
        entry(openMenu(*pane), "Record")->trigger();
        openMenu(*pane)->close();
    } else if (then == "off") {
        pane->setOn(false);
    } else if (then == "channel") {
        pane->setChannel("Yard");
    } else if (then == "same channel") {
        // Written in lower case on purpose: it names the channel already chosen, "Door", so the
        // recording must go on in the same file.
        pane->setChannel("door");
    } else if (then == "reopen") {
        fake()->pictureUp = false;
        fake()->raiseRecordingEnded(RecordingEnd::StreamEnded);
        // While the picture is away no new file is started, so the count stays at 1. It becomes 2
        // when playback starts again below.
        QCOMPARE(fake()->recordingPaths.size(), 1);
        fake()->pictureUp = true;
        fake()->raisePlaybackStarted();
    } else if (then == "clip") {
        // The clip interrupts the recording, which has to go on in a second file at once. The
        // report of the saved clip comes last and sets the status text.
        pane->saveClip();
        fake()->raiseRecordingEnded(RecordingEnd::Interrupted);
        fake()->raiseClipSaved(1, 30, QString());
    } else if (then == "disk full") {
        fake()->raiseRecordingEnded(RecordingEnd::DiskFull);
    } else if (then == "no picture size") {
        fake()->raiseRecordingEnded(RecordingEnd::NotDescribed);
    } else {
        fake()->raiseRecordingEnded(RecordingEnd::WriteFailed);
    }
    QCOMPARE(fake()->recordingPaths.size(), files);
    QCOMPARE(pane->isRecording(), goesOn);
    // The pane and the player must agree, so that neither believes in a recording the other has
    // ended.
    QCOMPARE(fake()->isRecording(), goesOn);
    QCOMPARE(fake()->recordingMark.startsWith("REC "), goesOn);
    QCOMPARE(pane->status().text(), said);
    // A recording that breaks off is told on the status line; no message may reach the error sink.
    QVERIFY(m_errors.isEmpty());
}

// Makes the application object and runs the slots. The class is declared in this .cpp, so the
// generated moc code has to be included after it.
QTEST_MAIN(TestPictureMenu)
#include "tst_picturemenu.moc"
