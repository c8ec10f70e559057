// SPDX-License-Identifier: GPL-2.0-or-later
#include "pane/MpvPlayer.h"
#include "pane/Pane.h"
#include "platform/media/MpvView.h"
#include "platform/text/AppError.h"
#include "tests/support/Clips.h"
#include "tests/support/Files.h"
#include "tests/support/MpvInspector.h"
#include "tests/support/RtspServer.h"

#include "TestHttpServer.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUdpSocket>
#include <QUrl>

#include <memory>
#include <vector>

Q_DECLARE_METATYPE(stream::RetryClass)

namespace {

// Real playback is slow to start on a busy machine: wait long, assert order.
constexpr int kLong = 30000;

// The events of one player, in order: "started", "eos", "error".
struct Recorder {
    QStringList events;
    QStringList errors;
    QList<stream::FailureReason> reasons;
    QList<stream::Failure> failures;

    void attach(MediaPlayer *player)
    {
        QObject::connect(player, &MediaPlayer::playbackStarted, [this](MediaPlayer *) { events << "started"; });
        QObject::connect(player, &MediaPlayer::ended, [this](MediaPlayer *) { events << "eos"; });
        QObject::connect(player, &MediaPlayer::failed, [this](MediaPlayer *, const stream::Failure &failure) {
            events << "error";
            errors << failure.message;
            reasons << failure.reason;
            failures << failure;
        });
    }
};

bool nearColour(QRgb pixel, QColor want)
{
    return qAbs(qRed(pixel) - want.red()) < 60 && qAbs(qGreen(pixel) - want.green()) < 60
           && qAbs(qBlue(pixel) - want.blue()) < 60;
}

} // namespace

class TestMpvPlayer : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void paintsTheFrameAndClearsConnecting();
    void endOfStreamAgainAndAgain_data();
    void endOfStreamAgainAndAgain();
    void playlistEndsOnce_data();
    void playlistEndsOnce();
    void replacingOpenIsQuietAboutTheOldStream();
    void failuresRaiseError_data();
    void failuresRaiseError();
    void sdpFilePlaysLive();
    void failureReasons_data();
    void failureReasons();
    void rtspTransports_data();
    void rtspTransports();
    void passwordsNeverShown();
    void passwordAsTyped_data();
    void passwordAsTyped();
    void cancelKeepsPlayingAndStopIsQuiet();
    void callsInQuickSuccessionKeepTheirOrder();
    void muteReachesLibmpv();
    void stalledStreamIsAnError();
    void stillImageAndAudioDoNotStall_data();
    void stillImageAndAudioDoNotStall();
    void deleteWhileBusy_data();
    void deleteWhileBusy();
    void fourPlayersOpenSoundTogether();
    void switchedOffPaneLetsGo_data();
    void switchedOffPaneLetsGo();

private:
    QString clip(const QString &name) const { return m_dir.filePath(name); }
    void makeClip(const QString &name, const QStringList &args);
    quint16 refusedPort();
    void settle(MediaPlayer &player, Recorder &rec);
    // GStreamer's RTSP server with user admin, password right (port 0:
    // not running, *why says why).
    quint16 rtspServerWithPassword(QString *why);

    QTemporaryDir m_dir;
    std::unique_ptr<TestHttpServer> m_server;
    std::unique_ptr<support::RtspServer> m_rtsp;
};

void TestMpvPlayer::makeClip(const QString &name, const QStringList &args)
{
    QString why;
    QVERIFY2(support::makeClip(clip(name), args, &why), qPrintable(name + ": " + why));
}

quint16 TestMpvPlayer::refusedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort(); // closed again when probe goes
}

// Plays a short clip to its end: whatever the earlier opens still had to
// tell comes before its two events, since libmpv keeps its events in order.
void TestMpvPlayer::settle(MediaPlayer &player, Recorder &rec)
{
    const qsizetype before = rec.events.size();
    player.open(clip("red.mp4"));
    QTRY_COMPARE_WITH_TIMEOUT(rec.events.size(), before + 2, kLong);
    QCOMPARE(rec.events.mid(before), QStringList({"started", "eos"}));
}

