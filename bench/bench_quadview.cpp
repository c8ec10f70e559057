// SPDX-License-Identifier: GPL-2.0-or-later
// The pane and the main window on the real libmpv player, in process.
//
//   bench_quadview ttff URL RUNS            a new pane per run: from the start
//                                           request to the first frame painted
//   bench_quadview reopen URL COUNT         one pane: from each end of stream
//                                           to the reopened stream's first paint
//   bench_quadview play SECONDS ZOOM URL... one pane per URL at the zoom; CPU,
//                                           peak memory, frames and drops
//   bench_quadview unmute URL RUNS          one pane, not heard, playing: from
//                                           its being heard (what the Audio
//                                           click does) to its sound's clock
//                                           first told and first moving on
//                                           (to the mute taken off where it
//                                           decoded its sound while silent)
//   bench_quadview startup CHANNELFILE      the main window with the settings in
//                                           $XDG_CONFIG_HOME: from QV_EXEC_NS
//                                           (CLOCK_REALTIME at exec) to the
//                                           window's first paint and to every
//                                           pane that is on playing
//   bench_quadview channels COUNT RUNS      Settings::saveChannels and
//                                           loadChannels of COUNT channels
//   Options: --opt name=value (before the mode) sets a libmpv property on
//   every player before it opens.
#include "app/MainWindow.h"
#include "bench/BenchSupport.h"
#include "pane/MpvPlayer.h"
#include "pane/Pane.h"
#include "platform/media/MpvView.h"
#include "platform/registry/FileRegistryStore.h"
#include "settings/Settings.h"
#include "tests/support/MemoryRegistryStore.h"
#include "tests/support/MpvInspector.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <ctime>
#include <functional>
#include <future>
#include <vector>

namespace {

using bench::median;
using bench::property;
using bench::settle;
using bench::usage;
using bench::Usage;
using bench::waitUntil;

// Filled by main before a mode runs, in command line order, and read by applyOptions for each
// player that makePane sets up. A name given twice is set twice, the later value last. Names are
// kept as UTF-8 bytes because they are passed on as C strings.
QList<QPair<QByteArray, QString>> g_options;

void printAll(const char *what, const std::vector<double> &v)
{
    std::printf("%s:", what);
    for (double x : v)
        std::printf(" %.1f", x);
    std::printf("\n");
}

// A refused property is only reported, and the run goes on without it. A player that is not an
// MpvPlayer gets one such line for each option.
void applyOptions(MediaPlayer *player)
{
    auto *mpv = dynamic_cast<MpvPlayer *>(player);
    for (const auto &[name, value] : g_options) {
        if (!mpv || !mpv->setMpvProperty(name.constData(), value))
            std::fprintf(stderr, "property %s refused\n", name.constData());
    }
}

// Watches a pane: when its player started the current open, and when it
// painted after that.
class PaneWatch : public QObject {
public:
    // Every stamp is in nanoseconds of this object's own clock, so a caller must take its zero
    // from the same clock, as ttff does. The pane pointer is borrowed: the caller deletes the
    // pane.
    explicit PaneWatch(Pane *pane) : m_pane(pane)
    {
        clock.start();
        MediaPlayer *p = pane->player();
        // Beside the pane, which was connected first and hears first.
        connect(p, &MediaPlayer::playbackStarted, this, [this] {
            startedAt = clock.nsecsElapsed();
            ++starts;
        });
        connect(p, &MediaPlayer::ended, this, [this] {
            endedAt = clock.nsecsElapsed();
            // Clearing both stamps arms the watch for the next open. endedAt stays set until the
            // next end, so a paint callback can still measure from it.
            startedAt = paintedAt = -1;
            ++ends;
            if (onEnd)
                onEnd();
        });
        connect(p, &MediaPlayer::failed, this, [this](MediaPlayer *, const stream::Failure &failure) {
            ++errors;
            std::fprintf(stderr, "%s: %s\n", qPrintable(m_pane->objectName()), qPrintable(failure.message));
        });
        // The frames are painted by the player's view.
        m_painted = p->picture();
        // An event filter runs before the widget handles the event, so a paint stamp marks the
        // beginning of that paint, not its completion.
        m_painted->installEventFilter(this);
    }

    void reset() { startedAt = paintedAt = endedAt = -1; }
    double ms(qint64 ns) const { return ns / 1e6; }

