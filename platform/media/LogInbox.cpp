// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/media/LogInbox.h"

#include <utility>

namespace media {

namespace {

// put() remembers when each prefix, level and text last went into the queue, and take() swaps the
// queue out under the same lock without clearing that memory.
constexpr auto kQuiet = std::chrono::minutes(1);

} // namespace

void LogInbox::put(Line line)
{
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard<std::mutex> hold(m_lock);
    if (line.open != m_open) {
        m_open = line.open;
        m_said.clear();
    }
    auto [said, first] = m_said.try_emplace({line.prefix, line.level, line.text}, now);
    if (!first) {
        // A dropped repeat leaves the stored time alone, so a line repeated every second still
        // passes about once a minute.
        if (now - said->second < kQuiet)
            return;
        said->second = now;
    }
    m_lines.push_back(std::move(line));
}

std::vector<LogInbox::Line> LogInbox::take()
{
    std::vector<Line> lines;
    std::lock_guard<std::mutex> hold(m_lock);
    lines.swap(m_lines);
    return lines;
}

} // namespace media
