// SPDX-License-Identifier: GPL-2.0-or-later
// Four panes on the real window and the real libmpv players under an X
// server, looked at one way for a while:
//
//   bench_wall [--x-pid PID] VIEW SECONDS URL1 URL2 URL3 URL4
//
// VIEW is one of
//   window  the window at zoom 200, 2 x 2, as the user sets it
//   wall    the wall view (F10) of the same four
//   full    pane 1 full screen, not zoomed
//   zoom    pane 1 full screen, zoomed to 2 x around the middle
// Once every pane shows its stream, the view is entered and "measuring"
// printed (a screenshot may be taken from outside meanwhile); then for
// SECONDS: CPU seconds of this process (and of the X server, given its pid)
// and, per pane, frames drawn and libmpv's drop counters.
#include "app/MainWindow.h"
#include "bench/BenchSupport.h"
#include "pane/MpvPlayer.h"
#include "platform/media/MpvView.h"
#include "tests/support/MemoryRegistryStore.h"
#include "tests/support/MpvInspector.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QWheelEvent>

#include <unistd.h>

#include <cstdio>
#include <vector>

namespace {

using bench::property;
using bench::settle;
using bench::waitUntil;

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

const char *const kCounters[] = {"frame-drop-count", "decoder-frame-drop-count"};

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
    const QStringList views{QStringLiteral("window"), QStringLiteral("wall"), QStringLiteral("full"),
                            QStringLiteral("zoom")};
    if (args.size() != 6 || !views.contains(args.at(0))) {
        std::fprintf(stderr, "usage: bench_wall [--x-pid PID] window|wall|full|zoom SECONDS URL1 URL2 URL3 URL4\n");
        return 2;
    }
    const QString view = args.at(0);
    const int seconds = args.at(1).toInt();

    QTemporaryDir dir;
    QFile ini(dir.filePath(QStringLiteral("quadview.ini")));
    if (!ini.open(QIODevice::WriteOnly))
        return 1;
    ini.write("[CHANNELS]\n");
    for (int n = 1; n <= 4; ++n)
        ini.write(QStringLiteral("Cam%1=%2\n").arg(n).arg(args.at(1 + n)).toUtf8());
    ini.close();
    MemoryRegistryStore store;
    const QString config = QStringLiteral("Software\\Quadview\\Config");
    store.createKey(config);
    store.setString(config, QStringLiteral("Zoom"), QStringLiteral("200"));
    store.setString(config, QStringLiteral("Align"), QStringLiteral("1"));
    store.setString(config, QStringLiteral("Mute"), QStringLiteral("1"));
    for (int n = 1; n <= 4; ++n) {
        const QString pane = QStringLiteral("Software\\Quadview\\Cam%1").arg(n);
        store.createKey(pane);
        store.setString(pane, QStringLiteral("On"), QStringLiteral("1"));
        store.setString(pane, QStringLiteral("Channel"), QStringLiteral("Cam%1").arg(n));
    }

    MpvPlayerFactory players;
    MainWindow window(store, ini.fileName(), players);
    window.move(0, 0);
    window.show();
    std::vector<MpvPlayer *> mpv;
    for (int n = 0; n < 4; ++n)
        mpv.push_back(static_cast<MpvPlayer *>(window.pane(n)->player()));
    if (!waitUntil(
            [&] {
                for (MpvPlayer *p : mpv) {
                    if (!p->hasPicture())
                        return false;
                }
                return true;
            },
            30000)) {
        std::fprintf(stderr, "not every pane shows a picture\n");
        return 1;
    }
    settle(2000);

    if (view == QLatin1String("wall")) {
        window.showWall();
    } else if (view != QLatin1String("window")) {
        window.openPaneFullScreen(0);
        if (view == QLatin1String("zoom")) {
            settle(500);
            QWidget *picture = mpv[0]->picture();
            const QPointF middle(picture->width() / 2.0, picture->height() / 2.0);
            QWheelEvent wheel(middle, picture->mapToGlobal(middle), QPoint(), QPoint(0, 240), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(picture, &wheel);
        }
    }
    settle(1500);
    std::printf("measuring %s\n", qPrintable(view));
    std::fflush(stdout);

    std::vector<std::vector<qint64>> before;
    std::vector<qint64> frames;
    for (MpvPlayer *p : mpv) {
        std::vector<qint64> counters;
        for (const char *name : kCounters)
            counters.push_back(property(p, name).toLongLong());
        before.push_back(counters);
        frames.push_back(static_cast<MpvView *>(p->picture())->framesRendered());
    }
    const double cpuBefore = bench::usage().cpu;
    const double xBefore = cpuOf(xPid);
    QElapsedTimer wall;
    wall.start();
    settle(seconds * 1000);
    const double cpu = bench::usage().cpu - cpuBefore;
    const double xCpu = xPid > 0 ? cpuOf(xPid) - xBefore : -1;
    const double wallS = wall.nsecsElapsed() / 1e9;
    std::printf("%s for %.1f s: cpu_s %.2f (%.1f %% of one core) x_server_cpu_s %.2f\n", qPrintable(view), wallS, cpu,
                100 * cpu / wallS, xCpu);
    for (int n = 0; n < 4; ++n) {
        auto *picture = static_cast<MpvView *>(mpv[n]->picture());
        std::printf("  pane%d picture %dx%d frame %dx%d frames %lld (%.1f per s)", n + 1, picture->width(),
                    picture->height(), picture->frame().width(), picture->frame().height(),
                    picture->framesRendered() - frames[n], (picture->framesRendered() - frames[n]) / wallS);
        for (size_t i = 0; i < std::size(kCounters); ++i)
            std::printf(" %s %lld", kCounters[i], property(mpv[n], kCounters[i]).toLongLong() - before[n][i]);
        std::printf("\n");
    }
    window.close();
    return 0;
}
