// SPDX-License-Identifier: GPL-2.0-or-later
// The motion detector on pictures made here, frame by frame at 25 fps: a
// still scene with sensor-like noise, a slow change of light, a flash, the
// light switched on, blocky compression flicker (never motion), and a
// patch that crosses the picture or appears (motion, at the levels that
// should see it).
#include "stream/MotionDetector.h"

#include <QByteArray>
#include <QTest>

#include <cmath>
#include <random>

using stream::MotionDetector;
using stream::MotionLevel;

Q_DECLARE_METATYPE(MotionLevel)

namespace {

constexpr int kW = MotionDetector::kWidth;
constexpr int kH = MotionDetector::kHeight;
constexpr qint64 kFrameMs = 40;

// What a scene shows at a moment: its picture is a fixed texture on a
// gradient, lit by `light`, with a box of `contrast` over it where `box`
// says, and noise of `noise` grey levels (standard deviation) on top.
struct Scene {
    double noise = 4.0;
    std::function<double(qint64)> light = [](qint64) { return 0.0; };
    std::function<QRect(qint64)> box = [](qint64) { return QRect(); };
    int contrast = 80;
    // Blocks of 4 x 4 pixels that brighten or darken a little each frame,
    // as a coarse encoder's blocks do.
    int flicker = 0;

    QByteArray frame(qint64 t, std::mt19937 &random) const
    {
        std::normal_distribution<double> sensor(0.0, noise);
        std::uniform_int_distribution<int> blocks(-flicker, flicker);
        std::vector<int> blockShift((kW / 4) * (kH / 4) + kW);
        for (int &b : blockShift)
            b = flicker ? blocks(random) : 0;
        QByteArray out(qsizetype(kW) * kH, Qt::Uninitialized);
        const QRect patch = box(t);
        for (int y = 0; y < kH; ++y) {
            for (int x = 0; x < kW; ++x) {
                // The same texture in every frame.
                const int texture = int((x * 73 + y * 151 + (x * y) % 17) % 41) - 20;
                double v = 60 + x * 1.5 + y + texture + light(t) + blockShift[(y / 4) * (kW / 4) + x / 4];
                if (patch.contains(x, y))
                    v += contrast;
                v += noise > 0 ? sensor(random) : 0.0;
                out[y * kW + x] = char(std::clamp(int(std::lround(v)), 0, 255));
            }
        }
        return out;
    }
};

// Plays `seconds` of the scene into the detector; the moments (ms) at which
// it said motion.
QList<qint64> play(MotionDetector &detector, const Scene &scene, double seconds)
{
    std::mt19937 random(7);
    QList<qint64> moving;
    for (qint64 t = 0; t <= qint64(seconds * 1000); t += kFrameMs) {
        if (detector.feed(scene.frame(t, random), t))
            moving << t;
    }
    return moving;
}

// A box of `size` pixels (a person across the picture's tenth) crossing it
// from the left at 20 pixels a second, its first column in at `from` (ms);
// it stops where it is at `stop`.
std::function<QRect(qint64)> crossing(qint64 from, qint64 stop, int size = 8)
{
    return [=](qint64 t) {
        if (t < from)
            return QRect();
        const qint64 at = std::min(t, stop) - from;
        return QRect(int(at * 20 / 1000) - size + 1, kH / 2 - size / 2, size, size);
    };
}

} // namespace

class TestMotionDetector : public QObject {
    Q_OBJECT
private slots:
    void stillThingsAreNoMotion_data();
    void stillThingsAreNoMotion();
    void aCrossingIsMarkedAndLetGo_data();
    void aCrossingIsMarkedAndLetGo();
    void levelsSeeWhatTheyShould_data();
    void levelsSeeWhatTheyShould();
    void startsAfreshAfterAReopen();
};

void TestMotionDetector::stillThingsAreNoMotion_data()
{
    QTest::addColumn<Scene>("scene");
    QTest::addColumn<MotionLevel>("level");
    Scene noisy;
    Scene veryNoisy;
    veryNoisy.noise = 8.0;
    Scene ramp; // 100 grey levels brighter over 10 s
    ramp.light = [](qint64 t) { return std::min(100.0, double(t) / 100.0); };
    Scene flash; // one frame all but white
    flash.light = [](qint64 t) { return t == 5000 ? 200.0 : 0.0; };
    Scene switchedOn; // the light goes up at once and stays
    switchedOn.light = [](qint64 t) { return t >= 5000 ? 70.0 : 0.0; };
    Scene flicker;
    flicker.flicker = 6;
    const QList<std::pair<const char *, Scene>> scenes = {
        {"sensor noise", noisy}, {"strong sensor noise", veryNoisy}, {"slow light", ramp},
        {"a flash", flash},      {"light switched on", switchedOn},  {"compression flicker", flicker}};
    for (const auto &[name, scene] : scenes) {
        for (const auto &[levelName, level] :
             {std::pair{"high", MotionLevel::High}, std::pair{"normal", MotionLevel::Normal},
              std::pair{"low", MotionLevel::Low}})
            QTest::addRow("%s, %s", name, levelName) << scene << level;
    }
}

