// SPDX-License-Identifier: GPL-2.0-or-later
#include "pane/Pane.h"
#include "platform/text/AppError.h"
#include "platform/ui/ErrorBox.h"
#include "tests/support/Child.h"
#include "tests/support/FakePlayer.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ManualTimer.h"

#include <QtTest>

namespace {

using support::child;

// The player calls that matter for starting and stopping, without the
// status lines.
QStringList playerCalls(const FakePlayer *p)
{
    QStringList out;
    for (const QString &c : p->calls) {
        if (!c.startsWith("status:"))
            out << c;
    }
    return out;
}

// Counts the opens recorded since `calls` was last cleared. makePane() clears the list, so a count
// of 1 after the first setOn(true) is that start alone. The tests take the count before and after
// a step to see whether the step started anything.
int countOpens(const FakePlayer *p)
{
    return int(p->calls.filter(QRegularExpression("^open:")).size());
}

} // namespace

// Drives one Pane against a fake player and a hand-moved clock, so that no test waits in real
// time. A test makes the pane with makePane(), acts on it or raises player events through fake(),
// lets posted work run with advance() or processEvents(), and then compares the recorded player
// calls, status text and errors. Starts are posted, so a check made before events are processed
// sees none of them. Qt Test runs every test function on the same object, so init() and cleanup()
// have to separate one test from the next.
class TestPane : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void partsFillThePane();
    void sizeFor_data();
    void sizeFor();
    void chooseChannel_data();
    void chooseChannel();
    void clearOn_data();
    void clearOn();
    void setChannelsKeepsChoiceByName();
    void idleTextSaysWhatToDo_data();
    void idleTextSaysWhatToDo();
    void duplicateNamesPlayFirst();
    void nothingChosen_data();
    void nothingChosen();
    void eventsWhileOff();
    void nothingAfterShutdown();
    void failingPlayerShowsErrorPerRequest();
    void pacingGrowsWhileNothingShows();
    void pacingAfterPlayedStream();
    void userActionStartsAtOnceAndResets();
    void shutdownCancelsPendingRestart();
    void countdownRunsOnThePaneClock();
    void countdownSaysWhy_data();
    void countdownSaysWhy();
    void reasonStaysWhileRetrying();
    void statusFollowsThePlayer();
    void playerThatCannotBeMade();

private:
    // Replaces the pane, the timer and the player that fake() returns, so pointers taken from an
    // earlier call in the same test must not be used afterwards.
    Pane *makePane(const QStringList &channels = {});
    void advance(qint64 ms);
    // The factory outlives the single tests and its list keeps growing, so the last entry is the
    // player of the newest pane. It needs a makePane() first, since last() must not be called on
    // an empty list.
    FakePlayer *fake() const { return m_factory.players.last(); }

    // Declared before m_pane, so it is destroyed after it: the pane was given a reference to this
    // factory.
    FakePlayerFactory m_factory;
    // Not owned: the timer itself is handed to the pane. The pointer is only good for the current
    // pane, from one makePane() until that pane is destroyed.
    ManualTimer *m_timer = nullptr;
    std::unique_ptr<Pane> m_pane;
    // What the pane would have shown in an error box, in order, collected by the sink that init()
    // installs.
    QStringList m_errors;
};

void TestPane::init()
{
    m_errors.clear();
    // Errors go into a list instead of a dialog, which would wait for a user and hang the test
    // run.
    ui::setErrorSink([this](const QString &m) { m_errors << m; });
}

void TestPane::cleanup()
{
    // The pane goes first, while the sink is still in place, so an error raised during its
    // destruction is still caught by the list.
    m_pane.reset();
    ui::setErrorSink({});
}

// Builds a pane that is switched off, with its channels set but none chosen, and an empty call
// record.
Pane *TestPane::makePane(const QStringList &channels)
{
    auto timer = std::make_unique<ManualTimer>();
    // The raw pointer has to be taken before std::move below leaves `timer` empty.
    m_timer = timer.get();
    m_pane = std::make_unique<Pane>(nullptr, "pane1", m_factory, false, std::move(timer));
    m_pane->setChannels(ChannelList::fromLines(channels));
    // Work posted during construction and by setChannels() runs now, so that the clear() below
    // removes its calls and a test sees only what it caused itself.
    QCoreApplication::processEvents();
    fake()->calls.clear();
    return m_pane.get();
}