    QElapsedTimer clock;
    // frameAt: the first paint with a frame rendered since framesBase.
    qint64 startedAt = -1, paintedAt = -1, endedAt = -1, frameAt = -1;
    qint64 framesBase = 0;
    int starts = 0, ends = 0, errors = 0, paints = 0;
    std::function<void()> onEnd;
    std::function<void()> onPaint;

protected:
    // Takes the stamps and returns false throughout, so the widget still gets its paint event.
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == QEvent::Paint && o == m_painted) {
            ++paints;
            auto *mpv = dynamic_cast<MpvPlayer *>(m_pane->player());
            // Set once and not cleared at the end of a stream: it belongs to the first paint that
            // comes after the player has rendered a frame, whether or not playbackStarted was
            // heard by then.
            if (frameAt < 0 && mpv && mpv->framesRendered() > framesBase)
                frameAt = clock.nsecsElapsed();
            // Only the first paint after a start passes: before the start startedAt is -1, and
            // later paints find paintedAt already set. The stamp is written before onPaint is
            // called because reopen's callback reads it.
            if (startedAt >= 0 && paintedAt < 0) {
                paintedAt = clock.nsecsElapsed();
                if (onPaint)
                    onPaint();
            }
        }
        return false;
    }

private:
    Pane *m_pane;
    QWidget *m_painted = nullptr; // the widget that paints the frames
};

// The pane has no parent, so the caller owns it and ends it with shutDown and then delete. It
// comes back shown but not switched on; the options are set here so that they are in place before
// the caller's setOn(true).
Pane *makePane(PlayerFactory &factory, const QString &url, int zoom, bool muted = false)
{
    auto *pane = new Pane(nullptr, QStringLiteral("pane1"), factory, muted);
    pane->resize(pane->sizeFor(zoom));
    ChannelList list;
    list.add(Channel{QStringLiteral("bench"), url});
    pane->setChannels(list);
    pane->setChannel(QStringLiteral("bench"));
    applyOptions(pane->player());
    pane->show();
    return pane;
}

// Each run pays for a new pane and player, so nothing one pane holds carries over into the next
// figure. All three lists count from the same t0, taken just before the pane is switched on.
int ttff(const QString &url, int runs)
{
    MpvPlayerFactory factory;
    std::vector<double> started, painted, frame;
    // One more run first, not counted: the first of a process is cold.
    for (int run = -1; run < runs; ++run) {
        Pane *pane = makePane(factory, url, 100);
        PaneWatch watch(pane);
        settle(150); // shown, options applied
        const qint64 t0 = watch.clock.nsecsElapsed();
        pane->setOn(true); // the user's click: posts the start request
        // The wait also ends on a failure, so a bad URL does not cost the full 20 seconds. Errors
        // are tested again afterwards because the wait succeeds for either reason.
        if (!waitUntil([&] { return watch.paintedAt >= 0 || watch.errors > 0; }, 20000) || watch.errors) {
            std::fprintf(stderr, "run %d: no frame\n", run);
            return 1;
        }
        // With RUNS 3 the loop goes through -1, 0, 1 and 2: four panes, three stored values.
        if (run >= 0) {
            started.push_back(watch.ms(watch.startedAt - t0));
            frame.push_back(watch.ms(watch.frameAt - t0));
            painted.push_back(watch.ms(watch.paintedAt - t0));
        }
        pane->shutDown();
        delete pane;
        settle(20);
    }
    printAll("first_frame_painted_ms", frame);
    printAll("started_ms", started);
    printAll("started_painted_ms", painted);
    std::printf("median_frame_ms %.1f\nmedian_started_ms %.1f\nmedian_ms %.1f\n", median(frame), median(started),
                median(painted));
    return 0;
}

