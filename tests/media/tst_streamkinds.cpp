// SPDX-License-Identifier: GPL-2.0-or-later
// Every kind of live stream that cameras and their servers send, made here
// by ffmpeg on 127.0.0.1 and played in a real pane: each shows its picture,
// frame after frame, and its sound where it has one. A still image over
// HTTP (a camera's snapshot address) is fetched again and again, and the
// pane never goes black or talks of failures in between.
#include "pane/MpvPlayer.h"
#include "pane/Pane.h"
#include "platform/media/MpvView.h"
#include "tests/support/Clips.h"
#include "tests/support/LogCapture.h"
#include "tests/support/MpvInspector.h"

#include "TestHttpServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUdpSocket>

#include <memory>

namespace {

// Real playback is slow to start on a busy machine: wait long, assert order.
constexpr int kLong = 60000;

bool isRed(QRgb pixel)
{
    return qRed(pixel) > 160 && qGreen(pixel) < 90 && qBlue(pixel) < 90;
}

bool isBlack(QRgb pixel)
{
    return qRed(pixel) < 16 && qGreen(pixel) < 16 && qBlue(pixel) < 16;
}

quint16 freeTcpPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// A UDP port whose next one is free too (RTP's RTCP goes there).
quint16 freeUdpPair()
{
    for (int tries = 0; tries < 50; ++tries) {
        QUdpSocket a;
        if (!a.bind(QHostAddress::LocalHost, 0))
            continue;
        const quint16 port = a.localPort();
        if (port % 2 || port == 65535)
            continue;
        QUdpSocket b;
        if (b.bind(QHostAddress::LocalHost, port + 1))
            return port;
    }
    return 0;
}

// A pane on a real player, heard, the size it has at 200%.
struct RealPane {
    MpvPlayerFactory factory;
    std::unique_ptr<Pane> pane;
    MpvPlayer *player = nullptr;

    RealPane()
    {
        pane = std::make_unique<Pane>(nullptr, "pane1", factory, false);
        player = qobject_cast<MpvPlayer *>(pane->player());
        pane->resize(pane->sizeFor(200));
        pane->setHeard(true);
        pane->show();
    }
    MpvView *view() const { return player->view(); }
    void play(const QString &url)
    {
        pane->setChannels(ChannelList::fromLines({"cam=" + url}));
        pane->setChannel("cam");
        pane->setOn(true);
    }
};

// What the pane did, looked at every 20 ms and on every frame: frames
// drawn, failures once a first frame was up (a listening source may not be
// listening yet when the pane first knocks), status lines shown, and
// whether the picture was black once a first frame was up.
struct Watch {
    int frames = 0;
    int failures = 0;
    QStringList statuses; // shown once two frames were up
    int ends = 0;         // ends of stream told to the pane
    // Frames drawn and failures by the first end (a pane then opens again).
    int framesAtEnd = -1;
    int failuresAtEnd = -1;
    int blackLooks = 0;
    int looks = 0;
    QTimer timer;