void TestMpvPlayer::initTestCase()
{
    inspect::useCNumericLocale();
    QVERIFY(m_dir.isValid());
    const QStringList h264 = {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"};
    makeClip("red.mp4", QStringList{"-f", "lavfi", "-i", "color=c=red:s=160x120:r=10", "-t", "1"} + h264
                            + QStringList{"-movflags", "+faststart"});
    makeClip("green.mp4", QStringList{"-f", "lavfi", "-i", "color=c=green:s=160x120:r=10", "-t", "1"} + h264
                              + QStringList{"-movflags", "+faststart"});
    // Long enough to watch for a while, with sound.
    makeClip("long.ts", QStringList{"-f", "lavfi", "-i", "testsrc=s=160x120:r=25", "-f", "lavfi", "-i",
                                    "sine=f=440:r=22050", "-t", "8"}
                            + h264 + QStringList{"-c:a", "aac", "-b:a", "32k"});
    // The same as a file that plays at its own pace, with the cache.
    makeClip("long.mp4", QStringList{"-f", "lavfi", "-i", "testsrc=s=160x120:r=25", "-t", "8"} + h264
                             + QStringList{"-movflags", "+faststart"});
    makeClip("blue.png", {"-f", "lavfi", "-i", "color=c=blue:s=160x120", "-frames:v", "1"});
    makeClip("sine.m4a", {"-f", "lavfi", "-i", "sine=f=440:r=22050:d=2", "-c:a", "aac", "-b:a", "32k"});
    QVERIFY(QFile::copy(clip("red.mp4"), clip("red clip a:b.mp4")));

    m_server = std::make_unique<TestHttpServer>(m_dir.path());
    QVERIFY(m_server->listen());

    QVERIFY(support::writeFile(
        clip("remote.m3u"),
        ("#EXTM3U\n" + m_server->url("/files/red.mp4") + "\n" + m_server->url("/files/green.mp4") + "\n").toUtf8()));
    QByteArray noise;
    QRandomGenerator random(7);
    for (int i = 0; i < 4096; ++i)
        noise += char(random.bounded(256));
    QVERIFY(support::writeFile(clip("noise.bin"), noise));
    QVERIFY(support::writeFile(clip("local.m3u"),
                               ("#EXTM3U\n" + clip("red.mp4") + "\n" + clip("green.mp4") + "\n").toUtf8()));
}

void TestMpvPlayer::cleanupTestCase()
{
    m_rtsp.reset();
}

void TestMpvPlayer::paintsTheFrameAndClearsConnecting()
{
    MpvPlayer player;
    Recorder rec;
    rec.attach(&player);
    player.picture()->resize(320, 240);
    player.picture()->show();
    const QPoint centre(160, 120);
    QVERIFY(nearColour(player.picture()->grab().toImage().pixel(centre), Qt::black));

    // Long enough that the picture is still up when looked at.
    player.setMpvProperty("image-display-duration", "5");
    player.open(clip("blue.png"));
    QCOMPARE(player.playState(), stream::PlayState::Waiting);
    QTRY_COMPARE_WITH_TIMEOUT(rec.events, QStringList{"started"}, kLong);
    QVERIFY(nearColour(player.picture()->grab().toImage().pixel(centre), Qt::blue));

    player.open(clip("long.ts"));
    QTRY_COMPARE_WITH_TIMEOUT(rec.events, QStringList({"started", "started"}), kLong);
    QTRY_VERIFY_WITH_TIMEOUT(player.playState() == stream::PlayState::Playing, kLong);
    player.open(clip("red.mp4"));
    QTRY_COMPARE_WITH_TIMEOUT(rec.events, QStringList({"started", "started", "started"}), kLong);
    const QImage shot = player.picture()->grab().toImage();
    QVERIFY2(nearColour(shot.pixel(centre), Qt::red), qPrintable(QColor(shot.pixel(centre)).name()));

    // A status line over the last frame: its strip darkens the bottom edge.
    player.setStatusText("Reconnecting in 4 s");
    QCOMPARE(player.view()->statusText(), QString("Reconnecting in 4 s"));
    const QImage withStatus = player.picture()->grab().toImage();
    QVERIFY(nearColour(withStatus.pixel(centre), Qt::red));
    QVERIFY(qRed(withStatus.pixel(2, 237)) < qRed(shot.pixel(2, 237)) - 50);
}

void TestMpvPlayer::endOfStreamAgainAndAgain_data()
{
    QTest::addColumn<QString>("address");
    QTest::newRow("local path") << clip("red clip a:b.mp4");
    QTest::newRow("file url") << QUrl::fromLocalFile(clip("red.mp4")).toString();
    QTest::newRow("http") << m_server->url("/files/red.mp4");
}

void TestMpvPlayer::endOfStreamAgainAndAgain()
{
    QFETCH(QString, address);
    // Never shown: frames are skipped, yet they count.
    MpvPlayer player;
    Recorder rec;
    rec.attach(&player);
    int opens = 1;
    QObject::disconnect(&player, &MediaPlayer::ended, nullptr, nullptr);
    QObject::connect(&player, &MediaPlayer::ended, [&](MediaPlayer *p) {
        rec.events << "eos";
        if (opens < 3) {
            ++opens;
            p->open(address);
        }
    });
    player.open(address);
    const QStringList expected = {"started", "eos", "started", "eos", "started", "eos"};
    QTRY_COMPARE_WITH_TIMEOUT(rec.events.size(), expected.size(), 3 * kLong);
    QCOMPARE(player.playState(), stream::PlayState::Stopped);
    settle(player, rec);
    QCOMPARE(rec.events.mid(0, expected.size()), expected);
}

void TestMpvPlayer::playlistEndsOnce_data()
{
    QTest::addColumn<QString>("address");
    QTest::newRow("http") << m_server->url("/files/remote.m3u");
    QTest::newRow("file") << clip("local.m3u");
}

void TestMpvPlayer::playlistEndsOnce()
{
    QFETCH(QString, address);
    MpvPlayer player;
    player.picture()->resize(160, 120);
    player.picture()->show();
    Recorder rec;
    rec.attach(&player);
    bool sawGreen = false;
    QStringList requestsAtEnd;
    QObject::disconnect(&player, &MediaPlayer::ended, nullptr, nullptr);
    QObject::connect(&player, &MediaPlayer::ended, [&](MediaPlayer *p) {
        rec.events << "eos";
        if (rec.events.count("eos") > 1)
            return;
        sawGreen = nearColour(p->picture()->grab().toImage().pixel(80, 60), QColor(0, 128, 0)); // lavfi "green"
        requestsAtEnd = m_server->requests;
    });
    const qsizetype before = m_server->requests.size();
    player.open(address);
    QTRY_VERIFY_WITH_TIMEOUT(rec.events.contains("eos") || rec.events.contains("error"), 2 * kLong);
    settle(player, rec);
    QCOMPARE(rec.events, QStringList({"started", "eos", "started", "eos"}));
    // The second entry played to its end before the one end of stream.
    QVERIFY(sawGreen);
    if (address.startsWith("http")) {
        QCOMPARE(requestsAtEnd.mid(before).filter("/files/").first(), QString("/files/remote.m3u"));
        QVERIFY(requestsAtEnd.mid(before).contains("/files/red.mp4"));
        QVERIFY(requestsAtEnd.mid(before).contains("/files/green.mp4"));
    }
}

void TestMpvPlayer::replacingOpenIsQuietAboutTheOldStream()
{
    MpvPlayer player;
    Recorder rec;
    rec.attach(&player);
    player.open(clip("long.ts"));
    QTRY_COMPARE_WITH_TIMEOUT(rec.events, QStringList{"started"}, kLong);
    player.open(clip("red.mp4"));
    QTRY_COMPARE_WITH_TIMEOUT(rec.events.size(), 3, kLong);
    settle(player, rec);
    QCOMPARE(rec.events, QStringList({"started", "started", "eos", "started", "eos"}));
}

void TestMpvPlayer::failuresRaiseError_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("refused"); // turned away before libmpv sees it

    const QString port = QString::number(refusedPort());
    QTest::newRow("404") << m_server->url("/files/missing.mp4") << "404" << false;
    QTest::newRow("refused port") << "http://127.0.0.1:" + port + "/x"
                                  << "Cannot play http://127.0.0.1:" + port << false;
    // FFmpeg names the socket timeout given for RTSP in its message.
    QTest::newRow("rtsp refused") << "rtsp://127.0.0.1:" + port + "/x"
                                  << "?timeout=10000000 failed" << false;
    QTest::newRow("missing file") << clip("none.mp4") << "Cannot play " + clip("none.mp4") << false;
    QTest::newRow("not media") << clip("noise.bin") << "Cannot play" << false;
    QTest::newRow("av") << "av://lavfi:color"
                        << "Unsupported address scheme \"av\"" << true;
    QTest::newRow("edl") << "edl://" + clip("red.mp4") << "Unsupported address scheme \"edl\"" << true;
    QTest::newRow("fd") << "fd://0"
                        << "Unsupported address scheme \"fd\"" << true;
    QTest::newRow("empty") << ""
                           << "No stream to open" << true;
}

