// SPDX-License-Identifier: GPL-2.0-or-later
#include "stream/StreamTuner.h"

#include <QTest>

#include <cmath>

using stream::ArrivalWatch;
using stream::CacheState;
using stream::LiveEdgeKeeper;
using stream::StreamKind;
using stream::StreamTuner;

namespace {

// One cache report fed to the keeper, and what it should answer.
struct Report {
    qint64 ms;
    double backlog;
    double end;
    double seekableEnd;
    double position;
    double seekTo; // -1: no seek
    double speed;  // 0: speed left alone
    bool drop = false;
};
using Reports = QList<Report>;

// A stream at its live edge from t0 for ms milliseconds, a report every
// 250 ms (as libmpv sends them), nothing expected.
Reports steady(qint64 t0, qint64 ms, double backlog, double pos0)
{
    Reports out;
    for (qint64 t = 0; t < ms; t += 250) {
        const double pos = pos0 + double(t) / 1000.0;
        out << Report{t0 + t, backlog, pos + backlog, pos - 0.5, pos, -1, 0};
    }
    return out;
}

// A stream `behind` its newest packet at t ms, the newest at start + t / 1000,
// a keyframe every second (libmpv seeks up to the frame before the newest).
Report behindBy(qint64 t, double start, double behind, double seekTo = -1, double speed = 0)
{
    const double end = start + double(t) / 1000.0;
    return Report{t, behind, end, std::floor(end) - 0.04, end - behind, seekTo, speed};
}

// How a source sends: `count` times, `everyMs` of stream at once after
// waiting as long (every 40 ms: each frame of 25 fps as it is made).
struct Sending {
    qint64 everyMs;
    int count;
};
using Sendings = QList<Sending>;

// Plays the sendings to a watch the way libmpv tells of them: a cache
// report on each quarter-second beat that brought something new, and each
// frame shown as it came. Returns the verdict at the end of each sending.
QList<bool> watchArrivals(const Sendings &sendings, double frameLength,
                          bool (ArrivalWatch::*verdict)() const = &ArrivalWatch::bursty)
{
    QList<std::pair<qint64, double>> arrivals; // when, newest stream time
    QList<qint64> ends;
    qint64 now = 0;
    double stream = 10.0;
    for (const Sending &s : sendings) {
        for (int i = 0; i < s.count; ++i) {
            now += s.everyMs;
            stream += double(s.everyMs) / 1000.0;
            arrivals.append({now, stream});
        }
        ends << now;
    }
    ArrivalWatch watch;
    QList<bool> verdicts;
    double newest = 10.0;
    double shown = 10.0;
    qsizetype next = 0;
    for (qint64 beat = 250; !ends.isEmpty(); beat += 250) {
        const double before = newest;
        for (; next < arrivals.size() && arrivals[next].first <= beat; ++next) {
            newest = arrivals[next].second;
            for (; shown + frameLength <= newest + 1e-9; shown += frameLength)
                watch.noteFrame(arrivals[next].first, shown + frameLength);
        }
        if (newest != before)
            watch.note(beat, newest);
        while (!ends.isEmpty() && ends.front() <= beat) {
            verdicts << (watch.*verdict)();
            ends.removeFirst();
        }
    }
    return verdicts;
}

} // namespace

Q_DECLARE_METATYPE(StreamKind)
Q_DECLARE_METATYPE(Reports)
Q_DECLARE_METATYPE(Sendings)

class TestStreamTuning : public QObject {
    Q_OBJECT
private slots:
    void opensLive_data();
    void opensLive();
    void isLiveStream_data();
    void isLiveStream();
    void networkStreamTurnsLiveOnceAllIsKnown_data();
    void networkStreamTurnsLiveOnceAllIsKnown();
    void keeper_data();
    void keeper();
    void keeperDropsBuffersWhenTheDecoderFallsBehind();
    void keeperHoldsAClumpOfAClumpySource();
    void keeperDrainsWhatALateClumpAdds_data();
    void keeperDrainsWhatALateClumpAdds();
    void arrivalWatch_data();
    void arrivalWatch();
    void clumpsThatComeEvenly_data();
    void clumpsThatComeEvenly();
    void clumpyStreamIsPacedAndKeptBehindByAClump();
    void fastClumpsStayPaced();
    void tunerKeepsOnlyLiveStreams_data();
    void tunerKeepsOnlyLiveStreams();
    void tickRepeatsTheLastCache();
};

