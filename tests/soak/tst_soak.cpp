// SPDX-License-Identifier: GPL-2.0-or-later
// Long-running checks of the main window with real libmpv players on real
// streams served from this process (or a local RTSP server script).
//
//   soak [--long] [--scale F] [Qt Test options] [scenario...]
//
// Without --long every scenario runs its short version (the one CTest runs);
// --long runs the long versions, which tests/soak/run-long.sh measures.
// --scale multiplies the length of the timed runs (the long soakFourPanes,
// and unreachableAddresses). Either way a scenario checks what happened and in
// what order; what it measures (memory, processor time, answer times, how
// soon a pane played again) is printed as "SOAK FIGURE <scenario>.<name> =
// <value>" lines, and run-long.sh holds those against their targets.

#include "app/MainWindow.h"
#include "pane/MpvPlayer.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ErrorBox.h"
#include "stream/RestartPacer.h"
#include "tests/support/Clips.h"
#include "tests/support/Files.h"
#include "tests/support/MemoryRegistryStore.h"
#include "tests/support/RtspServer.h"

#include "SoakServer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <functional>
#include <memory>

namespace {

struct Options {
    bool longRun = false;
    double scale = 1.0;
};
Options g_options;
QElapsedTimer g_clock;

qint64 nowMs()
{
    return g_clock.elapsed();
}

// Real playback is slow to start on a busy machine: wait long, assert order.
constexpr int kLong = 90000;
// The clip the HTTP server streams, and how long it plays.
constexpr double kLiveSeconds = 30.0;

void figure(const QString &name, double value, const QString &unit = QString())
{
    qInfo().noquote() << QStringLiteral("SOAK FIGURE %1 = %2 %3").arg(name).arg(value, 0, 'f', 2).arg(unit).trimmed();
}

void note(const QString &name, const QString &value)
{
    qInfo().noquote() << QStringLiteral("SOAK FIGURE %1 = %2").arg(name, value);
}

qint64 residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    if (fields.size() < 2)
        return -1;
    return fields.at(1).toLongLong() * sysconf(_SC_PAGESIZE);
}

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromLatin1(file.readAll()).section(' ', 0, 2);
}

// At most this many starts fit in `seconds` from a first failing one, with
// the pane's waits 1, 2, 4, ... up to RestartPacer's cap between starts.
int maxPacedStarts(double seconds)
{
    int starts = 1;
    double at = 0;
    double wait = 1;
    while (at + wait <= seconds) {
        at += wait;
        ++starts;
        wait = std::min(wait * 2, RestartPacer::kMaxRestartMs / 1000.0);
    }
    return starts;
}

int countIn(const QList<qint64> &times, qint64 from, qint64 to)
{
    return int(std::count_if(times.begin(), times.end(), [&](qint64 t) { return t >= from && t < to; }));
}

qint64 minGap(const QList<qint64> &times)
{
    qint64 gap = -1;
    for (qsizetype i = 1; i < times.size(); ++i) {
        const qint64 d = times.at(i) - times.at(i - 1);
        if (gap < 0 || d < gap)
            gap = d;
    }
    return gap;
}

// What one pane did, in ms on the test's clock.
struct PaneLog {
    QList<qint64> starts; // start requests the pane ran (each one an open)
    QList<qint64> played; // playbackStarted
    QList<qint64> ends;   // endOfStream
    QList<qint64> errors; // failed
    QStringList errorTexts;
    QStringList statuses; // each new status line, in order
    qint64 frames = -1;
    qint64 lastFrameChange = -1; // when the frame count last moved
    QList<qint64> stills;        // the last frame before each second without one
    bool still = false;

    // A countdown to the next try was shown.
    bool sawCountdown() const;
    // Every event since `from`, by kind, in the order they came ("start",
    // "played", "end", "error").
    QList<QPair<qint64, QString>> events;
    void add(QList<qint64> &times, const QString &what)
    {
        times << nowMs();
        events << qMakePair(times.last(), what);
    }
    QStringList sequence(qint64 from) const
    {
        QStringList out;
        for (const auto &[t, what] : events) {
            if (t >= from)
                out << what;
        }
        return out;
    }
};

// Notes every start request the pane takes (one per open).
class StartCounter : public QObject {
public:
    explicit StartCounter(PaneLog *log) : m_log(log) {}

protected:
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == ui::RequestEvent::type())
            m_log->add(m_log->starts, QStringLiteral("start"));
        return false;
    }