void TestMotionDetector::stillThingsAreNoMotion()
{
    QFETCH(Scene, scene);
    QFETCH(MotionLevel, level);
    MotionDetector detector;
    detector.setLevel(level);
    const QList<qint64> moving = play(detector, scene, 20);
    QVERIFY2(moving.isEmpty(), qPrintable(QString("motion at %1 ms").arg(moving.value(0))));
}

void TestMotionDetector::aCrossingIsMarkedAndLetGo_data()
{
    QTest::addColumn<MotionLevel>("level");
    QTest::newRow("high") << MotionLevel::High;
    QTest::newRow("normal") << MotionLevel::Normal;
    QTest::newRow("low") << MotionLevel::Low;
}

// A box comes in at 5 s and crosses until it stops at 7.5 s, two thirds of
// the way, and stays: it is marked within a second of coming in, all the
// while it moves, and no more 2 to 3 s after it stopped.
void TestMotionDetector::aCrossingIsMarkedAndLetGo()
{
    QFETCH(MotionLevel, level);
    Scene scene;
    scene.box = crossing(5000, 7500);
    MotionDetector detector;
    detector.setLevel(level);
    const QList<qint64> moving = play(detector, scene, 16);
    QVERIFY(!moving.isEmpty());
    QVERIFY2(moving.first() >= 5000 && moving.first() <= 6000, qPrintable(QString::number(moving.first())));
    // Marked from then on without a gap while it moves.
    for (qint64 t = moving.first(); t <= 7500; t += kFrameMs)
        QVERIFY2(moving.contains(t), qPrintable(QString("not marked at %1 ms").arg(t)));
    QVERIFY2(moving.last() >= 7500 + MotionDetector::kHoldMs && moving.last() <= 7500 + 3000,
             qPrintable(QString::number(moving.last())));
}

void TestMotionDetector::levelsSeeWhatTheyShould_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("contrast");
    QTest::addColumn<QList<MotionLevel>>("seenBy");
    // A patch that appears and stays: small and faint for a high level only.
    QTest::newRow("3 x 3, faint") << 3 << 30 << QList<MotionLevel>{MotionLevel::High};
    QTest::newRow("5 x 5") << 5 << 40 << QList<MotionLevel>{MotionLevel::High, MotionLevel::Normal};
    QTest::newRow("8 x 8, bright") << 8 << 80
                                   << QList<MotionLevel>{MotionLevel::High, MotionLevel::Normal, MotionLevel::Low};
}

void TestMotionDetector::levelsSeeWhatTheyShould()
{
    QFETCH(int, size);
    QFETCH(int, contrast);
    QFETCH(QList<MotionLevel>, seenBy);
    Scene scene;
    scene.contrast = contrast;
    scene.box = [size](qint64 t) { return t >= 5000 ? QRect(30, 15, size, size) : QRect(); };
    for (MotionLevel level : {MotionLevel::Off, MotionLevel::Low, MotionLevel::Normal, MotionLevel::High}) {
        MotionDetector detector;
        detector.setLevel(level);
        const QList<qint64> moving = play(detector, scene, 10);
        QVERIFY2(moving.isEmpty() != seenBy.contains(level),
                 qPrintable(QString("level %1: %2 moments").arg(int(level)).arg(moving.size())));
        if (!moving.isEmpty())
            QVERIFY2(moving.first() >= 5000, qPrintable(QString::number(moving.first())));
    }
}

// Another stream's first frame is no motion against the last one's, and
// nothing is said before the new picture's noise is learnt.
void TestMotionDetector::startsAfreshAfterAReopen()
{
    MotionDetector detector;
    std::mt19937 random(3);
    Scene scene;
    scene.box = crossing(0, 100000);
    for (qint64 t = 0; t < 4000; t += kFrameMs)
        detector.feed(scene.frame(t, random), t);
    QVERIFY(detector.moving(4000));
    detector.reset();
    QVERIFY(!detector.moving(4000));
    Scene other;
    other.light = [](qint64) { return 50.0; };
    for (qint64 t = 4000; t < 4000 + MotionDetector::kWarmUpMs; t += kFrameMs)
        QVERIFY(!detector.feed(other.frame(t, random), t));
    // A frame of another size is no picture of this one.
    QVERIFY(!detector.feed(QByteArray(10, 'x'), 6000));
}

QTEST_MAIN(TestMotionDetector)
#include "tst_motiondetector.moc"