// Moving the clock alone is not enough: a restart that falls due posts its start, and that runs
// only when events are processed. All the posted work of one call runs after the whole step, so
// tests that care about the order of ticks advance in small steps.
void TestPane::advance(qint64 ms)
{
    m_timer->advance(ms);
    QCoreApplication::processEvents();
}

// The row of controls at the top, the channel list at the bottom and the
// picture between them fill the pane at every size, one under the other.
void TestPane::partsFillThePane()
{
    Pane *pane = makePane({"Door=rtsp://door"});
    pane->show();
    auto *on = child<QCheckBox>(pane, "on");
    auto *audio = child<QRadioButton>(pane, "audio");
    auto *controls = child<QWidget>(pane, "controls");
    for (int zoom : {100, 150}) {
        pane->resize(pane->sizeFor(zoom));
        const QRect row = controls->geometry();
        const QRect picture = child<QWidget>(pane, "picture")->geometry();
        const QRect channel = child<QWidget>(pane, "channelPanel")->geometry();
        QCOMPARE(row.topLeft(), QPoint(0, 0));
        QCOMPARE(row.width(), pane->width());
        // QRect::bottom() is top + height - 1, hence the ones. With a row 20 high its bottom is
        // 19, so the picture starts at 20; with the channel panel at 100 the picture is 100 - 19 -
        // 1 = 80 high and ends at 99, leaving neither gap nor overlap.
        QCOMPARE(picture, QRect(0, row.bottom() + 1, pane->width(), channel.top() - row.bottom() - 1));
        QVERIFY(picture.height() > 0);
        QCOMPARE(channel.width(), pane->width());
        QCOMPARE(channel.bottom(), pane->height() - 1);
        QCOMPARE(child<QComboBox>(pane, "channel")->width(), pane->width());
        // The On box, then the Audio button, in the row.
        QCOMPARE(on->parentWidget(), controls);
        QCOMPARE(audio->parentWidget(), controls);
        QVERIFY(controls->rect().contains(on->geometry()));
        QVERIFY(controls->rect().contains(audio->geometry()));
        QVERIFY(on->geometry().center().x() < audio->geometry().center().x());
    }
}

void TestPane::sizeFor_data()
{
    QTest::addColumn<int>("zoom");
    QTest::addColumn<QSize>("size");
    // The width scales fully, 160 * zoom / 100, but the height only in part: all four rows fit 69
    // + 112 * zoom / 100. At 75 that is 69 + 84 = 153, at 200 it is 69 + 224 = 293.
    QTest::newRow("75") << 75 << QSize(120, 153);
    QTest::newRow("100") << 100 << QSize(160, 181);
    QTest::newRow("150") << 150 << QSize(240, 237);
    QTest::newRow("200") << 200 << QSize(320, 293);
}

void TestPane::sizeFor()
{
    QFETCH(int, zoom);
    QFETCH(QSize, size);
    QCOMPARE(makePane()->sizeFor(zoom), size);
}

void TestPane::chooseChannel_data()
{
    QTest::addColumn<bool>("wasOn");
    QTest::addColumn<QStringList>("calls");
    const QString open = "open:http://yard";
    // One start request is the run cancel, open, EnableContextMenu=false. A choice made while the
    // pane is off also switches it on, and the pane then goes through that run twice, both times
    // with the new channel's URL.
    QTest::newRow("off: two start requests")
        << false << QStringList{"cancel", open, "EnableContextMenu=false", "cancel", open, "EnableContextMenu=false"};
    QTest::newRow("on: one start request") << true << QStringList{"cancel", open, "EnableContextMenu=false"};
}