private:
    PaneLog *m_log;
};

// Every 100 ms: posts an event to itself and notes how long it took to come
// back (the window's answer time), then runs the tick.
class Heartbeat : public QObject {
public:
    explicit Heartbeat(std::function<void()> tick) : m_tick(std::move(tick))
    {
        m_timer.setInterval(100);
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
            QCoreApplication::postEvent(this, new Ping(m_clock.nsecsElapsed()));
            if (m_tick)
                m_tick();
        });
        m_clock.start();
        m_timer.start();
    }
    void clear() { m_samples.clear(); }
    int count() const { return int(m_samples.size()); }
    double percentileMs(double p) const
    {
        if (m_samples.isEmpty())
            return -1;
        QList<double> sorted = m_samples;
        std::sort(sorted.begin(), sorted.end());
        const qsizetype i = std::min<qsizetype>(sorted.size() - 1, qsizetype(std::ceil(p * double(sorted.size())) - 1));
        return sorted.at(std::max<qsizetype>(0, i));
    }

protected:
    bool event(QEvent *e) override
    {
        if (e->type() == pingType()) {
            m_samples << double(m_clock.nsecsElapsed() - static_cast<Ping *>(e)->sent) / 1e6;
            return true;
        }
        return QObject::event(e);
    }

private:
    static QEvent::Type pingType()
    {
        static const QEvent::Type t = QEvent::Type(QEvent::registerEventType());
        return t;
    }
    struct Ping : QEvent {
        explicit Ping(qint64 at) : QEvent(pingType()), sent(at) {}
        qint64 sent;
    };

    std::function<void()> m_tick;
    QTimer m_timer;
    QElapsedTimer m_clock;
    QList<double> m_samples;
};

// The main window with the real player, a registry in memory, the channel
// file in a temporary folder and the error box recorded.
class Rig {
public:
    explicit Rig(const QString &folder) : m_channelFile(folder + QStringLiteral("/quadview.ini"))
    {
        ui::setErrorSink([this](const QString &m) { errorBox << m; });
    }
    ~Rig()
    {
        stop();
        ui::setErrorSink({});
    }

    // Pane n (1 to 4) is on and plays this channel.
    void channel(int n, const QString &name, const QString &url)
    {
        m_lines << name + u'=' + url;
        const QString key = QStringLiteral("Software\\Quadview\\Cam%1").arg(n);
        store.createKey(key);
        store.setString(key, QStringLiteral("On"), QStringLiteral("1"));
        store.setString(key, QStringLiteral("Channel"), name);
    }

    bool start()
    {
        if (!support::writeFile(m_channelFile, ("[CHANNELS]\n" + m_lines.join(u'\n') + u'\n').toUtf8()))
            return false;
        window = std::make_unique<MainWindow>(store, m_channelFile, factory);
        for (int n = 1; n <= 4; ++n) {
            Pane *pane = window->pane(n - 1);
            m_counters.push_back(std::make_unique<StartCounter>(&logs[n]));
            pane->installEventFilter(m_counters.back().get());
            watch(pane->player(), &logs[n]);
        }
        window->show();
        m_heartbeat = std::make_unique<Heartbeat>([this] { poll(); });
        return true;
    }

    void stop()
    {
        m_heartbeat.reset();
        if (window) {
            window->close();
            window.reset();
        }
    }

    MpvPlayer *player(int n) const { return dynamic_cast<MpvPlayer *>(window->pane(n - 1)->player()); }
    Heartbeat &heartbeat() { return *m_heartbeat; }

    MemoryRegistryStore store;
    MpvPlayerFactory factory;
    std::unique_ptr<MainWindow> window;
    PaneLog logs[5];
    QStringList errorBox;

private:
    // Listens beside the pane, which was connected first and hears first.
    static void watch(MediaPlayer *p, PaneLog *log)
    {
        QObject::connect(p, &MediaPlayer::playbackStarted,
                         [log](MediaPlayer *) { log->add(log->played, QStringLiteral("played")); });
        QObject::connect(p, &MediaPlayer::ended, [log](MediaPlayer *) { log->add(log->ends, QStringLiteral("end")); });
        QObject::connect(p, &MediaPlayer::failed, [log](MediaPlayer *, const stream::Failure &failure) {
            log->add(log->errors, QStringLiteral("error"));
            log->errorTexts << failure.message;
        });
    }