// Which opens play as live streams from the start, before libmpv tells
// anything (the options of each, platform/media/MpvOptions.cpp, are tested
// in tests/media/tst_mpvoptions.cpp).
void TestStreamTuning::opensLive_data()
{
    QTest::addColumn<StreamKind>("kind");
    QTest::addColumn<bool>("live");
    QTest::newRow("file") << StreamKind::File << false;
    QTest::newRow("hls") << StreamKind::Hls << false;
    QTest::newRow("network, until known") << StreamKind::Network << false;
    QTest::newRow("live") << StreamKind::Live << true;
}

void TestStreamTuning::opensLive()
{
    QFETCH(StreamKind, kind);
    QFETCH(bool, live);
    QCOMPARE(stream::opensLive(kind), live);
    StreamTuner tuner;
    tuner.open(kind);
    tuner.loaded();
    QCOMPARE(tuner.live(), live);
}

void TestStreamTuning::isLiveStream_data()
{
    QTest::addColumn<StreamKind>("kind");
    QTest::addColumn<QString>("format");
    QTest::addColumn<bool>("seekable");
    QTest::addColumn<bool>("sized");
    QTest::addColumn<bool>("live");
    QTest::newRow("http mpeg-ts") << StreamKind::Network << "mpegts" << false << false << true;
    QTest::newRow("http flv") << StreamKind::Network << "flv" << false << false << true;
    QTest::newRow("http mjpeg") << StreamKind::Network << "mpjpeg" << false << false << true;
    QTest::newRow("ts file, ranges") << StreamKind::Network << "mpegts" << true << true << false;
    QTest::newRow("ts file, no ranges") << StreamKind::Network << "mpegts" << false << true << false;
    QTest::newRow("http mp4") << StreamKind::Network << "mov,mp4,m4a,3gp,3g2,mj2" << true << true << false;
    QTest::newRow("endless mp4") << StreamKind::Network << "mov,mp4,m4a,3gp,3g2,mj2" << false << false << false;
    QTest::newRow("playlist on http") << StreamKind::Network << "hls" << false << false << false;
    QTest::newRow("rtsp") << StreamKind::Live << "rtsp" << false << false << true;
    QTest::newRow("rtsp recording") << StreamKind::Live << "rtsp" << true << false << true;
    QTest::newRow("local ts") << StreamKind::File << "mpegts" << false << false << false;
    QTest::newRow("hls") << StreamKind::Hls << "hls" << false << false << false;
}

void TestStreamTuning::isLiveStream()
{
    QFETCH(StreamKind, kind);
    QFETCH(QString, format);
    QFETCH(bool, seekable);
    QFETCH(bool, sized);
    QFETCH(bool, live);
    stream::OpenedStream opened;
    opened.fileFormat = format;
    opened.seekable = seekable;
    opened.sized = sized;
    QCOMPARE(stream::isLiveStream(kind, opened), live);
}

void TestStreamTuning::networkStreamTurnsLiveOnceAllIsKnown_data()
{
    QTest::addColumn<QString>("order"); // f: file-format, s: seekable, z: file-size
    QTest::newRow("fsz") << "fsz";
    QTest::newRow("zsf") << "zsf";
    QTest::newRow("szf") << "szf";
}

