#include "platform/media/MpvOptions.h"

#include <QTest>

#include <algorithm>
#include <map>
#include <string>

using media::StreamKind;
using Rtsp = media::RtspTransport;

namespace {

std::map<std::string, std::string> asMap(const std::vector<media::Option> &options)
{
    std::map<std::string, std::string> out;
    for (const auto &[name, value] : options)
        out[name] = value;
    return out;
}

QList<QByteArray> names(const std::vector<media::Option> &options)
{
    QList<QByteArray> out;
    for (const auto &[name, value] : options)
        out << name;
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

Q_DECLARE_METATYPE(StreamKind)
Q_DECLARE_METATYPE(Rtsp)

class TestMpvOptions : public QObject {
    Q_OBJECT
private slots:
    void everyKindSetsTheSameOptions();
    void openOptions_data();
    void openOptions();
    void liveOptionsAfterOpenAreTheLiveOnes();
    void displayOptions_data();
    void displayOptions();
    void startOptions();
};

// Whatever the player changes while a stream plays goes back when it
// ends, because every open names the same options.
void TestMpvOptions::everyKindSetsTheSameOptions()
{
    const QList<QByteArray> reference = names(media::openOptions(StreamKind::Buffered));
    QVERIFY(reference.contains("speed"));
    for (StreamKind kind : {StreamKind::Buffered, StreamKind::Network, StreamKind::Live, StreamKind::LiveLatePicture})
        for (auto rtsp : {Rtsp::NotRtsp, Rtsp::Auto, Rtsp::Tcp, Rtsp::Udp, Rtsp::Multicast})
            QCOMPARE(names(media::openOptions(kind, rtsp)), reference);
    for (const auto &[name, value] : media::liveOptionsAfterOpen())
        QVERIFY2(reference.contains(name), name);
}

void TestMpvOptions::openOptions_data()
{
    QTest::addColumn<StreamKind>("kind");
    QTest::addColumn<Rtsp>("rtsp");
    QTest::addColumn<QByteArray>("cachePause");
    QTest::addColumn<QByteArray>("untimed");
    QTest::addColumn<QByteArray>("lavf");
    QTest::addColumn<QByteArray>("audioBuffer");
    QTest::addColumn<QByteArray>("probe");    // demuxer-lavf-probe-info
    QTest::addColumn<QByteArray>("analysis"); // demuxer-lavf-analyzeduration
    const QByteArray yes("yes"), no("no"), none(""), timeout("timeout=10000000,");
    const QByteArray nostreams("nostreams"), brief("0.1");
    // Files: FFmpeg's own probing.
    QTest::newRow("buffered") << StreamKind::Buffered << Rtsp::NotRtsp << yes << no << none << QByteArray("0.2")
                              << QByteArray("auto") << QByteArray("0");
    // HTTP before it shows its kind: a file's options, a shorter probe.
    QTest::newRow("network") << StreamKind::Network << Rtsp::NotRtsp << yes << no << none << QByteArray("0.2")
                             << QByteArray("auto") << QByteArray("1");
    QTest::newRow("live") << StreamKind::Live << Rtsp::NotRtsp << no << yes << none << QByteArray("0") << nostreams
                          << brief;
    // Waits for picture and sound, but counts no frames for the rate.
    QTest::newRow("live, picture late") << StreamKind::LiveLatePicture << Rtsp::NotRtsp << no << yes
                                        << QByteArray("fpsprobesize=0") << QByteArray("0") << yes << QByteArray("5");
    // RTSP: TCP first, then UDP, then multicast, in one open; or what the
    // address forces.
    QTest::newRow("rtsp") << StreamKind::Live << Rtsp::Auto << no << yes
                          << timeout + "rtsp_transport=tcp+udp+udp_multicast,rtsp_flags=prefer_tcp" << QByteArray("0")
                          << nostreams << brief;
    QTest::newRow("rtsp over tcp") << StreamKind::Live << Rtsp::Tcp << no << yes << timeout + "rtsp_transport=tcp"
                                   << QByteArray("0") << nostreams << brief;
    QTest::newRow("rtsp over udp") << StreamKind::Live << Rtsp::Udp << no << yes << timeout + "rtsp_transport=udp"
                                   << QByteArray("0") << nostreams << brief;
    QTest::newRow("rtsp multicast") << StreamKind::Live << Rtsp::Multicast << no << yes
                                    << timeout + "rtsp_transport=udp_multicast" << QByteArray("0") << nostreams
                                    << brief;
}

void TestMpvOptions::openOptions()
{
    QFETCH(StreamKind, kind);
    QFETCH(Rtsp, rtsp);
    QFETCH(QByteArray, cachePause);
    QFETCH(QByteArray, untimed);
    QFETCH(QByteArray, lavf);
    QFETCH(QByteArray, audioBuffer);
    QFETCH(QByteArray, probe);
    QFETCH(QByteArray, analysis);
    auto options = asMap(media::openOptions(kind, rtsp));
    QCOMPARE(QByteArray::fromStdString(options["demuxer-lavf-probe-info"]), probe);
    QCOMPARE(QByteArray::fromStdString(options["demuxer-lavf-analyzeduration"]), analysis);
    QCOMPARE(QByteArray::fromStdString(options["cache-pause"]), cachePause);
    QCOMPARE(QByteArray::fromStdString(options["untimed"]), untimed);
    QCOMPARE(QByteArray::fromStdString(options["demuxer-lavf-o"]), lavf);
    QCOMPARE(QByteArray::fromStdString(options["audio-buffer"]), audioBuffer);
    QCOMPARE(QByteArray::fromStdString(options["speed"]), QByteArray("1"));
}

// A stream that shows itself live once open gets what a live open has, as
// far as it still counts once the stream is open.
void TestMpvOptions::liveOptionsAfterOpenAreTheLiveOnes()
{
    const auto after = asMap(media::liveOptionsAfterOpen());
    const std::map<std::string, std::string> expected = {{"cache-pause", "no"},
                                                         {"untimed", "yes"},
                                                         {"video-sync", "audio"},
                                                         {"video-latency-hacks", "yes"},
                                                         {"audio-buffer", "0"}};
    QCOMPARE(after, expected);
    const auto live = asMap(media::openOptions(StreamKind::Live));
    for (const auto &[name, value] : after)
        QCOMPARE(live.at(name), value);
}

void TestMpvOptions::displayOptions_data()
{
    QTest::addColumn<bool>("paced");
    QTest::addColumn<bool>("sound");
    QTest::addColumn<QByteArray>("untimed");
    QTest::addColumn<QByteArray>("videoSync");
    // As each frame comes; without sound libmpv honours that only while
    // the picture keeps the sound's clock, and with sound the picture keeps
    // its own.
    QTest::newRow("as it comes") << false << false << QByteArray("yes") << QByteArray("audio");
    QTest::newRow("as it comes, sound") << false << true << QByteArray("yes") << QByteArray("desync");
    // A clumpy source: at its own pace, on one clock.
    QTest::newRow("paced") << true << false << QByteArray("no") << QByteArray("audio");
    QTest::newRow("paced, sound") << true << true << QByteArray("no") << QByteArray("audio");
}

void TestMpvOptions::displayOptions()
{
    QFETCH(bool, paced);
    QFETCH(bool, sound);
    QFETCH(QByteArray, untimed);
    QFETCH(QByteArray, videoSync);
    const std::map<std::string, std::string> expected = {{"untimed", untimed.toStdString()},
                                                         {"video-sync", videoSync.toStdString()}};
    QCOMPARE(asMap(media::displayOptions(paced, sound)), expected);
    // A live open starts as a stream without sound, shown as it comes.
    if (!paced && !sound) {
        const auto live = asMap(media::openOptions(StreamKind::Live));
        for (const auto &[name, value] : expected)
            QCOMPARE(live.at(name), value);
    }
}

void TestMpvOptions::startOptions()
{
    std::map<std::string, std::string> start;
    for (const auto &[name, value] : media::startOptions()) {
        QVERIFY2(!start.count(name), name); // each once
        start[name] = value;
    }
    // Only outputs that several players may open at once (no SDL, no JACK).
    QCOMPARE(start["ao"], std::string("pipewire,pulse,alsa"));
    QCOMPARE(start["ao-null-buffer"], std::string("0.02"));
    QCOMPARE(start["vo"], std::string("libmpv"));
    QCOMPARE(start["config"], std::string("no"));
    // FFmpeg chooses RTSP's transports from each open's options.
    QCOMPARE(start["rtsp-transport"], std::string("lavf"));
    // Nothing the open options set is set at the start too.
    for (const auto &[name, value] : media::openOptions(StreamKind::Live, Rtsp::Auto))
        QVERIFY2(!start.count(name), name);
}

QTEST_APPLESS_MAIN(TestMpvOptions)
#include "tst_mpvoptions.moc"