    void poll()
    {
        for (int n = 1; n <= 4; ++n) {
            MpvPlayer *p = player(n);
            PaneLog &log = logs[n];
            const QString status = window->pane(n - 1)->status().text();
            if (log.statuses.isEmpty() || log.statuses.last() != status)
                log.statuses << status;
            if (p->framesRendered() != log.frames) {
                log.frames = p->framesRendered();
                log.lastFrameChange = nowMs();
                log.still = false;
            } else if (!log.still && log.lastFrameChange >= 0 && nowMs() - log.lastFrameChange >= 1000) {
                log.stills << log.lastFrameChange;
                log.still = true;
            }
        }
    }

    QString m_channelFile;
    QStringList m_lines;
    std::vector<std::unique_ptr<StartCounter>> m_counters;
    std::unique_ptr<Heartbeat> m_heartbeat;
};

// Waits `ms` while the event loop runs; `each` runs about once a second.
void runFor(qint64 ms, const std::function<void()> &each = {})
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QTest::qWait(int(std::min<qint64>(1000, ms - t.elapsed())));
        if (each)
            each();
    }
}

// Runs the event loop until `done` holds or `ms` have gone by; `each` runs
// about once a second. Says whether `done` came.
bool runUntil(const std::function<bool()> &done, qint64 ms, const std::function<void()> &each = {})
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() >= ms)
            return false;
        QTest::qWait(int(std::min<qint64>(1000, ms - t.elapsed())));
        if (each)
            each();
    }
    return true;
}

QString describe(const PaneLog &log)
{
    return QStringLiteral("starts %1, played %2, ends %3, errors %4 (%5), statuses: %6")
        .arg(log.starts.size())
        .arg(log.played.size())
        .arg(log.ends.size())
        .arg(log.errors.size())
        .arg(log.errorTexts.mid(0, 3).join(QStringLiteral("; ")))
        .arg(log.statuses.mid(0, 12).join(QStringLiteral(" | ")));
}

// The seconds N of a countdown to the next try ("Reconnecting in N s", or
// "why \u00B7 retry in N s" after a failure); -1 for another line.
int reconnectSeconds(const QString &status)
{
    static const QRegularExpression re(QStringLiteral("^(?:Reconnecting in|.+ \u00B7 retry in) (\\d+) s$"));
    const auto m = re.match(status);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

bool PaneLog::sawCountdown() const
{
    return std::any_of(statuses.begin(), statuses.end(), [](const QString &s) { return reconnectSeconds(s) >= 0; });
}

} // namespace

class TestSoak : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();

    void soakFourPanes();
    void serverKilledAndBack();
    void stalledServer_data();
    void stalledServer();
    void rtspServerRestarted();
    void unreachableAddresses();

    void cleanupTestCase();

private:
    QString clip(const QString &name) const { return m_dir.filePath(name); }
    void makeClip(const QString &name, const QStringList &args);

    QTemporaryDir m_dir;
    std::unique_ptr<QTemporaryDir> m_work; // each scenario's channel file
};

void TestSoak::makeClip(const QString &name, const QStringList &args)
{
    QString why;
    QVERIFY2(support::makeClip(clip(name), args, &why), qPrintable(name + ": " + why));
}

void TestSoak::initTestCase()
{
    QVERIFY(m_dir.isValid());
    qInfo().noquote() << QStringLiteral("SOAK mode %1, scale %2, load average %3")
                             .arg(g_options.longRun ? "long" : "short")
                             .arg(g_options.scale)
                             .arg(loadAverage());
    const QStringList h264 = {"-c:v",        "libx264",  "-preset", "ultrafast", "-tune",
                              "zerolatency", "-pix_fmt", "yuv420p", "-g",        "25"};
    const QStringList aac = {"-c:a", "aac", "-b:a", "32k"};
    // One second of moving picture and sound.
    makeClip("clip1s.mp4", QStringList{"-f", "lavfi", "-i", "testsrc=s=320x180:r=25", "-f", "lavfi", "-i",
                                       "sine=f=440:r=22050", "-t", "1"}
                               + h264 + aac + QStringList{"-movflags", "+faststart"});
    // Long enough to be watched through an outage; streamed at its own rate.
    makeClip("live.ts", QStringList{"-f", "lavfi", "-i", "testsrc=s=320x180:r=25", "-f", "lavfi", "-i",
                                    "sine=f=440:r=22050", "-t", QString::number(kLiveSeconds)}
                            + h264 + aac + QStringList{"-f", "mpegts"});
}