void TestPane::chooseChannel()
{
    QFETCH(bool, wasOn);
    QFETCH(QStringList, calls);
    Pane *pane = makePane({"Door=rtsp://door", "Yard=http://yard"});
    // Choosing from code leaves the pane off, unlike the key press below. It also puts the list on
    // its first entry, so that one Key_Down lands on Yard. The lower case name still finds "Door".
    pane->setChannel("door");
    if (wasOn) {
        pane->setOn(true);
        QCoreApplication::processEvents();
        // Drops the calls of the start just made, so that the comparison holds only those caused
        // by the key press.
        fake()->calls.clear();
    }
    // The user picks the next channel.
    QTest::keyClick(child<ui::ComboBox>(pane, "channel"), Qt::Key_Down);
    // The switch is on at once, while the player is touched only after events are processed.
    QVERIFY(pane->isOn());
    QVERIFY(playerCalls(fake()).isEmpty()); // posted, not run yet
    QCoreApplication::processEvents();
    QCOMPARE(playerCalls(fake()), calls);
    QCOMPARE(pane->channel(), QString("Yard"));
}

void TestPane::clearOn_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<QStringList>("calls");
    // Either way the picture goes black.
    QTest::newRow("opening: cancel only")
        << int(stream::PlayState::Waiting) << QStringList{"cancel", "playState", "clear"};
    QTest::newRow("playing: cancel and stop")
        << int(stream::PlayState::Playing) << QStringList{"cancel", "playState", "stop", "clear"};
}

void TestPane::clearOn()
{
    QFETCH(int, state);
    QFETCH(QStringList, calls);
    Pane *pane = makePane({"Door=rtsp://door"});
    pane->setOn(true);
    QCoreApplication::processEvents();
    // Set by hand, because the fake's state has to be what the row asks for at the moment the pane
    // is switched off.
    fake()->state = stream::PlayState(state);
    fake()->calls.clear();
    pane->setOn(false);
    // No events are processed before this check: switching off reaches the player directly, not
    // through a posted request as a start does.
    QCOMPARE(playerCalls(fake()), calls);
}

void TestPane::setChannelsKeepsChoiceByName()
{
    Pane *pane = makePane({"Door=rtsp://door", "Yard=http://yard"});
    pane->setChannel("yard");
    QCOMPARE(pane->channel(), QString("Yard"));
    pane->setChannels(ChannelList::fromLines(QStringList{"garage=x", "YARD=http://new-yard"}));
    // The names match without regard to case, and channel() then gives the spelling of the new
    // list, not the one chosen earlier.
    QCOMPARE(pane->channel(), QString("YARD"));
    QCOMPARE(child<ui::ComboBox>(pane, "channel")->count(), 2);
    pane->setChannels(ChannelList::fromLines(QStringList{"garage=x"}));
    // A choice whose name is gone is dropped; it does not move to another entry, although "garage"
    // is there.
    QCOMPARE(pane->channel(), QString());
    // Nothing is started or stopped by a new list.
    QCoreApplication::processEvents();
    QVERIFY(playerCalls(fake()).isEmpty());
}

void TestPane::idleTextSaysWhatToDo_data()
{
    QTest::addColumn<QStringList>("channels");
    // "on" and "off" are commands too: both choose Door from code and switch the pane on, and
    // "off" switches it off again. Any other value, the empty one included, goes to setChannel()
    // as a name.
    QTest::addColumn<QString>("chosen"); // "key": the user picks the first with the keyboard
    QTest::addColumn<QString>("text");
    const QString none = "No channels yet: add them with Settings...";
    const QString choose = "Choose a channel below";
    QTest::newRow("no channels") << QStringList{} << QString() << none;
    QTest::newRow("none chosen") << QStringList{"Door=rtsp://door"} << QString() << choose;
    // Chosen and switched off: it says so on black.
    QTest::newRow("chosen from code, off") << QStringList{"Door=rtsp://door"} << "Door"
                                           << "Off";
    QTest::newRow("chosen from code, then on") << QStringList{"Door=rtsp://door"} << "on" << QString();
    QTest::newRow("on, then off again") << QStringList{"Door=rtsp://door"} << "off"
                                        << "Off";
    // The user's choice switches it on.
    QTest::newRow("chosen by the user") << QStringList{"Door=rtsp://door"} << "key" << QString();
    QTest::newRow("chosen, not in the list") << QStringList{"Door=rtsp://door"} << "Yard" << choose;
}

