// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/media/FfmpegLog.h"
#include "platform/media/MpvHandle.h"
#include "platform/media/MpvOptions.h"
#include "tests/media/TestHttpServer.h"
#include "tests/support/Clips.h"

#include <QFile>
#include <QFileInfo>
#include <QMetaEnum>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <mpv/client.h>

#include <clocale>
#include <memory>
#include <string>
#include <vector>

namespace {

// Drives real libmpv cores through MpvHandle and checks, as text, what the handle signals back.
// The first step makes small clips, a playlist and a file of no known format in a temporary
// folder, and the later tests load these or addresses on a local HTTP server. A Journal attached
// to a handle turns its signals into strings, so a test can load something, wait, and compare
// lists. Results come through the event loop, so the waits are bounded retries of up to kLong
// milliseconds. One table test needs no core: it checks the matching of an FFmpeg line to the
// address being opened.
constexpr int kLong = 30000;

// Works only for enums registered with Qt's meta-object system. A value without an enumerator has
// no key and comes out as an empty name, so it shows up as a mismatch in the compared text.
template <typename E> QString nameOf(E value)
{
    return QString::fromLatin1(QMetaEnum::fromType<E>().valueToKey(int(value)));
}

// The type is part of the text, so a value of the right size but the wrong type fails: a frame
// rate must come as "double:10", and "int:10" would not match.
QString text(const MpvHandle::Value &value)
{
    if (const bool *flag = std::get_if<bool>(&value))
        return *flag ? "bool:yes" : "bool:no";
    if (const qint64 *number = std::get_if<qint64>(&value))
        return "int:" + QString::number(*number);
    if (const double *real = std::get_if<double>(&value))
        return "double:" + QString::number(*real);
    if (const QString *s = std::get_if<QString>(&value))
        return "text:" + *s;
    // Cache times differ from run to run, so only whether they are known is kept. A negative
    // duration or end counts as unknown.
    if (const auto *cache = std::get_if<MpvHandle::CacheState>(&value))
        return cache->duration >= 0 && cache->end >= 0 ? "cache" : "cache:unknown";
    // Reached when the value holds none of the types above, as for a track that is not there:
    // "AudioTrack=none".
    return "none";
}

// What one handle told, as text.
struct Journal {
    QStringList events; // the file's events, in order
    QStringList facts;  // property values, answers and replies
    QStringList logs;   // "prefix Level: text"

