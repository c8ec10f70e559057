// SPDX-License-Identifier: GPL-2.0-or-later
// What a pane's picture area says and shows, on a real libmpv: a live
// stream that stops sending (made here with ffmpeg -re, relayed on
// 127.0.0.1), a stream with sound only, a pane switched off, and the words
// of a pane with nothing to play.
#include "pane/MpvPlayer.h"
#include "pane/Pane.h"
#include "platform/media/MpvView.h"
#include "tests/support/Clips.h"
#include "tests/support/MpvInspector.h"

#include "LiveRelay.h"
#include "TestHttpServer.h"

#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

// Real playback is slow to start on a busy machine: wait long, assert order.
constexpr int kLong = 60000;
constexpr int kFps = 25;

const QString kNoChannels = QStringLiteral("No channels yet: add them with Settings...");
const QString kChoose = QStringLiteral("Choose a channel below");

bool isBlack(QRgb pixel)
{
    return qRed(pixel) < 16 && qGreen(pixel) < 16 && qBlue(pixel) < 16;
}

// Black with nothing on it but grey words: no frame, dimmed or not.
bool blackButForWords(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (qRed(p) != qGreen(p) || qGreen(p) != qBlue(p))
                return false;
        }
    return true;
}

bool allBlack(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (!isBlack(image.pixel(x, y)))
                return false;
    return true;
}

// The box around the light grey or white pixels (painted words), empty
// when there are none.
QRect wordsBox(const QImage &image)
{
    QRect box;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            const int spread = qMax(qRed(p), qMax(qGreen(p), qBlue(p))) - qMin(qRed(p), qMin(qGreen(p), qBlue(p)));
            if (qGray(p) > 150 && spread < 30)
                box |= QRect(x, y, 1, 1);
        }
    }
    return box;
}

bool isRed(QRgb pixel)
{
    return qRed(pixel) > 180 && qGreen(pixel) < 80 && qBlue(pixel) < 80;
}

// A pane on a real player, heard or not, the size it has at 100%.
struct RealPane {
    MpvPlayerFactory factory;
    std::unique_ptr<Pane> pane;
    MpvPlayer *player = nullptr;

    explicit RealPane(bool heard = false)
    {
        pane = std::make_unique<Pane>(nullptr, "pane1", factory, !heard);
        player = qobject_cast<MpvPlayer *>(pane->player());
        pane->show();
    }
    MpvView *view() const { return player->view(); }
    QImage picture() const { return view()->grab().toImage(); }
    void play(const QStringList &channels, const QString &name)
    {
        pane->setChannels(ChannelList::fromLines(channels));
        pane->setChannel(name);
        pane->setOn(true);
    }
};

// What a pane's player does and what its picture says, in order: "started",
// "error: <short reason>", "frame" (the first new frame once armed), and
// each new notice (quoted) as it comes.
struct Record {
    QStringList seen;
    QString notice;
    QTimer look;
    MpvView *view = nullptr;
    QPoint probe; // a pixel of the picture clear of the words
    struct Moment {
        QString notice;
        bool dimmed = false;
        QRgb pixel = 0;
    };
    // Looked at as each was told.
    QList<Moment> atStart;
    QList<Moment> atError;
    QList<Moment> atFrame;
    QList<stream::Failure> failures;
    bool frameArmed = false;

    void attach(MpvPlayer *player, QPoint at)
    {
        view = player->view();
        probe = at;
        notice = view->notice();
        QObject::connect(&look, &QTimer::timeout, &look, [this] { lookAtNotice(); });
        look.start(10);
        // After the player's own handlers: what the frame or event left.
        QObject::connect(player, &MediaPlayer::playbackStarted, &look, [this](MediaPlayer *) {
            lookAtNotice();
            atStart << moment();
            seen << "started";
        });
        QObject::connect(player, &MediaPlayer::failed, &look, [this](MediaPlayer *, const stream::Failure &f) {
            lookAtNotice();
            atError << moment();
            failures << f;
            seen << "error: " + f.reason.shortText;
        });
        QObject::connect(view, &MpvView::frameShown, &look, [this] {
            if (!frameArmed)
                return;
            frameArmed = false;
            atFrame << moment();
            seen << "frame";
        });
    }
    Moment moment() const { return {view->notice(), view->isDimmed(), view->grab().toImage().pixel(probe)}; }
    void lookAtNotice()
    {
        if (view->notice() == notice)
            return;
        notice = view->notice();
        seen << '"' + notice + '"';
    }
};