void TestStreamTuning::networkStreamTurnsLiveOnceAllIsKnown()
{
    QFETCH(QString, order);
    StreamTuner tuner;
    tuner.open(StreamKind::Network);
    QCOMPARE(tuner.kind(), StreamKind::Network);
    QVERIFY(tuner.loaded());
    QList<stream::TuningStep> steps;
    for (QChar c : order) {
        if (c == u'f')
            steps << tuner.noteFileFormat("mpegts");
        else if (c == u's')
            steps << tuner.noteSeekable(false);
        else
            steps << tuner.noteSized(false);
    }
    QVERIFY(steps[0].empty());
    QVERIFY(steps[1].empty());
    // Played as a live stream from now on, what was buffered as a file
    // with it: dropped, the picture would wait for the next keyframe.
    QVERIFY(steps[2].turnLive);
    QVERIFY(!steps[2].dropBuffers);
    QCOMPARE(steps[2].speed, 0.0);
    QCOMPARE(steps[2].seekTo, -1.0);
    QVERIFY(tuner.live());
    // Said once.
    QVERIFY(tuner.noteSized(false).empty());

    // The next open starts over; answers about the old one are told apart
    // by the generation.
    const quint64 before = tuner.generation();
    tuner.open(StreamKind::Network);
    QVERIFY(tuner.generation() != before);
    QVERIFY(!tuner.live());
    QVERIFY(tuner.loaded());
    tuner.noteFileFormat("mov,mp4,m4a,3gp,3g2,mj2");
    tuner.noteSeekable(true);
    QVERIFY(tuner.noteSized(true).empty());
    QVERIFY(!tuner.live());
}