void TestSoak::init()
{
    m_work = std::make_unique<QTemporaryDir>();
    QVERIFY(m_work->isValid());
}

// Four panes on a one-second clip: each pane reopens it about once a second.
// The short run goes on until every pane has opened it kTurns times; the
// long run lasts ten minutes and is measured.
void TestSoak::soakFourPanes()
{
    constexpr int kTurns = 40;
    const double seconds = 600.0 * g_options.scale;
    // Each player's first few dozen opens warm libmpv's and the allocator's
    // pools up (about a minute): memory is compared from then on, or from
    // half-way through a shorter run.
    const int warmOpens = g_options.longRun ? 60 : kTurns / 2;
    Rig rig(m_work->path());
    for (int n = 1; n <= 4; ++n)
        rig.channel(n, QStringLiteral("Clip%1").arg(n), clip("clip1s.mp4"));
    QVERIFY(rig.start());
    const auto everyPaneOpened = [&rig](int opens) {
        for (int n = 1; n <= 4; ++n) {
            if (rig.logs[n].starts.size() < opens)
                return false;
        }
        return true;
    };

    const qint64 begin = nowMs();
    qint64 baseline = -1;
    qint64 baselineAt = -1;
    qint64 peakAfter = -1;
    QStringList trace; // resident memory every tenth of the long run, every 10 s of the short one
    const double cpuBefore = cpuSeconds();
    const auto sample = [&] {
        const qint64 rss = residentBytes();
        const qint64 at = nowMs() - begin;
        const qint64 every = g_options.longRun ? qint64(seconds * 100) : 10000;
        if (trace.size() < 1 + at / every)
            trace << QStringLiteral("%1s:%2MB").arg(at / 1000).arg(double(rss) / (1024.0 * 1024.0), 0, 'f', 1);
        const bool halfWay = g_options.longRun && at >= qint64(seconds * 500);
        if (baseline < 0 && (everyPaneOpened(warmOpens) || halfWay)) {
            baseline = rss;
            baselineAt = at;
            rig.heartbeat().clear(); // answer times once all panes run
        } else if (baseline >= 0) {
            peakAfter = std::max(peakAfter, rss);
        }
    };
    if (g_options.longRun) {
        runFor(qint64(seconds * 1000), sample);
    } else {
        // Generous: a pane goes round about once a second.
        const bool done = runUntil([&] { return everyPaneOpened(kTurns); }, 4 * qint64(kLong), sample);
        QVERIFY2(done, qPrintable(describe(rig.logs[1]) + " / " + describe(rig.logs[4])));
    }
    const qint64 end = nowMs();
    const qint64 finalRss = residentBytes();
    const double cpu = cpuSeconds() - cpuBefore;
    const double p99 = rig.heartbeat().percentileMs(0.99);
    const double worst = rig.heartbeat().percentileMs(1.0);
    const int samples = rig.heartbeat().count();
    QVERIFY2(rig.errorBox.isEmpty(), qPrintable(rig.errorBox.join('\n')));
    QVERIFY(rig.window);

    const double elapsed = double(end - begin) / 1000.0;
    figure("soak.seconds", elapsed, "s");
    note("soak.load", loadAverage());
    figure("soak.cpu", 100.0 * cpu / elapsed, "% of one core");
    int totalOpens = 0;
    for (int n = 1; n <= 4; ++n) {
        const PaneLog &log = rig.logs[n];
        totalOpens += int(log.starts.size());
        figure(QStringLiteral("soak.pane%1.opens").arg(n), double(log.starts.size()));
        figure(QStringLiteral("soak.pane%1.played").arg(n), double(log.played.size()));
        figure(QStringLiteral("soak.pane%1.ends").arg(n), double(log.ends.size()));
        figure(QStringLiteral("soak.pane%1.errors").arg(n), double(log.errors.size()));
        figure(QStringLiteral("soak.pane%1.minGapMs").arg(n), double(minGap(log.starts)), "ms");
        // Each pane went round and round, never more often than the
        // one-second pacing allows, and none of its opens failed.
        QVERIFY2(log.starts.size() <= qsizetype(elapsed) + 2, qPrintable(describe(log)));
        QVERIFY2(minGap(log.starts) >= 990, qPrintable(describe(log)));
        QVERIFY2(log.errors.isEmpty(), qPrintable(describe(log)));
        // Every open ended before the next one, in turn (start, played,
        // end, start...); nearly all of them showed pictures first (a very
        // busy machine may miss the one-second clip's frames now and then).
        QVERIFY2(log.ends.size() >= log.starts.size() - 1, qPrintable(describe(log)));
        QVERIFY2(log.played.size() * 10 >= log.starts.size() * 9, qPrintable(describe(log)));
        const QStringList seq = log.sequence(0);
        qsizetype i = 0;
        while (i < seq.size()) {
            const QStringList turn = seq.mid(i, 3);
            const bool full = turn == QStringList({"start", "played", "end"});
            const bool blank = turn.mid(0, 2) == QStringList({"start", "end"});
            const bool last =
                i + 2 >= seq.size() && turn.value(0) == "start" && (turn.size() == 1 || turn.value(1) == "played");
            QVERIFY2(full || blank || last, qPrintable(seq.mid(i, 6).join(' ') + " at " + QString::number(i)));
            i += full ? 3 : 2;
        }
    }
    figure("soak.opens", totalOpens);
    const double growthMb = double(finalRss - baseline) / (1024.0 * 1024.0);
    const double peakMb = double(peakAfter - baseline) / (1024.0 * 1024.0);
    figure("soak.rss.baselineMb", double(baseline) / (1024.0 * 1024.0), "MB");
    figure("soak.rss.baselineAt", double(baselineAt) / 1000.0, "s");
    figure("soak.rss.finalMb", double(finalRss) / (1024.0 * 1024.0), "MB");
    figure("soak.rss.growthMb", growthMb, "MB");
    note("soak.rss.trace", trace.join(' '));
    figure("soak.rss.peakGrowthMb", peakMb, "MB");
    figure("soak.answer.samples", samples);
    figure("soak.answer.p99Ms", p99, "ms");
    figure("soak.answer.maxMs", worst, "ms");
}