    // The connections keep this Journal's address, so it must stay where it is once attached; a
    // vector of journals has to have its final size first.
    void attach(MpvHandle &mpv)
    {
        QObject::connect(&mpv, &MpvHandle::fileStarted,
                         [this](qint64 entry) { events << "start " + QString::number(entry); });
        QObject::connect(&mpv, &MpvHandle::fileLoaded, [this, &mpv] {
            // Told before the questions are asked, because the count of "loaded" is their tag: the
            // first file loaded asks with 1, the second with 2.
            events << "loaded";
            // Asked as the player asks, tagged with the number of the load.
            const quint64 tag = quint64(events.count("loaded"));
            // Asking only has to be accepted here. The answers arrive later through answered() and
            // are kept among the facts with the same tag.
            for (auto question :
                 {MpvHandle::Question::FileFormat, MpvHandle::Question::Seekable, MpvHandle::Question::FileSize})
                QVERIFY(mpv.ask(question, tag) >= 0);
        });
        QObject::connect(&mpv, &MpvHandle::playbackRestarted, [this] { events << "restart"; });
        QObject::connect(&mpv, &MpvHandle::fileEnded, [this](const MpvHandle::FileEnd &end) {
            // A plain end reads "end 1 Eof". An error adds its code and text, as in "end 1 Error
            // -13 loading failed".
            QString line = "end " + QString::number(end.entry) + " " + nameOf(end.reason);
            if (end.reason == stream::EndReason::Error)
                line += " " + QString::number(end.error) + " " + end.errorText;
            // The entries that take the place of this one: "2+2" means that two were inserted, the
            // first with id 2.
            if (end.reason == stream::EndReason::Redirect)
                line += " " + QString::number(end.insertId) + "+" + QString::number(end.insertCount);
            events << line;
        });
        // Facts are looked up by content and not by position, since property changes, answers and
        // load replies have no fixed order among themselves.
        QObject::connect(&mpv, &MpvHandle::propertyChanged,
                         [this](MpvHandle::Property property, const MpvHandle::Value &value) {
                             facts << nameOf(property) + "=" + text(value);
                         });
        QObject::connect(&mpv, &MpvHandle::answered,
                         [this](MpvHandle::Question question, quint64 tag, const MpvHandle::Value &value) {
                             facts << "answer " + nameOf(question) + " " + QString::number(tag) + "=" + text(value);
                         });
        // Reads "load 2: 0 entry 2": the tag given with the load, libmpv's error code (0 is
        // success) and the playlist entry made for it.
        QObject::connect(&mpv, &MpvHandle::loadReplied, [this](quint64 open, int error, qint64 entry) {
            facts << "load " + QString::number(open) + ": " + QString::number(error) + " entry "
                         + QString::number(entry);
        });
        QObject::connect(&mpv, &MpvHandle::logLine,
                         [this](const QString &prefix, stream::LogLevel level, const QString &line) {
                             logs << prefix + " " + nameOf(level) + ": " + line;
                         });
        // The suffix tells a line that was matched to a load from one that came through logLine,
        // and names the load's tag.
        QObject::connect(&mpv, &MpvHandle::openLogLine,
                         [this](quint64 open, const QString &prefix, stream::LogLevel level, const QString &line) {
                             logs << prefix + " " + nameOf(level) + ": " + line + " [open " + QString::number(open)
                                         + "]";
                         });
    }
};

// The sound outputs libmpv is given here.
std::string outputsHere()
{
    // The value is taken from the options the cores start with, so the test that needs it follows
    // the same choice of output.
    for (const auto &[name, value] : media::startOptions()) {
        if (std::string(name) == "ao")
            return value;
    }
    return {};
}

// A load as the player makes one.
MpvHandle::Load load(const QString &address, stream::StreamKind kind, quint64 tag)
{
    MpvHandle::Load out;
    out.target = address.toUtf8();
    // Derived from the same address as the target, so that both describe one open; text::placeOf
    // is also what the address table below compares with.
    out.place = text::placeOf(address);
    out.kind = kind;
    // Comes back as the `open` argument of loadReplied and openLogLine, which is how a test tells
    // one load from the next.
    out.tag = tag;
    return out;
}

} // namespace

// Qt Test runs the private slots in the order declared, initTestCase first, and calls a slot once
// for each row of its _data partner. The helpers below are not slots, so they are not run as
// tests.
class TestMpvHandle : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void eventsBecomeSignals_data();
    void eventsBecomeSignals();
    void requestsReachLibmpv();
    void standInOutputFollowsTheKind();
    void ffmpegLinesFindTheirOpen_data();
    void ffmpegLinesFindTheirOpen();
    void eachCoreHearsItsOwnFailure();
    void redirectsAreHeard();

private:
    // Only builds the path and does not look for the file, so it also serves for one that must be
    // missing, such as none.mp4.
    QString clip(const QString &name) const { return m_dir.filePath(name); }
    // Read from the disk when the rows are built, which is after initTestCase made the clips, so
    // the expected size is that of the actual file.
    QString size(const QString &name) const { return QString::number(QFileInfo(clip(name)).size()); }

    QTemporaryDir m_dir;
};