void TestStreamTuning::keeper_data()
{
    QTest::addColumn<Reports>("reports");

    QTest::newRow("at the live edge") << steady(0, 10000, 0.04, 10);

    // A burst that drains by itself within the window.
    Reports burst = steady(0, 2000, 0.0, 10);
    burst << Report{2000, 0.6, 12.6, 11.5, 12.0, -1, 0} << Report{2250, 0.3, 12.55, 11.5, 12.25, -1, 0}
          << Report{2500, 0.0, 12.5, 11.5, 12.5, -1, 0};
    burst << steady(2750, 3000, 0.0, 12.75);
    QTest::newRow("burst") << burst;

    // A stall of 3 s, then the source sends what it owes at once: once the
    // backlog has held for a whole window, jump to the newest keyframe
    // (the frame before it, a hair inside the seekable range); nothing
    // while the cache figures catch up; then the small rest drains playing
    // faster.
    Reports stall = steady(0, 1000, 0.0, 10);
    stall << Report{1000, 3.0, 14.0, 13.5, 11.0, -1, 0} << Report{1250, 3.0, 14.25, 13.5, 11.25, -1, 0}
          << Report{1500, 3.0, 14.5, 13.5, 11.5, -1, 0} << Report{1750, 3.0, 14.75, 13.5, 11.75, -1, 0}
          << Report{2000, 3.0, 15.0, 14.5, 12.0, 14.499, 0}
          << Report{2250, 0.5, 15.25, 14.5, 14.75, -1, 0} // quiet after the jump
          << Report{2500, 0.25, 15.5, 14.5, 15.25, -1, 0} << Report{2750, 0.25, 15.75, 14.5, 15.5, -1, 0}
          << Report{3000, 0.25, 16.0, 14.5, 15.75, -1, 0} << Report{3250, 0.25, 16.25, 14.5, 16.0, -1, 0}
          << Report{3500, 0.25, 16.5, 15.5, 16.25, -1, 1.2} << Report{3750, 0.15, 16.75, 15.5, 16.6, -1, 0}
          << Report{4000, 0.05, 17.0, 15.5, 16.95, -1, 0} << Report{4250, 0.0, 17.25, 15.5, 17.25, -1, 1.0}
          << Report{4500, 0.0, 17.5, 16.5, 17.5, -1, 0};
    QTest::newRow("stall and burst") << stall;

    // A backlog of a few frames that stays: nothing to jump to, so play
    // faster until it is gone, then normal speed again.
    Reports slow;
    for (qint64 t = 0; t <= 1000; t += 250)
        slow << Report{t, 0.16, 10.16 + double(t) / 1000.0, 9.5, 10 + double(t) / 1000.0, -1, t == 1000 ? 1.2 : 0};
    slow << Report{1250, 0.12, 11.37, 10.5, 11.25, -1, 0} << Report{1500, 0.04, 11.54, 10.5, 11.5, -1, 1.0}
         << Report{1750, 0.04, 11.79, 10.5, 11.75, -1, 0};
    QTest::newRow("small backlog") << slow;

    // A backlog whose newest keyframe is old: a jump would leave most of
    // it, so play faster first; once a keyframe is fresh, jump.
    Reports waits;
    for (qint64 t = 0; t <= 1000; t += 250) {
        const double pos = 10 + double(t) / 1000.0;
        waits << Report{t, 0.9, pos + 0.9, pos + 0.3, pos, -1, t == 1000 ? 1.2 : 0};
    }
    waits << Report{1250, 0.9, 12.15, 12.1, 11.25, 12.099, 1.0};
    QTest::newRow("jump once a keyframe is fresh") << waits;

    // A slow start (a busy machine): playback begins 1.5 s behind, and the
    // jump to the frame before the newest keyframe (one a second) leaves
    // half a second. The decoder keeps pace, the backlog stays as the jump
    // left it: once the next keyframe can be reached, a second seek takes
    // the rest. No drop, which would throw away what is kept behind.
    Reports slowStart;
    for (qint64 t = 0; t < 1000; t += 250)
        slowStart << behindBy(t, 12.5, 1.5);
    slowStart << behindBy(1000, 12.5, 1.5, 12.959);
    for (qint64 t = 1250; t < 2500; t += 250)
        slowStart << behindBy(t, 12.5, 0.54);
    slowStart << behindBy(2500, 12.5, 0.54, 14.959);
    for (qint64 t = 2750; t <= 6000; t += 250)
        slowStart << behindBy(t, 12.5, 0.04);
    QTest::newRow("slow start, the jump leaves a rest") << slowStart;

    // A busy machine again: the jump aims to leave 0.1 s, but the seek's
    // own decoding of its group of pictures puts the picture 0.3 s behind,
    // where it then holds. That is what the jump left: the next keyframe
    // within reach is taken by a seek, not a drop.
    Reports busySeek;
    for (qint64 t = 0; t < 1000; t += 250)
        busySeek << behindBy(t, 12.06, 0.8);
    busySeek << behindBy(1000, 12.06, 0.8, 12.959);
    for (qint64 t = 1250; t < 2500; t += 250)
        busySeek << behindBy(t, 12.06, 0.3);
    busySeek << behindBy(2500, 12.06, 0.3, -1, 1.2) << behindBy(2750, 12.06, 0.3)
             << behindBy(3000, 12.06, 0.3, 14.959, 1.0);
    for (qint64 t = 3250; t <= 6000; t += 250)
        busySeek << behindBy(t, 12.06, 0.04);
    QTest::newRow("busy seek, the jump leaves more") << busySeek;

    // No figures yet (libmpv has not told): nothing.
    Reports unknown;
    for (qint64 t = 0; t <= 3000; t += 250)
        unknown << Report{t, -1, -1, -1, -1, -1, 0};
    QTest::newRow("nothing known") << unknown;

    // Nothing the cache lets a seek reach (no seekable range): play faster.
    Reports unseekable;
    for (qint64 t = 0; t <= 1000; t += 250)
        unseekable << Report{t, 2.0, 12.0 + double(t) / 1000.0, -1, 10 + double(t) / 1000.0, -1, t == 1000 ? 1.2 : 0};
    QTest::newRow("no seekable range") << unseekable;
}

void TestStreamTuning::keeper()
{
    QFETCH(Reports, reports);
    LiveEdgeKeeper keeper;
    int i = 0;
    for (const Report &r : reports) {
        const LiveEdgeKeeper::Decision d = keeper.note(r.ms, CacheState{r.backlog, r.end, r.seekableEnd}, r.position);
        const QByteArray where = "report " + QByteArray::number(i++) + " at " + QByteArray::number(r.ms) + " ms";
        QVERIFY2(qFuzzyCompare(d.seekTo + 2, r.seekTo + 2), where + ": seek " + QByteArray::number(d.seekTo));
        QVERIFY2(qFuzzyCompare(d.speed + 1, r.speed + 1), where + ": speed " + QByteArray::number(d.speed));
        QVERIFY2(d.dropBuffers == r.drop, where + ": drop " + QByteArray::number(d.dropBuffers));
    }
}