void TestPane::idleTextSaysWhatToDo()
{
    QFETCH(QStringList, channels);
    QFETCH(QString, chosen);
    QFETCH(QString, text);
    Pane *pane = makePane(channels);
    if (chosen == "key") {
        QTest::keyClick(child<ui::ComboBox>(pane, "channel"), Qt::Key_Down);
    } else if (chosen == "on" || chosen == "off") {
        pane->setChannel("Door");
        pane->setOn(true);
        if (chosen == "off")
            pane->setOn(false);
    } else {
        pane->setChannel(chosen);
    }
    // Read without processing events, so the text has to follow each change directly rather than
    // wait for the posted start.
    QCOMPARE(fake()->idleText, text);
    // A new list that drops the chosen channel, then one without any.
    pane->setChannels(ChannelList::fromLines(QStringList{"Garage=http://garage"}));
    // Holds for the rows that left the pane switched on as well: a missing choice counts for more
    // than the switch.
    QCOMPARE(fake()->idleText, QString("Choose a channel below"));
    pane->setChannels(ChannelList());
    QCOMPARE(fake()->idleText, QString("No channels yet: add them with Settings..."));
}

void TestPane::duplicateNamesPlayFirst()
{
    Pane *pane = makePane({"Cam=http://first", "cam=http://second"});
    QCOMPARE(child<ui::ComboBox>(pane, "channel")->count(), 2);
    // The second entry is selected, yet the first one plays: the pane finds its URL by name, "cam"
    // equals "Cam" when case is ignored, and the first match wins. Two such channels cannot be
    // told apart by the pane.
    child<ui::ComboBox>(pane, "channel")->setItemIndex(1);
    pane->setOn(true);
    QCoreApplication::processEvents();
    QVERIFY(fake()->calls.contains("open:http://first"));
    QVERIFY(!fake()->calls.contains("open:http://second"));
}

void TestPane::nothingChosen_data()
{
    QTest::addColumn<QStringList>("channels");
    QTest::addColumn<QString>("opened");
    // With nothing chosen the pane looks for the empty name. A line that starts with "=" has just
    // that name, so its URL is opened, and the first of two such lines wins. Where no line has an
    // empty name, open is still called once, with an empty URL.
    QTest::newRow("line starting with =")
        << QStringList{"a=1", "=http://unnamed", "=http://later"} << "open:http://unnamed";
    QTest::newRow("empty URL") << QStringList{"a=1", "plain"} << "open:";
    QTest::newRow("empty list") << QStringList{} << "open:";
}

void TestPane::nothingChosen()
{
    QFETCH(QStringList, channels);
    QFETCH(QString, opened);
    Pane *pane = makePane(channels);
    pane->setOn(true);
    QCoreApplication::processEvents();
    QCOMPARE(fake()->calls.filter(QRegularExpression("^open:")), QStringList{opened});
}

void TestPane::eventsWhileOff()
{
    // A pane the user switched off does not come back by itself.
    makePane({"Door=rtsp://door"});
    fake()->raiseEnded();
    fake()->raiseError("refused");
    // Longer than any restart delay in these tests, the 30 s after refused credentials included,
    // so a restart that was wrongly scheduled would have come by now.
    advance(60000);
    QCOMPARE(countOpens(fake()), 0);
}

void TestPane::nothingAfterShutdown()
{
    Pane *pane = makePane({"Door=rtsp://door"});
    pane->setOn(true);
    QCoreApplication::processEvents();
    pane->shutDown();
    // Shutting down must not look like the user switching off, or the pane would be saved as off.
    QVERIFY(pane->isOn()); // kept for saving
    fake()->calls.clear();
    fake()->raiseEnded();
    fake()->raiseError("x");
    advance(60000);
    QCOMPARE(countOpens(fake()), 0);
}

