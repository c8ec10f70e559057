// SPDX-License-Identifier: GPL-2.0-or-later
#include "stream/StreamDetails.h"

#include <QTest>

using stream::StreamDetails;

// Checks the one-line text StreamDetails::describe() makes from picture size, codecs, frame rates
// and bitrate. Qt Test pairs describe() with describe_data() by the _data suffix and runs it once
// per row. Each row fills a fresh StreamDetails, so nothing carries over between rows.
class TestStreamDetails : public QObject {
    Q_OBJECT
private slots:
    void describe_data();
    void describe();
};

void TestStreamDetails::describe_data()
{
    // Qt Test checks types at run time: each row must give its values in this order and with these
    // types, hence 0.0 and not 0 for a double.
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<QString>("format");
    QTest::addColumn<double>("fps");
    QTest::addColumn<double>("containerFps");
    QTest::addColumn<double>("bitrate");
    QTest::addColumn<QString>("audio");
    QTest::addColumn<QString>("text");

    // Both rates are known here: the measured 30 wins over the container's 25.
    QTest::newRow("camera") << 1280 << 720 << "h264" << 30.0 << 25.0 << 2.9e6 << "aac"
                            << "1280 x 720, H.264, 30 fps, 2.9 Mbit/s, AAC audio";
    QTest::newRow("nothing known") << 0 << 0 << "" << 0.0 << 0.0 << 0.0 << ""
                                   << "";
    QTest::newRow("measured rate missing: the container's") << 640 << 480 << "mjpeg" << 0.0 << 12.5 << 0.0 << ""
                                                            << "640 x 480, MJPEG, 12.5 fps";
    // The bitrate keeps its decimal even when zero (8.04e6 gives 8.0), while a whole frame rate
    // has none (30.0 gives 30).
    QTest::newRow("NTSC rate") << 1920 << 1080 << "hevc" << 29.97002997 << 0.0 << 8.04e6 << ""
                               << "1920 x 1080, H.265, 29.97 fps, 8.0 Mbit/s";
    // 148600 / 1000 = 148.6, rounded to 149 rather than cut.
    QTest::newRow("low rate in kbit/s") << 320 << 240 << "mpeg4" << 5.0 << 0.0 << 148600.0 << ""
                                        << "320 x 240, MPEG-4, 5 fps, 149 kbit/s";
    QTest::newRow("just under a megabit") << 0 << 0 << "vp9" << 0.0 << 0.0 << 999400.0 << ""
                                          << "VP9, 999 kbit/s";
    QTest::newRow("telephone sound alone") << 0 << 0 << "" << 0.0 << 0.0 << 0.0 << "pcm_mulaw"
                                           << "G.711 \u00b5-law audio";
    QTest::newRow("unknown codecs in capitals") << 352 << 288 << "cavs" << 0.0 << 0.0 << 0.0 << "ilbc"
                                                << "352 x 288, CAVS, ILBC audio";
    // A zero height drops the width too; an infinite rate and a NaN bitrate are left out just as
    // zeros are.
    QTest::newRow("half a size is no size") << 1280 << 0 << "h264" << qInf() << 0.0 << qQNaN() << ""
                                            << "H.264";
}

void TestStreamDetails::describe()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(QString, format);
    QFETCH(double, fps);
    QFETCH(double, containerFps);
    QFETCH(double, bitrate);
    QFETCH(QString, audio);
    QFETCH(QString, text);
    StreamDetails d;
    d.width = width;
    d.height = height;
    d.videoFormat = format;
    d.fps = fps;
    d.containerFps = containerFps;
    d.videoBitrate = bitrate;
    d.audioCodec = audio;
    QCOMPARE(d.describe(), text);
}

QTEST_GUILESS_MAIN(TestStreamDetails)
#include "tst_streamdetails.moc"