// A clumpy source shown at its pace with less than a clump in hand: its
// frames would come after their time. It plays slower until the window's
// largest backlog holds the clump and a frame, then at its pace again,
// never faster nor jumping while a clump swings the backlog.
void TestStreamTuning::keeperHoldsAClumpOfAClumpySource()
{
    LiveEdgeKeeper keeper;
    keeper.allowForClumps(0.2);
    QList<double> speeds;
    double position = 10.0;
    for (qint64 ms = 0; ms <= 6000; ms += 250) {
        // What the hold has gathered so far, and a clump's swing.
        const double held =
            std::min(0.05 + (speeds.contains(LiveEdgeKeeper::kHoldSpeed) ? double(ms - 1000) / 1000.0 * 0.2 : 0), 0.25);
        const double backlog = std::max(0.0, held - (ms % 500 == 0 ? 0.0 : 0.2));
        const LiveEdgeKeeper::Decision d =
            keeper.note(ms, CacheState{backlog, position + backlog, position + backlog - 0.2}, position);
        QVERIFY(d.seekTo < 0 && !d.dropBuffers);
        if (d.speed > 0)
            speeds << d.speed;
        position += 0.25;
    }
    QCOMPARE(speeds, (QList<double>{LiveEdgeKeeper::kHoldSpeed, 1.0}));
}

// A clumpy source shown at its pace, moved by the keeper's speeds: a clump
// comes after each gap (in turn, over and over), bringing the stream up to
// that moment. The picture starts `behind` the newest packet; when it has
// shown all there is, it stands still until the next clump, and from then
// on is that much further behind (libmpv's clock falls back).
void TestStreamTuning::keeperDrainsWhatALateClumpAdds_data()
{
    QTest::addColumn<double>("clump");
    QTest::addColumn<bool>("even");
    QTest::addColumn<QList<qint64>>("gaps"); // ms
    QTest::addColumn<double>("behind");
    QTest::addColumn<QList<double>>("speeds");

    const QList<qint64> vlc(60, 200);
    // Within a frame of a clump in hand: at its pace, every frame.
    QTest::newRow("clumps of 0.2 s, a clump and a frame in hand") << 0.2 << true << vlc << 0.24 << QList<double>{};
    // Less than a clump: slower until it holds one. The reports see the
    // backlog anywhere between two clumps, so the hold goes on a little
    // too long; that drains.
    QTest::newRow("clumps of 0.2 s, nothing in hand")
        << 0.2 << true << vlc << 0.0 << QList<double>{LiveEdgeKeeper::kHoldSpeed, LiveEdgeKeeper::kDrainSpeed, 1.0};
    // A clump that came late put the picture further behind: it drains to
    // a clump and a frame again, then at its pace.
    QList<qint64> late = vlc;
    late[10] = 350;
    QTest::newRow("clumps of 0.2 s, one late")
        << 0.2 << true << late << 0.24 << QList<double>{LiveEdgeKeeper::kDrainSpeed, 1.0};
    // Behind by more than it drains at once: the catch-up of a small
    // backlog, then at its pace.
    QTest::newRow("clumps of 0.2 s, far behind")
        << 0.2 << true << vlc << 0.5 << QList<double>{LiveEdgeKeeper::kCatchUpSpeed, 1.0};
    // Clumps up to 0.7 s apart at random (the latency benchmark's
    // imitation of VLC): never held whole, and what the largest add
    // drains each time.
    const QList<qint64> uneven{300, 650, 150, 700, 200, 450, 600, 250, 350, 700, 150, 500};
    // Clumps 0.6 s apart exactly, a clump behind: left at their pace, every
    // frame shown; nothing to drain, none comes late.
    const QList<qint64> even(20, 600);
    QTest::newRow("clumps of 0.6 s") << 0.6 << true << even << 0.6 << QList<double>{};
    QTest::newRow("clumps 0.15 to 0.7 s apart")
        << 0.7 << false << uneven << 0.0
        << QList<double>{LiveEdgeKeeper::kDrainSpeed, 1.0, LiveEdgeKeeper::kDrainSpeed};
}