void TestMpvPlayer::failuresRaiseError()
{
    QFETCH(QString, address);
    QFETCH(QString, message);
    QFETCH(bool, refused);
    MpvPlayer player;
    Recorder rec;
    rec.attach(&player);
    player.open(address);
    QVERIFY(rec.events.isEmpty()); // never from inside open()
    QTRY_COMPARE_WITH_TIMEOUT(rec.events.size(), 1, kLong);
    QCOMPARE(rec.events, QStringList{"error"});
    QVERIFY2(rec.failures.last().message.contains(message), qPrintable(rec.failures.last().message));
    // The whole message is the tooltip; the status line is the pane's to say.
    QCOMPARE(player.picture()->toolTip(), rec.failures.last().message);
    QCOMPARE(player.view()->statusText(), QString());
    QCOMPARE(player.playState(), stream::PlayState::Stopped);
    if (refused)
        QCOMPARE(inspect::property(player, "playlist-count"), QString("0"));
    else
        QCOMPARE(inspect::property(player, "playlist-count"), QString("1"));
    settle(player, rec);
    QCOMPARE(rec.events, QStringList({"error", "started", "eos"}));
}

// RTSP tries TCP, then UDP, by itself; a tail on the address forces one
// (and is not sent to the server).
void TestMpvPlayer::rtspTransports_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("outcome");
    QTest::newRow("tcp only") << "/tcp"
                              << "started";
    QTest::newRow("udp only") << "/udp"
                              << "started";
    QTest::newRow("udp forced") << "/udp#transport=udp"
                                << "started";
    QTest::newRow("tcp forced, udp only") << "/udp#transport=tcp"
                                          << "error";
    QTest::newRow("udp forced, tcp only") << "/tcp#transport=udp"
                                          << "error";
}