// The server goes away while a pane plays and comes back: the pane says it
// is reconnecting, tries less and less often, and plays again.
void TestSoak::serverKilledAndBack()
{
    const double outage = g_options.longRun ? 20.0 : 8.0;
    SoakServer server(support::readFile(clip("live.ts")), kLiveSeconds);
    const qint64 serverOffset = nowMs() - server.nowMs();
    QVERIFY(server.listen());
    Rig rig(m_work->path());
    rig.channel(1, QStringLiteral("Live"), server.url());
    QVERIFY(rig.start());
    PaneLog &log = rig.logs[1];
    MpvPlayer *player = rig.player(1);

    QTRY_VERIFY2_WITH_TIMEOUT(log.played.size() >= 1, qPrintable(describe(log)), kLong);
    const qint64 frames = player->framesRendered();
    QTRY_VERIFY2_WITH_TIMEOUT(player->framesRendered() >= frames + 10, qPrintable(describe(log)), kLong);
    QVERIFY(!server.connectionTimes().isEmpty());
    const qsizetype playedBefore = log.played.size();
    const int connectionsBefore = server.connections();

    const qint64 killedAt = nowMs();
    server.kill();
    runFor(qint64(outage * 1000));
    const QString statusAtReturn = rig.window->pane(0)->status().text();
    const qint64 delayAtReturn = rig.window->pane(0)->restartDelayMs();
    const qint64 backAt = nowMs();
    QVERIFY(server.listen());

    QTRY_VERIFY2_WITH_TIMEOUT(log.played.size() > playedBefore, qPrintable(describe(log)), 2 * kLong);
    const qint64 playedAt = log.played.last();
    const qint64 framesAgain = player->framesRendered();
    QTRY_VERIFY2_WITH_TIMEOUT(player->framesRendered() >= framesAgain + 10, qPrintable(describe(log)), kLong);
    QVERIFY2(rig.errorBox.isEmpty(), qPrintable(rig.errorBox.join('\n')));

    const int opensInOutage = countIn(log.starts, killedAt, backAt);
    const int opensUntilPlayed = countIn(log.starts, killedAt, playedAt + 1);
    const int failuresInOutage = countIn(log.errors, killedAt, backAt) + countIn(log.ends, killedAt, backAt);
    int connectionsAfter = 0;
    for (qint64 t : server.connectionTimes()) {
        if (t + serverOffset >= backAt && t + serverOffset <= playedAt)
            ++connectionsAfter;
    }
    const int bound = int(std::floor(std::log2(outage))) + 3;
    figure("restart.outage", outage, "s");
    figure("restart.opensInOutage", opensInOutage);
    figure("restart.opensInOutageBound", bound);
    figure("restart.opensUntilPlayed", opensUntilPlayed);
    figure("restart.failuresInOutage", failuresInOutage);
    figure("restart.connectionsBeforeKill", connectionsBefore);
    figure("restart.connectionsAfterReturnUntilPlayed", connectionsAfter);
    figure("restart.minGapMs", double(minGap(log.starts)), "ms");
    note("restart.statusAtReturn", statusAtReturn);
    figure("restart.nextFailDelayAtReturnMs", double(delayAtReturn), "ms");
    // What the pane said it would wait at the return: the countdown shown,
    // or its next wait when it showed none.
    const int countdownAtReturn = reconnectSeconds(statusAtReturn);
    figure("restart.waitAtReturnMs", countdownAtReturn >= 0 ? countdownAtReturn * 1000.0 : double(delayAtReturn), "ms");
    figure("restart.playedAgainAfterReturnMs", double(playedAt - backAt), "ms");
    note("restart.events", log.sequence(killedAt).join(' '));
    note("restart.statuses", log.statuses.join(" | "));

    // What happened, in order: the pane lost the stream, said it was
    // reconnecting, tried again at a falling rate, and played once back.
    QVERIFY2(failuresInOutage >= 1, qPrintable(describe(log)));
    QVERIFY2(log.sawCountdown(), qPrintable(describe(log)));
    QVERIFY2(opensInOutage >= 1, qPrintable(describe(log)));
    QVERIFY2(opensInOutage <= bound, qPrintable(describe(log)));
    QVERIFY2(minGap(log.starts) >= 990, qPrintable(describe(log)));
    QVERIFY2(connectionsAfter >= 1 && connectionsAfter <= 2, qPrintable(describe(log)));
    const QStringList after = log.sequence(backAt);
    QVERIFY2(after.contains("start") && after.indexOf("start") < after.indexOf("played"), qPrintable(after.join(' ')));
}

