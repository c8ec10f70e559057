// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/media/MpvOptions.h"
#include "stream/MediaAddress.h"

#include <QTest>

#include <algorithm>
#include <map>
#include <string>

using stream::StreamKind;
using Rtsp = stream::RtspTransport;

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

class TestMpvOptions : public QObject {
    Q_OBJECT
private slots:
    void everyKindSetsTheSameOptions();
    void liveOptionsAfterOpenAreTheLiveOnes();
    void liveOpenStartsAsShownAsItComes();
    void startOptionsAreSetOnce();
    void srtLatencyIsTheAddresses_data();
    void srtLatencyIsTheAddresses();
    void datagramsAreProbedForThePicturesSize_data();
    void datagramsAreProbedForThePicturesSize();
    void onlyDevicesThereAre_data();
    void onlyDevicesThereAre();
    void onlyFilesWakeTheStandInOutputLess_data();
    void onlyFilesWakeTheStandInOutputLess();
};

// Whatever the player changes while a stream plays goes back when it
// ends, because every open names the same options.
void TestMpvOptions::everyKindSetsTheSameOptions()
{
    const QList<QByteArray> reference = names(media::openOptions(StreamKind::File));
    QVERIFY(reference.contains("speed"));
    for (StreamKind kind : {StreamKind::File, StreamKind::Hls, StreamKind::Network, StreamKind::Live})
        for (auto rtsp : {Rtsp::NotRtsp, Rtsp::Auto, Rtsp::Tcp, Rtsp::Udp, Rtsp::Multicast})
            for (bool latePicture : {false, true})
                for (bool rtp : {false, true})
                    for (bool datagram : {false, true})
                        QCOMPARE(names(media::openOptions(kind, rtsp, latePicture, rtp, datagram)), reference);
    for (const auto &[name, value] : media::liveOptionsAfterOpen())
        QVERIFY2(reference.contains(name), name);
}

// A stream that shows itself live once open gets what a live open has, as
// far as it still counts once the stream is open.
void TestMpvOptions::liveOptionsAfterOpenAreTheLiveOnes()
{
    const auto after = asMap(media::liveOptionsAfterOpen());
    QVERIFY(!after.empty());
    const auto live = asMap(media::openOptions(StreamKind::Live));
    const auto http = asMap(media::openOptions(StreamKind::Network));
    bool changes = false;
    for (const auto &[name, value] : after) {
        QCOMPARE(live.at(name), value);
        changes = changes || http.at(name) != value;
    }
    QVERIFY(changes);
}

// A live open starts as a stream without sound, shown as each frame comes;
// what the player sets later for sound or pacing changes only what the
// open set.
void TestMpvOptions::liveOpenStartsAsShownAsItComes()
{
    const auto live = asMap(media::openOptions(StreamKind::Live));
    for (const auto &[name, value] : media::displayOptions(false, false))
        QCOMPARE(live.at(name), std::string(value));
    for (bool paced : {false, true})
        for (bool sound : {false, true})
            for (const auto &[name, value] : media::displayOptions(paced, sound))
                QVERIFY2(live.count(name), name);
}

// Each start option once, and none that an open sets again: the open's
// value would silently win.
void TestMpvOptions::startOptionsAreSetOnce()
{
    std::map<std::string, std::string> start;
    for (const auto &[name, value] : media::startOptions()) {
        QVERIFY2(!start.count(name), name);
        start[name] = value;
    }
    for (const auto &[name, value] : media::openOptions(StreamKind::Live, Rtsp::Auto))
        QVERIFY2(!start.count(name), name);
}

// SRT's receive latency is asked for in the address (latency=, FFmpeg's
// microseconds): the address reaches FFmpeg as typed, and the open adds
// nothing that holds the picture back on top, with latency= or without.
void TestMpvOptions::srtLatencyIsTheAddresses_data()
{
    QTest::addColumn<QString>("address");
    QTest::newRow("srt, libsrt's default latency") << "srt://127.0.0.1:9000";
    QTest::newRow("srt caller, 50 ms") << "srt://127.0.0.1:9000?mode=caller&latency=50000";
    QTest::newRow("srt caller, 300 ms") << "srt://127.0.0.1:9000?mode=caller&latency=300000";
    QTest::newRow("srt, 20 ms each way") << "srt://127.0.0.1:9000?rcvlatency=20000&peerlatency=20000";
}

void TestMpvOptions::srtLatencyIsTheAddresses()
{
    QFETCH(QString, address);
    const stream::ResolvedAddress resolved = stream::resolveAddress(address);
    QCOMPARE(resolved.target, address);
    QCOMPARE(resolved.kind, StreamKind::Live);
    QCOMPARE(resolved.rtsp, Rtsp::NotRtsp);
    const QByteArray target = resolved.target.toUtf8();
    const auto options =
        asMap(media::openOptions(resolved.kind, resolved.rtsp, false, media::isRtpAddress(target.constData()),
                                 media::isDatagramAddress(target.constData())));
    const std::map<std::string, std::string> expected = {
        {"cache-pause", "no"},
        {"untimed", "yes"},
        {"video-sync", "audio"},
        {"video-latency-hacks", "yes"},
        {"audio-buffer", "0"},
        {"demuxer-lavf-probe-info", "yes"},
        {"demuxer-lavf-analyzeduration", "5"},
        // No FFmpeg option of ours: one would override the address's.
        {"demuxer-lavf-o", ""},
        {"demuxer-lavf-format", ""},
        {"speed", "1"},
        // What was shown, kept behind it: nothing waits for it.
        {"demuxer-max-back-bytes", "32MiB"},
    };
    QCOMPARE(options, expected);
}

