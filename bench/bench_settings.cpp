// SPDX-License-Identifier: GPL-2.0-or-later
// The settings file at start and at exit, on the real store, one file per
// process so that the peak memory is that file's:
//   bench_settings FILE
// reads the window's values as a start does, changes every one of them and
// writes them as an exit does. Prints one line: the start's time, the exit's
// time, the peak resident memory, how many values the start found stored
// and whether it had something to say about the file.
#include "app/WindowState.h"
#include "platform/registry/FileRegistryStore.h"
#include "platform/ui/ErrorBox.h"
#include "settings/Settings.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTextStream>

#include <cstdio>

namespace {

long peakKilobytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return -1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_settings FILE\n");
        return 64;
    }
    const QString file = QString::fromLocal8Bit(argv[1]);
    QStringList boxes;
    ui::setErrorSink([&](const QString &m) { boxes << m; });

    QElapsedTimer clock;
    clock.start();
    FileRegistryStore store(file);
    Settings settings(store, file + QStringLiteral(".ini"));
    const QString notice = settings.takeRecoveryNotice();
    const WindowState read = WindowState::read(settings);
    const double startMs = double(clock.nsecsElapsed()) / 1e6;

    // What the file held of the window's values, as they were written.
    int found = 0;
    found += read.zoom == 150;
    found += read.mute;
    found += read.position == QPoint(12, 34);
    found += read.panes[0].channel == QStringLiteral("Door");

    WindowState changed = read;
    changed.zoom = read.zoom == 200 ? 150 : 200;
    changed.mute = !read.mute;
    changed.onTop = !read.onTop;
    changed.grid = !read.grid;
    changed.audio = (read.audio + 1) % 4;
    changed.position += QPoint(5, 5);
    for (auto &pane : changed.panes) {
        pane.on = !pane.on;
        pane.channel += QStringLiteral("x");
    }
    clock.restart();
    const std::optional<QString> error = changed.write(settings);
    const double exitMs = double(clock.nsecsElapsed()) / 1e6;

    std::printf("start_ms=%.1f exit_ms=%.1f peak_kb=%ld found=%d notice=%d error=%d boxes=%lld\n", startMs, exitMs,
                peakKilobytes(), found, notice.isEmpty() ? 0 : 1, error ? 1 : 0, (long long)boxes.size());
    return 0;
}