// The pane is switched on once and never touched again; the reopening after each end of stream is
// the pane's own doing, and only its timing is taken here.
int reopen(const QString &url, int count)
{
    MpvPlayerFactory factory;
    Pane *pane = makePane(factory, url, 100);
    PaneWatch watch(pane);
    settle(150);
    std::vector<double> gaps, startGaps;
    watch.onPaint = [&] {
        // endedAt is -1 until the stream has ended once, so the first open adds no gap. Both lists
        // grow together, one entry per reopen.
        if (watch.endedAt >= 0) {
            gaps.push_back(watch.ms(watch.paintedAt - watch.endedAt));
            startGaps.push_back(watch.ms(watch.startedAt - watch.endedAt));
        }
    };
    pane->setOn(true);
    // The limit grows with the work: 10 seconds for the first open and 6 for each reopen, so COUNT
    // 5 may take 40 seconds.
    const bool ok = waitUntil([&] { return int(gaps.size()) >= count || watch.errors > 0; }, 10000 + count * 6000);
    pane->shutDown();
    delete pane;
    // A failure along the way does not fail the run by itself; what counts is whether enough gaps
    // were gathered.
    if (!ok || int(gaps.size()) < count) {
        std::fprintf(stderr, "only %zu reopens\n", gaps.size());
        return 1;
    }
    printAll("started_gap_ms", startGaps);
    printAll("painted_gap_ms", gaps);
    std::printf("median_started_ms %.1f\nmedian_ms %.1f\n", median(startGaps), median(gaps));
    return 0;
}

int play(int seconds, int zoom, const QStringList &urls)
{
    MpvPlayerFactory factory;
    std::vector<Pane *> panes;
    // Held by pointer because a QObject can be neither copied nor moved, which a growing vector
    // would need. watches[i] belongs to panes[i].
    std::vector<std::unique_ptr<PaneWatch>> watches;
    for (const QString &url : urls) {
        panes.push_back(makePane(factory, url, zoom));
        watches.push_back(std::make_unique<PaneWatch>(panes.back()));
    }
    settle(150);
    // Taken before the panes are switched on, so the CPU figure includes opening the streams, not
    // just steady playing.
    const Usage before = usage();
    QElapsedTimer wall;
    wall.start();
    for (Pane *pane : panes)
        pane->setOn(true);
    settle(seconds * 1000);
    // Read before the properties below are asked for, so those queries are not charged to the
    // playing. CPU is printed as a difference, while the peak memory is the plain value and so
    // includes what came before the panes were on.
    const Usage after = usage();
    const double wallS = wall.elapsed() / 1000.0;
    for (size_t i = 0; i < panes.size(); ++i) {
        auto *mpv = static_cast<MpvPlayer *>(panes[i]->player());
        std::printf(
            "pane %zu: size %dx%d frames %lld time-pos %s frame-drop-count %s decoder-frame-drop-count %s "
            "vd-lavc-threads %s errors %d\n",
            i + 1, mpv->picture()->width(), mpv->picture()->height(), mpv->framesRendered(),
            qPrintable(property(mpv, "time-pos")), qPrintable(property(mpv, "frame-drop-count")),
            qPrintable(property(mpv, "decoder-frame-drop-count")), qPrintable(property(mpv, "vd-lavc-threads")),
            watches[i]->errors);
    }
    std::printf("wall_s %.1f cpu_s %.2f max_rss_mb %.1f\n", wallS, after.cpu - before.cpu, after.maxRssKb / 1024.0);
    for (Pane *pane : panes) {
        pane->shutDown();
        delete pane;
    }
    return 0;
}

// One pane serves all runs: it is made muted, heard for the length of a measurement and muted
// again. Two moments are timed from setMuted(false): the first audio-pts told and the first that
// differs from it.
int unmute(const QString &url, int runs)
{
    MpvPlayerFactory factory;
    Pane *pane = makePane(factory, url, 100, true);
    PaneWatch watch(pane);
    auto *mpv = static_cast<MpvPlayer *>(pane->player());
    settle(150);
    pane->setOn(true);
    std::vector<double> told, moving;
    // More than 30 rendered frames means the stream is well under way, so the first run does not
    // measure its opening.
    bool ok = waitUntil([&] { return mpv->framesRendered() > 30 || watch.errors > 0; }, 20000);
    for (int run = 0; ok && run < runs; ++run) {
        settle(1500); // the silent pane's sound gone, where it goes
        // A silent pane that decodes its sound all the same is heard once
        // libmpv has taken the mute off.
        const bool decoding = !property(mpv, "audio-pts").isEmpty();
        // Started after the decoding check, so that query is not part of the measured time.
        QElapsedTimer clock;
        clock.start();
        pane->setMuted(false);
        QString first;
        // Where audio-pts is there already, its presence marks nothing, so the mute property is
        // watched instead. That gives one moment, stored in both lists to keep them the same
        // length.
        if (decoding) {
            ok = waitUntil([&] { return property(mpv, "mute") == QLatin1String("no"); }, 10000);
            told.push_back(clock.nsecsElapsed() / 1e6);
            moving.push_back(told.back());
        } else {
            // The condition stores what it reads, so first holds the very value that ended the
            // wait. If polls give nothing, then 12.30, 12.30 and 12.35, told is stamped at the
            // first 12.30 and moving at 12.35.
            ok = waitUntil([&] { return !(first = property(mpv, "audio-pts")).isEmpty(); }, 10000);
            // Stored even after a timeout, but then ok is false, the loop ends and the function
            // returns before the lists are printed.
            told.push_back(clock.nsecsElapsed() / 1e6);
            ok = ok
                 && waitUntil(
                     [&] {
                         const QString now = property(mpv, "audio-pts");
                         return !now.isEmpty() && now != first;
                     },
                     10000);
            moving.push_back(clock.nsecsElapsed() / 1e6);
        }
        std::printf("run %d: silent pane decoded its sound: %s\n", run, decoding ? "yes" : "no");
        pane->setMuted(true);
    }
    pane->shutDown();
    delete pane;
    // Stricter than reopen: one failure reported by the player fails the whole run, even if every
    // sound was timed.
    if (!ok || watch.errors) {
        std::fprintf(stderr, "no sound after %zu runs\n", moving.size());
        return 1;
    }
    printAll("sound_told_ms", told);
    printAll("sound_moving_ms", moving);
    std::printf("median_told_ms %.1f\nmedian_moving_ms %.1f\n", median(told), median(moving));
    return 0;
}