void TestSoak::stalledServer_data()
{
    QTest::addColumn<bool>("trickle");
    // Nothing more comes: the network timeout or the watchdog, first one wins.
    QTest::newRow("silent") << false;
    // Filler keeps coming but no picture: only the watchdog can tell.
    QTest::newRow("filler") << true;
}

// The server stops sending in the middle of the stream without closing the
// connection: the pane reopens and plays again.
void TestSoak::stalledServer()
{
    QFETCH(bool, trickle);
    SoakServer server(support::readFile(clip("live.ts")), kLiveSeconds);
    const qint64 serverOffset = nowMs() - server.nowMs();
    QVERIFY(server.listen());
    server.stallNextAfter(5.0, trickle);
    Rig rig(m_work->path());
    rig.channel(1, QStringLiteral("Live"), server.url());
    QVERIFY(rig.start());
    PaneLog &log = rig.logs[1];
    MpvPlayer *player = rig.player(1);

    QTRY_VERIFY2_WITH_TIMEOUT(log.played.size() >= 1, qPrintable(describe(log)), kLong);
    QTRY_VERIFY2_WITH_TIMEOUT(server.stalledAtMs() >= 0, qPrintable(describe(log)), kLong);
    const qint64 stalledAt = server.stalledAtMs() + serverOffset;
    QTRY_VERIFY2_WITH_TIMEOUT(log.starts.size() >= 2, qPrintable(describe(log)), kLong);
    const qint64 reopenedAt = log.starts.at(1);
    // The pictures stopped once what was buffered had been shown.
    qint64 framesStopped = -1;
    for (qint64 t : log.stills) {
        if (t > log.played.at(0) && t < reopenedAt) {
            framesStopped = t;
            break;
        }
    }
    const qsizetype errorsBefore = log.errors.size();
    const qsizetype endsBefore = log.ends.size();
    QTRY_VERIFY2_WITH_TIMEOUT(log.played.size() >= 2, qPrintable(describe(log)), kLong);
    QVERIFY2(rig.errorBox.isEmpty(), qPrintable(rig.errorBox.join('\n')));

    const QString tag = QStringLiteral("stall.%1.").arg(trickle ? "filler" : "silent");
    const QStringList seq = log.sequence(0);
    note(tag + "events", seq.join(' '));
    note(tag + "errors", log.errorTexts.join("; "));
    figure(tag + "reopenAfterLastByteMs", double(reopenedAt - stalledAt), "ms");
    figure(tag + "reopenAfterPicturesStoppedMs", double(reopenedAt - framesStopped), "ms");
    figure(tag + "stallTimeoutMs", double(player->stallTimeoutMs()), "ms");
    figure(tag + "serverConnections", server.connections());
    // The first open played, then ended or failed once, and the pane opened
    // it again, which played.
    QVERIFY2(seq.mid(0, 4) == QStringList({"start", "played", "error", "start"})
                 || seq.mid(0, 4) == QStringList({"start", "played", "end", "start"}),
             qPrintable(seq.join(' ')));
    QVERIFY2(seq.mid(4, 1) == QStringList{"played"}, qPrintable(seq.join(' ')));
    QVERIFY(errorsBefore + endsBefore == 1);
    QVERIFY(reopenedAt > stalledAt);
    QVERIFY2(framesStopped > 0, "the pictures never stopped before the pane reopened");
    QVERIFY2(server.connections() >= 2, qPrintable(describe(log)));
    if (trickle) {
        // Bytes kept coming: it was the watchdog.
        QCOMPARE(log.errorTexts.value(0), QStringLiteral("The stream stopped sending"));
    }
}