void TestPane::failingPlayerShowsErrorPerRequest()
{
    Pane *pane = makePane({"Door=rtsp://door", "Yard=http://yard"});
    fake()->failing = true;
    QTest::keyClick(child<ui::ComboBox>(pane, "channel"), Qt::Key_Down);
    QCoreApplication::processEvents();
    // Two messages, because a choice made while off gives two start requests and each of them
    // reports its own failure.
    QCOMPARE(m_errors, QStringList({"Interface not supported", "Interface not supported"}));
    // A failing cancel skips the open.
    QCOMPARE(countOpens(fake()), 0);
}

void TestPane::pacingGrowsWhileNothingShows()
{
    Pane *pane = makePane({"Door=rtsp://door"});
    pane->setOn(true);
    QCoreApplication::processEvents();
    QCOMPARE(countOpens(fake()), 1);

    // Each open that fails before a frame waits twice as long, from its start,
    // up to 5 s.
    const QList<qint64> waits{1000, 2000, 4000, 5000, 5000, 5000};
    qint64 started = m_timer->nowMs();
    for (qint64 wait : waits) {
        // The failure comes 100 ms into the open. Were the wait counted from the failure instead
        // of the start, the reopening would be 100 ms late and the check after advance(1) would
        // fail.
        advance(100);
        fake()->raiseError("refused");
        QVERIFY2(pane->status().text().startsWith("Reconnecting in "), qPrintable(pane->status().text()));
        const int before = countOpens(fake());
        // One millisecond short of the due time, so that the two checks pin the restart to the
        // exact millisecond.
        m_timer->advanceTo(started + wait - 1);
        QCoreApplication::processEvents();
        QCOMPARE(countOpens(fake()), before); // not yet
        advance(1);
        QCOMPARE(countOpens(fake()), before + 1);
        // The restart ran inside advance(1), so the clock still shows the time of the new start,
        // from which the next wait counts.
        started = m_timer->nowMs();
    }
}

void TestPane::pacingAfterPlayedStream()
{
    Pane *pane = makePane({"Door=rtsp://door"});
    pane->setOn(true);
    QCoreApplication::processEvents();
    advance(100);
    fake()->raiseError("refused"); // the next failure would wait 2 s
    // 100 + 900 reaches the 1 s due time counted from the first start.
    advance(900);
    QCOMPARE(countOpens(fake()), 2);

    // This open shows a frame and plays for a while: its end reopens at once.
    fake()->raisePlaybackStarted();
    advance(20000);
    fake()->raiseEnded();
    // Enough to reopen without moving the clock: 20 s have passed since the last start, far more
    // than the 1 s that must lie between two.
    QCoreApplication::processEvents();
    QCOMPARE(countOpens(fake()), 3);

    // A short stream that played still keeps 1 s between starts.
    fake()->raisePlaybackStarted();
    advance(300);
    fake()->raiseEnded();
    // 300 + 600 is 900 ms since the last start, still too early; the 100 ms below complete the
    // second.
    advance(600);
    QCOMPARE(countOpens(fake()), 3);
    advance(100);
    QCOMPARE(countOpens(fake()), 4);
    // And the failure delay started over.
    advance(50);
    fake()->raiseError("gone");
    // 50 + 950 makes 1 s since the last start. Had the earlier failure still counted, the wait
    // would be 2 s and this open would be missing.
    advance(950);
    QCOMPARE(countOpens(fake()), 5);
}

void TestPane::userActionStartsAtOnceAndResets()
{
    Pane *pane = makePane({"Door=rtsp://door", "Yard=http://yard"});
    pane->setOn(true);
    QCoreApplication::processEvents();
    // Four failures are enough to bring the delay from 1000 by doubling to its limit of 5000. The
    // 30 s after each let the restart happen before the next failure.
    for (int i = 0; i < 4; ++i) {
        fake()->raiseError("refused");
        advance(30000);
    }
    QCOMPARE(pane->restartDelayMs(), 5000);
    fake()->raiseError("refused"); // a 5 s wait is pending
    const int before = countOpens(fake());
    QTest::keyClick(child<ui::ComboBox>(pane, "channel"), Qt::Key_Down);
    QCoreApplication::processEvents();
    // Exactly one more: the pane was already on, so the choice is a single start request, and the
    // waiting restart must not add a second.
    QCOMPARE(countOpens(fake()), before + 1);
    QCOMPARE(pane->restartDelayMs(), 1000);
    // The pending restart went with the user's start.
    advance(15000);
    QCOMPARE(countOpens(fake()), before + 1);
}

