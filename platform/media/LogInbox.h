// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "stream/StreamTypes.h"

#include <QString>

#include <mutex>
#include <vector>

namespace media {

// FFmpeg's lines for one libmpv core: put in on FFmpeg's threads, taken out
// on the GUI thread, in the order they came.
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
};

} // namespace media