    void attach(RealPane &p)
    {
        QObject::connect(p.view(), &MpvView::frameShown, &timer, [this] { ++frames; });
        QObject::connect(p.player, &MediaPlayer::ended, &timer, [this](MediaPlayer *) {
            if (ends++ == 0) {
                framesAtEnd = frames;
                failuresAtEnd = failures;
            }
        });
        QObject::connect(p.player, &MediaPlayer::failed, &timer, [this](MediaPlayer *, const stream::Failure &) {
            if (frames > 0)
                ++failures;
        });
        QObject::connect(&timer, &QTimer::timeout, [this, &p] {
            const QString status = p.pane->status().text();
            if (frames >= 2 && !status.isEmpty() && (statuses.isEmpty() || statuses.last() != status))
                statuses << status;
            if (frames == 0)
                return;
            ++looks;
            const QImage shot = p.view()->grab().toImage();
            if (isBlack(shot.pixel(shot.width() / 2, shot.height() / 2)))
                ++blackLooks;
        });
        timer.start(20);
    }
};

// nginx with its RTMP module, run by the test on a free port of 127.0.0.1
// from a folder of its own; with dash, it also makes a live DASH stream of
// what is published and serves it over HTTP, writing down each request.
class NginxRtmp {
public:
    ~NginxRtmp()
    {
        if (m_nginx.state() != QProcess::NotRunning) {
            m_nginx.terminate();
            if (!m_nginx.waitForFinished(5000))
                m_nginx.kill();
            m_nginx.waitForFinished(5000);
        }
    }
    // The RTMP port, or 0 and why not.
    quint16 start(QString *why, bool dash = false)
    {
        const QString module = QStringLiteral("/usr/lib/nginx/modules/ngx_rtmp_module.so");
        if (QStandardPaths::findExecutable("nginx", {"/usr/sbin", "/usr/bin"}).isEmpty()
            || !QFileInfo::exists(module)) {
            *why = QStringLiteral("nginx with its RTMP module (nginx, libnginx-mod-rtmp) is not installed");
            return 0;
        }
        if (!m_dir.isValid() || !QDir(m_dir.path()).mkpath("dash") || !QDir(m_dir.path()).mkpath("temp")) {
            *why = QStringLiteral("no temporary folder");
            return 0;
        }
        const quint16 port = freeTcpPort();
        // One-second fragments, three in the manifest: a player starts
        // next to the live edge and soon waits there for the next one.
        const QString dashApp =
            QString("dash on; dash_path %1/dash; dash_fragment 1s; dash_playlist_length 3s;").arg(m_dir.path());
        QString conf = QString(
                           "load_module %1;\n"
                           "daemon off;\nmaster_process off;\n"
                           "pid %2/nginx.pid;\nerror_log %2/error.log info;\n"
                           "events { worker_connections 64; }\n"
                           "rtmp { server { listen 127.0.0.1:%3;\n"
                           "  application live { live on; record off; %4 } } }\n")
                           .arg(module, m_dir.path())
                           .arg(port)
                           .arg(dash ? dashApp : QString());
        if (dash) {
            m_httpPort = freeTcpPort();
            conf +=
                QString(
                    "http {\n"
                    "  log_format request '$request_uri $status';\n"
                    "  access_log %1/access.log request;\n"
                    "  client_body_temp_path %1/temp; proxy_temp_path %1/temp; fastcgi_temp_path %1/temp;\n"
                    "  uwsgi_temp_path %1/temp; scgi_temp_path %1/temp;\n"
                    "  types { application/dash+xml mpd; video/mp4 m4v; audio/mp4 m4a; }\n"
                    "  server { listen 127.0.0.1:%2; location /dash { root %1; add_header Cache-Control no-cache; } }\n"
                    "}\n")
                    .arg(m_dir.path())
                    .arg(m_httpPort);
        }
        QFile file(m_dir.filePath("nginx.conf"));
        if (!file.open(QIODevice::WriteOnly) || file.write(conf.toUtf8()) != conf.toUtf8().size()) {
            *why = QStringLiteral("cannot write nginx.conf");
            return 0;
        }
        file.close();
        m_nginx.setProcessChannelMode(QProcess::MergedChannels);
        m_nginx.start(QStandardPaths::findExecutable("nginx", {"/usr/sbin", "/usr/bin"}),
                      {"-p", m_dir.path(), "-c", file.fileName(), "-e", m_dir.filePath("error.log")});
        for (int i = 0; i < 200 && m_nginx.state() != QProcess::NotRunning; ++i) {
            QTcpSocket knock;
            knock.connectToHost(QHostAddress::LocalHost, port);
            if (knock.waitForConnected(100))
                return port;
            QTest::qWait(50);
        }
        *why = QStringLiteral("nginx did not start: ") + QString::fromUtf8(m_nginx.readAll());
        return 0;
    }
    // The live DASH manifest of what is published as live/cam.
    QString dashUrl() const { return QString("http://127.0.0.1:%1/dash/cam.mpd").arg(m_httpPort); }
    // How many fragments of the picture the manifest lists.
    int listedFragments() const
    {
        QFile mpd(m_dir.filePath("dash/cam.mpd"));
        if (!mpd.open(QIODevice::ReadOnly))
            return 0;
        const QByteArray text = mpd.readAll();
        return int(text.left(text.indexOf("</AdaptationSet>")).count("<S "));
    }
    // The HTTP requests so far, oldest first, each "path status".
    QStringList requests() const
    {
        QFile log(m_dir.filePath("access.log"));
        if (!log.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(log.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }
    bool running() const { return m_nginx.state() == QProcess::Running; }
    // A publisher is on: nginx says so in its log.
    bool publishing() const
    {
        QFile log(m_dir.filePath("error.log"));
        return log.open(QIODevice::ReadOnly) && log.readAll().contains("publish");
    }

private:
    QTemporaryDir m_dir;
    QProcess m_nginx;
    quint16 m_httpPort = 0;
};

} // namespace

class TestStreamKinds : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void liveKindsShowTheirPicture_data();
    void liveKindsShowTheirPicture();
    void snapshotAddressIsACamera_data();
    void snapshotAddressIsACamera();
    void liveDashWaitsForLateFragments();

private:
    QTemporaryDir m_dir;
};

void TestStreamKinds::initTestCase()
{
    inspect::useCNumericLocale();
    QVERIFY(m_dir.isValid());
    if (QStandardPaths::findExecutable("ffmpeg").isEmpty())
        QSKIP("ffmpeg is not installed");
}

void TestStreamKinds::liveKindsShowTheirPicture_data()
{
    // How ffmpeg sends (after its inputs and encoders; PORT and SDP are
    // filled in), the address the pane opens, and whether there is sound.
    QTest::addColumn<QStringList>("output");
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("sound");
    // Whether the pane is to draw every frame of a source that sends it
    // from frame 0 (a listener, which then ends): drawn by the stream's end.
    QTest::addColumn<bool>("everyFrame");

    const QStringList h264 = {"-c:v", "libx264", "-preset", "ultrafast", "-tune", "zerolatency", "-g", "25"};
    const QStringList aac = {"-c:a", "aac", "-b:a", "32k"};
    QTest::newRow("UDP MPEG-TS") << h264 + aac + QStringList{"-f", "mpegts", "udp://127.0.0.1:PORT?pkt_size=1316"}
                                 << "udp://127.0.0.1:PORT" << true << false;
    // ffmpeg's RTP puts 7 TS packets in a datagram of its default size,
    // and 6 when held to the 1316 bytes that UDP MPEG-TS is sent in.
    QTest::newRow("RTP MPEG-TS, 7 TS packets a datagram")
        << h264 + aac + QStringList{"-f", "rtp_mpegts", "rtp://127.0.0.1:PORT"} << "rtp://127.0.0.1:PORT" << true
        << false;
    QTest::newRow("RTP MPEG-TS, 6 TS packets a datagram")
        << h264 + aac + QStringList{"-f", "rtp_mpegts", "rtp://127.0.0.1:PORT?pkt_size=1316"} << "rtp://127.0.0.1:PORT"
        << true << false;
    QTest::newRow("RTP, SDP file") << h264 + QStringList{"-an", "-f", "rtp", "-sdp_file", "SDP", "rtp://127.0.0.1:PORT"}
                                   << "SDP" << false << false;
    QTest::newRow("HTTP-FLV") << h264 + aac + QStringList{"-f", "flv", "-listen", "1", "http://127.0.0.1:PORT/live.flv"}
                              << "http://127.0.0.1:PORT/live.flv" << true << false;
    // ffmpeg's own listener, the picture alone, with x264's own GOP (250
    // frames): it starts at frame 0, the next keyframe 10 s later.
    QTest::newRow("HTTP-FLV, picture only, x264's GOP")
        << QStringList{"-c:v", "libx264", "-tune",   "zerolatency", "-an",
                       "-f",   "flv",     "-listen", "1",           "http://127.0.0.1:PORT/live.flv"}
        << "http://127.0.0.1:PORT/live.flv" << false << true;
    QTest::newRow("RTMP") << h264 + aac + QStringList{"-f", "flv", "-listen", "1", "rtmp://127.0.0.1:PORT/live/cam"}
                          << "rtmp://127.0.0.1:PORT/live/cam" << true << false;
    // nginx sends a player that joins the sound at once and the picture
    // from the next keyframe on (two seconds apart here).
    QTest::newRow("RTMP, nginx, joined mid-stream")
        << QStringList{"-c:v", "libx264", "-preset", "ultrafast", "-tune", "zerolatency", "-g", "50"} + aac
               + QStringList{"-f", "flv", "rtmp://127.0.0.1:NGINX/live/cam"}
        << "rtmp://127.0.0.1:NGINX/live/cam" << true << false;
    QTest::newRow("SRT") << h264 + aac + QStringList{"-f", "mpegts", "srt://127.0.0.1:PORT?mode=listener"}
                         << "srt://127.0.0.1:PORT" << true << false;
    QTest::newRow("MJPEG multipart") << QStringList{"-an",
                                                    "-c:v",
                                                    "mjpeg",
                                                    "-q:v",
                                                    "5",
                                                    "-f",
                                                    "mpjpeg",
                                                    "-listen",
                                                    "1",
                                                    "-content_type",
                                                    "multipart/x-mixed-replace;boundary=ffmpeg",
                                                    "http://127.0.0.1:PORT/video.mjpg"}
                                     << "http://127.0.0.1:PORT/video.mjpg" << false << false;
}

void TestStreamKinds::liveKindsShowTheirPicture()
{
    QFETCH(QStringList, output);
    QFETCH(QString, address);
    QFETCH(bool, sound);
    QFETCH(bool, everyFrame);

    const bool udp = address.startsWith("udp:") || address.startsWith("rtp:") || address == "SDP";
    const quint16 port = udp ? freeUdpPair() : freeTcpPort();
    QVERIFY(port != 0);
    const QString sdp = m_dir.filePath(QString("cam%1.sdp").arg(port));
    for (QString &arg : output)
        arg.replace("PORT", QString::number(port)).replace("SDP", sdp);
    address.replace("PORT", QString::number(port)).replace("SDP", sdp);
    NginxRtmp nginx;
    if (address.contains("NGINX")) {
        QString why;
        const quint16 rtmp = nginx.start(&why);
        if (rtmp == 0 && why.startsWith("nginx"))
            QSKIP(qPrintable(why));
        QVERIFY2(rtmp != 0, qPrintable(why));
        for (QString &arg : output)
            arg.replace("NGINX", QString::number(rtmp));
        address.replace("NGINX", QString::number(rtmp));
    }

    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList args = {"-hide_banner", "-loglevel", "error"};
    // How many frames ffmpeg has sent, from the progress it writes.
    int sent = 0;
    if (nginx.running()) {
        args << "-progress"
             << "pipe:1"
             << "-stats_period"
             << "0.1";
        QObject::connect(&ffmpeg, &QProcess::readyReadStandardOutput, [&] {
            while (ffmpeg.canReadLine()) {
                const QByteArray line = ffmpeg.readLine().trimmed();
                if (line.startsWith("frame="))
                    sent = line.mid(6).toInt();
            }
        });
    }
    args << "-re"
         << "-f"
         << "lavfi"
         << "-i"
         << "color=c=red:s=320x240:r=25";
    if (sound)
        args << "-re"
             << "-f"
             << "lavfi"
             << "-i"
             << "sine=f=440:r=44100";
    // The listener's stream ends after eight seconds, long enough to have
    // held a picture until a keyframe that never comes.
    constexpr int kEveryFrame = 200;
    if (everyFrame)
        args << "-frames:v" << QString::number(kEveryFrame);
    else
        args << "-t"
             << "120";
    args << "-pix_fmt"
         << "yuv420p";
    ffmpeg.start("ffmpeg", args + output);
    QVERIFY(ffmpeg.waitForStarted(10000));
    const auto stopSource = qScopeGuard([&] {
        ffmpeg.kill();
        ffmpeg.waitForFinished(5000);
    });
    if (address == sdp)
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(sdp).size() > 0, kLong);
    if (nginx.running()) {
        // Published past its second keyframe (frame 50), so that the pane
        // joins between keyframes.
        QTRY_VERIFY_WITH_TIMEOUT(nginx.publishing(), kLong);
        QTRY_VERIFY_WITH_TIMEOUT(sent > 60, kLong);
    }