void TestStreamTuning::keeperDrainsWhatALateClumpAdds()
{
    QFETCH(double, clump);
    QFETCH(bool, even);
    QFETCH(QList<qint64>, gaps);
    QFETCH(double, behind);
    QFETCH(QList<double>, speeds);
    LiveEdgeKeeper keeper;
    keeper.allowForClumps(clump, even);
    QList<double> decided;
    double speed = 1.0;
    double newest = 10.0;
    double position = newest - behind;
    qint64 nextClumpMs = gaps.front();
    qsizetype gap = 0;
    for (qint64 ms = 10; ms <= 12000; ms += 10) {
        if (ms == nextClumpMs) {
            newest = 10.0 + double(ms) / 1000.0;
            gap = (gap + 1) % gaps.size();
            nextClumpMs += gaps[gap];
        }
        position = std::min(newest, position + speed / 100.0);
        if (ms % 250 != 0)
            continue;
        const LiveEdgeKeeper::Decision d =
            keeper.note(ms, CacheState{newest - position, newest, newest - clump}, position);
        QVERIFY2(d.seekTo < 0 && !d.dropBuffers, QByteArray::number(ms));
        if (d.speed > 0)
            decided << (speed = d.speed);
    }
    QCOMPARE(decided, speeds);
}

// A decoder that manages 70 % of real time: the backlog comes back after
// every jump. The first jump seeks; once it has grown again over what
// the seek left, the buffers are dropped instead (a seek would decode a
// whole group of pictures first), and again each time it comes back.
void TestStreamTuning::keeperDropsBuffersWhenTheDecoderFallsBehind()
{
    LiveEdgeKeeper keeper;
    double end = 10.0;
    double position = 10.0;
    QList<char> jumps; // 's' seek, 'd' drop
    double worstAfterFirstJump = 0;
    for (qint64 t = 0; t <= 20000; t += 250) {
        end += 0.25;
        position += 0.25 * 0.7;
        // Keyframes every second: libmpv seeks up to the frame before the newest.
        const double seekableEnd = std::floor(end) - 0.04;
        const LiveEdgeKeeper::Decision d = keeper.note(t, CacheState{end - position, end, seekableEnd}, position);
        QVERIFY(!(d.seekTo >= 0 && d.dropBuffers));
        if (d.seekTo >= 0) {
            jumps << 's';
            position = d.seekTo;
        } else if (d.dropBuffers) {
            jumps << 'd';
            position = end; // goes on from the newest keyframe
        }
        if (!jumps.isEmpty())
            worstAfterFirstJump = std::max(worstAfterFirstJump, end - position);
    }
    QVERIFY2(jumps.size() >= 4, QByteArray(jumps.constData(), jumps.size()));
    QCOMPARE(jumps.count('s'), 1);
    QCOMPARE(jumps.front(), 's');
    // Never more than the seek left plus a window's growth and a little.
    QVERIFY2(worstAfterFirstJump < 1.5, QByteArray::number(worstAfterFirstJump));
}

void TestStreamTuning::arrivalWatch_data()
{
    QTest::addColumn<Sendings>("sendings");
    QTest::addColumn<double>("frameLength");
    QTest::addColumn<QList<bool>>("bursty"); // at the end of each sending

    QTest::newRow("25 fps, frame by frame") << Sendings{{40, 500}} << 0.04 << QList<bool>{false};
    QTest::newRow("clumps of 0.5 s") << Sendings{{500, 20}} << 0.04 << QList<bool>{true};
    QTest::newRow("clumps, then frame by frame") << Sendings{{500, 12}, {40, 300}} << 0.04 << QList<bool>{true, false};
    QTest::newRow("frame by frame, then clumps") << Sendings{{40, 100}, {700, 4}} << 0.04 << QList<bool>{false, true};
    // A camera of a few frames a second skips beats one frame at a time.
    QTest::newRow("2 fps camera") << Sendings{{500, 40}} << 0.5 << QList<bool>{false};
    QTest::newRow("1 fps camera") << Sendings{{1000, 20}} << 1.0 << QList<bool>{false};
    // A source that stalls and then sends what it owes is not clumpy.
    QTest::newRow("stalls of 3 s") << Sendings{{40, 100}, {3000, 1}, {40, 100}, {3000, 1}, {40, 100}} << 0.04
                                   << QList<bool>{false, false, false, false, false};
    // VLC's own HTTP output: five frames every fifth of a second, no beat
    // skipped; the picture shows them.
    QTest::newRow("clumps of 0.2 s") << Sendings{{200, 60}} << 0.04 << QList<bool>{true};
    QTest::newRow("clumps of 0.2 s, then frame by frame")
        << Sendings{{200, 60}, {40, 300}} << 0.04 << QList<bool>{true, false};
    // A late clump now and then: fewer than three in a window.
    QTest::newRow("a clump every 6 s") << Sendings{{40, 138}, {500, 1}, {40, 138}, {500, 1}, {40, 138}, {500, 1}}
                                       << 0.04 << QList<bool>{false, false, false, false, false, false};
}