void TestMpvPlayer::rtspTransports()
{
    QFETCH(QString, path);
    QFETCH(QString, outcome);
    QString why;
    const quint16 port = rtspServerWithPassword(&why);
    if (port == 0 && why.startsWith("GStreamer"))
        QSKIP(qPrintable(why));
    QVERIFY2(port != 0, qPrintable(why));
    MpvPlayer player;
    Recorder rec;
    rec.attach(&player);
    player.open(QStringLiteral("rtsp://admin:right@127.0.0.1:%1").arg(port) + path);
    QTRY_VERIFY_WITH_TIMEOUT(!rec.events.isEmpty(), kLong);
    QCOMPARE(rec.events.first(), outcome);
}

quint16 TestMpvPlayer::rtspServerWithPassword(QString *why)
{
    if (m_rtsp)
        return m_rtsp->port();
    auto server = std::make_unique<support::RtspServer>(
        support::RtspServer::Options{.user = "admin", .password = "right", .port = 0, .seconds = 300});
    if (!server->start(why))
        return 0;
    m_rtsp = std::move(server);
    return m_rtsp->port();
}

// What each failure is called in short, from what libmpv and FFmpeg said
// of it, and how soon it may be tried again.
// An SDP file names an RTP session that arrives in real time: it plays as a
// live stream, not as a file.
void TestMpvPlayer::sdpFilePlaysLive()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString sdp = dir.filePath("cam.sdp");
    QUdpSocket probe;
    QVERIFY(probe.bind(QHostAddress::LocalHost, 0));
    const QString port = QString::number(probe.localPort());
    probe.close();
    QProcess sender;
    sender.start("ffmpeg", {"-hide_banner",
                            "-loglevel",
                            "error",
                            "-re",
                            "-f",
                            "lavfi",
                            "-i",
                            "testsrc=s=160x120:r=25",
                            "-t",
                            "60",
                            "-c:v",
                            "libx264",
                            "-preset",
                            "ultrafast",
                            "-tune",
                            "zerolatency",
                            "-g",
                            "25",
                            "-f",
                            "rtp",
                            "-sdp_file",
                            sdp,
                            "rtp://127.0.0.1:" + port});
    QVERIFY(sender.waitForStarted(10000));
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(sdp).size() > 0, kLong);

    MpvPlayer player;
    Recorder rec;
    rec.attach(&player);
    player.open(sdp);
    QTRY_COMPARE_WITH_TIMEOUT(rec.events, QStringList{"started"}, kLong);
    QVERIFY(player.playsLive());
    player.stop();
    sender.kill();
    sender.waitForFinished(5000);
}