    RealPane p;
    Watch watch;
    watch.attach(p);
    p.play(address);
    // Two seconds of the source's frames, drawn one by one.
    QTRY_VERIFY_WITH_TIMEOUT(watch.frames >= 50, kLong);
    QCOMPARE(watch.failures, 0);
    const QImage shot = p.view()->grab().toImage();
    QVERIFY2(isRed(shot.pixel(shot.width() / 2, shot.height() / 2)),
             qPrintable(QColor(shot.pixel(shot.width() / 2, shot.height() / 2)).name()));
    QVERIFY(p.player->playsLive());
    QCOMPARE(inspect::property(*p.player, "current-tracks/video/selected"), QString("yes"));
    if (sound)
        QCOMPARE(inspect::property(*p.player, "current-tracks/audio/selected"), QString("yes"));
    if (everyFrame) {
        // To the stream's end: every frame it sent drawn (a frame dropped
        // is one not drawn), and nothing failed on the way.
        QTRY_VERIFY_WITH_TIMEOUT(watch.ends > 0, kLong);
        QCOMPARE(watch.failuresAtEnd, 0);
        QVERIFY2(watch.framesAtEnd >= kEveryFrame,
                 qPrintable(QString("%1 frames drawn of %2 sent").arg(watch.framesAtEnd).arg(kEveryFrame)));
    }
    p.pane->setOn(false);
}

