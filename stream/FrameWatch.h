// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QtGlobal>

namespace stream {

// Watches the frames of a live stream's picture. One that shows no new
// frame for kNoPictureMs goes stale (the player dims it, so that nobody
// takes an old frame for a live one) and its age is counted in whole
// seconds, until a frame comes or the open is given up. Only a live
// stream's picture goes stale: a file and HLS take their time by design, a
// still image stands. Times are milliseconds on the player's clock; the
// player checks when dueAt() says.
class FrameWatch final {
public:
    static constexpr qint64 kNoPictureMs = 3000;

    // A frame was shown: the picture is fresh again.
    void frameShown(qint64 now);
    // The check that was due. `watched`: the picture may go stale now (a
    // live stream shows its video, drawn); when not, nothing is checked
    // again until the next frame, unless the age is being counted.
    void check(qint64 now, bool watched);
    // When the next check is due; -1 for none before the next frame.
    qint64 dueAt() const { return m_dueAt; }

    // The open whose picture stalled is over: its age is no longer
    // counted, but the frame stays dimmed until the next one.
    void stopCounting() { m_counting = false; }
    // Nothing is shown (black, or sound only): nothing is stale.
    void clear();

    bool stale() const { return m_stale; }
    bool counting() const { return m_counting; }
    // The whole seconds since the last frame.
    qint64 secondsWithout(qint64 now) const { return (now - m_lastFrame) / 1000; }

private:
    qint64 m_lastFrame = 0;
    qint64 m_dueAt = -1;
    bool m_stale = false;
    bool m_counting = false;
};

} // namespace stream