void TestMpvPlayer::failureReasons_data()
{
    QTest::addColumn<QString>("address"); // "rtsp-wrong-password": on GStreamer's RTSP server
    QTest::addColumn<QString>("reason");
    QTest::addColumn<stream::RetryClass>("retry");

    const QString port = QString::number(refusedPort());
    QTest::newRow("404") << m_server->url("/files/missing.mp4") << "Not found (404)" << stream::RetryClass::Ordinary;
    QTest::newRow("401") << m_server->url("/auth/cam") << "Needs a password" << stream::RetryClass::Auth;
    QTest::newRow("401 wrong password") << m_server->url("/auth/cam").replace("://", "://admin:wrong@")
                                        << "Wrong password" << stream::RetryClass::Auth;
    QTest::newRow("refused") << "http://127.0.0.1:" + port + "/x"
                             << "Refused" << stream::RetryClass::Ordinary;
    // libmpv gives up after its network timeout (10 s) with no word of why.
    QTest::newRow("no answer") << m_server->url("/hang") << "No answer" << stream::RetryClass::Ordinary;
    QTest::newRow("refused address") << "av://lavfi:color"
                                     << "Address not supported" << stream::RetryClass::Ordinary;
    QTest::newRow("rtsp wrong password") << "rtsp-wrong-password"
                                         << "Wrong password" << stream::RetryClass::Auth;
}

void TestMpvPlayer::failureReasons()
{
    QFETCH(QString, address);
    QFETCH(QString, reason);
    QFETCH(stream::RetryClass, retry);
    if (address == "rtsp-wrong-password") {
        QString why;
        const quint16 port = rtspServerWithPassword(&why);
        if (port == 0 && why.startsWith("GStreamer"))
            QSKIP(qPrintable(why));
        QVERIFY2(port != 0, qPrintable(why));
        address = QStringLiteral("rtsp://admin:wrong@127.0.0.1:%1/test").arg(port);
    }
    MpvPlayer player;
    Recorder rec;
    rec.attach(&player);
    player.open(address);
    QTRY_COMPARE_WITH_TIMEOUT(rec.events, QStringList{"error"}, kLong);
    QCOMPARE(rec.reasons.size(), 1);
    QCOMPARE(rec.reasons.at(0).shortText, reason);
    QCOMPARE(rec.reasons.at(0).retry, retry);
    QCOMPARE(rec.failures.last().reason, rec.reasons.at(0));
    QVERIFY2(!stream::failureMessage(rec.failures.last().reason).contains("wrong"),
             qPrintable(stream::failureMessage(rec.failures.last().reason)));
    // The tooltip says it all, address included, password left out.
    QCOMPARE(player.picture()->toolTip(), rec.failures.last().message);
    QVERIFY2(!player.picture()->toolTip().contains(":wrong@"), qPrintable(player.picture()->toolTip()));

    // Tried again, it keeps saying why until the new try ends.
    const QString why = rec.failures.last().message;
    player.open(address);
    QCOMPARE(player.picture()->toolTip(), why);
    QTRY_COMPARE_WITH_TIMEOUT(rec.events, QStringList({"error", "error"}), kLong);
    QCOMPARE(player.picture()->toolTip(), rec.failures.last().message);
}