void TestStreamKinds::snapshotAddressIsACamera_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("path"); // on the test server
    QTest::addColumn<QStringList>("encode");

    QTest::newRow("JPEG") << "snap.jpg"
                          << "/files/snap.jpg" << QStringList{"-q:v", "3"};
    QTest::newRow("PNG") << "snap.png"
                         << "/files/snap.png" << QStringList{};
    QTest::newRow("JPEG, Basic password") << "snap.jpg"
                                          << "/auth/snap.jpg" << QStringList{"-q:v", "3"};
}

void TestStreamKinds::snapshotAddressIsACamera()
{
    QFETCH(QString, file);
    QFETCH(QString, path);
    QFETCH(QStringList, encode);

    QString why;
    QVERIFY2(support::makeClip(m_dir.filePath(file),
                               QStringList{"-f", "lavfi", "-i", "color=c=red:s=320x240", "-frames:v", "1"} + encode,
                               &why),
             qPrintable(why));
    TestHttpServer server(m_dir.path());
    QVERIFY(server.listen());

    RealPane p;
    Watch watch;
    watch.attach(p);
    server.password = "admin:s3cret";
    QString address = server.url(path);
    if (path.startsWith("/auth/"))
        address.replace("http://", "http://admin:s3cret@");
    p.play(address);
    QTRY_VERIFY_WITH_TIMEOUT(watch.frames >= 1, kLong);
    const qsizetype fetchesAtFirst = server.requests.count(path);
    // Fetched again about once a second: three more fetches, each a frame.
    QTRY_VERIFY_WITH_TIMEOUT(server.requests.count(path) >= fetchesAtFirst + 3, kLong);
    QVERIFY(watch.frames >= 3);
    QCOMPARE(watch.failures, 0);
    // Fetched by the player: the pane neither hears of ends nor restarts,
    // and nothing is said over the picture.
    QCOMPARE(watch.ends, 0);
    QVERIFY2(watch.statuses.isEmpty(), qPrintable(watch.statuses.join(" | ")));
    QVERIFY(watch.looks > 0);
    QCOMPARE(watch.blackLooks, 0);
    const QImage shot = p.view()->grab().toImage();
    QVERIFY(isRed(shot.pixel(shot.width() / 2, shot.height() / 2)));
    p.pane->setOn(false);
}

