// The real player on a live stream made here (ffmpeg -re, MPEG-TS relayed
// by a small HTTP server on 127.0.0.1) and on a local file. The pictures
// carry their frame number as two rows of 16 black/white blocks (the bits,
// then the bits inverted), read back from the player's rendered image.
#include "pane/MpvPlayer.h"
#include "platform/media/MpvView.h"
#include "tests/support/MpvInspector.h"

#include "LiveRelay.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <limits>
#include <vector>

namespace {

constexpr int kLong = 60000;
constexpr int kFps = 25;

// The lavfi graph of a numbered picture: magenta ground, a black band,
// white blocks for the bits of n (row A) and for the bits clear (row B).
QString numberedPicture(int w, int h, int fps, const QString &more = QString())
{
    const int bw = (w * 9 / 10) / 16, x0 = w / 20, ya = h / 10, yb = h * 3 / 10, bh = h / 5;
    QString g = QStringLiteral("color=c=0xFF00FF:s=%1x%2:r=%3%4").arg(w).arg(h).arg(fps).arg(more);
    g += QStringLiteral(",drawbox=x=%1:y=%2:w=%3:h=%4:color=black:t=fill").arg(x0).arg(ya).arg(bw * 16).arg(bh * 2);
    for (int i = 0; i < 16; ++i) {
        const QString bit = QStringLiteral("mod(floor(n/%1),2)").arg(1 << i);
        g += QStringLiteral(",drawbox=x=%1:y=%2:w=%3:h=%4:color=white:t=fill:enable='%5'")
                 .arg(x0 + i * bw)
                 .arg(ya)
                 .arg(bw)
                 .arg(bh)
                 .arg(bit);
        g += QStringLiteral(",drawbox=x=%1:y=%2:w=%3:h=%4:color=white:t=fill:enable='1-%5'")
                 .arg(x0 + i * bw)
                 .arg(yb)
                 .arg(bw)
                 .arg(bh)
                 .arg(bit);
    }
    return g;
}

// The number in a picture that fills the image, or -1 when the blocks are
// not clean black and white (no picture yet, or something else).
int readNumber(const QImage &image)
{
    const int w = image.width(), h = image.height();
    int value = 0;
    for (int i = 0; i < 16; ++i) {
        const int x = int(w * (0.05 + 0.9 * (i + 0.5) / 16.0));
        const int a = qGray(image.pixel(x, int(h * 0.2))), b = qGray(image.pixel(x, int(h * 0.4)));
        if (qAbs(a - 128) < 60 || qAbs(b - 128) < 60 || (a > 128) == (b > 128))
            return -1;
        if (a > 128)
            value |= 1 << i;
    }
    return value;
}

// A live source whose stream the relay sends in batches: all that ffmpeg
// made in each interval, at once.
struct BatchedSource {
    explicit BatchedSource(int fps) : relay(fps), fps(fps) {}
    ~BatchedSource()
    {
        ffmpeg.kill();
        ffmpeg.waitForFinished();
    }
    bool start(int everyMs)
    {
        if (!relay.listen())
            return false;
        QObject::connect(&ffmpeg, &QProcess::readyReadStandardOutput, &relay,
                         [this] { held += ffmpeg.readAllStandardOutput(); });
        QObject::connect(&batches, &QTimer::timeout, &relay, [this] {
            relay.feed(held);
            held.clear();
        });
        ffmpeg.start("ffmpeg", liveSourceArgs(numberedPicture(320, 180, fps), fps));
        if (!ffmpeg.waitForStarted())
            return false;
        batches.start(everyMs);
        return true;
    }

    LiveRelay relay;
    const int fps;
    QProcess ffmpeg;
    QByteArray held;
    QTimer batches;
};

} // namespace

class TestLiveLatency : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void liveStreamStaysCloseToTheSource_data();
    void liveStreamStaysCloseToTheSource();
    void localFileShowsEveryFrame();
    void clumpySourceIsShownAtItsPace();
    void framesThatComeTogetherAreEachPainted();

private:
    QTemporaryDir m_dir;
};