void TestMpvPlayer::passwordsNeverShown()
{
    MpvPlayer player;
    Recorder rec;
    rec.attach(&player);
    const QString port = QString::number(refusedPort());
    player.open("http://user:secret@127.0.0.1:" + port + "/x");
    QTRY_COMPARE_WITH_TIMEOUT(rec.events, QStringList{"error"}, kLong);
    QVERIFY2(rec.failures.last().message.contains("user@127.0.0.1:" + port), qPrintable(rec.failures.last().message));
    QVERIFY(!rec.failures.last().message.contains("secret"));
    QVERIFY(!player.picture()->toolTip().contains("secret"));
}

// A password with "@", ":", "#" and "%" in it, typed as it is, reaches an
// HTTP camera asking for Basic authentication as typed.
void TestMpvPlayer::passwordAsTyped_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("events");
    QTest::newRow("right") << "p@ss:#1%x" << QStringList{"started", "eos"};
    QTest::newRow("wrong") << "p@ss:#1%y" << QStringList{"error"};
}

void TestMpvPlayer::passwordAsTyped()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, events);
    m_server->password = "cam:p@ss:#1%x";
    m_server->authorizations.clear();
    MpvPlayer player;
    Recorder rec;
    rec.attach(&player);
    const QString address = QStringLiteral("http://cam:%1@127.0.0.1:%2/auth/red.mp4").arg(typed).arg(m_server->port());
    player.open(address);
    QTRY_COMPARE_WITH_TIMEOUT(rec.events.size(), events.size(), kLong);
    QCOMPARE(rec.events, events);
    QVERIFY(!m_server->authorizations.isEmpty());
    QCOMPARE(m_server->authorizations.constFirst(), "cam:" + typed.toUtf8());
    if (events == QStringList{"error"})
        QCOMPARE(rec.failures.last().reason.shortText, QString("Wrong password"));
    QVERIFY2(!player.picture()->toolTip().contains("ss:#1"), qPrintable(player.picture()->toolTip()));
    m_server->password.clear();
}

void TestMpvPlayer::cancelKeepsPlayingAndStopIsQuiet()
{
    MpvPlayer player;
    player.picture()->resize(160, 120);
    player.picture()->show();
    Recorder rec;
    rec.attach(&player);
    player.open(m_server->url("/files/long.ts"));
    QTRY_VERIFY_WITH_TIMEOUT(player.playState() == stream::PlayState::Playing, kLong);
    QCOMPARE(rec.events, QStringList{"started"});

    const qint64 frames = player.framesRendered();
    player.cancel();
    QTRY_VERIFY_WITH_TIMEOUT(player.framesRendered() > frames + 5, kLong);
    QCOMPARE(player.playState(), stream::PlayState::Playing);

    player.stop();
    QCOMPARE(player.playState(), stream::PlayState::Stopped);
    const qint64 stoppedAt = player.framesRendered();
    QTRY_COMPARE_WITH_TIMEOUT(inspect::property(player, "idle-active"), QString("yes"), kLong);
    QVERIFY(player.framesRendered() <= stoppedAt + 2);
    settle(player, rec);
    QCOMPARE(rec.events, QStringList({"started", "started", "eos"}));
}

