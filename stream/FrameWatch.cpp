// SPDX-License-Identifier: GPL-2.0-or-later
#include "stream/FrameWatch.h"

namespace stream {

void FrameWatch::frameShown(qint64 now)
{
    m_lastFrame = now;
    m_stale = false;
    m_counting = false;
    // Frames come many times a second: the check already due looks again.
    if (m_dueAt < 0)
        m_dueAt = now + kNoPictureMs;
}

void FrameWatch::check(qint64 now, bool watched)
{
    const qint64 since = now - m_lastFrame;
    if (!m_counting) {
        if (!watched) {
            m_dueAt = -1; // the next frame looks again
            return;
        }
        if (since < kNoPictureMs) {
            m_dueAt = m_lastFrame + kNoPictureMs;
            return;
        }
        m_stale = true;
        m_counting = true;
    }
    // The count of seconds goes up on the second, never early.
    m_dueAt = now + 1000 - since % 1000;
}

void FrameWatch::clear()
{
    m_stale = false;
    m_counting = false;
}

} // namespace stream
