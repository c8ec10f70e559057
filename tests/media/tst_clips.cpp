// SPDX-License-Identifier: GPL-2.0-or-later
// The last seconds of a real pane's live stream saved, and the stream
// recorded: ffmpeg sends H.264 and AAC in MPEG-TS through a relay on
// 127.0.0.1, the pane plays it on libmpv, and ffprobe reads the files back.
#include "pane/ClipKeeper.h"
#include "pane/MpvPlayer.h"
#include "pane/Pane.h"
#include "platform/media/MpvView.h"
#include "platform/ui/ErrorBox.h"
#include "stream/ChannelList.h"
#include "tests/support/Clips.h"
#include "tests/support/MpvInspector.h"

#include "LiveRelay.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUdpSocket>

#include <memory>

namespace {

constexpr int kLong = 60000;
constexpr int kFps = 25;
// A name with a separator in it, which no file name may carry.
const QString kChannel = QStringLiteral("Yard/East");
const QString kFilePrefix = QStringLiteral("Yard_East ");

// What ffprobe reads of a file.
struct Probe {
    double duration = -1; // the container's; -1 when it names none
    QStringList codecs;   // each stream's, in order
    QSize pictureSize;    // the picture's, as the file says
    bool startsWithKeyframe = false;
    int videoPackets = 0;
    int soundPackets = 0;
    QString error;
};

// AAC at 48 kHz: 1024 samples a packet.
constexpr double kSoundPacketsPerSecond = 48000.0 / 1024;

QByteArray run(const QStringList &args, QString *error)
{
    QProcess p;
    p.start(QStringLiteral("ffprobe"), args);
    if (!p.waitForFinished(kLong) || p.exitCode() != 0)
        *error = QString::fromLocal8Bit(p.readAllStandardError());
    return p.readAllStandardOutput();
}

Probe probe(const QString &path)
{
    Probe out;
    const QJsonObject info =
        QJsonDocument::fromJson(
            run({"-v", "error", "-show_entries", "format=duration:stream=codec_name,width,height", "-of", "json", path},
                &out.error))
            .object();
    const QJsonValue duration = info.value("format").toObject().value("duration");
    if (duration.isString())
        out.duration = duration.toString().toDouble();
    for (const QJsonValue &s : info.value("streams").toArray()) {
        const QJsonObject stream = s.toObject();
        out.codecs << stream.value("codec_name").toString();
        if (stream.contains("width"))
            out.pictureSize = QSize(stream.value("width").toInt(), stream.value("height").toInt());
    }
    const QStringList flags = QString::fromLatin1(run({"-v", "error", "-select_streams", "v", "-show_entries",
                                                       "packet=flags", "-of", "csv=p=0", path},
                                                      &out.error))
                                  .split(u'\n', Qt::SkipEmptyParts);
    out.videoPackets = int(flags.size());
    out.startsWithKeyframe = !flags.isEmpty() && flags.first().startsWith(u'K');
    out.soundPackets = int(QString::fromLatin1(run({"-v", "error", "-select_streams", "a", "-show_entries",
                                                    "packet=flags", "-of", "csv=p=0", path},
                                                   &out.error))
                               .split(u'\n', Qt::SkipEmptyParts)
                               .size());
    return out;
}

double position(const Pane &pane)
{
    return inspect::property(*static_cast<const MpvPlayer *>(pane.player()), "time-pos").toDouble();
}

// The seconds a pane's status line says were saved ("Saved 12 s"); -1 when
// it says something else.
int savedSeconds(const Pane &pane)
{
    const QString said = pane.status().text();
    if (!said.startsWith(u"Saved ") || !said.endsWith(u" s"))
        return -1;
    bool ok = false;
    const int seconds = said.mid(6).chopped(2).toInt(&ok);
    return ok ? seconds : -1;
}

// The sound every source here sends beside its picture.
const QStringList kSound = {"-f",  "lavfi", "-i", "sine=f=440:sample_rate=48000", "-map", "0:v", "-map", "1:a", "-c:a",
                            "aac", "-b:a",  "64k"};

QString recordingMark(const Pane &pane)
{
    return static_cast<const MpvView *>(pane.player()->picture())->recordingMark();
}

// A small file system, mounted for one test and let go after it.
struct SmallDisk {
    explicit SmallDisk(const QString &folder) : path(folder)
    {
        QDir().mkpath(folder);
        QProcess mount;
        mount.start("mount", {"-t", "tmpfs", "-o", "size=600k", "tmpfs", folder});
        mounted = mount.waitForFinished(kLong) && mount.exitStatus() == QProcess::NormalExit && mount.exitCode() == 0;
        why = QString::fromLocal8Bit(mount.readAllStandardError()).trimmed();
        if (mount.error() == QProcess::FailedToStart)
            why = mount.errorString();
    }
    ~SmallDisk()
    {
        if (mounted)
            QProcess::execute("umount", {path});
    }
    QString path;
    bool mounted = false;
    QString why;
};

} // namespace

