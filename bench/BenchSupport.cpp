// SPDX-License-Identifier: GPL-2.0-or-later
#include "bench/BenchSupport.h"

#include "pane/MpvPlayer.h"
#include "tests/support/MpvInspector.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <future>

namespace bench {

// Lets a benchmark wait, measure and read a player on the GUI thread while its event loop runs on.
// property() reads on another thread and watches the result through waitUntil(), so events, frame
// drawing among them, are still served; usage() counts the whole process, those threads included.
bool waitUntil(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    QTimer tick;
    tick.start(5);
    while (!done()) {
        if (t.elapsed() > timeoutMs)
            return false;
        // Sleeps until an event comes; the tick above is one, so done() and the time limit are
        // looked at even when nothing else happens.
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

void settle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    // An even count takes the mean of the middle two: 1, 2, 4, 10 gives 3.
    return v.empty() ? -1 : (v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2);
}

Usage usage()
{
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    Usage u;
    u.cpu = ru.ru_utime.tv_sec + ru.ru_stime.tv_sec + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
    u.maxRssKb = ru.ru_maxrss;
    return u;
}

QString property(MpvPlayer *mpv, const char *name)
{
    auto value = std::async(std::launch::async, [mpv, name] { return inspect::property(*mpv, name); });
    waitUntil([&] { return value.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 10000);
    return value.get();
}

} // namespace bench