// A failure here keeps the other tests from running, since they depend on these files. The locale
// is set here because Qt's application object, made earlier in main, takes the environment's
// locale on Unix.
void TestMpvHandle::initTestCase()
{
    // libmpv starts only under the C numeric locale.
    std::setlocale(LC_NUMERIC, "C");
    QVERIFY(m_dir.isValid());
    const QStringList h264 = {"-c:v",     "libx264", "-preset",   "ultrafast",
                              "-pix_fmt", "yuv420p", "-movflags", "+faststart"};
    // red.mp4 lasts one second, so playing it to its end is quick. long.mp4 lasts eight, which
    // leaves time to stop or replace it while it plays.
    const QList<std::pair<QString, QStringList>> clips = {
        {"red.mp4", QStringList{"-f", "lavfi", "-i", "color=c=red:s=160x120:r=10", "-t", "1"} + h264},
        {"long.mp4", QStringList{"-f", "lavfi", "-i", "testsrc=s=160x120:r=25", "-t", "8"} + h264},
        {"blue.png", {"-f", "lavfi", "-i", "color=c=blue:s=160x120", "-frames:v", "1"}},
        {"sine.m4a", {"-f", "lavfi", "-i", "sine=f=440:r=22050:d=1", "-c:a", "aac", "-b:a", "32k"}},
    };
    for (const auto &[name, args] : clips) {
        QString why;
        QVERIFY2(support::makeClip(clip(name), args, &why), qPrintable(name + ": " + why));
    }
    QFile list(clip("list.m3u"));
    QVERIFY(list.open(QIODevice::WriteOnly));
    // Two entries in this order: the playlist row expects the clip as entry 2 and the picture as
    // entry 3. Full paths are written, so nothing depends on how relative ones are resolved.
    list.write(("#EXTM3U\n" + clip("red.mp4") + "\n" + clip("blue.png") + "\n").toUtf8());
    list.close();
    QFile noise(clip("noise.bin"));
    QVERIFY(noise.open(QIODevice::WriteOnly));
    // One byte value repeated, so that no demuxer finds a signature. The file has no explicit
    // close: QFile's destructor flushes and closes it when this function returns.
    noise.write(QByteArray(4096, '\x5a'));
}

// Each row loads an address, does what `action` says and compares the
// events told, in order, and looks for the facts and the log line told
// along the way.
void TestMpvHandle::eventsBecomeSignals_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<stream::StreamKind>("kind");
    QTest::addColumn<QString>("action"); // "play" to the end, "stop" or "replace" (with red.mp4) once playing
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QStringList>("facts");
    QTest::addColumn<QString>("log"); // part of a log line told (none when empty)

    // FFmpeg has one demuxer for this family of containers, and its name is the whole list.
    const QString mp4 = "text:mov,mp4,m4a,3gp,3g2,mj2";
    const QStringList played = {"start 1", "loaded", "restart", "end 1 Eof"};
    QTest::newRow("clip to its end") << QUrl::fromLocalFile(clip("red.mp4")).toString() << stream::StreamKind::File
                                     << "play" << played
                                     << QStringList{"load 1: 0 entry 1",
                                                    "VideoTrack=int:1",
                                                    "AudioTrack=none",
                                                    "ImageTrack=bool:no",
                                                    "Width=int:160",
                                                    "Height=int:120",
                                                    "VideoFormat=text:h264",
                                                    "ContainerFps=double:10",
                                                    "DemuxerCache=cache",
                                                    "answer FileFormat 1=" + mp4,
                                                    "answer Seekable 1=bool:yes",
                                                    "answer FileSize 1=int:" + size("red.mp4"),
                                                    "VideoTrack=none"}
                                     << QString();
    // The same clip opened as a live stream has to tell the same events as when it is opened as a
    // file.
    QTest::newRow("live options") << clip("red.mp4") << stream::StreamKind::Live << "play" << played
                                  << QStringList{"load 1: 0 entry 1", "VideoTrack=int:1"} << QString();
    QTest::newRow("still image") << clip("blue.png") << stream::StreamKind::File << "play" << played
                                 << QStringList{"ImageTrack=bool:yes", "Width=int:160"} << QString();
    QTest::newRow("sound only") << clip("sine.m4a") << stream::StreamKind::File << "play" << played
                                << QStringList{"AudioTrack=int:1", "AudioCodec=text:aac", "VideoTrack=none"}
                                << QString();
    // The load itself is accepted, with error 0 and an entry, because the file is opened
    // afterwards. The failure comes only as the end of that entry, and "loaded" is never told.
    QTest::newRow("missing file") << clip("none.mp4") << stream::StreamKind::File << "play"
                                  << QStringList{"start 1", "end 1 Error -13 loading failed"}
                                  << QStringList{"load 1: 0 entry 1"} << "file error: Cannot open file";
    QTest::newRow("not media") << clip("noise.bin") << stream::StreamKind::File << "play"
                               << QStringList{"start 1", "end 1 Error -17 unrecognized file format"}
                               << QStringList{"load 1: 0 entry 1"} << "Failed to recognize file format";
    // The list itself starts as entry 1 and ends in a redirect without being loaded. The tags
    // count loads and not entries, so the clip, entry 2, answers with tag 1, and the picture,
    // entry 3, with tag 2.
    QTest::newRow("playlist") << clip("list.m3u") << stream::StreamKind::File << "play"
                              << QStringList{"start 1", "end 1 Redirect 2+2", "start 2", "loaded",
                                             "restart", "end 2 Eof",          "start 3", "loaded",
                                             "restart", "end 3 Eof"}
                              << QStringList{"answer FileSize 1=int:" + size("red.mp4"),
                                             "answer FileFormat 2=text:png_pipe", "ImageTrack=bool:yes"}
                              << QString();
    QTest::newRow("stopped") << clip("long.mp4") << stream::StreamKind::File << "stop"
                             << QStringList{"start 1", "loaded", "restart", "end 1 Stop"}
                             << QStringList{"Pause=bool:no", "PausedForCache=bool:no"} << QString();
    // The second load ends the first entry with Stop, not Eof, before its own entry 2 starts. Its
    // answers carry tag 2, as it is the second file loaded.
    QTest::newRow("replaced") << clip("long.mp4") << stream::StreamKind::File << "replace"
                              << QStringList{"start 1", "loaded", "restart", "end 1 Stop",
                                             "start 2", "loaded", "restart", "end 2 Eof"}
                              << QStringList{"load 1: 0 entry 1", "load 2: 0 entry 2", "answer FileFormat 2=" + mp4}
                              << QString();
}