class TestClips : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void savesTheLastThirtySeconds();
    void savesWhatAFilePlayed();
    void savesWhatThereIsRightAfterAnOpen();
    void recordsOnInANewFileAfterAReopen();
    void fullDiskStopsTheRecordingOnly();
    void clipWaitsForWhatIsHeld_data();
    void clipWaitsForWhatIsHeld();
    void savesAStreamJoinedBetweenKeyframes_data();
    void savesAStreamJoinedBetweenKeyframes();
    void fileTheWriterRefusesIsNotLeft_data();
    void fileTheWriterRefusesIsNotLeft();

private:
    std::unique_ptr<Pane> startPane() { return startPane(m_relay->url()); }
    std::unique_ptr<Pane> startPane(const QString &url);
    QString videos() const { return m_dir.filePath("home/Videos/Quadview"); }
    QStringList clips() const;

    QTemporaryDir m_dir;
    MpvPlayerFactory m_factory;
    std::unique_ptr<LiveRelay> m_relay;
    QProcess m_ffmpeg;
    QStringList m_errors;
};

void TestClips::initTestCase()
{
    inspect::useCNumericLocale();
    QVERIFY(m_dir.isValid());
    // Clips go to $HOME/Videos/Quadview.
    qputenv("HOME", QFile::encodeName(m_dir.filePath("home")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.filePath("home/config")));
    ui::setErrorSink([this](const QString &m) { m_errors << m; });
    m_relay = std::make_unique<LiveRelay>(kFps);
    QVERIFY(m_relay->listen());
    m_relay->follow(m_ffmpeg);
    m_ffmpeg.start("ffmpeg", liveSourceArgs(QStringLiteral("testsrc2=s=320x180:r=%1").arg(kFps), kFps, kSound));
    QVERIFY(m_ffmpeg.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(m_relay->sentMs(0) >= 0, kLong);
}

void TestClips::cleanupTestCase()
{
    m_ffmpeg.kill();
    m_ffmpeg.waitForFinished();
}

void TestClips::init()
{
    QDir(videos()).removeRecursively();
    m_errors.clear();
}

QStringList TestClips::clips() const
{
    QStringList out;
    for (const QFileInfo &f : QDir(videos()).entryInfoList(QDir::Files, QDir::Time | QDir::Reversed))
        out << f.filePath();
    return out;
}

std::unique_ptr<Pane> TestClips::startPane(const QString &url)
{
    auto pane = std::make_unique<Pane>(nullptr, "pane", m_factory, true);
    ChannelList channels = ChannelList::fromLines(QStringList{kChannel + "=" + url});
    // The test picture moves all the time: the status line would say so.
    channels.setMotion(kChannel, {stream::MotionLevel::Off});
    pane->setChannels(channels);
    pane->setChannel(kChannel);
    pane->show();
    pane->setOn(true);
    [&] { QTRY_VERIFY_WITH_TIMEOUT(pane->player()->hasPicture(), kLong); }();
    return pane;
}

// After 35 s and more, the file holds the last 30 s of the stream as it
// came, from the first keyframe in them (one a second here, so 29 s and
// more): its codecs, with its sound.
void TestClips::savesTheLastThirtySeconds()
{
    const std::unique_ptr<Pane> pane = startPane();
    QVERIFY(pane->player()->hasPicture());
    QTRY_VERIFY_WITH_TIMEOUT(position(*pane) >= 36, 3 * kLong);
    pane->saveClip();
    QTRY_COMPARE_WITH_TIMEOUT(pane->status().state(), stream::StatusLine::State::Saved, kLong);
    const int seconds = savedSeconds(*pane);
    QVERIFY2(seconds == 29 || seconds == 30, qPrintable(pane->status().text()));
    const QStringList files = clips();
    QCOMPARE(files.size(), 1);
    QVERIFY2(QFileInfo(files[0]).fileName().startsWith(kFilePrefix), qPrintable(files[0]));
    QVERIFY(files[0].endsWith(".mkv"));
    const Probe p = probe(files[0]);
    QVERIFY2(p.error.isEmpty(), qPrintable(p.error));
    QVERIFY2(qAbs(p.duration - seconds) <= 1.01,
             qPrintable(QString::number(p.duration) + " / " + QString::number(seconds)));
    QCOMPARE(p.codecs, (QStringList{"h264", "aac"}));
    QVERIFY(p.startsWithKeyframe);
    // The pane is not heard, yet its sound is kept all along.
    QVERIFY2(p.soundPackets >= (p.duration - 1) * kSoundPacketsPerSecond, qPrintable(QString::number(p.soundPackets)));
    QVERIFY(m_errors.isEmpty());
    // The word goes again by itself.
    QTRY_COMPARE_WITH_TIMEOUT(pane->status().state(), stream::StatusLine::State::Quiet, kLong);
}

// A pane playing a local file keeps what it played as a stream's does.
void TestClips::savesWhatAFilePlayed()
{
    const QString file = m_dir.filePath("played.mp4");
    QString why;
    QVERIFY2(support::makeClip(file,
                               {"-f", "lavfi", "-i", "testsrc2=s=320x180:r=25:d=20", "-f", "lavfi", "-i",
                                "sine=f=440:d=20", "-c:v", "libx264", "-preset", "ultrafast", "-g", "25", "-pix_fmt",
                                "yuv420p", "-c:a", "aac", "-shortest"},
                               &why),
             qPrintable(why));
    const std::unique_ptr<Pane> pane = startPane(file);
    QVERIFY(pane->player()->hasPicture());
    QTRY_VERIFY_WITH_TIMEOUT(position(*pane) >= 6, kLong);
    pane->saveClip();
    QTRY_COMPARE_WITH_TIMEOUT(pane->status().state(), stream::StatusLine::State::Saved, kLong);
    const int seconds = savedSeconds(*pane);
    QVERIFY2(seconds >= 5, qPrintable(pane->status().text()));
    const QStringList files = clips();
    QCOMPARE(files.size(), 1);
    const Probe p = probe(files[0]);
    QVERIFY2(p.error.isEmpty(), qPrintable(p.error));
    QCOMPARE(p.codecs, (QStringList{"h264", "aac"}));
    QVERIFY(p.startsWithKeyframe);
    // libmpv ends a clip on a keyframe: up to a second past what was said.
    QVERIFY2(p.duration >= seconds - 1.01 && p.duration <= seconds + 2.01,
             qPrintable(QString::number(p.duration) + " / " + QString::number(seconds)));
    QVERIFY(m_errors.isEmpty());
}

// Right after an open the pane holds only what came since: the clip is
// that long, and the pane says so.
void TestClips::savesWhatThereIsRightAfterAnOpen()
{
    const std::unique_ptr<Pane> pane = startPane();
    QTRY_VERIFY_WITH_TIMEOUT(position(*pane) >= 6, kLong);
    QSignalSpy saved(pane->player(), &MediaPlayer::clipSaved);
    pane->saveClip();
    QTRY_COMPARE_WITH_TIMEOUT(pane->status().state(), stream::StatusLine::State::Saved, kLong);
    const QString said = pane->status().text();
    const int seconds = savedSeconds(*pane);
    QVERIFY2(seconds >= 3 && seconds < 29, qPrintable(said));
    QCOMPARE(saved.size(), 1);
    const double exact = saved[0][2].toDouble();
    const QStringList files = clips();
    QCOMPARE(files.size(), 1);
    const Probe p = probe(files[0]);
    QVERIFY2(p.error.isEmpty(), qPrintable(p.error));
    // As long as said, to a frame or so: from the open's first picture,
    // not from the sound that came before its keyframe.
    QVERIFY2(qAbs(p.duration - exact) <= 0.25,
             qPrintable(QString::number(p.duration) + " / " + QString::number(exact)));
    QCOMPARE(p.codecs, (QStringList{"h264", "aac"}));
    QVERIFY(p.startsWithKeyframe);
}

// Recording writes one playable file from a keyframe; the stream opened
// again goes on in a second; stopping ends it and the mark goes.
void TestClips::recordsOnInANewFileAfterAReopen()
{
    const std::unique_ptr<Pane> pane = startPane();
    QTRY_VERIFY_WITH_TIMEOUT(position(*pane) >= 2, kLong);
    pane->toggleRecording();
    QVERIFY(pane->isRecording());
    QCOMPARE(recordingMark(*pane), QStringLiteral("REC 00:00"));
    QTRY_COMPARE_WITH_TIMEOUT(recordingMark(*pane), QStringLiteral("REC 00:03"), kLong);
    QCOMPARE(clips().size(), 1);

    // The camera drops the connection; the pane opens it again.
    m_relay->dropClients();
    QTRY_VERIFY_WITH_TIMEOUT(!pane->player()->hasPicture(), kLong);
    QTRY_VERIFY_WITH_TIMEOUT(pane->player()->hasPicture(), kLong);
    QTRY_COMPARE_WITH_TIMEOUT(clips().size(), 2, kLong);
    QVERIFY(pane->isRecording());
    const double reopenedAt = position(*pane);
    QTRY_VERIFY_WITH_TIMEOUT(position(*pane) >= reopenedAt + 3, kLong);
    pane->toggleRecording();
    QVERIFY(!pane->isRecording());
    QCOMPARE(recordingMark(*pane), QString());
    QTRY_VERIFY_WITH_TIMEOUT(!pane->player()->isRecording(), kLong);

    const QStringList files = clips();
    QCOMPARE(files.size(), 2);
    for (const QString &file : files) {
        QVERIFY2(QFileInfo(file).fileName().startsWith(kFilePrefix), qPrintable(file));
        const Probe p = probe(file);
        QVERIFY2(p.error.isEmpty(), qPrintable(file + ": " + p.error));
        QCOMPARE(p.codecs, (QStringList{"h264", "aac"}));
        QVERIFY2(p.startsWithKeyframe, qPrintable(file));
        // Three seconds and more of pictures in each, and their sound all
        // along (the two tracks start and end apart: a second less at most).
        QVERIFY2(p.videoPackets >= 3 * kFps, qPrintable(QString::number(p.videoPackets)));
        QVERIFY2(p.soundPackets >= (double(p.videoPackets) / kFps - 1) * kSoundPacketsPerSecond,
                 qPrintable(QString::number(p.soundPackets) + " / " + QString::number(p.videoPackets)));
    }
    QVERIFY(m_errors.isEmpty());
}

// A full disk ends the recording, says so, keeps the file so far (it plays
// as far as it goes) and the stream plays on.
void TestClips::fullDiskStopsTheRecordingOnly()
{
    const SmallDisk disk(videos());
    if (!disk.mounted)
        QSKIP(qPrintable("a small file system cannot be mounted here: " + disk.why));
    const std::unique_ptr<Pane> pane = startPane();
    QTRY_VERIFY_WITH_TIMEOUT(position(*pane) >= 2, kLong);
    pane->toggleRecording();
    QVERIFY(pane->isRecording());
    QTRY_COMPARE_WITH_TIMEOUT(pane->status().text(), QStringLiteral("Recording stopped: disk full"), 2 * kLong);
    QVERIFY(!pane->isRecording());
    QCOMPARE(recordingMark(*pane), QString());
    QVERIFY(pane->player()->hasPicture());
    QVERIFY(pane->isOn());
    const QStringList files = clips();
    QCOMPARE(files.size(), 1);
    const Probe p = probe(files[0]);
    QCOMPARE(p.codecs, (QStringList{"h264", "aac"}));
    QVERIFY(p.startsWithKeyframe);
    QVERIFY2(p.videoPackets >= kFps, qPrintable(QString::number(p.videoPackets)));
    QVERIFY(m_errors.isEmpty());
}

void TestClips::clipWaitsForWhatIsHeld_data()
{
    QTest::addColumn<bool>("told"); // the player says what it holds after the clip was asked for
    QTest::newRow("told late") << true;
    QTest::newRow("never told") << false;
}

// A clip asked for before the player has said what it holds (its word is
// late on a busy machine) waits for that word, and is answered once either
// way: written from what is held, or "nothing has been received yet" when
// no word comes, leaving no empty file behind.
void TestClips::clipWaitsForWhatIsHeld()
{
    QFETCH(bool, told);
    MpvHandle core(true);
    ClipKeeper keeper(core, nullptr);
    QSignalSpy saved(&keeper, &ClipKeeper::saved);
    keeper.opened();
    const QString path = QDir(videos()).filePath("early.mkv");
    QVERIFY(QDir().mkpath(videos()));
    QFile reserved(path);
    QVERIFY(reserved.open(QIODevice::WriteOnly));
    reserved.close();
    const quint64 tag = keeper.save(path, 30);
    QVERIFY(saved.isEmpty());
    if (told) {
        keeper.position(6);
        QVERIFY(saved.isEmpty());
        MpvHandle::CacheState held;
        held.seekableStart = 0;
        held.seekableEnd = 5.9;
        held.end = 6.2;
        keeper.cache(held);
        // Sent to libmpv now; with no stream loaded it answers with its error.
        QTRY_COMPARE_WITH_TIMEOUT(saved.size(), 1, kLong);
        QCOMPARE(saved[0][0].toULongLong(), tag);
        QVERIFY(saved[0][2].toString() != QStringLiteral("nothing has been received yet"));
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(saved.size(), 1, kLong);
        QCOMPARE(saved[0][0].toULongLong(), tag);
        QCOMPARE(saved[0][2].toString(), QStringLiteral("nothing has been received yet"));
        QVERIFY(!QFile::exists(path));
    }
    QTest::qWait(200);
    QCOMPARE(saved.size(), 1);
}

void TestClips::savesAStreamJoinedBetweenKeyframes_data()
{
    QTest::addColumn<bool>("srt"); // through srt-live-transmit, which passes each datagram on
    QTest::newRow("UDP") << false;
    QTest::newRow("SRT") << true;
}

// A camera with a keyframe every 4 s, sending MPEG-TS over UDP (or SRT),
// joined between two: its tables name the picture, its size comes only with the
// next keyframe. The last seconds and a recording are written with the
// picture's size and both tracks.
void TestClips::savesAStreamJoinedBetweenKeyframes()
{
    QFETCH(bool, srt);
    constexpr int kKeyframeEvery = 4 * kFps;
    const auto freePort = [] {
        QUdpSocket probe;
        return probe.bind(QHostAddress::LocalHost, 0) ? probe.localPort() : quint16(0);
    };
    const quint16 port = freePort();
    QVERIFY(port);
    const QString sent = QStringLiteral("udp://127.0.0.1:%1").arg(port);
    QString url = sent;
    QProcess relay;
    if (srt) {
        const quint16 srtPort = freePort();
        QVERIFY(srtPort);
        url = QStringLiteral("srt://127.0.0.1:%1").arg(srtPort);
        relay.start("srt-live-transmit", {"-q", sent, url + "?mode=listener"});
        QVERIFY2(relay.waitForStarted(), qPrintable(relay.errorString()));
    }
    QProcess camera;
    camera.start("ffmpeg", QStringList{"-progress", "pipe:1"}
                               + liveSourceArgs(QStringLiteral("testsrc2=s=320x180:r=%1").arg(kFps), kFps, kSound,
                                                kKeyframeEvery, sent + "?pkt_size=1316"));
    QVERIFY(camera.waitForStarted());
    const auto stop = qScopeGuard([&] {
        for (QProcess *p : {&camera, &relay}) {
            p->kill();
            p->waitForFinished();
        }
    });
    // ffmpeg counts the frames it has sent twice a second: the pane joins
    // a second or more after a keyframe and a second or more before the
    // next.
    int frames = -1;
    QByteArray progress;
    const auto framesSent = [&] {
        progress += camera.readAllStandardOutput();
        const qsizetype at = progress.lastIndexOf("frame=");
        if (at >= 0 && progress.indexOf('\n', at) > at)
            frames = progress.mid(at + 6, progress.indexOf('\n', at) - at - 6).toInt();
        return frames;
    };
    QTRY_VERIFY_WITH_TIMEOUT(framesSent() > kKeyframeEvery && framesSent() % kKeyframeEvery >= kFps
                                 && framesSent() % kKeyframeEvery <= 2 * kFps,
                             kLong);
    const std::unique_ptr<Pane> pane = startPane(url);
    QVERIFY(pane->player()->hasPicture());
    QTRY_VERIFY_WITH_TIMEOUT(position(*pane) >= 5, kLong);

    pane->saveClip();
    QTRY_VERIFY_WITH_TIMEOUT(pane->status().state() != stream::StatusLine::State::Quiet, kLong);
    QVERIFY2(pane->status().state() == stream::StatusLine::State::Saved, qPrintable(pane->status().text()));
    QStringList files = clips();
    QCOMPARE(files.size(), 1);
    Probe p = probe(files[0]);
    QVERIFY2(p.error.isEmpty(), qPrintable(p.error));
    QCOMPARE(p.codecs, (QStringList{"h264", "aac"}));
    QCOMPARE(p.pictureSize, QSize(320, 180));
    QVERIFY(p.startsWithKeyframe);

    QTRY_COMPARE_WITH_TIMEOUT(pane->status().state(), stream::StatusLine::State::Quiet, kLong);
    pane->toggleRecording();
    QVERIFY(pane->isRecording());
    QTRY_VERIFY_WITH_TIMEOUT(recordingMark(*pane) == QStringLiteral("REC 00:03") || !pane->isRecording(), kLong);
    QVERIFY2(pane->isRecording(), qPrintable(pane->status().text()));
    pane->toggleRecording();
    QTRY_VERIFY_WITH_TIMEOUT(!pane->player()->isRecording(), kLong);
    files = clips();
    QCOMPARE(files.size(), 2);
    p = probe(files[1]);
    QVERIFY2(p.error.isEmpty(), qPrintable(p.error));
    QCOMPARE(p.codecs, (QStringList{"h264", "aac"}));
    QCOMPARE(p.pictureSize, QSize(320, 180));
    QVERIFY(p.startsWithKeyframe);
    QVERIFY2(p.videoPackets >= 3 * kFps, qPrintable(QString::number(p.videoPackets)));
    QVERIFY(m_errors.isEmpty());
}

void TestClips::fileTheWriterRefusesIsNotLeft_data()
{
    QTest::addColumn<bool>("recording");
    QTest::newRow("clip") << false;
    QTest::newRow("recording") << true;
}

// The file's writer refuses a stream without its picture size (its header
// fails, before a byte is written): the empty file goes, and the word says
// why. (libmpv, with no stream loaded, answers the dump with its error.)
void TestClips::fileTheWriterRefusesIsNotLeft()
{
    QFETCH(bool, recording);
    MpvHandle core(true);
    ClipKeeper keeper(core, nullptr);
    QSignalSpy saved(&keeper, &ClipKeeper::saved);
    QSignalSpy ended(&keeper, &ClipKeeper::recordingEnded);
    keeper.opened();
    keeper.position(6);
    MpvHandle::CacheState held;
    held.seekableStart = 0;
    held.seekableEnd = 5.9;
    held.end = 6.2;
    keeper.cache(held);
    const QString path = QDir(videos()).filePath("refused.mkv");
    QVERIFY(QDir().mkpath(videos()));
    QFile reserved(path);
    QVERIFY(reserved.open(QIODevice::WriteOnly));
    reserved.close();
    if (recording)
        keeper.startRecording(path);
    else
        keeper.save(path, 30);
    QVERIFY(keeper.logLine(QStringLiteral("recorder"), QStringLiteral("Writing header failed.")));
    if (recording) {
        QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, kLong);
        QCOMPARE(ended[0][0].value<RecordingEnd>(), RecordingEnd::NotDescribed);
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(saved.size(), 1, kLong);
        QCOMPARE(saved[0][2].toString(), QStringLiteral("the stream has not told its picture size"));
    }
    QVERIFY(!QFile::exists(path));
}

QTEST_MAIN(TestClips)
#include "tst_clips.moc"
