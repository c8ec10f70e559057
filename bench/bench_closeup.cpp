// SPDX-License-Identifier: GPL-2.0-or-later
// One stream up close, in process, on the real libmpv player under an X
// server (not offscreen: the picture goes to the screen as in use).
//
//   bench_closeup [--x-pid PID] URL RUNS SECONDS [pane | sharp SHARP_URL]
//
// One pane at zoom 100 plays URL, muted. RUNS times: a double-click on its
// picture, then the time to the first paint of a frame drawn at the
// screen's size; a second full screen; Escape. Then SECONDS full screen
// (or in the pane, with "pane"): CPU seconds of this process (and of the X
// server, given its pid), frames drawn, libmpv's drop counters and how far
// the stream's clock moved against the wall clock. Last, five snapshots
// saved into $HOME/Pictures/Quadview, each timed from the request to the
// file written, and the frames libmpv dropped meanwhile.
//
// With "sharp", the channel's close-up address is SHARP_URL: each run times
// the double-click to the switch to the sharp stream (its first frame drawn
// and raised) and to its first paint at the screen's size, and finds the
// longest time without a new frame shown from the last frame before the
// double-click to one second after the switch, against the median frame
// interval of the grid's stream in the second before. A frame counts as
// shown when it is drawn into the picture on top (the grid's before the
// switch, the sharp one's after) and at the switch itself. The full-screen
// minute and the snapshots are then of the sharp stream.
#include "bench/BenchSupport.h"
#include "pane/CloseUp.h"
#include "pane/MpvPlayer.h"
#include "pane/Pane.h"
#include "platform/media/MpvView.h"
#include "platform/ui/FullScreen.h"
#include "tests/support/MpvInspector.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <future>
#include <memory>
#include <vector>