void TestMpvHandle::eventsBecomeSignals()
{
    QFETCH(QString, address);
    QFETCH(stream::StreamKind, kind);
    QFETCH(QString, action);
    QFETCH(QStringList, events);
    QFETCH(QStringList, facts);
    QFETCH(QString, log);

    MpvHandle mpv(true);
    Journal journal;
    journal.attach(mpv);
    QVERIFY(mpv.loadFile(load(address, kind, 1)) >= 0);
    // Acting before playback has begun could end the entry before "loaded" or "restart" is told,
    // and the list of events would then vary from run to run.
    if (action != "play") {
        QTRY_VERIFY_WITH_TIMEOUT(journal.events.contains("restart"), kLong);
        if (action == "stop")
            QVERIFY(mpv.stopPlayback() >= 0);
        else
            QVERIFY(mpv.loadFile(load(clip("red.mp4"), kind, 2)) >= 0);
    }
    // The number of events is awaited first, then idle. The full comparison comes last, so that an
    // event too many, told before the core is idle, is caught too.
    QTRY_COMPARE_WITH_TIMEOUT(journal.events.size(), events.size(), kLong);
    QTRY_VERIFY_WITH_TIMEOUT(mpv.idle(), kLong);
    QCOMPARE(journal.events, events);
    // A property's change comes when libmpv's core notices it, which may be
    // after the end-file event (the track gone once the file ended): each
    // fact is waited for, not looked for the moment the events are in.
    for (const QString &fact : facts)
        QTRY_VERIFY2_WITH_TIMEOUT(journal.facts.contains(fact),
                                  qPrintable(fact + " not in: " + journal.facts.join(", ")), kLong);
    if (!log.isEmpty())
        QVERIFY2(!journal.logs.filter(log).isEmpty(), qPrintable(journal.logs.join("\n")));
}

