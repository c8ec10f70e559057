// SPDX-License-Identifier: GPL-2.0-or-later
// The real player on a live stream made here (ffmpeg -re, MPEG-TS relayed
// by a small HTTP server on 127.0.0.1) and on a local file. The pictures
// carry their frame number as two rows of 16 black/white blocks (the bits,
// then the bits inverted), read back from the player's rendered image.
#include "pane/MpvPlayer.h"
#include "platform/media/MpvView.h"
#include "tests/support/MpvInspector.h"

#include "LiveRelay.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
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

class TestLivePlayback : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void liveStreamPlaysOnInOrder_data();
    void liveStreamPlaysOnInOrder();
    void localFileShowsEveryFrame();
    void clumpySourceIsShownAtItsPace();
    void framesThatComeTogetherAreEachPainted();

private:
    QTemporaryDir m_dir;
};

void TestLivePlayback::initTestCase()
{
    QVERIFY(m_dir.isValid());
    inspect::useCNumericLocale();
    if (QStandardPaths::findExecutable("ffmpeg").isEmpty())
        QSKIP("ffmpeg is not installed");
}

void TestLivePlayback::liveStreamPlaysOnInOrder_data()
{
    QTest::addColumn<bool>("sound");
    QTest::newRow("picture only") << false;
    QTest::newRow("with sound") << true;
}

// A camera-like stream sent in real time: the pane shows its frames one
// after another, never an older one after a newer, for well over five
// seconds of the stream, and its sound plays. How far behind the source it
// is, is bench/latency/run.sh's to measure.
void TestLivePlayback::liveStreamPlaysOnInOrder()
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

    // The number on the picture, looked at every 100 ms.
    std::vector<int> numbers;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, this, [&] {
        const int n = readNumber(player.picture()->grab().toImage());
        if (n >= 0 && relay.sentMs(n) >= 0)
            numbers.push_back(n);
    });
    look.start(100);
    QTRY_VERIFY_WITH_TIMEOUT(numbers.size() > 20 && numbers.back() > numbers.front() + kFps * 5, kLong);
    look.stop();
    QVERIFY2(errors.isEmpty(), qPrintable(errors.join("; ")));
    // Frames move on in order.
    for (size_t i = 1; i < numbers.size(); ++i)
        QVERIFY2(numbers[i] >= numbers[i - 1], qPrintable(QString("%1 after %2").arg(numbers[i]).arg(numbers[i - 1])));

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
void TestLivePlayback::localFileShowsEveryFrame()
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
void TestLivePlayback::clumpySourceIsShownAtItsPace()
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
// frame behind it) are both painted: the first is not drawn over before it
// was ever on screen, and the frames are drawn in the order they were
// sent. Pairs are too small to count as clumps, so each frame is shown as
// it comes. How long the first stays on screen is measured by
// bench/latency/run.sh (the shortest stay of its "kinds" table).
void TestLivePlayback::framesThatComeTogetherAreEachPainted()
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

    // Each frame drawn, the number it carries, and whether it was painted
    // before the next.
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
    std::vector<int> numbers;
    QObject::connect(view, &MpvView::frameShown, this, [&] {
        if (drawn++ > 0)
            overdrawn += watch.painted ? 0 : 1;
        watch.painted = false;
        const int n = readNumber(view->frame());
        if (n >= 0)
            numbers.push_back(n);
    });
    QTRY_VERIFY_WITH_TIMEOUT(drawn >= 6 * fps || !errors.isEmpty(), kLong);
    QVERIFY2(errors.isEmpty(), qPrintable(errors.join("; ")));
    QCOMPARE(inspect::property(player, "untimed"), QString("yes"));
    qInfo("%d frames drawn, %d drawn over before they were painted, %zu numbers read", drawn, overdrawn,
          numbers.size());
    QCOMPARE(overdrawn, 0);
    QVERIFY2(int(numbers.size()) * 2 >= drawn, qPrintable(QString("%1 of %2").arg(numbers.size()).arg(drawn)));
    QVERIFY(std::is_sorted(numbers.begin(), numbers.end()));
    QVERIFY(numbers.back() > numbers.front());
}

QTEST_MAIN(TestLivePlayback)
#include "tst_liveplayback.moc"
