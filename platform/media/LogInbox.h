// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "stream/StreamTypes.h"

#include <QString>

#include <chrono>
#include <map>
#include <mutex>
#include <tuple>
#include <vector>

namespace media {

// FFmpeg's lines for one libmpv core: put in on FFmpeg's threads, taken out
// on the GUI thread, in the order they came. A line the same as one passed
// on for the same load less than a minute before is left out: a reader
// that tries again and again (a live DASH fragment not there yet) says so
// once, not with every try.
class LogInbox final {
public:
    struct Line {
        quint64 open; // the load the line is about
        QString prefix;
        stream::LogLevel level;
        QString text;
    };

    // Any thread.
    void put(Line line);
    // Everything put in so far, oldest first; the inbox is empty after.
    std::vector<Line> take();

private:
    std::mutex m_lock;
    std::vector<Line> m_lines;
    quint64 m_open = 0; // the load of the lines in m_said
    std::map<std::tuple<QString, stream::LogLevel, QString>, std::chrono::steady_clock::time_point> m_said;
};

} // namespace media