// The requests the player makes reach libmpv as the same commands and
// property changes, in order.
void TestMpvHandle::requestsReachLibmpv()
{
    MpvHandle mpv(false);
    // Reads libmpv directly and not through the handle's signals. The string belongs to libmpv's
    // allocator and must go back through mpv_free; a property that cannot be read gives an empty
    // text.
    const auto property = [&](const char *name) {
        char *value = mpv_get_property_string(mpv.handle(), name);
        const QString out = QString::fromUtf8(value);
        mpv_free(value);
        return out;
    };
    // The starting values are checked so that the "yes" read for both further down can only come
    // from the requests.
    QCOMPARE(property("mute"), QString("no"));
    QCOMPARE(property("untimed"), QString("no"));
    QVERIFY(mpv.setMute(true) >= 0);
    QVERIFY(mpv.playAsLive() >= 0);
    QVERIFY(mpv.setDisplay(false, true) >= 0);
    QVERIFY(mpv.setSpeed(1.2) >= 0);
    QVERIFY(mpv.setString("image-display-duration", "2.5") >= 0);
    // Nothing is read back until the handle is idle, since the requests need not have taken effect
    // when the calls return.
    QTRY_VERIFY_WITH_TIMEOUT(mpv.idle(), kLong);
    QCOMPARE(property("mute"), QString("yes"));
    QCOMPARE(property("cache-pause"), QString("no"));
    QCOMPARE(property("untimed"), QString("yes"));
    QCOMPARE(property("video-sync"), QString("desync"));
    QCOMPARE(property("audio-buffer"), QString("0.000000"));
    // libmpv prints its floating-point properties with six decimals, so 1.2 reads 1.200000. The
    // "2.5" sent as text below reads 2.500000, which shows that it was parsed as a number.
    QCOMPARE(property("speed"), QString("1.200000"));
    QCOMPARE(property("image-display-duration"), QString("2.500000"));
}

// The stand-in sound output's buffer is the one of the kind of what is
// played, from one open to the next, and the sound still plays.
void TestMpvHandle::standInOutputFollowsTheKind()
{
    if (outputsHere() != "null")
        QSKIP("a sound device is here: the stand-in output is not the one played to");
    MpvHandle mpv(true);
    Journal journal;
    journal.attach(mpv);
    // An unreadable property gives -1, so it is not mistaken for a buffer of zero.
    const auto buffer = [&] {
        char *value = mpv_get_property_string(mpv.handle(), "ao-null-buffer");
        const double out = value ? QByteArray(value).toDouble() : -1;
        mpv_free(value);
        return out;
    };
    // File, live, then file again, so that the change is seen in both directions and a value left
    // over from the open before would be noticed.
    const stream::StreamKind kinds[] = {stream::StreamKind::File, stream::StreamKind::Live, stream::StreamKind::File};
    quint64 tag = 0;
    for (const stream::StreamKind kind : kinds) {
        QVERIFY(mpv.loadFile(load(clip("sine.m4a"), kind, ++tag)) >= 0);
        // Each load adds one "restart", so the count equals the tag once this load plays, and the
        // buffer is not read while the previous one is still in place.
        QTRY_COMPARE_WITH_TIMEOUT(journal.events.count("restart"), int(tag), kLong);
        QTRY_VERIFY_WITH_TIMEOUT(mpv.idle(), kLong);
        QCOMPARE(buffer(), QByteArray(media::nullOutputBuffer(kind)).toDouble());
    }
    // The last open was a file. This would fail if both kinds were given the same buffer, which
    // the comparisons in the loop could not notice.
    QVERIFY(buffer() > QByteArray(media::nullOutputBuffer(stream::StreamKind::Live)).toDouble());
    // The track must be told anew for each of the three loads, so sound was selected every time
    // and not just at the first.
    QCOMPARE(journal.facts.count("AudioTrack=int:1"), int(tag));
}

