// SPDX-License-Identifier: GPL-2.0-or-later
// How well motion is marked: how soon a box coming into the picture is
// marked, on a real pane playing a clip, and how often a picture with
// nothing moving in it is marked all the same, over an hour of frames fed
// to the detector as the player feeds it. Run by hand; never a test.
//   bench_motion_marks delay [RUNS]     box clip on a pane, RUNS opens (10) a level
//   bench_motion_marks false [SECONDS]  each scene for SECONDS of frames (3600)
#include "bench/BenchSupport.h"
#include "pane/MpvPlayer.h"
#include "pane/Pane.h"
#include "platform/media/MpvView.h"
#include "stream/MotionDetector.h"
#include "tests/support/Clips.h"
#include "tests/support/MpvInspector.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <clocale>
#include <cstdio>

namespace {

// The box comes in at this second of the clip.
constexpr double kBoxAt = 4.0;
// The frames the player hands the detector at zoom 100.
constexpr int kPaneWidth = 160;
constexpr int kPaneHeight = 112;
constexpr int kFps = 25;

void delays(Pane &pane, MpvPlayer *player, int runs);

int delay(int runs)
{
    QTemporaryDir dir;
    // A white box and a dim one (26 grey levels over the scene), each
    // crossing at 40 px/s (the tests' box.ts) and walking at 10 px/s.
    QList<std::pair<QString, QString>> boxes;
    for (const auto &[colour, look] : {std::pair{"white", "white"}, std::pair{"0x9a9a9a", "dim"}}) {
        for (const int speed : {40, 10}) {
            boxes.append({QString("%1 box, %2 px/s").arg(look).arg(speed),
                          QString("color=c=%1:s=24x24:r=25[box];[bg][box]overlay=x='if(gte(t,%3),(t-%3)*%2,-60)':y=40")
                              .arg(colour)
                              .arg(speed)});
        }
    }
    MpvPlayerFactory factory;
    Pane pane(nullptr, "pane1", factory, true);
    auto *player = qobject_cast<MpvPlayer *>(pane.player());
    pane.show();
    int n = 0;
    for (const auto &[what, graph] : boxes) {
        const QString clip = dir.filePath(QString("box%1.ts").arg(++n));
        const QString source =
            QStringLiteral("color=c=gray:s=160x120:r=25,noise=alls=12:allf=t[bg];") + graph.arg(kBoxAt) + "[out0]";
        QString why;
        if (!support::makeClip(clip,
                               {"-f", "lavfi", "-i", source, "-t", "10", "-c:v", "libx264", "-preset", "ultrafast",
                                "-pix_fmt", "yuv420p"},
                               &why)) {
            std::fprintf(stderr, "no clip: %s\n", qPrintable(why));
            return 1;
        }
        for (const auto &[level, name] :
             {std::pair{stream::MotionLevel::Normal, "normal"}, std::pair{stream::MotionLevel::Low, "low"},
              std::pair{stream::MotionLevel::High, "high"}}) {
            ChannelList list = ChannelList::fromLines({"Box=" + clip});
            list.setMotion("Box", {level, false});
            pane.setChannels(list);
            pane.setChannel("Box");
            std::printf("%s, level %s\n", qPrintable(what), name);
            delays(pane, player, runs);
        }
    }
    return 0;
}

void delays(Pane &pane, MpvPlayer *player, int runs)
{
    std::vector<double> delays;
    int early = 0;
    int missed = 0;
    for (int run = 0; run < runs; ++run) {
        double markedAt = -1;
        const auto connection =
            QObject::connect(player, &MediaPlayer::motionChanged, &pane, [&](MediaPlayer *, bool m) {
                if (m && markedAt < 0)
                    markedAt = inspect::property(*player, "time-pos").toDouble();
            });
        pane.setOn(true);
        bench::waitUntil([&] { return markedAt >= 0 || bench::property(player, "time-pos").toDouble() >= 9.0; }, 30000);
        QObject::disconnect(connection);
        pane.setOn(false);
        bench::settle(300);
        if (markedAt < 0) {
            ++missed;
        } else if (markedAt < kBoxAt) {
            ++early;
        } else {
            delays.push_back((markedAt - kBoxAt) * 1000.0);
        }
        std::printf("run %2d: %s\n", run + 1,
                    markedAt < 0 ? "not marked" : qPrintable(QString("marked at %1 s").arg(markedAt, 0, 'f', 3)));
    }
    std::vector<double> sorted = delays;
    std::sort(sorted.begin(), sorted.end());
    std::printf(
        "box in to mark, stream time: median %.0f ms, min %.0f, max %.0f (%zu marked, %d before the box, %d "
        "missed; %d fps)\n",
        bench::median(delays), sorted.empty() ? -1.0 : sorted.front(), sorted.empty() ? -1.0 : sorted.back(),
        delays.size(), early, missed, kFps);
}

struct Scene {
    const char *name;
    QString source; // a lavfi graph
    QStringList encode;
};

// Feeds `seconds` of a scene's frames, encoded and decoded as a camera's,
// at the pane's size, to the detector with their own times; counts the
// marks begun.
void falseMarks(const Scene &scene, int seconds)
{
    QProcess source;
    QProcess decoder;
    source.setStandardOutputProcess(&decoder);
    source.setStandardErrorFile(QProcess::nullDevice());
    decoder.setStandardErrorFile(QProcess::nullDevice());
    source.start("ffmpeg", QStringList{"-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i", scene.source, "-t",
                                       QString::number(seconds)}
                               + scene.encode + QStringList{"-f", "mpegts", "-"});
    decoder.start("ffmpeg",
                  {"-hide_banner", "-loglevel", "error", "-f", "mpegts", "-i", "-", "-vf",
                   QString("scale=%1:%2").arg(kPaneWidth).arg(kPaneHeight), "-pix_fmt", "bgra", "-f", "rawvideo", "-"});
    const qsizetype frameBytes = qsizetype(kPaneWidth) * kPaneHeight * 4;
    stream::MotionDetector detector;
    QByteArray pending;
    qint64 frames = 0;
    qint64 markedFrames = 0;
    int marks = 0;
    bool moving = false;
    QElapsedTimer clock;
    clock.start();
    while (decoder.state() != QProcess::NotRunning || decoder.bytesAvailable() > 0) {
        if (!decoder.waitForReadyRead(60000) && decoder.bytesAvailable() == 0)
            break;
        pending += decoder.readAll();
        while (pending.size() >= frameBytes) {
            const QImage frame(reinterpret_cast<const uchar *>(pending.constData()), kPaneWidth, kPaneHeight,
                               QImage::Format_RGB32);
            const bool now = detector.feed(
                media::greyCopy(frame, QSize(stream::MotionDetector::kWidth, stream::MotionDetector::kHeight)),
                frames * 1000 / kFps);
            if (now && !moving)
                ++marks;
            moving = now;
            markedFrames += now;
            ++frames;
            pending.remove(0, frameBytes);
        }
    }
    source.waitForFinished();
    decoder.waitForFinished();
    const double hours = double(frames) / kFps / 3600.0;
    std::printf(
        "%-44s %7lld frames (%5.0f s), %3d marks begun: %6.1f an hour, marked %.3f %% of the time (%.0f s "
        "to run)\n",
        scene.name, frames, double(frames) / kFps, marks, hours > 0 ? marks / hours : 0.0,
        frames ? 100.0 * double(markedFrames) / double(frames) : 0.0, double(clock.elapsed()) / 1000.0);
}

int falseMarks(int seconds)
{
    const QStringList x264{"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"};
    // A camera's own compression, keyframes every 2 s.
    const QStringList camera{"-c:v", "libx264", "-preset", "veryfast", "-crf", "30", "-g", "50", "-pix_fmt", "yuv420p"};
    const QList<Scene> scenes{
        {"noisy grey still (as the tests' still.ts)", "color=c=gray:s=160x120:r=25,noise=alls=12:allf=t", x264},
        {"test card, noise, light drifting (2 min)",
         "smptehdbars=s=640x360:r=25,noise=alls=10:allf=t,eq=brightness='0.08*sin(2*PI*t/120)':eval=frame", camera},
        {"test card, noise, light slowly (20 min)",
         "smptehdbars=s=640x360:r=25,noise=alls=10:allf=t,eq=brightness='0.15*sin(2*PI*t/1200)':eval=frame", camera},
        {"test card, noise, light stepping (5 min)",
         "smptehdbars=s=640x360:r=25,noise=alls=10:allf=t,eq=brightness='0.12*mod(floor(t/300),2)':eval=frame", camera},
    };
    for (const Scene &scene : scenes)
        falseMarks(scene, seconds);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    const QString mode = argc > 1 ? QString(argv[1]) : QString();
    const int count = argc > 2 ? QString(argv[2]).toInt() : 0;
    if (mode == "delay")
        return delay(count > 0 ? count : 10);
    if (mode == "false")
        return falseMarks(count > 0 ? count : 3600);
    std::fprintf(stderr, "usage: bench_motion_marks delay [RUNS] | false [SECONDS]\n");
    return 2;
}
