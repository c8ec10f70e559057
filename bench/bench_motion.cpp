// SPDX-License-Identifier: GPL-2.0-or-later
// What watching a picture for motion costs a frame: a pane's frame (the
// render's image, at zoom 100 and 200) made into the detector's 64 x 36
// grey copy as the player makes it, and the detector fed with it; a noisy
// test card, so that every pixel is looked at as on a real camera.
// Prints the median of each step over many frames, in microseconds.
#include "platform/media/MpvView.h"
#include "stream/MotionDetector.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

namespace {

QImage frameOf(QSize size, int t, std::mt19937 &random)
{
    QImage image(size, QImage::Format_RGBX8888);
    QPainter painter(&image);
    for (int i = 0; i < 8; ++i)
        painter.fillRect(i * size.width() / 8, 0, size.width() / 8 + 1, size.height(),
                         QColor::fromHsv(i * 45, 200, 220));
    painter.fillRect((t * 3) % size.width(), size.height() / 3, size.width() / 10, size.height() / 5, Qt::black);
    painter.end();
    std::normal_distribution<double> noise(0.0, 4.0);
    for (int y = 0; y < image.height(); ++y) {
        uchar *line = image.scanLine(y);
        for (int x = 0; x < image.width() * 4; ++x)
            line[x] = uchar(std::clamp(int(line[x] + noise(random)), 0, 255));
    }
    return image;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    constexpr int kFrames = 3000;
    std::mt19937 random(5);
    for (const QSize size : {QSize(160, 112), QSize(320, 224), QSize(1920, 1080)}) {
        std::vector<QImage> frames;
        for (int i = 0; i < 50; ++i)
            frames.push_back(frameOf(size, i, random));
        stream::MotionDetector detector;
        std::vector<double> copy;
        std::vector<double> feed;
        int marked = 0;
        QElapsedTimer clock;
        for (int i = 0; i < kFrames; ++i) {
            clock.start();
            const QByteArray grey =
                media::greyCopy(frames[size_t(i) % frames.size()],
                                QSize(stream::MotionDetector::kWidth, stream::MotionDetector::kHeight));
            copy.push_back(double(clock.nsecsElapsed()) / 1000.0);
            clock.start();
            marked += detector.feed(grey, qint64(i) * 40);
            feed.push_back(double(clock.nsecsElapsed()) / 1000.0);
        }
        std::printf("%4d x %-4d grey copy %7.1f us  detector %6.1f us  per frame (median of %d), marked %d of them\n",
                    size.width(), size.height(), median(copy), median(feed), kFrames, marked);
    }
    return 0;
}
