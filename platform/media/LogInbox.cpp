// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/media/LogInbox.h"

#include <utility>

namespace media {

void LogInbox::put(Line line)
{
    std::lock_guard<std::mutex> hold(m_lock);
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