void TestLiveLatency::initTestCase()
{
    QVERIFY(m_dir.isValid());
    inspect::useCNumericLocale();
    if (QStandardPaths::findExecutable("ffmpeg").isEmpty())
        QSKIP("ffmpeg is not installed");
}

void TestLiveLatency::liveStreamStaysCloseToTheSource_data()
{
    QTest::addColumn<bool>("sound");
    QTest::newRow("picture only") << false;
    QTest::newRow("with sound") << true;
}

// A camera-like stream sent in real time: after 10 s of play the pane
// shows frames well under 600 ms after they left, and its sound plays.
void TestLiveLatency::liveStreamStaysCloseToTheSource()
{
    QFETCH(bool, sound);
    LiveRelay relay(kFps);
    QVERIFY(relay.listen());

    QStringList soundArgs;
    if (sound)
        soundArgs << "-re"
                  << "-f"
                  << "lavfi"
                  << "-i"
                  << "sine=f=440:r=48000"
                  << "-map"
                  << "0:v"
                  << "-map"
                  << "1:a"
                  << "-c:a"
                  << "aac"
                  << "-b:a"
                  << "64k";
    QProcess ffmpeg;
    relay.follow(ffmpeg);
    ffmpeg.start("ffmpeg", liveSourceArgs(numberedPicture(320, 180, kFps), kFps, soundArgs));
    QVERIFY(ffmpeg.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(relay.sentMs(0) >= 0, kLong);

    MpvPlayer player;
    player.picture()->resize(320, 180); // the picture fills it
    player.picture()->show();
    bool started = false;
    QStringList errors;
    QObject::connect(&player, &MediaPlayer::playbackStarted, [&] { started = true; });
    QObject::connect(&player, &MediaPlayer::failed,
                     [&](MediaPlayer *, const stream::Failure &f) { errors << f.message; });
    player.open(relay.url());
    QTRY_VERIFY_WITH_TIMEOUT(started || !errors.isEmpty(), kLong);
    QVERIFY2(errors.isEmpty(), qPrintable(errors.join("; ")));

    // Look at the picture every 100 ms: (ms since playing began, number, ms behind).
    struct Sample {
        qint64 at;
        int number;
        qint64 behind;
    };
    std::vector<Sample> samples;
    const qint64 playing = relay.nowMs();
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, this, [&] {
        const int n = readNumber(player.picture()->grab().toImage());
        const qint64 now = relay.nowMs(), sent = n >= 0 ? relay.sentMs(n) : -1;
        if (sent >= 0)
            samples.push_back({now - playing, n, now - sent});
    });
    look.start(100);
    const auto after = [&](qint64 ms) {
        return std::count_if(samples.begin(), samples.end(), [ms](const Sample &s) { return s.at >= ms; });
    };
    QTRY_VERIFY_WITH_TIMEOUT(after(13000) > 0, kLong);
    look.stop();
    QVERIFY2(errors.isEmpty(), qPrintable(errors.join("; ")));

    QVERIFY2(after(0) > 20, "the numbers could not be read off the picture");
    // Frames move on in order.
    for (size_t i = 1; i < samples.size(); ++i)
        QVERIFY2(samples[i].number >= samples[i - 1].number,
                 qPrintable(QString("%1 after %2").arg(samples[i].number).arg(samples[i - 1].number)));
    QVERIFY(samples.back().number > samples.front().number + kFps * 5);
    // After 10 s of play: well under 600 ms behind.
    std::vector<qint64> late;
    for (const Sample &s : samples)
        if (s.at >= 10000)
            late.push_back(s.behind);
    QVERIFY(late.size() >= 5);
    std::sort(late.begin(), late.end());
    const qint64 median = late[late.size() / 2];
    qInfo("%zu looks after 10 s of play: median %lld ms, %lld to %lld ms behind the source", late.size(), median,
          late.front(), late.back());
    QVERIFY2(median < 600, qPrintable(QString("median %1 ms behind the source").arg(median)));

    // Without sound the picture is shown as it comes; with sound, on its
    // own clock, not the sound's.
    QCOMPARE(inspect::property(player, "untimed"), QString("yes"));
    QCOMPARE(inspect::property(player, "video-sync"), QString(sound ? "desync" : "audio"));
    if (sound) {
        // The sound plays: its clock moves.
        QVERIFY(!inspect::property(player, "current-tracks/audio/id").isEmpty());
        const double pts = inspect::property(player, "audio-pts").toDouble();
        QTRY_VERIFY_WITH_TIMEOUT(inspect::property(player, "audio-pts").toDouble() > pts + 0.5, kLong);
    }
    ffmpeg.kill();
    ffmpeg.waitForFinished();
}