// Wall clock time, because it is compared with a stamp taken outside this process. The cast comes
// before the multiplication so that the product is 64 bits wide: 2 s and 500 ns give 2000000500.
qint64 realtimeNs()
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// The first paint of any widget of the window.
class FirstPaint : public QObject {
public:
    // Meant to be installed on the application, where it sees the events of other windows too;
    // hence the comparison with the one window it was given.
    explicit FirstPaint(QWidget *window) : m_window(window) {}
    qint64 at = -1;

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        // The type check must come before the cast, since the application's filter also gets
        // events of objects that are not widgets.
        if (e->type() == QEvent::Paint && at < 0 && o->isWidgetType()
            && static_cast<QWidget *>(o)->window() == m_window)
            at = realtimeNs();
        return false;
    }

private:
    QWidget *m_window;
};

int startup(const QString &channelFile)
{
    // An unset variable or one that is no number converts to 0 and is turned away below.
    const qint64 t0 = qEnvironmentVariable("QV_EXEC_NS").toLongLong();
    if (t0 <= 0) {
        std::fprintf(stderr, "QV_EXEC_NS is not set\n");
        return 2;
    }
    FileRegistryStore store(FileRegistryStore::defaultPath());
    MpvPlayerFactory players;
    const qint64 beforeWindow = realtimeNs();
    auto window = std::make_unique<MainWindow>(store, channelFile, players);
    const qint64 windowBuilt = realtimeNs();
    FirstPaint first(window.get());
    qApp->installEventFilter(&first);
    // Indexed by pane number 1 to 4. Slot 0 stays at -1 and is not counted as playing.
    std::vector<qint64> playing(5, -1);
    int on = 0;
    for (int n = 1; n <= 4; ++n) {
        // Panes that are off will not start, so they must not be waited for. With panes 1 and 3
        // on, on is 2 and the wait needs two stamps.
        if (!window->pane(n - 1)->isOn())
            continue;
        ++on;
        MediaPlayer *p = window->pane(n - 1)->player();
        QObject::connect(p, &MediaPlayer::playbackStarted, [&playing, n] {
            // Keeps the first start only; a stream that starts again during the wait does not move
            // the figure.
            if (playing[n] < 0)
                playing[n] = realtimeNs();
        });
    }
    window->show();
    const bool ok = waitUntil(
        [&] {
            return first.at >= 0
                   && std::count_if(playing.begin(), playing.end(), [](qint64 t) { return t >= 0; }) == on;
        },
        20000);
    std::printf("exec_to_main_ms %.1f\n", (beforeWindow - t0) / 1e6);
    std::printf("window_built_ms %.1f\n", (windowBuilt - beforeWindow) / 1e6);
    std::printf("exec_to_window_painted_ms %.1f\n", (first.at - t0) / 1e6);
    qint64 last = -1;
    for (int n = 1; n <= 4; ++n) {
        if (playing[n] >= 0) {
            std::printf("exec_to_pane%d_playing_ms %.1f\n", n, (playing[n] - t0) / 1e6);
            last = std::max(last, playing[n]);
        }
    }
    std::printf("panes_on %d exec_to_all_playing_ms %.1f\n", on, ok ? (last - t0) / 1e6 : -1.0);
    window->close();
    // The window has to go before this function's locals do: the lambdas connected to its players
    // hold a reference to playing, which would otherwise be destroyed first.
    window.reset();
    return ok ? 0 : 1;
}