// Which open a line of FFmpeg's concerns, by the address it names.
void TestMpvHandle::ffmpegLinesFindTheirOpen_data()
{
    QTest::addColumn<QString>("line");    // "url:<address>" or "text:<line>"
    QTest::addColumn<QString>("address"); // the open
    QTest::addColumn<bool>("concerns");

    const QString cam = "rtsp://admin:pw@127.0.0.7:8554/main";
    QTest::newRow("demuxer's address") << "url:rtsp://admin:pw@127.0.0.7:8554/main" << cam << true;
    QTest::newRow("other path") << "url:rtsp://127.0.0.7:8554/sub" << cam << false;
    // An address without a port stands for its scheme's default, 554 for rtsp, and so equals one
    // that spells it out.
    QTest::newRow("default port") << "url:rtsp://127.0.0.7/main"
                                  << "rtsp://127.0.0.7:554/main" << true;
    // The default works the other way as well: the open means port 80, and the line names 8080.
    QTest::newRow("other port") << "url:http://127.0.0.7:8080/a"
                                << "http://127.0.0.7/a" << false;
    // The connection layer names only host and port. The missing path and the other scheme must
    // not prevent a match, nor may the ?timeout=0 behind the port.
    QTest::newRow("connection layer")
        << "text:tcp: Connection to tcp://127.0.0.7:8554?timeout=0 failed: Connection refused" << cam << true;
    QTest::newRow("connection to another")
        << "text:tcp: Connection to tcp://127.0.0.8:8554?timeout=0 failed: Connection refused" << cam << false;
    // A failed name lookup gives no port, so the host alone decides, whatever its case:
    // camera.invalid matches Camera.Invalid:81.
    QTest::newRow("host name") << "text:tcp: Failed to resolve hostname camera.invalid: Name or service not known"
                               << "http://Camera.Invalid:81/x" << true;
    QTest::newRow("other host name") << "text:tcp: Failed to resolve hostname camera.invalid: Name or service"
                                     << "http://door.invalid/x" << false;
    // The colons inside the brackets belong to the host; only the one after them starts the port.
    QTest::newRow("IPv6") << "text:tcp: Connection to tcp://[::1]:8554 failed: Connection refused"
                          << "rtsp://[::1]:8554/a" << true;
    // A line that names no address is not given to an open, even though its text speaks of the
    // same protocol.
    QTest::newRow("names none") << "text:rtsp: method DESCRIBE failed: 401 Unauthorized" << cam << false;
    // A local file has no host, so a connection line cannot be about it.
    QTest::newRow("a file") << "text:tcp: Connection to tcp://127.0.0.7:80 failed"
                            << "file:///tmp/a.mp4" << false;
}

void TestMpvHandle::ffmpegLinesFindTheirOpen()
{
    QFETCH(QString, line);
    QFETCH(QString, address);
    QFETCH(bool, concerns);
    // The prefix picks the parser and is cut off first: 4 characters for "url:", which holds a
    // bare address, and 5 for "text:", where the address has to be found within a sentence.
    const text::UrlPlace named = line.startsWith("url:") ? text::placeOf(line.mid(4)) : media::textAddress(line.mid(5));
    QCOMPARE(media::concerns(named, text::placeOf(address)), concerns);
}