// A file keeps its pace: every frame drawn, none dropped, timed as a file
// (frames wait for their time), the last one left on screen. 10 fps, so
// that a busy machine has 100 ms before a frame is late.
void TestLiveLatency::localFileShowsEveryFrame()
{
    const QString clip = m_dir.filePath("numbered.mp4");
    const int fps = 10, frames = 6 * fps;
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                            numberedPicture(320, 180, fps, QStringLiteral(":d=6")), "-c:v", "libx264", "-preset",
                            "ultrafast", "-pix_fmt", "yuv420p", clip});
    QVERIFY(ffmpeg.waitForFinished(kLong));
    QCOMPARE(ffmpeg.exitCode(), 0);

    MpvPlayer player;
    player.picture()->resize(320, 180);
    player.picture()->show();
    bool ended = false;
    QStringList errors;
    std::vector<int> seen;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, this, [&] {
        const int n = readNumber(player.picture()->grab().toImage());
        if (n >= 0 && (seen.empty() || seen.back() != n))
            seen.push_back(n);
    });
    QObject::connect(&player, &MediaPlayer::ended, [&] { ended = true; });
    QObject::connect(&player, &MediaPlayer::failed,
                     [&](MediaPlayer *, const stream::Failure &f) { errors << f.message; });
    const qint64 before = player.framesRendered();
    player.open(clip);
    look.start(20);
    // Half way through (libmpv forgets its counters with the file).
    QTRY_VERIFY_WITH_TIMEOUT(!seen.empty() && seen.back() >= frames / 2, kLong);
    QCOMPARE(inspect::property(player, "untimed"), QString("no"));
    QCOMPARE(inspect::property(player, "cache-pause"), QString("yes"));
    QCOMPARE(inspect::property(player, "frame-drop-count"), QString("0"));
    QCOMPARE(inspect::property(player, "decoder-frame-drop-count"), QString("0"));
    QTRY_VERIFY_WITH_TIMEOUT(ended || !errors.isEmpty(), kLong);
    look.stop();
    QVERIFY2(errors.isEmpty(), qPrintable(errors.join("; ")));
    QCOMPARE(readNumber(player.picture()->grab().toImage()), frames - 1);
    // A frame dropped is a frame not drawn.
    QVERIFY2(player.framesRendered() - before >= frames, qPrintable(QString::number(player.framesRendered() - before)));
    QVERIFY(std::is_sorted(seen.begin(), seen.end()));
    // Looked at every 20 ms, a file at its pace (100 ms a frame) shows most
    // numbers; shown as fast as decoded it would show a few.
    QVERIFY2(int(seen.size()) > frames / 4, qPrintable(QString::number(seen.size())));
}