void TestStreamTuning::arrivalWatch()
{
    QFETCH(Sendings, sendings);
    QFETCH(double, frameLength);
    QFETCH(QList<bool>, bursty);
    QCOMPARE(watchArrivals(sendings, frameLength), bursty);
}

// Whether a clumpy source sends on a beat of its own: then the keeper
// holds its clumps whole, however large.
void TestStreamTuning::clumpsThatComeEvenly_data()
{
    QTest::addColumn<Sendings>("sendings");
    QTest::addColumn<bool>("even");

    QTest::newRow("frame by frame") << Sendings{{40, 500}} << false;
    QTest::newRow("clumps of 0.6 s") << Sendings{{600, 30}} << true;
    QTest::newRow("clumps of 0.2 s") << Sendings{{200, 60}} << true;
    Sendings uneven;
    for (int i = 0; i < 3; ++i)
        uneven << Sending{300, 1} << Sending{650, 1} << Sending{150, 1} << Sending{700, 1} << Sending{450, 1}
               << Sending{600, 1} << Sending{250, 1} << Sending{500, 1};
    QTest::newRow("clumps 0.15 to 0.7 s apart") << uneven << false;
}

void TestStreamTuning::clumpsThatComeEvenly()
{
    QFETCH(Sendings, sendings);
    QFETCH(bool, even);
    QCOMPARE(watchArrivals(sendings, 0.04, &ArrivalWatch::evenClumps).back(), even);
}

// A live stream whose packets come in clumps of half a second is shown at
// its own pace once the clumps are told, and the keeper lets it lag the
// live edge by a clump without playing faster or jumping; back to showing
// each frame as it comes once the clumps stop.
void TestStreamTuning::clumpyStreamIsPacedAndKeptBehindByAClump()
{
    StreamTuner tuner;
    tuner.open(StreamKind::Live);
    tuner.loaded();
    QList<stream::TuningStep::Pace> paces;
    bool hurried = false;
    double newest = 10.0;
    double position = 10.0;
    for (qint64 beat = 250; beat <= 12000; beat += 250) {
        if (beat % 500 == 0)
            newest += 0.5;
        // Each frame as it comes until paced; then at its pace, half a
        // clump behind the newest packet on average.
        const double behind = paces.isEmpty() ? 0 : 0.25;
        for (; position + 0.04 <= newest - behind + 1e-9; position += 0.04) {
            // A clump's frames shown as it came, at once; paced, one by one.
            const qint64 shownAt = paces.isEmpty() ? beat : beat - qint64((newest - behind - position - 0.04) * 1000);
            tuner.notePosition(shownAt, position + 0.04);
        }
        if (beat % 500 != 0)
            continue;
        const stream::TuningStep step =
            tuner.noteCache(beat, CacheState{newest - position, newest, newest - 0.5}, position);
        if (step.pace != stream::TuningStep::Pace::Same)
            paces << step.pace;
        hurried = hurried || step.speed > 1 || step.seekTo >= 0 || step.dropBuffers;
    }
    QCOMPARE(paces, QList<stream::TuningStep::Pace>{stream::TuningStep::Pace::Timed});
    QVERIFY(!hurried);
    // Frame by frame again for a whole window: each frame as it comes.
    for (qint64 beat = 12250; beat <= 24000; beat += 250) {
        newest += 0.25;
        for (; position + 0.04 <= newest; position += 0.04)
            tuner.notePosition(beat - qint64((newest - position - 0.04) * 1000), position + 0.04);
        const stream::TuningStep step =
            tuner.noteCache(beat, CacheState{newest - position, newest, newest - 0.5}, position);
        if (step.pace != stream::TuningStep::Pace::Same)
            paces << step.pace;
    }
    QCOMPARE(paces,
             (QList<stream::TuningStep::Pace>{stream::TuningStep::Pace::Timed, stream::TuningStep::Pace::Untimed}));
}

