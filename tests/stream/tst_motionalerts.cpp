// SPDX-License-Identifier: GPL-2.0-or-later
#include "stream/MotionAlerts.h"
#include "tests/support/ManualTimer.h"

#include <QtTest>

namespace {

// Motion starts on a channel's picture at a time, with the user looking at
// the window or not; told: whether the user is to be told.
struct Start {
    // Milliseconds on the test's clock. The starts of a row stand in rising order, since the clock
    // is only moved forward to each.
    qint64 at = 0;
    QString channel;
    bool looking = false;
    bool told = false;
    // Comes last with a default, so a row that leaves it out has a channel that is watched and
    // asks to be told.
    stream::MotionSetting setting{stream::MotionLevel::Normal, true};
};

} // namespace

// Lets the list travel through a test data column, which holds its values as QVariant. The macro
// has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(QList<Start>)

class TestMotionAlerts : public QObject {
    Q_OBJECT
private slots:
    void toldWhileAway_data();
    void toldWhileAway();
};

void TestMotionAlerts::toldWhileAway_data()
{
    using stream::MotionLevel;
    // Watched but not asking, while `off` below asks but is not watched: each fails on one
    // condition alone.
    const stream::MotionSetting quiet{MotionLevel::High, false};
    const stream::MotionSetting off{MotionLevel::Off, true};
    QTest::addColumn<QList<Start>>("starts");
    QTest::newRow("away: told") << QList<Start>{{0, "Door", false, true}};
    QTest::newRow("looking: not told") << QList<Start>{{0, "Door", true, false}};
    QTest::newRow("a channel that does not ask") << QList<Start>{{0, "Door", false, false, quiet}};
    QTest::newRow("a channel not watched") << QList<Start>{{0, "Door", false, false, off}};
    // The minute runs from the last start that was told, and its end is included: 59999 is too
    // early, 60000 is told. From there 90000 is only 30000 on, and 130000 is 70000 on.
    QTest::newRow("once a minute") << QList<Start>{{0, "Door", false, true},      {1000, "Door", false, false},
                                                   {59999, "Door", false, false}, {60000, "Door", false, true},
                                                   {90000, "Door", false, false}, {130000, "Door", false, true}};
    // Yard was told at 10, so its own minute is over at 60010, whatever Door and Garage did in
    // between.
    QTest::newRow("each channel its own minute") << QList<Start>{{0, "Door", false, true},
                                                                 {10, "Yard", false, true},
                                                                 {20, "Door", false, false},
                                                                 {30, "Garage", false, true},
                                                                 {60010, "Yard", false, true}};
    // Case makes no difference: DOOR at 500 falls into the minute that Door began.
    QTest::newRow("names as the channel list compares them")
        << QList<Start>{{0, "Door", false, true}, {500, "DOOR", false, false}, {60000, "door", false, true}};
    QTest::newRow("seen in the window: the minute not begun")
        << QList<Start>{{0, "Door", true, false}, {1000, "Door", false, true}, {2000, "Door", false, false}};
    // The start that was seen at 30000 neither ends the minute begun at 0 nor begins a new one, so
    // 60000 is told.
    QTest::newRow("looking again within the minute") << QList<Start>{{0, "Door", false, true},
                                                                     {30000, "Door", true, false},
                                                                     {45000, "Door", false, false},
                                                                     {60000, "Door", false, true}};
    // A start on a channel that does not ask begins no minute either, so the one at 1000 is told.
    QTest::newRow("asked for later") << QList<Start>{
        {0, "Door", false, false, quiet}, {1000, "Door", false, true}, {2000, "Door", false, false}};
}

// Motion is told only for a channel that asks and watches, only while
// nobody looks at the window, and at most once a minute a channel, by the
// clock given.
void TestMotionAlerts::toldWhileAway()
{
    QFETCH(QList<Start>, starts);
    auto clock = std::make_unique<ManualTimer>();
    // Taken before the move below: `alerts` owns the clock from then on, and the test still has to
    // set its time.
    ManualTimer *time = clock.get();
    MotionAlerts alerts(std::move(clock));
    for (const Start &start : starts) {
        time->advanceTo(start.at);
        QVERIFY2(alerts.tell(start.channel, start.setting, start.looking) == start.told,
                 qPrintable(QString("%1 at %2 ms").arg(start.channel).arg(start.at)));
    }
}

QTEST_GUILESS_MAIN(TestMotionAlerts)
#include "tst_motionalerts.moc"