void TestPane::shutdownCancelsPendingRestart()
{
    Pane *pane = makePane({"Door=rtsp://door"});
    pane->setOn(true);
    QCoreApplication::processEvents();
    fake()->raiseError("refused");
    pane->shutDown();
    advance(60000);
    QCOMPARE(countOpens(fake()), 1);

    // Clearing "On" cancels it too.
    Pane *other = makePane({"Door=rtsp://door"});
    other->setOn(true);
    QCoreApplication::processEvents();
    fake()->raiseError("refused");
    other->setOn(false);
    advance(60000);
    QCOMPARE(countOpens(fake()), 1);
}

void TestPane::countdownRunsOnThePaneClock()
{
    Pane *pane = makePane({"Door=rtsp://door"});
    pane->setChannel("Door");
    pane->setOn(true);
    QCoreApplication::processEvents();
    fake()->raiseError("refused"); // 1 s after the first start
    advance(1000);
    advance(500);
    fake()->raiseError("refused"); // 2 s after the second
    advance(1500);
    QCOMPARE(countOpens(fake()), 3);
    fake()->calls.clear();
    fake()->raiseError("refused"); // 4 s after the third, at 3000
    for (int i = 0; i < 4; ++i)
        advance(1000);
    // The whole record is compared, status lines included, to fix their order: the failure first,
    // then the countdown at once, one line for each further second, and at the fourth second the
    // start. The failure came at the moment of the third start, so the full 4 s are counted down.
    QCOMPARE(fake()->calls, QStringList({"status:refused", "status:Reconnecting in 4 s", "status:Reconnecting in 3 s",
                                         "status:Reconnecting in 2 s", "status:Reconnecting in 1 s", "cancel",
                                         "open:rtsp://door", "EnableContextMenu=false", "status:Connecting..."}));
    QCOMPARE(pane->status().state(), stream::StatusLine::State::Connecting);
    QCOMPARE(fake()->statusLine, QString("Connecting..."));
}

void TestPane::countdownSaysWhy_data()
{
    QTest::addColumn<QString>("reason");
    QTest::addColumn<stream::RetryClass>("retry");
    QTest::addColumn<QStringList>("statuses");
    QTest::addColumn<QString>("logged");
    // The failure is said, then the countdown at once: the reason in short
    // where one is known, else the whole message.
    QTest::newRow("no reason known") << QString() << stream::RetryClass::Ordinary
                                     << QStringList{"status:Cannot play rtsp://door: refused",
                                                    "status:Reconnecting in 1 s"}
                                     << "pane1 failed - restart in 1 s";
    QTest::newRow("not found") << "Not found (404)" << stream::RetryClass::Ordinary
                               << QStringList{"status:Not found (404)", "status:Not found (404) \u00B7 retry in 1 s"}
                               << "pane1 failed - restart in 1 s: Not found (404)";
    // Refused credentials wait long, so that the camera locks nobody out.
    QTest::newRow("wrong password") << "Wrong password" << stream::RetryClass::Auth
                                    << QStringList{"status:Wrong password",
                                                   "status:Wrong password \u00B7 retry in 30 s",
                                                   "status:Wrong password \u00B7 retry in 29 s"}
                                    << "pane1 failed - restart in 30 s: Wrong password";
}