// libmpv tells FFmpeg's lines to the first core of a process only; here
// each of four cores hears why its own open failed, and nothing of the
// others'.
void TestMpvHandle::eachCoreHearsItsOwnFailure()
{
    TestHttpServer server(m_dir.path());
    QVERIFY(server.listen());
    // Listening and closing again yields a port number that was free a moment ago, so that a
    // connection to it is refused.
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    const quint16 refusing = closed.serverPort();
    closed.close();

    // The first address plays normally. Its core is also the first one made, the one libmpv would
    // give every FFmpeg line to, so it must hear none of the other three failures.
    const QStringList addresses = {clip("long.mp4"), server.url("/nothing.ts"), server.url("/auth/cam.ts"),
                                   QString("http://127.0.0.1:%1/cam.ts").arg(refusing)};
    const QStringList own = {QString(), "HTTP error 404", "HTTP error 401",
                             QString("Connection to tcp://127.0.0.1:%1").arg(refusing)};
    std::vector<std::unique_ptr<MpvHandle>> cores;
    // Sized once, before attach, because the connections point at the elements.
    std::vector<Journal> journals(addresses.size());
    for (qsizetype i = 0; i < addresses.size(); ++i) {
        cores.push_back(std::make_unique<MpvHandle>(true));
        journals[i].attach(*cores.back());
    }
    // How many of its own lines each core had heard when its open ended.
    std::vector<qsizetype> heardAtEnd(addresses.size(), -1);
    // Counted at the moment of the end, since a line that came later could not explain the failure
    // to whoever handles fileEnded. A count still at -1 means that no end was seen.
    for (qsizetype i = 1; i < addresses.size(); ++i)
        QObject::connect(cores[i].get(), &MpvHandle::fileEnded,
                         [&, i] { heardAtEnd[i] = journals[i].logs.filter(own[i]).size(); });
    // All four opens are started before any is waited for, so their lines can mix. They share the
    // tag 1, so the tag alone cannot tell the cores apart.
    for (qsizetype i = 0; i < addresses.size(); ++i)
        QVERIFY(cores[i]->loadFile(load(addresses[i], stream::StreamKind::File, 1)) >= 0);

    for (qsizetype i = 1; i < addresses.size(); ++i) {
        Journal &j = journals[i];
        QTRY_VERIFY_WITH_TIMEOUT(!j.events.filter("Error").isEmpty(), kLong);
        // The line came before the end it explains, tagged with its load.
        QVERIFY2(heardAtEnd[i] > 0, qPrintable(j.logs.join("\n")));
        // There is a first element to take, because the check above found at least one such line.
        const QString mine = j.logs.filter(own[i]).first();
        QVERIFY2(mine.startsWith("ffmpeg warn") || mine.startsWith("ffmpeg error"), qPrintable(mine));
        QVERIFY2(mine.endsWith("[open 1]"), qPrintable(mine));
    }
    QTRY_VERIFY_WITH_TIMEOUT(journals[0].events.contains("restart"), kLong);
    // Checked once every failure has ended and the first core plays. Core 0 is compared with three
    // foreign lines and the others with two each, nine checks in all.
    for (qsizetype i = 0; i < addresses.size(); ++i)
        for (qsizetype other = 1; other < addresses.size(); ++other)
            if (other != i)
                QVERIFY2(journals[i].logs.filter(own[other]).isEmpty(), qPrintable(journals[i].logs.join("\n")));
}

// FFmpeg tells of an HTTP redirect only in a trace line, and says nothing
// when it gives up on a loop of them: those lines reach the open's core.
void TestMpvHandle::redirectsAreHeard()
{
    TestHttpServer server(m_dir.path());
    QVERIFY(server.listen());
    MpvHandle mpv(true);
    Journal j;
    j.attach(mpv);
    QVERIFY(mpv.loadFile(load(server.url("/loop"), stream::StreamKind::File, 1)) >= 0);
    QTRY_VERIFY_WITH_TIMEOUT(!j.events.filter("Error").isEmpty(), kLong);
    // The redirect must really have been followed round and round; an error at the first answer
    // would leave a single request.
    QVERIFY(server.requests.count("/loop") > 8);
    const QStringList heard = j.logs.filter("Location");
    QVERIFY2(!heard.isEmpty(), qPrintable(j.logs.join("\n")));
    // A trace line is passed on with its level, the part of FFmpeg it came from and the open it
    // belongs to, so the redirect's target can be read from it.
    QCOMPARE(heard.first(), QString("ffmpeg trace: http: header='Location: /loop' [open 1]"));
    // No other line below a warning.
    QVERIFY2(j.logs.filter(" trace: ").size() == heard.size(), qPrintable(j.logs.join("\n")));
}

// No window is needed, but the core application object is: the waits run its event loop, which
// delivers the handle's signals and serves the local HTTP server.
QTEST_GUILESS_MAIN(TestMpvHandle)
#include "tst_mpvhandle.moc"
