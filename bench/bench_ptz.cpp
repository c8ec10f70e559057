// SPDX-License-Identifier: GPL-2.0-or-later
// How soon a camera hears that the key steering it was let go: a pane full
// screen on the scripted player, its channel's camera the test camera
// (tests/support/onvif_camera.py) on 127.0.0.1. Each round holds the right
// arrow until the camera took the move, then lets go; the time is the
// camera's log time of the Stop minus the time of the release, both this
// machine's real clock in ms. Also the press to the move taken. The first
// round is a warm-up (its press reads the camera's services and PTZ
// profile first) and is only printed.
//
//   bench_ptz [ROUNDS]      (20 by default)

#include "BenchSupport.h"
#include "pane/Pane.h"
#include "platform/ui/FullScreen.h"
#include "tests/support/FakePlayer.h"
#include "tests/support/OnvifCamera.h"

#include <QApplication>
#include <QDateTime>
#include <QKeyEvent>
#include <QUuid>

#include <algorithm>
#include <cstdio>

using bench::median;
using bench::settle;
using bench::waitUntil;

namespace {

constexpr int kWaitMs = 15000;

void send(QWidget *window, QEvent::Type type)
{
    QWidget *to = QApplication::focusWidget() ? QApplication::focusWidget() : window;
    QKeyEvent event(type, Qt::Key_Right, Qt::NoModifier);
    QApplication::sendEvent(to, &event);
}

int fail(const char *why)
{
    std::fprintf(stderr, "bench_ptz: %s\n", why);
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 20;
    if (rounds < 1)
        return fail("ROUNDS must be a positive number");

    support::OnvifCamera::Options options;
    options.user = QStringLiteral("bench");
    // Made for this run: no password is built in.
    options.password = QUuid::createUuid().toString(QUuid::Id128);
    support::OnvifCamera camera(options);
    QString why;
    if (!camera.start(&why))
        return fail(qPrintable(QStringLiteral("the test camera did not start: ") + why));
    QUrl device = camera.deviceUrl();
    device.setUserName(options.user);
    device.setPassword(options.password);

    FakePlayerFactory players;
    Pane pane(nullptr, QStringLiteral("pane1"), players, true);
    ChannelList channels = ChannelList::fromLines({QStringLiteral("Cam=rtsp://127.0.0.1:9/cam")});
    channels.setOnvif(QStringLiteral("Cam"), device.toString(QUrl::FullyEncoded));
    pane.setChannels(channels);
    pane.setChannel(QStringLiteral("Cam"));
    pane.setOn(true);
    pane.show();
    players.players.last()->pictureUp = true;
    pane.openFullScreen();
    auto *full = pane.findChild<ui::FullScreenWindow *>();
    if (!full || !waitUntil([&] { return QGuiApplication::focusWindow() == full->windowHandle(); }, kWaitMs))
        return fail("the full screen did not come up");

    std::vector<double> toStop;
    std::vector<double> toMove;
    double firstMove = -1;
    for (int round = 0; round <= rounds; ++round) {
        const qsizetype moves = camera.calls(QStringLiteral("ContinuousMove")).size();
        const qsizetype stops = camera.calls(QStringLiteral("Stop")).size();
        const qint64 pressed = QDateTime::currentMSecsSinceEpoch();
        send(full, QEvent::KeyPress);
        if (!waitUntil([&] { return camera.calls(QStringLiteral("ContinuousMove")).size() > moves; }, kWaitMs))
            return fail("no move reached the camera");
        const double moved = double(camera.calls(QStringLiteral("ContinuousMove")).value(moves).time - pressed);
        // Held a while, as a user holds it, the move answered.
        settle(300);
        const qint64 released = QDateTime::currentMSecsSinceEpoch();
        send(full, QEvent::KeyRelease);
        if (!waitUntil([&] { return camera.calls(QStringLiteral("Stop")).size() > stops; }, kWaitMs))
            return fail("no stop reached the camera");
        const double stopped = double(camera.calls(QStringLiteral("Stop")).value(stops).time - released);
        // The first round reads the camera before its move: a warm-up, not
        // counted.
        if (round == 0) {
            firstMove = moved;
        } else {
            toMove.push_back(moved);
            toStop.push_back(stopped);
        }
        std::printf("round %d\tpress->move %.0f ms\trelease->stop %.0f ms\n", round, moved, stopped);
        settle(200);
    }
    auto sorted = toStop;
    std::sort(sorted.begin(), sorted.end());
    std::printf("release->Stop at the camera, %d rounds: median %.0f ms, min %.0f, max %.0f\n", rounds, median(toStop),
                sorted.front(), sorted.back());
    std::printf(
        "press->ContinuousMove at the camera: first press %.0f ms (reads the camera first), then median "
        "%.0f ms\n",
        firstMove, median(toMove));
    // For bench/run.sh.
    std::printf("median_release_to_stop_ms %.0f\nmax_release_to_stop_ms %.0f\n", median(toStop), sorted.back());
    std::printf("first_press_to_move_ms %.0f\nmedian_press_to_move_ms %.0f\n", firstMove, median(toMove));
    pane.closeFullScreen();
    return 0;
}
