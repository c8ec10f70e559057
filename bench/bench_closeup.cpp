// One stream up close, in process, on the real libmpv player under an X
// server (not offscreen: the picture goes to the screen as in use).
//
//   bench_closeup [--x-pid PID] URL RUNS SECONDS [pane]
//
// One pane at zoom 100 plays URL, muted. RUNS times: a double-click on its
// picture, then the time to the first paint of a frame drawn at the
// screen's size; a second full screen; Escape. Then SECONDS full screen
// (or in the pane, with "pane"): CPU seconds of this process (and of the X
// server, given its pid), frames drawn, libmpv's drop counters and how far
// the stream's clock moved against the wall clock. Last, five snapshots
// saved into $HOME/Pictures/Quadview, each timed from the request to the
// file written, and the frames libmpv dropped meanwhile.
#include "bench/BenchSupport.h"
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
        std::fprintf(stderr, "usage: bench_closeup [--x-pid PID] URL RUNS SECONDS [pane]\n");
        return 2;
    }
    const QString url = args.at(0);
    const int runs = args.at(1).toInt();
    const int seconds = args.at(2).toInt();
    const bool inPane = args.value(3) == QLatin1String("pane");

    MpvPlayerFactory factory;
    Pane pane(nullptr, QStringLiteral("pane1"), factory, true);
    pane.setChannels(ChannelList::fromLines(QStringList{QStringLiteral("Bench=") + url}));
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
    for (int i = 0; i < runs; ++i) {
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
    if (runs > 0)
        std::printf("median_first_full_frame_ms %.1f\n", median(firstFrame));

    if (!inPane && !enter())
        return 1;
    settle(1000);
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