// A real RTSP server: a pane plays it, loses it when it is killed, and plays
// again once it is back.
void TestSoak::rtspServerRestarted()
{
    const double outage = g_options.longRun ? 20.0 : 3.0;
    // Bounded: the server stops by itself after fifteen minutes.
    support::RtspServer::Options options;
    options.seconds = 900;
    support::RtspServer server(options);
    QString why;
    if (!server.start(&why)) {
        if (server.missing())
            QSKIP(qPrintable(why));
        QFAIL(qPrintable(why));
    }
    const quint16 port = server.port();
    Rig rig(m_work->path());
    rig.channel(1, QStringLiteral("Rtsp"), server.url());
    QVERIFY(rig.start());
    PaneLog &log = rig.logs[1];
    MpvPlayer *player = rig.player(1);

    QTRY_VERIFY2_WITH_TIMEOUT(log.played.size() >= 1, qPrintable(describe(log)), kLong);
    const qint64 frames = player->framesRendered();
    QTRY_VERIFY2_WITH_TIMEOUT(player->framesRendered() >= frames + 10, qPrintable(describe(log)), kLong);
    const qsizetype playedBefore = log.played.size();

    const qint64 killedAt = nowMs();
    server.stop();
    runFor(qint64(outage * 1000));
    const qint64 backAt = nowMs();
    options.port = port; // back where the pane looks for it
    support::RtspServer again(options);
    bool up = false;
    for (int attempt = 0; attempt < 5 && !up; ++attempt) {
        up = again.start(&why);
        if (!up)
            QTest::qWait(1000); // the port may still be held for a moment
    }
    QVERIFY2(up, qPrintable(why));

    QTRY_VERIFY2_WITH_TIMEOUT(log.played.size() > playedBefore, qPrintable(describe(log)), 2 * kLong);
    const qint64 playedAt = log.played.last();
    const qint64 framesAgain = player->framesRendered();
    QTRY_VERIFY2_WITH_TIMEOUT(player->framesRendered() >= framesAgain + 10, qPrintable(describe(log)), kLong);
    rig.stop();
    again.stop();
    QVERIFY2(rig.errorBox.isEmpty(), qPrintable(rig.errorBox.join('\n')));

    const int opensInOutage = countIn(log.starts, killedAt, backAt);
    const int bound = int(std::floor(std::log2(outage))) + 3;
    figure("rtsp.outage", outage, "s");
    figure("rtsp.opensInOutage", opensInOutage);
    figure("rtsp.opensInOutageBound", bound);
    figure("rtsp.playedAgainAfterReturnMs", double(playedAt - backAt), "ms");
    note("rtsp.events", log.sequence(killedAt).join(' '));
    note("rtsp.errors", log.errorTexts.join("; "));
    QVERIFY2(log.sawCountdown(), qPrintable(describe(log)));
    QVERIFY2(countIn(log.errors, killedAt, playedAt) + countIn(log.ends, killedAt, playedAt) >= 1,
             qPrintable(describe(log)));
    QVERIFY2(opensInOutage <= bound, qPrintable(describe(log)));
    QVERIFY2(minGap(log.starts) >= 990, qPrintable(describe(log)));
}