// Clumps of a fifth of a second skip no cache report: shown as they come,
// the picture tells of them, and once they are paced the backlog does,
// swinging by a clump; the stream stays paced, a clump behind, unhurried.
void TestStreamTuning::fastClumpsStayPaced()
{
    StreamTuner tuner;
    tuner.open(StreamKind::Live);
    tuner.loaded();
    QList<stream::TuningStep::Pace> paces;
    bool hurried = false;
    double newest = 10.0;
    double position = 10.0;
    for (qint64 ms = 10; ms <= 20000; ms += 10) {
        if (ms % 200 == 0)
            newest += 0.2;
        const bool paced = !paces.isEmpty();
        // As it comes: the clump's frames at once; paced: each at its time,
        // 0.15 s behind the newest packet on average.
        const double upTo = paced ? 10.0 + double(ms) / 1000.0 - 0.15 : newest;
        for (; position + 0.04 <= upTo + 1e-9; position += 0.04)
            tuner.notePosition(ms, position + 0.04);
        if (ms % 250 != 0)
            continue;
        const stream::TuningStep step =
            tuner.noteCache(ms, CacheState{newest - position, newest, newest - 0.2}, position);
        if (step.pace != stream::TuningStep::Pace::Same)
            paces << step.pace;
        hurried = hurried || step.speed > 1 || step.seekTo >= 0 || step.dropBuffers;
    }
    QCOMPARE(paces, QList<stream::TuningStep::Pace>{stream::TuningStep::Pace::Timed});
    QVERIFY(!hurried);
}

void TestStreamTuning::tunerKeepsOnlyLiveStreams_data()
{
    QTest::addColumn<StreamKind>("kind");
    QTest::addColumn<bool>("kept");
    QTest::newRow("live") << StreamKind::Live << true;
    QTest::newRow("file") << StreamKind::File << false;
    QTest::newRow("hls") << StreamKind::Hls << false;
    QTest::newRow("http before its kind is known") << StreamKind::Network << false;
}

void TestStreamTuning::tunerKeepsOnlyLiveStreams()
{
    QFETCH(StreamKind, kind);
    QFETCH(bool, kept);
    StreamTuner tuner;
    tuner.open(kind);
    // Before the stream is loaded, nothing is decided.
    QVERIFY(tuner.noteCache(0, CacheState{3.0, 13.0, 12.5}, 10.0).empty());
    tuner.loaded();
    bool acted = false;
    for (qint64 t = 0; t <= 2000; t += 250)
        acted = !tuner.noteCache(t, CacheState{3.0, 13.0 + double(t) / 1000.0, 12.5}, 10.0 + double(t) / 1000.0).empty()
                || acted;
    QCOMPARE(acted, kept);
    QCOMPARE(tuner.live(), kept);
}

// A backlog that stays put sends no news from libmpv; the tick stands in.
void TestStreamTuning::tickRepeatsTheLastCache()
{
    StreamTuner tuner;
    tuner.open(StreamKind::Live);
    tuner.loaded();
    QVERIFY(tuner.tick(0, 10.0).empty()); // nothing known yet
    QVERIFY(tuner.noteCache(0, CacheState{2.0, 12.0, 11.5}, 10.0).empty());
    QVERIFY(tuner.tick(500, 10.5).empty());
    const stream::TuningStep step = tuner.tick(1000, 11.0);
    QCOMPARE(step.seekTo, 11.499);
}

QTEST_APPLESS_MAIN(TestStreamTuning)
#include "tst_streamtuning.moc"