// A live DASH stream, played at its live edge, asks for a fragment before
// the server has made it. The player waits for it: a few requests a second
// at most, where a retry at once makes hundreds, and one line in the log.
void TestStreamKinds::liveDashWaitsForLateFragments()
{
    NginxRtmp nginx;
    QString why;
    const quint16 rtmp = nginx.start(&why, true);
    if (rtmp == 0 && why.startsWith("nginx"))
        QSKIP(qPrintable(why));
    QVERIFY2(rtmp != 0, qPrintable(why));
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    ffmpeg.start("ffmpeg", {"-hide_banner",
                            "-loglevel",
                            "error",
                            "-re",
                            "-f",
                            "lavfi",
                            "-i",
                            "color=c=red:s=320x240:r=25",
                            "-re",
                            "-f",
                            "lavfi",
                            "-i",
                            "sine=f=440:r=44100",
                            "-t",
                            "120",
                            "-pix_fmt",
                            "yuv420p",
                            "-c:v",
                            "libx264",
                            "-preset",
                            "ultrafast",
                            "-tune",
                            "zerolatency",
                            "-g",
                            "25",
                            "-c:a",
                            "aac",
                            "-b:a",
                            "32k",
                            "-f",
                            "flv",
                            QString("rtmp://127.0.0.1:%1/live/cam").arg(rtmp)});
    QVERIFY(ffmpeg.waitForStarted(10000));
    const auto stopSource = qScopeGuard([&] {
        ffmpeg.kill();
        ffmpeg.waitForFinished(5000);
    });
    QTRY_VERIFY_WITH_TIMEOUT(nginx.listedFragments() >= 2, kLong);

    support::LogCapture log;
    RealPane p;
    Watch watch;
    watch.attach(p);
    p.play(nginx.dashUrl());
    QTRY_VERIFY_WITH_TIMEOUT(watch.frames >= 25, kLong);
    const qsizetype before = nginx.requests().size();
    const int framesBefore = watch.frames;
    QElapsedTimer span;
    span.start();
    // Six seconds of the stream: six fragments, each asked for before it
    // was there.
    QTRY_VERIFY_WITH_TIMEOUT(watch.frames >= framesBefore + 150, kLong);
    const double secs = double(span.elapsed()) / 1000;
    const QStringList seen = nginx.requests().mid(before);
    QStringList fragments;
    for (const QString &request : seen)
        if (!request.startsWith("/dash/cam.mpd"))
            fragments << request;
    const qsizetype missing = fragments.filter(" 404").size();
    const QString told = QString("%1 requests for fragments in %2 s, %3 of them not there yet; %4 in all: %5")
                             .arg(fragments.size())
                             .arg(secs)
                             .arg(missing)
                             .arg(seen.size())
                             .arg(seen.mid(0, 40).join(", "));
    // It did ask too early: the case at hand.
    QVERIFY2(missing >= 1, qPrintable(told));
    QVERIFY2(fragments.size() < 20 * secs, qPrintable(told));
    QVERIFY2(seen.size() < 40 * secs, qPrintable(told));
    const QStringList lines = log.matching("quadview.media", {"Failed to open fragment"});
    QVERIFY2(lines.size() <= 1, qPrintable(QString::number(lines.size())));
    QCOMPARE(watch.failures, 0);
    p.pane->setOn(false);
}

QTEST_MAIN(TestStreamKinds)
#include "tst_streamkinds.moc"