// A server that sends a live stream in clumps (here a second of it at a
// time, as VLC's HTTP output does): once the clumps are told, the frames
// are shown at their pace rather than each clump at once and then nothing.
// 10 fps, so that a busy machine has 100 ms for each look.
void TestLiveLatency::clumpySourceIsShownAtItsPace()
{
    const int fps = 10;
    BatchedSource source(fps);
    QVERIFY(source.start(1000));
    const LiveRelay &relay = source.relay;
    QTRY_VERIFY_WITH_TIMEOUT(relay.sentMs(0) >= 0, kLong);

    MpvPlayer player;
    player.picture()->resize(320, 180);
    player.picture()->show();
    QStringList errors;
    QObject::connect(&player, &MediaPlayer::failed,
                     [&](MediaPlayer *, const stream::Failure &f) { errors << f.message; });
    player.open(relay.url());
    QTRY_VERIFY_WITH_TIMEOUT(player.playsLive() || !errors.isEmpty(), kLong);
    QTRY_VERIFY_WITH_TIMEOUT(inspect::property(player, "untimed") == "no" || !errors.isEmpty(), kLong);
    QVERIFY2(errors.isEmpty(), qPrintable(errors.join("; ")));
    QCOMPARE(inspect::property(player, "video-sync"), QString("audio"));

    // Six seconds of clumps, looked at every 20 ms.
    std::vector<int> seen;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, this, [&] {
        const int n = readNumber(player.picture()->grab().toImage());
        if (n >= 0 && (seen.empty() || seen.back() != n))
            seen.push_back(n);
    });
    look.start(20);
    QTRY_VERIFY_WITH_TIMEOUT(seen.size() >= 2 && seen.back() >= seen.front() + 6 * fps, kLong);
    look.stop();
    QVERIFY2(errors.isEmpty(), qPrintable(errors.join("; ")));
    QVERIFY(std::is_sorted(seen.begin(), seen.end()));
    // At its pace, most numbers are seen; each clump at once, one or two of
    // its ten.
    const int span = seen.back() - seen.front() + 1;
    qInfo("%zu of %d numbers seen", seen.size(), span);
    QVERIFY2(int(seen.size()) * 2 > span, qPrintable(QString("%1 of %2 numbers seen").arg(seen.size()).arg(span)));
}

// Two frames that arrive together (a keyframe that came late, and the
// frame behind it) are both painted, and the first stays on screen a
// while: it is not drawn over before it was ever on screen, nor at once.
// Pairs are too small to count as clumps, so each frame is shown as it
// comes.
void TestLiveLatency::framesThatComeTogetherAreEachPainted()
{
    const int fps = 10;
    BatchedSource source(fps);
    QVERIFY(source.start(2000 / fps)); // two frames at a time
    const LiveRelay &relay = source.relay;
    QTRY_VERIFY_WITH_TIMEOUT(relay.sentMs(0) >= 0, kLong);

    MpvPlayer player;
    player.picture()->resize(320, 180);
    player.picture()->show();
    MpvView *view = player.view();
    QVERIFY(view);
    QStringList errors;
    QObject::connect(&player, &MediaPlayer::failed,
                     [&](MediaPlayer *, const stream::Failure &f) { errors << f.message; });
    player.open(relay.url());
    QTRY_VERIFY_WITH_TIMEOUT(player.playsLive() || !errors.isEmpty(), kLong);
    QVERIFY2(errors.isEmpty(), qPrintable(errors.join("; ")));

    // Each frame drawn, and whether it was painted before the next.
    struct PaintWatch : QObject {
        bool painted = true;
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Paint)
                painted = true;
            return false;
        }
    } watch;
    view->installEventFilter(&watch);
    int drawn = 0, overdrawn = 0;
    QElapsedTimer sinceDrawn;
    qint64 shortestNs = std::numeric_limits<qint64>::max();
    QObject::connect(view, &MpvView::frameShown, this, [&] {
        if (drawn++ > 0) {
            overdrawn += watch.painted ? 0 : 1;
            shortestNs = std::min(shortestNs, sinceDrawn.nsecsElapsed());
        }
        sinceDrawn.start();
        watch.painted = false;
    });
    QTRY_VERIFY_WITH_TIMEOUT(drawn >= 6 * fps || !errors.isEmpty(), kLong);
    QVERIFY2(errors.isEmpty(), qPrintable(errors.join("; ")));
    QCOMPARE(inspect::property(player, "untimed"), QString("yes"));
    qInfo("%d frames drawn, %d drawn over before they were painted, %.1f ms between two at the least", drawn, overdrawn,
          shortestNs / 1e6);
    QCOMPARE(overdrawn, 0);
    QVERIFY2(shortestNs >= 9'500'000, qPrintable(QString("a frame drawn over after %1 ns").arg(shortestNs)));
}

QTEST_MAIN(TestLiveLatency)
#include "tst_livelatency.moc"