namespace {

using bench::median;
using bench::property;
using bench::settle;
using bench::waitUntil;

// User + system seconds of another process, from /proc (-1: unknown).
double cpuOf(qint64 pid)
{
    if (pid <= 0)
        return -1;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    return (fields.at(11).toLongLong() + fields.at(12).toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

// The first paint of the picture with a frame of the given size.
class PaintWatch : public QObject {
public:
    PaintWatch(MpvView *view) : m_view(view) { view->installEventFilter(this); }
    void arm(QSize size)
    {
        m_size = size;
        painted = false;
        clock.start();
    }
    QElapsedTimer clock;
    double atMs = -1;
    bool painted = false;

protected:
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint && !painted && m_view->frame().size() == m_size) {
            painted = true;
            atMs = clock.nsecsElapsed() / 1e6;
        }
        return false;
    }

private:
    MpvView *m_view;
    QSize m_size;
};

const char *const kCounters[] = {"frame-drop-count", "decoder-frame-drop-count", "vo-delayed-frame-count",
                                 "mistimed-frame-count"};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    inspect::useCNumericLocale();
    QStringList args = app.arguments().mid(1);
    qint64 xPid = 0;
    if (args.size() >= 2 && args.first() == QLatin1String("--x-pid")) {
        xPid = args.at(1).toLongLong();
        args = args.mid(2);
    }
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: bench_closeup [--x-pid PID] URL RUNS SECONDS [pane | sharp SHARP_URL]\n");
        return 2;
    }
    // "sharp -" measures the same without a close-up address.
    const bool sharpMode = args.value(3) == QLatin1String("sharp") && args.size() >= 5;
    const QString sharpUrl = sharpMode && args.at(4) != QLatin1String("-") ? args.at(4) : QString();
    const QString url = args.at(0);
    const int runs = args.at(1).toInt();
    const int seconds = args.at(2).toInt();
    const bool inPane = args.value(3) == QLatin1String("pane");

    MpvPlayerFactory factory;
    Pane pane(nullptr, QStringLiteral("pane1"), factory, true);
    ChannelList channels = ChannelList::fromLines(QStringList{QStringLiteral("Bench=") + url});
    channels.setCloseUp(QStringLiteral("Bench"), sharpUrl);
    pane.setChannels(channels);
    pane.setChannel(QStringLiteral("Bench"));
    pane.move(100, 100);
    pane.show();
    pane.setOn(true);
    auto *mpv = static_cast<MpvPlayer *>(pane.player());
    auto *view = static_cast<MpvView *>(mpv->picture());
    if (!waitUntil([&] { return mpv->hasPicture(); }, 30000)) {
        std::fprintf(stderr, "no picture\n");
        return 1;
    }
    settle(1000);
    const QSize screen = pane.screen()->geometry().size() * view->devicePixelRatio();
    std::printf("screen %dx%d pane picture %dx%d\n", screen.width(), screen.height(), view->width(), view->height());

    PaintWatch watch(view);
    std::vector<double> firstFrame;
    auto enter = [&] {
        watch.arm(screen);
        const QPointF at(10, 10);
        QMouseEvent click(QEvent::MouseButtonDblClick, at, view->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(view, &click);
        return waitUntil([&] { return watch.painted; }, 10000);
    };
    auto leave = [&] {
        auto *full = pane.findChild<ui::FullScreenWindow *>();
        if (!full)
            return;
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(full, &escape);
    };
    // The frames shown, in ms on one clock, and the switch.
    QElapsedTimer since;
    since.start();
    std::vector<double> shown;
    double switchedAt = -1;
    QObject::connect(view, &MpvView::frameShown, [&, gridView = view] {
        if (gridView->isVisible() && !(pane.closeUp() && pane.closeUp()->isShown()))
            shown.push_back(since.nsecsElapsed() / 1e6);
    });
    std::vector<double> toSwitch, toSharpPaint, longestGap, usual;
    for (int i = 0; sharpMode && i < runs; ++i) {
        shown.clear();
        switchedAt = -1;
        settle(1000);
        std::vector<double> before;
        for (size_t k = 1; k < shown.size(); ++k)
            before.push_back(shown[k] - shown[k - 1]);
        const double clickAt = since.nsecsElapsed() / 1e6;
        const double lastBefore = shown.empty() ? clickAt : shown.back();
        const QPointF at(10, 10);
        QMouseEvent click(QEvent::MouseButtonDblClick, at, view->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(view, &click);
        const double handledAt = since.nsecsElapsed() / 1e6;
        CloseUp *closeUp = pane.closeUp();
        if (!closeUp && sharpUrl.isEmpty()) {
            // No close-up address: the same gap, from entering full screen alone.
            settle(1000);
            double gap = 0;
            double gapEnd = lastBefore;
            double previous = lastBefore;
            for (double t : shown) {
                if (t <= lastBefore || t > clickAt + 1000)
                    continue;
                if (t - previous > gap) {
                    gap = t - previous;
                    gapEnd = t;
                }
                previous = t;
            }
            longestGap.push_back(gap);
            usual.push_back(median(before));
            std::printf(
                "run %d: no close-up address, longest gap %.1f ms ending %.1f ms after the double-click "
                "(usual interval %.1f ms)\n",
                i + 1, gap, gapEnd - clickAt, usual.back());
            leave();
            settle(1500);
            continue;
        }
        if (!closeUp) {
            std::fprintf(stderr, "run %d: no close-up\n", i + 1);
            return 1;
        }
        // The sharp stream's player is made once the grid's picture was
        // painted full screen.
        std::unique_ptr<PaintWatch> sharpPaint;
        QObject::connect(closeUp, &CloseUp::switched, [&] {
            switchedAt = since.nsecsElapsed() / 1e6;
            shown.push_back(switchedAt);
            sharpPaint->arm(screen);
        });
        if (!waitUntil([&] { return closeUp->player() != nullptr; }, 5000)) {
            std::fprintf(stderr, "run %d: no close-up player\n", i + 1);
            return 1;
        }
        auto *sharpView = static_cast<MpvView *>(closeUp->player()->picture());
        sharpPaint = std::make_unique<PaintWatch>(sharpView);
        QObject::connect(sharpView, &MpvView::frameShown, [&, closeUp] {
            if (closeUp->isShown())
                shown.push_back(since.nsecsElapsed() / 1e6);
        });
        if (!waitUntil([&] { return switchedAt >= 0 && sharpPaint->painted; }, 20000)) {
            std::fprintf(stderr, "run %d: no switch to the sharp stream\n", i + 1);
            return 1;
        }
        settle(1000);
        double gap = 0;
        double gapEnd = lastBefore;
        double previous = lastBefore;
        for (double t : shown) {
            if (t <= lastBefore || t > switchedAt + 1000)
                continue;
            if (t - previous > gap) {
                gap = t - previous;
                gapEnd = t;
            }
            previous = t;
        }
        toSwitch.push_back(switchedAt - clickAt);
        toSharpPaint.push_back(switchedAt - clickAt + sharpPaint->atMs);
        longestGap.push_back(gap);
        usual.push_back(median(before));
        std::printf(
            "run %d: double-click to switch %.1f ms, to first sharp paint %.1f ms, longest gap %.1f ms "
            "ending %.1f ms after the double-click (usual interval %.1f ms); the double-click took %.1f ms\n",
            i + 1, toSwitch.back(), toSharpPaint.back(), gap, gapEnd - clickAt, usual.back(), handledAt - clickAt);
        leave();
        settle(1500);
    }
    if (sharpMode && sharpUrl.isEmpty()) {
        if (runs > 0)
            std::printf("median_longest_gap_ms %.1f max_longest_gap_ms %.1f median_usual_interval_ms %.1f\n",
                        median(longestGap), *std::max_element(longestGap.begin(), longestGap.end()), median(usual));
        return 0;
    }
    if (sharpMode && runs > 0)
        std::printf(
            "median_switch_ms %.1f median_first_sharp_paint_ms %.1f median_longest_gap_ms %.1f "
            "max_longest_gap_ms %.1f median_usual_interval_ms %.1f\n",
            median(toSwitch), median(toSharpPaint), median(longestGap),
            *std::max_element(longestGap.begin(), longestGap.end()), median(usual));

    for (int i = 0; !sharpMode && i < runs; ++i) {
        if (!enter()) {
            std::fprintf(stderr, "run %d: no full-size frame\n", i + 1);
            return 1;
        }
        firstFrame.push_back(watch.atMs);
        std::printf("run %d: double-click to first full-size frame painted %.1f ms\n", i + 1, watch.atMs);
        settle(1000);
        leave();
        settle(700);
    }
    if (!sharpMode && runs > 0)
        std::printf("median_first_full_frame_ms %.1f\n", median(firstFrame));

    if (!inPane && !enter() && !sharpMode)
        return 1;
    if (sharpMode && !waitUntil([&] { return pane.closeUp() && pane.closeUp()->isShown(); }, 20000))
        return 1;
    settle(1000);
    // What is measured is the stream shown.
    if (sharpMode) {
        mpv = static_cast<MpvPlayer *>(pane.closeUp()->player());
        view = static_cast<MpvView *>(mpv->picture());
    }
    std::vector<qint64> before;
    for (const char *name : kCounters)
        before.push_back(property(mpv, name).toLongLong());
    const double posBefore = property(mpv, "time-pos").toDouble();
    const qint64 framesBefore = mpv->framesRendered();
    const double cpuBefore = bench::usage().cpu;
    const double xBefore = cpuOf(xPid);
    QElapsedTimer wall;
    wall.start();
    settle(seconds * 1000);
    const double cpu = bench::usage().cpu - cpuBefore;
    const double xCpu = xPid > 0 ? cpuOf(xPid) - xBefore : -1;
    const double wallS = wall.nsecsElapsed() / 1e9;
    const qint64 frames = mpv->framesRendered() - framesBefore;
    const double posAfter = property(mpv, "time-pos").toDouble();
    std::printf(
        "%s %dx%d for %.1f s: cpu_s %.2f x_server_cpu_s %.2f frames %lld (%.2f per s) "
        "stream_clock_s %.2f",
        inPane ? "pane" : "full screen", view->width(), view->height(), wallS, cpu, xCpu, frames, frames / wallS,
        posAfter - posBefore);
    for (size_t i = 0; i < std::size(kCounters); ++i)
        std::printf(" %s %lld", kCounters[i], property(mpv, kCounters[i]).toLongLong() - before[i]);
    std::printf(" play_state %d\n", int(mpv->playState()));

    std::vector<double> saves;
    const qint64 dropsBefore = property(mpv, "frame-drop-count").toLongLong();
    for (int i = 0; i < 5; ++i) {
        QString path;
        const auto connection = QObject::connect(&pane, &Pane::snapshotSaved, [&](const QString &p) { path = p; });
        QElapsedTimer t;
        t.start();
        pane.saveSnapshot();
        if (!waitUntil([&] { return !path.isEmpty(); }, 10000)) {
            std::fprintf(stderr, "snapshot %d not saved\n", i + 1);
            return 1;
        }
        saves.push_back(t.nsecsElapsed() / 1e6);
        QObject::disconnect(connection);
        QFile::remove(path);
        settle(500);
    }
    std::printf("snapshot_saved_ms median %.1f max %.1f frame-drop-count during %lld\n", median(saves),
                *std::max_element(saves.begin(), saves.end()),
                property(mpv, "frame-drop-count").toLongLong() - dropsBefore);
    leave();
    pane.shutDown();
    return 0;
}
