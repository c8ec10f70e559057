// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QString>

#include <functional>
#include <vector>

class MpvPlayer;

// What the in-process benchmarks share.
namespace bench {

// Runs the event loop until done() holds or the time is up. It sleeps
// between events (a tick every 5 ms), so the GUI thread costs what the
// program costs and spins for nothing.
bool waitUntil(const std::function<bool()> &done, int timeoutMs);

// Runs the event loop for this long.
void settle(int ms);

// -1 for none.
double median(std::vector<double> v);

struct Usage {
    double cpu = 0;    // user + system seconds of this process
    long maxRssKb = 0; // peak resident memory
};
Usage usage();

// A property read off the GUI thread: libmpv may be waiting for this
// thread to draw a frame before it answers.
QString property(MpvPlayer *mpv, const char *name);

} // namespace bench