void TestMpvOptions::datagramsAreProbedForThePicturesSize_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("probe");    // demuxer-lavf-probe-info
    QTest::addColumn<QString>("duration"); // demuxer-lavf-analyzeduration
    // MPEG-TS over datagrams: probed until its picture's size is seen.
    QTest::newRow("udp") << "udp://127.0.0.1:9000"
                         << "yes"
                         << "5";
    QTest::newRow("udp, capitals") << "UDP://127.0.0.1:9000"
                                   << "yes"
                                   << "5";
    QTest::newRow("rtp without an SDP file") << "rtp://127.0.0.1:9000"
                                             << "yes"
                                             << "5";
    QTest::newRow("srt") << "srt://127.0.0.1:9000"
                         << "yes"
                         << "5";
    // The other live kinds probe only where the container names no stream.
    QTest::newRow("rtsp") << "rtsp://127.0.0.1:8554/cam"
                          << "nostreams"
                          << "0.1";
    QTest::newRow("rtmp") << "rtmp://127.0.0.1/live/cam"
                          << "nostreams"
                          << "0.1";
    // HTTP may be a file: probed as one, for a second of stream.
    QTest::newRow("http") << "http://127.0.0.1:8080/live.ts"
                          << "auto"
                          << "1";
}

void TestMpvOptions::datagramsAreProbedForThePicturesSize()
{
    QFETCH(QString, address);
    QFETCH(QString, probe);
    QFETCH(QString, duration);
    const stream::ResolvedAddress resolved = stream::resolveAddress(address);
    const QByteArray target = resolved.target.toUtf8();
    const auto options =
        asMap(media::openOptions(resolved.kind, resolved.rtsp, false, media::isRtpAddress(target.constData()),
                                 media::isDatagramAddress(target.constData())));
    QCOMPARE(QString::fromStdString(options.at("demuxer-lavf-probe-info")), probe);
    QCOMPARE(QString::fromStdString(options.at("demuxer-lavf-analyzeduration")), duration);
}

void TestMpvOptions::onlyDevicesThereAre_data()
{
    QTest::addColumn<bool>("pipewire");
    QTest::addColumn<bool>("pulse");
    QTest::addColumn<bool>("alsa");
    QTest::addColumn<bool>("gpu");
    QTest::addColumn<QString>("ao");
    QTest::addColumn<QString>("hwdec");
    QTest::newRow("everything") << true << true << true << true << "pipewire,pulse,alsa"
                                << "auto-copy-safe";
    QTest::newRow("PipeWire and its Pulse socket, no card") << true << true << false << true << "pipewire,pulse"
                                                            << "auto-copy-safe";
    QTest::newRow("a card, no server") << false << false << true << false << "alsa"
                                       << "no";
    // A server without a GPU: nothing to probe for decoding.
    QTest::newRow("Pulse only") << false << true << false << false << "pulse"
                                << "no";
    // A headless machine: the stand-in output, and not a word on the terminal.
    QTest::newRow("nothing") << false << false << false << false << "null"
                             << "no";
}

void TestMpvOptions::onlyDevicesThereAre()
{
    QFETCH(bool, pipewire);
    QFETCH(bool, pulse);
    QFETCH(bool, alsa);
    QFETCH(bool, gpu);
    QFETCH(QString, ao);
    QFETCH(QString, hwdec);
    std::map<std::string, std::string> start;
    for (const auto &[name, value] : media::startOptions({pipewire, pulse, alsa, gpu}))
        start[name] = value;
    QCOMPARE(QString::fromStdString(start.at("ao")), ao);
    QCOMPARE(QString::fromStdString(start.at("hwdec")), hwdec);
    QCOMPARE(start.at("audio-fallback-to-null"), std::string("yes"));
}

// A picture timed by its sound waits for the stand-in output's buffer:
// only a file, which has no live edge, gets a longer one than the start's.
void TestMpvOptions::onlyFilesWakeTheStandInOutputLess_data()
{
    QTest::addColumn<StreamKind>("kind");
    QTest::addColumn<bool>("longer");
    QTest::newRow("file") << StreamKind::File << true;
    QTest::newRow("HLS") << StreamKind::Hls << false;
    QTest::newRow("live") << StreamKind::Live << false;
    QTest::newRow("HTTP, kind unknown") << StreamKind::Network << false;
}

void TestMpvOptions::onlyFilesWakeTheStandInOutputLess()
{
    QFETCH(StreamKind, kind);
    QFETCH(bool, longer);
    const double start = std::stod(asMap(media::startOptions()).at("ao-null-buffer"));
    const double open = std::stod(media::nullOutputBuffer(kind));
    QVERIFY(start > 0);
    QCOMPARE(open > start, longer);
    if (!longer)
        QCOMPARE(open, start);
}

QTEST_APPLESS_MAIN(TestMpvOptions)
#include "tst_mpvoptions.moc"