// The seconds of the "No picture for N s" notices recorded, in order.
QList<int> noPictureSeconds(const QStringList &seen)
{
    static const QRegularExpression counted(QStringLiteral("^\"No picture for (\\d+) s\"$"));
    QList<int> out;
    for (const QString &s : seen) {
        const QRegularExpressionMatch m = counted.match(s);
        if (m.hasMatch())
            out << m.captured(1).toInt();
    }
    return out;
}

} // namespace

class TestPicture : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void stalledLiveStreamSaysSoAndComesBack();
    void soundOnly();
    void switchedOffIsBlack_data();
    void switchedOffIsBlack();
    void wordsOfAnEmptyPane_data();
    void wordsOfAnEmptyPane();
    void nothingLeftToShow_data();
    void nothingLeftToShow();
    void statusFitsASmallPane();
    void markLeavesStatusWhole();
    void motionIsMarked_data();
    void motionIsMarked();

private:
    QString clip(const QString &name) const { return m_dir.filePath(name); }
    // ffmpeg sending a yellow picture (or no picture, a sine) in real time
    // into the relay.
    void startLiveSource(QProcess &ffmpeg, LiveRelay &relay);

    QTemporaryDir m_dir;
};

void TestPicture::initTestCase()
{
    inspect::useCNumericLocale();
    QVERIFY(m_dir.isValid());
    if (QStandardPaths::findExecutable("ffmpeg").isEmpty())
        QSKIP("ffmpeg is not installed");
    QString why;
    const QStringList h264 = {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"};
    QVERIFY2(support::makeClip(clip("red.ts"),
                               QStringList{"-f", "lavfi", "-i", "color=c=red:s=160x120:r=10", "-t", "30"} + h264, &why),
             qPrintable(why));
    QVERIFY2(support::makeClip(clip("short.ts"),
                               QStringList{"-f", "lavfi", "-i", "color=c=red:s=160x120:r=10", "-t", "2"} + h264, &why),
             qPrintable(why));
    // A grey scene with sensor-like noise; in one, a box comes in at 4 s.
    const QString scene = "color=c=gray:s=160x120:r=25,noise=alls=12:allf=t";
    QVERIFY2(support::makeClip(clip("still.ts"), QStringList{"-f", "lavfi", "-i", scene, "-t", "10"} + h264, &why),
             qPrintable(why));
    const QString box = scene + "[bg];color=c=white:s=24x24:r=25[box];"
                                "[bg][box]overlay=x='if(gte(t,4),(t-4)*40,-60)':y=40[out0]";
    QVERIFY2(support::makeClip(clip("box.ts"), QStringList{"-f", "lavfi", "-i", box, "-t", "10"} + h264, &why),
             qPrintable(why));
    QVERIFY2(support::makeClip(clip("sine.ts"),
                               {"-f", "lavfi", "-i", "sine=f=440:r=22050:d=30", "-c:a", "aac", "-b:a", "32k"}, &why),
             qPrintable(why));
}

void TestPicture::startLiveSource(QProcess &ffmpeg, LiveRelay &relay)
{
    relay.follow(ffmpeg);
    ffmpeg.start("ffmpeg", liveSourceArgs(QStringLiteral("color=c=yellow:s=320x180:r=%1").arg(kFps), kFps));
    QVERIFY(ffmpeg.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(relay.sentMs(0) >= 0, kLong);
}

// The camera stops sending and keeps the connection open: after 3 s the
// last frame is dimmed and the pane counts the seconds, until the first new
// frame. Stalled again for longer, the watchdog gives up: the count ends,
// the reason shows as before, and the pane opens the stream again; it plays
// from its first frame once the camera sends.
void TestPicture::stalledLiveStreamSaysSoAndComesBack()
{
    LiveRelay relay(kFps);
    QVERIFY(relay.listen());
    QProcess ffmpeg;
    startLiveSource(ffmpeg, relay);
    if (QTest::currentTestFailed())
        return;
    const auto stopSource = qScopeGuard([&] {
        ffmpeg.kill();
        ffmpeg.waitForFinished();
    });

    RealPane real;
    real.player->setStallTimeoutMs(120000);   // first, no watchdog
    real.play({"Cam=" + relay.url()}, "Cam"); // opens once the start request is handled
    const QPoint probe(20, 35);
    Record rec;
    rec.attach(real.player, probe);
    QTRY_COMPARE_WITH_TIMEOUT(rec.seen, QStringList{"started"}, kLong);
    const QRgb live = real.picture().pixel(probe);
    QVERIFY2(qRed(live) > 180 && qGreen(live) > 180, qPrintable(QColor(live).name()));

    // A short stall.
    relay.setHeld(true);
    QTRY_VERIFY_WITH_TIMEOUT(rec.seen.contains("\"No picture for 4 s\""), kLong);
    QVERIFY(real.view()->isDimmed());
    const QImage stalled = real.picture();
    QVERIFY2(qRed(stalled.pixel(probe)) < qRed(live) / 2 && qGreen(stalled.pixel(probe)) < qGreen(live) / 2,
             qPrintable(QColor(stalled.pixel(probe)).name()));
    QVERIFY(!wordsBox(stalled).isEmpty());
    rec.frameArmed = true;
    relay.setHeld(false);
    QTRY_VERIFY_WITH_TIMEOUT(rec.seen.contains("frame") && rec.notice.isEmpty(), kLong);

    // A long one: the watchdog gives up (sooner than libmpv's own network
    // timeout of 10 s) and the pane opens the stream again.
    real.player->setStallTimeoutMs(6000);
    relay.setHeld(true);
    QTRY_VERIFY_WITH_TIMEOUT(!rec.atError.isEmpty() && relay.clients() == 2, kLong);
    relay.setHeld(false);
    QTRY_COMPARE_WITH_TIMEOUT(rec.seen.count("started"), 2, kLong);
    rec.look.stop();

    const QStringList &seen = rec.seen;
    const QString all = seen.join(" | ");
    const qsizetype frame = seen.indexOf("frame");
    const qsizetype error = seen.indexOf("error: Stream stopped");
    QVERIFY2(frame > 0 && error > frame, qPrintable(all));
    // The count from 3 s on, the first frame, then it is cleared.
    QCOMPARE(seen.value(1), QString("\"No picture for 3 s\""));
    QCOMPARE(seen.value(frame - 1).left(16), QString("\"No picture for "));
    QCOMPARE(seen.value(frame + 1), QString("\"\""));
    QCOMPARE(rec.atFrame.size(), 1);
    QCOMPARE(rec.atFrame[0].notice, QString());
    QVERIFY(!rec.atFrame[0].dimmed);
    // Counted again from 3 s, up to the error, which ends the count but not
    // the dimming: the frame is as old as ever.
    QCOMPARE(seen.value(frame + 2), QString("\"No picture for 3 s\""));
    QCOMPARE(seen.value(error - 1), QString("\"\""));
    QCOMPARE(seen.value(error - 2).left(16), QString("\"No picture for "));
    QCOMPARE(rec.atError.size(), 1);
    QVERIFY(rec.atError[0].dimmed);
    QCOMPARE(rec.failures.at(0).reason.shortText, QString("Stream stopped"));
    QCOMPARE(rec.failures.at(0).cause, stream::FailureCause::Stalled);
    // Nothing more is said until it plays again.
    QCOMPARE(seen.mid(error + 1), QStringList{"started"});
    QCOMPARE(rec.atStart.size(), 2);
    QCOMPARE(rec.atStart[1].notice, QString());
    QVERIFY(!rec.atStart[1].dimmed);
    QVERIFY2(qRed(rec.atStart[1].pixel) > 180 && qGreen(rec.atStart[1].pixel) > 180,
             qPrintable(QColor(rec.atStart[1].pixel).name()));
    // Both counts say nothing else and go up.
    for (const auto &[from, to] : {std::pair{qsizetype(1), frame}, std::pair{frame + 2, error - 1}}) {
        const QList<int> seconds = noPictureSeconds(seen.mid(from, to - from));
        QCOMPARE(seconds.size(), to - from);
        for (qsizetype i = 1; i < seconds.size(); ++i)
            QVERIFY2(seconds[i] > seconds[i - 1], qPrintable(all));
    }
    qInfo("%s", qPrintable(all));
}

// Sound and no picture: black (not the picture of the stream before), the
// words in the middle, and the sound plays in the pane that is heard.
void TestPicture::soundOnly()
{
    RealPane real(true);
    real.play({"Red=" + clip("red.ts"), "Sine=" + clip("sine.ts")}, "Red");
    QTRY_VERIFY_WITH_TIMEOUT(isRed(real.picture().pixel(80, 68)), kLong);
    QCOMPARE(real.view()->notice(), QString());

    // The user picks the next channel: the stream is replaced, not stopped.
    QTest::keyClick(real.pane->findChild<QComboBox *>("channel"), Qt::Key_Down);
    QCOMPARE(real.pane->channel(), QString("Sine"));
    QTRY_COMPARE_WITH_TIMEOUT(real.view()->notice(), QString("Sound only"), kLong);
    QTRY_VERIFY_WITH_TIMEOUT(real.player->playState() == stream::PlayState::Playing, kLong);
    const QImage shot = real.picture();
    const QRect words = wordsBox(shot);
    QVERIFY(!words.isEmpty());
    QVERIFY2(qAbs(words.center().x() - shot.width() / 2) < 8, qPrintable(QString::number(words.center().x())));
    for (const QPoint corner : {QPoint(2, 2), QPoint(shot.width() - 3, 2), QPoint(2, shot.height() - 3)})
        QVERIFY(isBlack(shot.pixel(corner)));
    QVERIFY(!isRed(shot.pixel(80, 40)));
    QCOMPARE(inspect::property(*real.player, "mute"), QString("no"));
    const double pts = inspect::property(*real.player, "audio-pts").toDouble();
    QTRY_VERIFY_WITH_TIMEOUT(inspect::property(*real.player, "audio-pts").toDouble() > pts + 0.5, kLong);
    QCOMPARE(real.view()->notice(), QString("Sound only"));
}

void TestPicture::switchedOffIsBlack_data()
{
    QTest::addColumn<bool>("live"); // a live stream that stalled, or a file playing
    QTest::newRow("file playing") << false;
    QTest::newRow("live stream stalled") << true;
}

// Switched off, the picture is black and says "Off": no frozen frame,
// dimmed or not.
void TestPicture::switchedOffIsBlack()
{
    QFETCH(bool, live);
    LiveRelay relay(kFps);
    QProcess ffmpeg;
    RealPane real;
    if (live) {
        QVERIFY(relay.listen());
        startLiveSource(ffmpeg, relay);
        if (QTest::currentTestFailed())
            return;
        real.player->setStallTimeoutMs(120000); // switched off before the watchdog gives up
        real.play({"Cam=" + relay.url()}, "Cam");
        QTRY_VERIFY_WITH_TIMEOUT(qGreen(real.picture().pixel(80, 40)) > 180, kLong);
        relay.setHeld(true);
        QTRY_VERIFY_WITH_TIMEOUT(real.view()->isDimmed(), kLong);
    } else {
        real.play({"Red=" + clip("red.ts")}, "Red");
        QTRY_VERIFY_WITH_TIMEOUT(isRed(real.picture().pixel(80, 68)), kLong);
    }
    QVERIFY(!allBlack(real.picture()));

    real.pane->setOn(false);
    QCOMPARE(real.view()->notice(), QString("Off"));
    QVERIFY(blackButForWords(real.picture()));
    QVERIFY(!wordsBox(real.picture()).isEmpty());
    // And it stays so once libmpv has stopped.
    QTRY_COMPARE_WITH_TIMEOUT(inspect::property(*real.player, "idle-active"), QString("yes"), kLong);
    QCoreApplication::processEvents();
    QVERIFY(blackButForWords(real.picture()));
    if (live) {
        ffmpeg.kill();
        ffmpeg.waitForFinished();
    }
}

void TestPicture::wordsOfAnEmptyPane_data()
{
    QTest::addColumn<QStringList>("channels");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<bool>("playing"); // the chosen channel played before the list changed
    QTest::addColumn<QString>("words");
    QTest::newRow("no channels") << QStringList{} << QString() << false << kNoChannels;
    QTest::newRow("none chosen") << QStringList{"Red=" + clip("red.ts")} << QString() << false << kChoose;
    QTest::newRow("chosen, off") << QStringList{"Red=" + clip("red.ts")} << "Red" << false << QString("Off");
    // The channel plays on after it left the list: its picture stays clear.
    QTest::newRow("playing, then gone from the list")
        << QStringList{"Red=" + clip("red.ts")} << "Red" << true << QString();
}

// Centred, light on black, wrapped within a pane at 100%; never over a
// picture.
void TestPicture::wordsOfAnEmptyPane()
{
    QFETCH(QStringList, channels);
    QFETCH(QString, chosen);
    QFETCH(bool, playing);
    QFETCH(QString, words);
    RealPane real;
    QCOMPARE(real.pane->width(), Pane::kDesignWidth);
    real.pane->setChannels(ChannelList::fromLines(channels));
    real.pane->setChannel(chosen);
    if (playing) {
        real.pane->setOn(true);
        // Played: "Connecting..." is gone from the status line too.
        QTRY_VERIFY_WITH_TIMEOUT(real.player->playState() == stream::PlayState::Playing, kLong);
        QTRY_VERIFY_WITH_TIMEOUT(isRed(real.picture().pixel(80, 68)) && real.view()->statusText().isEmpty(), kLong);
        real.pane->setChannels(ChannelList::fromLines(QStringList{"Green=x"}));
        QCOMPARE(real.pane->channel(), QString());
    }
    QCOMPARE(real.view()->notice(), words);
    const QImage shot = real.picture();
    QCOMPARE(shot.width(), 160);
    const QRect box = wordsBox(shot);
    if (playing) {
        QVERIFY2(box.isEmpty(), qPrintable(QString("words at %1,%2").arg(box.x()).arg(box.y())));
        QVERIFY(isRed(shot.pixel(80, 68)));
        return;
    }
    if (words.isEmpty()) {
        QVERIFY(allBlack(shot));
        return;
    }
    QVERIFY(!box.isEmpty());
    // Within the picture with room to spare, centred both ways.
    QVERIFY2(box.left() >= 4 && box.right() <= shot.width() - 5,
             qPrintable(QString("%1..%2").arg(box.left()).arg(box.right())));
    QVERIFY2(qAbs(box.center().x() - shot.width() / 2) <= 6, qPrintable(QString::number(box.center().x())));
    QVERIFY2(qAbs(box.center().y() - shot.height() / 2) <= 8, qPrintable(QString::number(box.center().y())));
    // The rest is black.
    QVERIFY(isBlack(shot.pixel(2, 2)));
    QVERIFY(isBlack(shot.pixel(shot.width() - 3, shot.height() - 3)));
    // The long words take more than one line at this width.
    if (words == kNoChannels)
        QVERIFY2(box.height() > QFontMetrics(real.view()->font()).height() * 3 / 2,
                 qPrintable(QString::number(box.height())));
}

void TestPicture::nothingLeftToShow_data()
{
    QTest::addColumn<QString>("where"); // of the clip: "file" or "web"
    QTest::addColumn<QString>("gone");  // what goes: "channel" or "clip"
    QTest::addColumn<bool>("black");    // else the last frame, dimmed
    QTest::newRow("channel left the list") << "file"
                                           << "channel" << true;
    QTest::newRow("file deleted") << "file"
                                  << "clip" << true;
    QTest::newRow("web file deleted") << "web"
                                      << "clip" << false;
}

// A clip plays to its end and cannot be opened again. With nothing left to
// come back (no channel, no file), the last frame goes and the status
// says why on black; a web address may come back: its last frame stays,
// dimmed, under the countdown.
void TestPicture::nothingLeftToShow()
{
    QFETCH(QString, where);
    QFETCH(QString, gone);
    QFETCH(bool, black);
    QTemporaryDir served;
    QVERIFY(QFile::copy(clip("short.ts"), served.filePath("short.ts")));
    TestHttpServer web(served.path());
    QVERIFY(web.listen());
    const QString address = where == "web" ? web.url("/files/short.ts") : served.filePath("short.ts");

    RealPane real;
    real.play({"Red=" + address}, "Red");
    QTRY_VERIFY_WITH_TIMEOUT(isRed(real.picture().pixel(80, 68)), kLong);
    if (gone == "channel")
        real.pane->setChannels(ChannelList::fromLines(QStringList{"Green=x"}));
    else
        QVERIFY(QFile::remove(served.filePath("short.ts")));

    QTRY_VERIFY_WITH_TIMEOUT(real.pane->status().state() == stream::StatusLine::State::Waiting, kLong);
    const QImage shot = real.picture();
    QVERIFY2(real.view()->statusText().contains(" \u00B7 retry in "), qPrintable(real.view()->statusText()));
    if (black) {
        QVERIFY(blackButForWords(shot));
        QVERIFY(!real.player->hasPicture());
        return;
    }
    QVERIFY(real.view()->isDimmed());
    const QRgb dimmed = shot.pixel(80, 40);
    QVERIFY2(qRed(dimmed) > 40 && qRed(dimmed) < 140 && qGreen(dimmed) < 40, qPrintable(QColor(dimmed).name()));
}

// A pane at 75 % says every reason and its countdown without cutting a
// word: the short form where the long one does not fit.
void TestPicture::statusFitsASmallPane()
{
    RealPane real;
    real.pane->resize(real.pane->sizeFor(75));
    QCoreApplication::processEvents();
    QVERIFY(real.view()->width() < Pane::kDesignWidth);
    const QStringList reasons = {"Refused",           "Connection timed out",
                                 "Connection closed", "Connection lost",
                                 "No answer",         "No data",
                                 "Unknown host",      "Not found (404)",
                                 "Forbidden (403)",   "HTTP error 503",
                                 "Wrong password",    "Needs a password",
                                 "No such stream",    "Too many redirects",
                                 "Redirect refused",  "Broken stream",
                                 "Stream stopped",    "Can't play this format",
                                 "Can't play HEVC",   "Multicast port in use",
                                 "No stream to open", "Address not supported",
                                 "TLS failed"};
    for (const QString &why : reasons) {
        const stream::Failure failure{stream::FailureCause::Engine, {why, QString()}, QString()};
        for (const stream::StatusLine &line :
             {stream::StatusLine::failed(failure), stream::StatusLine::retrying(failure),
              stream::StatusLine::waiting(30, failure), stream::StatusLine::waiting(4)}) {
            real.player->setStatus({line.text(), line.shorterTexts(), line.awaitsReopen()});
            const QString drawn = real.view()->drawnStatus();
            QVERIFY2(!drawn.contains(QChar(0x2026)), qPrintable(line.text() + " -> " + drawn));
            QVERIFY2(drawn == line.text() || line.shorterTexts().contains(drawn), qPrintable(drawn));
            // The countdown goes only where the reason would not fit with it.
            if (line.state() == stream::StatusLine::State::Waiting && why != "Address not supported")
                QVERIFY2(drawn.endsWith(" s"), qPrintable(drawn));
        }
    }
    // Where there is room, the long form.
    real.pane->resize(real.pane->sizeFor(200));
    QCoreApplication::processEvents();
    const stream::StatusLine line = stream::StatusLine::waiting(3, {stream::FailureCause::Engine, {"Refused", ""}, ""});
    real.player->setStatus({line.text(), line.shorterTexts(), true});
    QCOMPARE(real.view()->drawnStatus(), QString("Refused \u00B7 retry in 3 s"));
}

// The amber line of a marked picture goes round the status line, never
// over its words: as many white pixels of "Motion" show with it as without.
void TestPicture::markLeavesStatusWhole()
{
    RealPane real;
    for (const int zoom : {75, 200}) {
        real.pane->resize(real.pane->sizeFor(zoom));
        QCoreApplication::processEvents();
        real.player->setStatus({QStringLiteral("Motion"), {}, false});
        const auto whitePixels = [&real](bool marked) {
            real.view()->setMarked(marked);
            const QImage shot = real.picture();
            int white = 0;
            for (int y = 0; y < shot.height(); ++y)
                for (int x = 0; x < shot.width(); ++x)
                    white += qRed(shot.pixel(x, y)) > 200 && qBlue(shot.pixel(x, y)) > 200;
            return white;
        };
        const int plain = whitePixels(false);
        QVERIFY(plain > 20);
        QCOMPARE(whitePixels(true), plain);
    }
}

void TestPicture::motionIsMarked_data()
{
    QTest::addColumn<QString>("clip");
    QTest::addColumn<bool>("watched"); // else the channel's motion setting is "off"
    QTest::addColumn<bool>("marked");
    QTest::addColumn<bool>("resized"); // the pane is zoomed to 75 % and 200 % as it plays
    QTest::newRow("a box comes in") << "box.ts" << true << true << false;
    QTest::newRow("a box, not watched") << "box.ts" << false << false << false;
    QTest::newRow("noise only") << "still.ts" << true << false << false;
    QTest::newRow("noise, zoomed") << "still.ts" << true << false << true;
}

// Something that comes into the picture marks it and starts its status
// line with "Motion", from when it comes in; noise does not, and neither
// does a channel that is not watched.
void TestPicture::motionIsMarked()
{
    QFETCH(QString, clip);
    QFETCH(bool, watched);
    QFETCH(bool, marked);
    QFETCH(bool, resized);
    RealPane real;
    ChannelList list = ChannelList::fromLines({"Cam=" + this->clip(clip)});
    if (!watched)
        list.setMotion("Cam", {stream::MotionLevel::Off, false});
    struct Mark {
        double at = -1;
        QString status;
        bool framed = false;
    };
    QList<Mark> marks;
    QObject::connect(real.player, &MediaPlayer::motionChanged, real.pane.get(), [&](MediaPlayer *, bool moving) {
        if (moving)
            marks << Mark{inspect::property(*real.player, "time-pos").toDouble(), real.view()->statusText(),
                          real.view()->isMarked()};
    });
    real.pane->setChannels(list);
    real.pane->setChannel("Cam");
    real.pane->setOn(true);
    // A picture drawn at another size frames the same scene anew: no motion.
    if (resized) {
        for (const auto &[at, zoom] : {std::pair{2.5, 75}, std::pair{4.5, 200}, std::pair{6.5, 100}}) {
            QTRY_VERIFY_WITH_TIMEOUT(inspect::property(*real.player, "time-pos").toDouble() >= at, kLong);
            real.pane->resize(real.pane->sizeFor(zoom));
        }
    }
    // The first play of the clip, to near its end.
    QTRY_VERIFY_WITH_TIMEOUT(inspect::property(*real.player, "time-pos").toDouble() >= 9.0, kLong);
    if (!marked) {
        QVERIFY2(marks.isEmpty(), qPrintable(QString("marked at %1 s").arg(marks.value(0).at)));
        QVERIFY(!real.view()->isMarked());
        return;
    }
    QVERIFY(!marks.isEmpty());
    QVERIFY2(marks.first().at >= 4.0 && marks.first().at <= 5.5, qPrintable(QString::number(marks.first().at)));
    QVERIFY2(marks.first().status.startsWith("Motion"), qPrintable(marks.first().status));
    QVERIFY(marks.first().framed);
    // The amber line round the picture.
    const QRgb edge = real.picture().pixel(1, 40);
    QVERIFY2(qRed(edge) > 200 && qGreen(edge) > 120 && qGreen(edge) < 220 && qBlue(edge) < 60,
             qPrintable(QColor(edge).name()));
}

QTEST_MAIN(TestPicture)
#include "tst_picture.moc"