void TestMpvPlayer::callsInQuickSuccessionKeepTheirOrder()
{
    MpvPlayer player;
    player.picture()->resize(160, 120);
    player.picture()->show();
    Recorder rec;
    rec.attach(&player);
    bool red = false;
    QObject::disconnect(&player, &MediaPlayer::playbackStarted, nullptr, nullptr);
    QObject::connect(&player, &MediaPlayer::playbackStarted, [&](MediaPlayer *p) {
        rec.events << "started";
        red = nearColour(p->picture()->grab().toImage().pixel(80, 60), Qt::red);
    });

    // A cancel right after an open wins over it. libmpv is asked only once
    // the stop has been answered: a blocking read from this thread, which
    // draws the picture, can hold up a core that is still opening its
    // video output until that gives up waiting.
    player.open(clip("long.ts"));
    player.cancel();
    QTRY_VERIFY_WITH_TIMEOUT(player.requestsDone(), kLong);
    QTRY_COMPARE_WITH_TIMEOUT(inspect::property(player, "idle-active"), QString("yes"), kLong);
    QVERIFY(rec.events.isEmpty());

    // Only the last of several opens plays.
    player.open(clip("long.ts"));
    player.open(m_server->url("/hang"));
    player.cancel();
    player.open(clip("blue.png"));
    player.open(clip("red.mp4"));
    QTRY_COMPARE_WITH_TIMEOUT(rec.events.size(), 2, kLong);
    QCOMPARE(rec.events, QStringList({"started", "eos"}));
    QVERIFY(red);
    settle(player, rec);
}

void TestMpvPlayer::muteReachesLibmpv()
{
    MpvPlayerFactory factory;
    std::unique_ptr<MediaPlayer> made(factory.create(nullptr, true));
    auto *player = dynamic_cast<MpvPlayer *>(made.get());
    QVERIFY(player);
    QCOMPARE(inspect::mute(*player), true);
    // Requests reach libmpv in order but not at once.
    player->setMute(false);
    QTRY_COMPARE(inspect::mute(*player), false);
    QCOMPARE(inspect::property(*player, "mute"), QString("no"));
    player->setMute(true);
    player->setMute(false);
    player->setMute(true);
    QTRY_VERIFY(player->requestsDone());
    QCOMPARE(inspect::mute(*player), true);

    MpvPlayer loud(nullptr, false);
    QCOMPARE(inspect::mute(loud), false);
}

void TestMpvPlayer::stalledStreamIsAnError()
{
    MpvPlayer player;
    player.setStallTimeoutMs(1500);
    Recorder rec;
    rec.attach(&player);
    const qint64 half = QFileInfo(clip("long.ts")).size() / 2;
    player.open(m_server->url("/partial/long.ts?bytes=" + QString::number(half)));
    QTRY_COMPARE_WITH_TIMEOUT(rec.events.size(), 2, kLong);
    QCOMPARE(rec.events, QStringList({"started", "error"}));
    QCOMPARE(rec.failures.last().message, QString("The stream stopped sending"));
    QCOMPARE(rec.failures.last().cause, stream::FailureCause::Stalled);
    QCOMPARE(player.picture()->toolTip(), rec.failures.last().message);
    QCOMPARE(player.playState(), stream::PlayState::Stopped);
}

void TestMpvPlayer::stillImageAndAudioDoNotStall_data()
{
    QTest::addColumn<QString>("address");
    QTest::newRow("still image") << clip("blue.png");
    QTest::newRow("audio only") << m_server->url("/files/sine.m4a");
}

void TestMpvPlayer::stillImageAndAudioDoNotStall()
{
    QFETCH(QString, address);
    MpvPlayer player;
    player.setStallTimeoutMs(1000);
    // Shown for longer than the stall timeout.
    QVERIFY(player.setMpvProperty("image-display-duration", "2.5"));
    Recorder rec;
    rec.attach(&player);
    player.open(address);
    QTRY_COMPARE_WITH_TIMEOUT(rec.events.size(), 2, kLong);
    QCOMPARE(rec.events, QStringList({"started", "eos"}));
}

void TestMpvPlayer::deleteWhileBusy_data()
{
    QTest::addColumn<QString>("address");
    QTest::newRow("playing") << clip("long.ts");
    QTest::newRow("connecting") << m_server->url("/hang");
}

void TestMpvPlayer::deleteWhileBusy()
{
    QFETCH(QString, address);
    auto *player = new MpvPlayer;
    player->picture()->resize(160, 120);
    player->picture()->show();
    Recorder rec;
    rec.attach(player);
    const qsizetype hangs = m_server->requests.count("/hang");
    player->open(address);
    if (address.endsWith("/hang"))
        QTRY_VERIFY_WITH_TIMEOUT(m_server->requests.count("/hang") > hangs, kLong);
    else
        QTRY_VERIFY_WITH_TIMEOUT(player->framesRendered() > 10, kLong);
    const QStringList before = rec.events;
    delete player; // while libmpv posts frames and events
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QCOMPARE(rec.events, before);
}