// The channel file lives in a temporary directory that is removed on return, so no settings of the
// user are touched. The first run creates the file, later ones save over it.
int channels(int count, int runs)
{
    QTemporaryDir dir;
    MemoryRegistryStore store;
    Settings profile(store, dir.filePath(QStringLiteral("quadview.ini")));
    ChannelList list;
    // The index is spread over three address bytes so that the entries differ: 70000 gives 1, 17
    // and 112. The full index also stands in the name and the stream path.
    for (int i = 0; i < count; ++i)
        list.add(Channel{QStringLiteral("Camera %1").arg(i), QStringLiteral("rtsp://user:pw@10.%1.%2.%3:554/stream%4")
                                                                 .arg(i / 65536 % 256)
                                                                 .arg(i / 256 % 256)
                                                                 .arg(i % 256)
                                                                 .arg(i)});
    std::vector<double> saves, loads;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer t;
        t.start();
        profile.saveChannels(list);
        saves.push_back(t.nsecsElapsed() / 1e6);
        // A new list for each run, so loading starts from an empty one. It is made before the
        // clock is restarted.
        ChannelList back;
        t.restart();
        profile.loadChannels(back);
        loads.push_back(t.nsecsElapsed() / 1e6);
        // Compared outside the timed part. Times for a list that does not survive the round trip
        // would mean nothing, so the run stops here.
        if (!(back == list)) {
            std::fprintf(stderr, "the list read back differs (%d lines)\n", back.count());
            return 1;
        }
    }
    std::printf("file_bytes %lld\n", QFileInfo(dir.filePath(QStringLiteral("quadview.ini"))).size());
    printAll("save_ms", saves);
    printAll("load_ms", loads);
    std::printf("median_save_ms %.1f\nmedian_load_ms %.1f\n", median(saves), median(loads));
    return 0;
}

int usageError()
{
    std::fprintf(stderr, "usage: bench_quadview [--opt name=value]... ttff|reopen|play|unmute|startup|channels ...\n");
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // Must follow the QApplication, which sets the locale from the environment on Unix. libmpv
    // needs the C numeric locale, with a point as the decimal sign.
    std::setlocale(LC_NUMERIC, "C");
    QStringList args = app.arguments().mid(1);
    // A trailing --opt with nothing after it is not consumed here; it is taken for the mode and
    // ends in the usage error.
    while (args.size() >= 2 && args.first() == QLatin1String("--opt")) {
        const QString kv = args.at(1);
        args = args.mid(2);
        // Split at the first equals sign, so a value may contain more of them: a=b=c sets a to
        // b=c. An empty value is accepted, a missing sign is not.
        const qsizetype eq = kv.indexOf(u'=');
        if (eq < 0)
            return usageError();
        g_options.append({kv.left(eq).toUtf8(), kv.mid(eq + 1)});
    }
    if (args.isEmpty())
        return usageError();
    const QString mode = args.takeFirst();
    int rc = 2;
    // Mode and argument count are tested together, so a known mode with the wrong number of
    // arguments also ends in the usage text.
    if (mode == QLatin1String("ttff") && args.size() == 2)
        rc = ttff(args[0], args[1].toInt());
    else if (mode == QLatin1String("reopen") && args.size() == 2)
        rc = reopen(args[0], args[1].toInt());
    else if (mode == QLatin1String("play") && args.size() >= 3)
        rc = play(args[0].toInt(), args[1].toInt(), args.mid(2));
    else if (mode == QLatin1String("unmute") && args.size() == 2)
        rc = unmute(args[0], args[1].toInt());
    else if (mode == QLatin1String("startup") && args.size() == 1)
        rc = startup(args[0]);
    else if (mode == QLatin1String("channels") && args.size() == 2)
        rc = channels(args[0].toInt(), args[1].toInt());
    else
        return usageError();
    // Puts the figures out before the QApplication is torn down on return.
    std::fflush(stdout);
    return rc;
}