void TestPane::countdownSaysWhy()
{
    QFETCH(QString, reason);
    QFETCH(stream::RetryClass, retry);
    QFETCH(QStringList, statuses);
    QFETCH(QString, logged);
    Pane *pane = makePane({"Door=rtsp://door"});
    pane->setChannel("Door");
    pane->setOn(true);
    QCoreApplication::processEvents();
    // Marks where the record stands, so that the status lines of the first start are left out of
    // the comparison.
    const qsizetype from = fake()->calls.size();
    support::LogCapture log;
    fake()->raiseError("Cannot play rtsp://door: refused", stream::FailureReason{reason, "refused", retry});
    QCOMPARE(log.matching("quadview.pane", {"restart"}), QStringList{"quadview.pane: " + logged});
    // The failure itself gives the first two status lines; each further one needs a second to
    // pass. The rows with a 1 s delay have only two, so the clock stands still and no restart can
    // disturb the count of opens below.
    for (int i = 2; i < statuses.size(); ++i)
        advance(1000);
    QCOMPARE(fake()->calls.mid(from).filter(QRegularExpression("^status:")), statuses);
    QCOMPARE(countOpens(fake()), 1);
    // Nothing live is up while it waits: the last frame is dimmed.
    QVERIFY(fake()->frameDimmed);

    // Once the stream plays again, a later countdown no longer names the
    // old reason.
    for (int i = 0; i < 31 && countOpens(fake()) < 2; ++i)
        advance(1000);
    QCOMPARE(countOpens(fake()), 2);
    fake()->raisePlaybackStarted();
    QVERIFY(!fake()->frameDimmed);
    // The stream ends at the very time it was started, so the 1 s between starts has yet to pass
    // and a countdown appears whose text can be checked.
    fake()->raiseEnded();
    QVERIFY2(pane->status().text().startsWith("Reconnecting in "), qPrintable(pane->status().text()));
}

// An open that took long to fail is tried again at once: its reason stays
// in the status line while it is.
void TestPane::reasonStaysWhileRetrying()
{
    Pane *pane = makePane({"Door=rtsp://door"});
    pane->setChannel("Door");
    pane->setOn(true);
    QCoreApplication::processEvents();
    // More than the 1 s wait after a first failure, which counts from the start. It is already
    // over when the error comes, so there is no countdown and the open follows as soon as events
    // are processed.
    advance(15000);
    fake()->raiseError("Cannot play rtsp://door: nothing came in 15 s", stream::FailureReason{"No answer", "", {}});
    QCoreApplication::processEvents();
    QCOMPARE(countOpens(fake()), 2);
    QCOMPARE(pane->status().text(), QString("No answer \u00B7 retrying"));
    QCOMPARE(fake()->statusLine, pane->status().text());
    // Switched off meanwhile, the pane is black and says nothing.
    pane->setOn(false);
    QCOMPARE(pane->status().state(), stream::StatusLine::State::Quiet);
    QCOMPARE(fake()->statusLine, QString());
}

// The line follows the player's news: connecting until it plays, again
// when the player opens its stream anew by itself, nothing once it plays.
void TestPane::statusFollowsThePlayer()
{
    Pane *pane = makePane({"Door=rtsp://door"});
    pane->setChannel("Door");
    pane->setOn(true);
    QCoreApplication::processEvents();
    QCOMPARE(fake()->statusLine, QString("Connecting..."));
    fake()->raisePlaybackStarted();
    QCOMPARE(fake()->statusLine, QString());
    fake()->raiseReopened();
    QCOMPARE(pane->status().state(), stream::StatusLine::State::Connecting);
    QCOMPARE(fake()->statusLine, QString("Connecting..."));
    fake()->raisePlaybackStarted();
    QCOMPARE(pane->status().state(), stream::StatusLine::State::Quiet);
    // Still the first open: a player that reopens its stream by itself changes the status line
    // only, and the pane must not start it a second time.
    QCOMPARE(countOpens(fake()), 1);
}

void TestPane::playerThatCannotBeMade()
{
    // A factory of its own, so that the failure set up here cannot reach the shared one that
    // makePane() uses.
    FakePlayerFactory failing;
    failing.failAt(1, "No media player");
    try {
        // The error leaves the constructor as an exception, so no half-made pane remains and the
        // caller has to catch it. Reaching the next line means that nothing was thrown.
        Pane pane(nullptr, "pane1", failing, false);
        QFAIL("no error");
    } catch (const AppError &e) {
        QCOMPARE(e.message(), QString("No media player"));
    }
}

// The pane is made of widgets, which need a full application object with an event loop.
QTEST_MAIN(TestPane)
#include "tst_pane.moc"