// Four panes starting at once all open an audio output at the same moment:
// only outputs that may be set up from several threads are tried (SDL's and
// JACK's set-up crashed the program now and then on a machine without sound).
void TestMpvPlayer::fourPlayersOpenSoundTogether()
{
    {
        MpvPlayer player;
        const QString outputs = inspect::property(player, "options/ao");
        QVERIFY2(!outputs.isEmpty(), "the default list includes sdl and jack");
        QVERIFY2(!outputs.contains("sdl") && !outputs.contains("jack"), qPrintable(outputs));
    }
    for (int round = 0; round < 3; ++round) {
        std::vector<std::unique_ptr<MpvPlayer>> players;
        std::vector<Recorder> recs(4);
        for (int i = 0; i < 4; ++i) {
            players.push_back(std::make_unique<MpvPlayer>());
            recs[i].attach(players.back().get());
        }
        for (auto &player : players)
            player->open(clip("long.ts"));
        for (int i = 0; i < 4; ++i)
            QTRY_COMPARE_WITH_TIMEOUT(recs[i].events.value(0), QString("started"), kLong);
    }
}

void TestMpvPlayer::switchedOffPaneLetsGo_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("state"); // where the stream is when "On" is cleared (-1: either)
    const QString halfFile = QString::number(QFileInfo(clip("long.mp4")).size() / 2);
    const QString halfLive = QString::number(QFileInfo(clip("long.ts")).size() / 2);
    QTest::newRow("opening") << "/hang" << int(stream::PlayState::Waiting);
    QTest::newRow("waiting for data") << "/partial/long.mp4?bytes=" + halfFile << int(stream::PlayState::Waiting);
    // A live stream does not wait for its cache: it plays on what comes.
    QTest::newRow("live stream stalled") << "/partial/long.ts?bytes=" + halfLive << -1;
    QTest::newRow("playing") << "/files/long.ts" << int(stream::PlayState::Playing);
}

// A pane switched off lets go of its stream in every state: the connection
// is closed and no start request follows.
void TestMpvPlayer::switchedOffPaneLetsGo()
{
    QFETCH(QString, path);
    QFETCH(int, state);
    MpvPlayerFactory factory;
    Pane pane(nullptr, "pane1", factory, true);
    auto *player = qobject_cast<MpvPlayer *>(pane.player());
    QVERIFY(player);
    player->setStallTimeoutMs(120000); // the pane, not the watchdog, lets go
    Recorder rec;
    rec.attach(player);
    pane.setChannels(ChannelList::fromLines(QStringList{"Cam=" + m_server->url(path)}));
    pane.setChannel("Cam");
    pane.show();
    const qsizetype before = m_server->requests.size();
    pane.setOn(true);
    QTRY_VERIFY_WITH_TIMEOUT(m_server->requests.size() > before, kLong);
    if (!path.startsWith("/hang"))
        QTRY_COMPARE_WITH_TIMEOUT(rec.events, QStringList{"started"}, kLong);
    if (state >= 0)
        QTRY_COMPARE_WITH_TIMEOUT(int(player->playState()), state, kLong);
    if (path.startsWith("/partial/long.mp4"))
        QTRY_COMPARE_WITH_TIMEOUT(inspect::property(*player, "paused-for-cache"), QString("yes"), kLong);

    pane.setOn(false);
    QCOMPARE(player->playState(), stream::PlayState::Stopped);
    QTRY_COMPARE_WITH_TIMEOUT(inspect::property(*player, "idle-active"), QString("yes"), kLong);
    QTRY_COMPARE_WITH_TIMEOUT(m_server->openConnections, 0, kLong);
    const qsizetype requests = m_server->requests.size();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QCOMPARE(m_server->requests.size(), requests);
    QVERIFY2(!rec.events.contains("error") && !rec.events.contains("eos"), qPrintable(rec.events.join(',')));
}

QTEST_MAIN(TestMpvPlayer)
#include "tst_mpvplayer.moc"
