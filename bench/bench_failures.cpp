// SPDX-License-Identifier: GPL-2.0-or-later
// What a pane says when its camera fails, and how soon it is back when the
// camera returns. Run by bench/failures.sh, which starts the servers.
//
//   bench_failures table NAME=URL...
//       one pane per address in turn: the status line and tooltip once the
//       pane waits to retry (or after 40 s), one tab-separated row each
//   bench_failures return SERVER_SCRIPT PORT AWAY_SECONDS...
//       a pane plays the RTSP server's stream; for each time away the
//       server is stopped, started again after that many seconds, and the
//       time from its being ready to the pane's first frame is printed

#include "BenchSupport.h"
#include "pane/MpvPlayer.h"
#include "pane/Pane.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>

#include <clocale>
#include <cstdio>

using bench::settle;
using bench::waitUntil;

namespace {

void printRow(const QString &name, const QString &url, const QString &status, const QString &tip)
{
    std::printf("%s\t%s\t%s\t%s\n", qPrintable(name), qPrintable(url), qPrintable(status),
                qPrintable(QString(tip).replace(u'\n', u' ')));
    std::fflush(stdout);
}

int table(const QStringList &cases)
{
    MpvPlayerFactory factory;
    for (const QString &entry : cases) {
        const qsizetype eq = entry.indexOf(u'=');
        const QString name = entry.left(eq);
        const QString url = entry.mid(eq + 1);
        Pane pane(nullptr, QStringLiteral("pane1"), factory, true);
        pane.setChannels(ChannelList::fromLines(QStringList{QStringLiteral("cam=") + url}));
        pane.setChannel(QStringLiteral("cam"));
        pane.show();
        pane.setOn(true);
        MediaPlayer *player = pane.player();
        // "retry in N s", or "retrying" after an open that took long to fail.
        waitUntil([&] { return pane.status().text().contains(QStringLiteral(" \u00B7 retry")); }, 40000);
        printRow(name, url, pane.status().text(), player->picture()->toolTip());
        pane.setOn(false);
    }
    return 0;
}

// Starts the RTSP server and waits for its "READY" line.
bool startServer(QProcess &server, const QString &script, int port, QElapsedTimer &ready)
{
    // Debian's Python, which has GStreamer's bindings.
    server.start(QStringLiteral("/usr/bin/python3"), {script, QStringLiteral("--port"), QString::number(port)});
    if (!server.waitForStarted(10000))
        return false;
    const bool up = waitUntil([&] { return server.canReadLine() && server.readLine().startsWith("READY"); }, 20000);
    ready.start();
    return up;
}

int cameraReturns(const QString &script, int port, const QStringList &aways)
{
    QProcess server;
    QElapsedTimer ready;
    if (!startServer(server, script, port, ready)) {
        std::fprintf(stderr, "the RTSP server did not start\n");
        return 1;
    }
    MpvPlayerFactory factory;
    Pane pane(nullptr, QStringLiteral("pane1"), factory, true);
    const QString url = QStringLiteral("rtsp://127.0.0.1:%1/test").arg(port);
    pane.setChannels(ChannelList::fromLines(QStringList{QStringLiteral("cam=") + url}));
    pane.setChannel(QStringLiteral("cam"));
    pane.show();
    qint64 firstFrameMs = -1;
    QObject::connect(pane.player(), &MediaPlayer::playbackStarted, [&] {
        if (firstFrameMs < 0)
            firstFrameMs = ready.elapsed();
    });
    pane.setOn(true);
    if (!waitUntil([&] { return firstFrameMs >= 0; }, 30000)) {
        std::fprintf(stderr, "no first picture\n");
        return 1;
    }
    std::printf("away_s\tback_ms\tstatus_before_return\n");
    for (const QString &away : aways) {
        settle(3000);
        server.kill();
        server.waitForFinished(5000);
        settle(away.toInt() * 1000);
        const QString before = pane.status().text();
        firstFrameMs = -1;
        if (!startServer(server, script, port, ready)) {
            std::fprintf(stderr, "the RTSP server did not start again\n");
            return 1;
        }
        waitUntil([&] { return firstFrameMs >= 0; }, 60000);
        std::printf("%s\t%lld\t%s\n", qPrintable(away), firstFrameMs, qPrintable(before));
        std::fflush(stdout);
    }
    pane.setOn(false);
    server.kill();
    server.waitForFinished(5000);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    const QStringList args = app.arguments().mid(1);
    if (args.value(0) == QLatin1String("table") && args.size() >= 2)
        return table(args.mid(1));
    if (args.value(0) == QLatin1String("return") && args.size() >= 4)
        return cameraReturns(args.at(1), args.at(2).toInt(), args.mid(3));
    std::fprintf(stderr, "usage: bench_failures table NAME=URL... | return SERVER_SCRIPT PORT AWAY_SECONDS...\n");
    return 2;
}
