// SPDX-License-Identifier: GPL-2.0-or-later
// The stale-frame watch on a clock moved by hand.
#include "stream/FrameWatch.h"

#include <QTest>

using stream::FrameWatch;

namespace {

// What the watch says after each step, as "stale", "counting N" (the
// seconds shown) or "fresh", and when it checks next ("due T", "due -").
QString state(const FrameWatch &watch, qint64 now)
{
    QString out = watch.counting() ? QStringLiteral("counting %1").arg(watch.secondsWithout(now))
                  : watch.stale()  ? QStringLiteral("stale")
                                   : QStringLiteral("fresh");
    return out + (watch.dueAt() < 0 ? QStringLiteral(", due -") : QStringLiteral(", due %1").arg(watch.dueAt()));
}

} // namespace

class TestFrameWatch : public QObject {
    Q_OBJECT
private slots:
    void watch_data();
    void watch();
};

// Each step: "frame T", "check T" (the picture watched), "unwatched T" (a
// check while it is not: not live, no video, blank), "over" (the open was
// given up), "clear" (nothing shown); then what the watch says.
void TestFrameWatch::watch_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("states");
    QTest::newRow("frames keep coming") << QStringList{"frame 0", "frame 40", "check 3000", "frame 3010"}
                                        << QStringList{"fresh, due 3000", "fresh, due 3000", "fresh, due 3040",
                                                       "fresh, due 3040"};
    // Stale 3 s after the last frame; the count goes up on each second
    // counted from that frame, never early.
    QTest::newRow("stalls") << QStringList{"frame 500", "check 3500", "check 4500", "check 5600", "check 6500"}
                            << QStringList{"fresh, due 3500", "counting 3, due 4500", "counting 4, due 5500",
                                           "counting 5, due 6500", "counting 6, due 7500"};
    QTest::newRow("a frame after the stall")
        << QStringList{"frame 0", "check 3000", "frame 3400", "check 4000", "check 6400"}
        << QStringList{"fresh, due 3000", "counting 3, due 4000", "fresh, due 4000", "fresh, due 6400",
                       "counting 3, due 7400"};
    // A file, a still image or a blank picture is not watched until the
    // next frame.
    QTest::newRow("not watched") << QStringList{"frame 0", "unwatched 3000", "frame 9000", "check 12000"}
                                 << QStringList{"fresh, due 3000", "fresh, due -", "fresh, due 12000",
                                                "counting 3, due 13000"};
    // Given up, the open is no longer counted, but its frame stays dimmed
    // until the next; a check while counting stopped and nothing is
    // watched waits for the next frame.
    QTest::newRow("given up") << QStringList{"frame 0", "check 3000", "over", "unwatched 4000", "frame 5000"}
                              << QStringList{"fresh, due 3000", "counting 3, due 4000", "stale, due 4000",
                                             "stale, due -", "fresh, due 8000"};
    // Counting goes on while the open lasts, watched or not.
    QTest::newRow("counting, unwatched") << QStringList{"frame 0", "check 3000", "unwatched 4000"}
                                         << QStringList{"fresh, due 3000", "counting 3, due 4000",
                                                        "counting 4, due 5000"};
    QTest::newRow("blank") << QStringList{"frame 0", "check 3000", "clear"}
                           << QStringList{"fresh, due 3000", "counting 3, due 4000", "fresh, due 4000"};
}

void TestFrameWatch::watch()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, states);
    FrameWatch watch;
    QStringList seen;
    qint64 now = 0;
    for (const QString &step : steps) {
        const QStringList w = step.split(u' ');
        if (w.size() > 1)
            now = w.at(1).toLongLong();
        if (w.at(0) == u"frame")
            watch.frameShown(now);
        else if (w.at(0) == u"check")
            watch.check(now, true);
        else if (w.at(0) == u"unwatched")
            watch.check(now, false);
        else if (w.at(0) == u"over")
            watch.stopCounting();
        else if (w.at(0) == u"clear")
            watch.clear();
        else
            QFAIL(qPrintable("unknown step " + step));
        seen << state(watch, now);
    }
    QCOMPARE(seen, states);
}

QTEST_APPLESS_MAIN(TestFrameWatch)
#include "tst_framewatch.moc"