// Four panes on addresses that refuse or never answer: the program waits
// longer and longer between tries (its processor time is printed, for
// run-long.sh).
void TestSoak::unreachableAddresses()
{
    const double seconds = (g_options.longRun ? 600.0 : 60.0) * g_options.scale;
    const double warmUp = g_options.longRun ? 10.0 : 5.0;
    const quint16 refused = refusedPort();
    DeafListener deaf;
    QVERIFY(deaf.isValid());
    SilentServer silent;
    QVERIFY(silent.listen());
    Rig rig(m_work->path());
    rig.channel(1, QStringLiteral("Refused"), QStringLiteral("http://127.0.0.1:%1/live.ts").arg(refused));
    rig.channel(2, QStringLiteral("Deaf"), QStringLiteral("http://127.0.0.1:%1/live.ts").arg(deaf.port()));
    rig.channel(3, QStringLiteral("Silent"), QStringLiteral("http://127.0.0.1:%1/live.ts").arg(silent.port()));
    rig.channel(4, QStringLiteral("SilentRtsp"), QStringLiteral("rtsp://127.0.0.1:%1/live").arg(silent.port()));
    const qint64 begin = nowMs();
    QVERIFY(rig.start());

    runFor(qint64(warmUp * 1000));
    const double cpuBefore = cpuSeconds();
    const qint64 from = nowMs();
    runFor(qint64(seconds * 1000));
    const double cpu = cpuSeconds() - cpuBefore;
    const double elapsed = double(nowMs() - from) / 1000.0;
    const double total = double(nowMs() - begin) / 1000.0;
    const double percent = 100.0 * cpu / elapsed;
    const double p99 = rig.heartbeat().percentileMs(0.99);
    QVERIFY2(rig.errorBox.isEmpty(), qPrintable(rig.errorBox.join('\n')));

    figure("unreachable.seconds", elapsed, "s");
    note("unreachable.load", loadAverage());
    figure("unreachable.cpuSeconds", cpu, "s");
    figure("unreachable.cpu", percent, "% of one core");
    figure("unreachable.answer.p99Ms", p99, "ms");
    figure("unreachable.silentConnections", silent.connections());
    const int allowed = maxPacedStarts(total + 2);
    figure("unreachable.opensAllowed", allowed);
    for (int n = 1; n <= 4; ++n) {
        const PaneLog &log = rig.logs[n];
        figure(QStringLiteral("unreachable.pane%1.opens").arg(n), double(log.starts.size()));
        figure(QStringLiteral("unreachable.pane%1.errors").arg(n), double(log.errors.size()));
        figure(QStringLiteral("unreachable.pane%1.minGapMs").arg(n), double(minGap(log.starts)), "ms");
        note(QStringLiteral("unreachable.pane%1.firstError").arg(n), log.errorTexts.value(0));
        // It keeps trying, never faster than the doubling waits allow, and
        // each try ends in an error the pane shows, not in a box.
        QVERIFY2(log.starts.size() >= 2, qPrintable(describe(log)));
        QVERIFY2(log.starts.size() <= allowed, qPrintable(describe(log)));
        QVERIFY2(minGap(log.starts) >= 990, qPrintable(describe(log)));
        QVERIFY2(log.errors.size() >= log.starts.size() - 1, qPrintable(describe(log)));
        QVERIFY2(log.played.isEmpty(), qPrintable(describe(log)));
        // A refused open fails at once, so the countdown shows from the
        // second failure on. An open that times out takes 10 s, longer than
        // the longest wait counted from its start, so it is opened again at
        // once and shows no countdown.
        if (n == 1)
            QVERIFY2(log.sawCountdown(), qPrintable(describe(log)));
    }
}

void TestSoak::cleanupTestCase()
{
    note("load", loadAverage());
}

int main(int argc, char **argv)
{
    g_clock.start();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The long runs last more than Qt Test's five minutes per function.
    if (qEnvironmentVariableIsEmpty("QTEST_FUNCTION_TIMEOUT"))
        qputenv("QTEST_FUNCTION_TIMEOUT", "3600000");
    QApplication app(argc, argv);
    // libmpv refuses to start under any other numeric locale.
    std::setlocale(LC_NUMERIC, "C");

    QStringList args;
    const QStringList all = QCoreApplication::arguments();
    for (qsizetype i = 0; i < all.size(); ++i) {
        if (i > 0 && all.at(i) == QLatin1String("--long")) {
            g_options.longRun = true;
        } else if (i > 0 && all.at(i) == QLatin1String("--scale") && i + 1 < all.size()) {
            g_options.scale = std::max(0.01, all.at(++i).toDouble());
        } else {
            args << all.at(i);
        }
    }
    TestSoak test;
    return QTest::qExec(&test, args);
}

#include "tst_soak.moc"
