// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QtGlobal>

#include <vector>

namespace stream {

// What libmpv reports of its demuxer cache ("demuxer-cache-state").
struct CacheState {
    double backlog = -1;     // "cache-duration": seconds held ahead of what is shown
    double end = -1;         // "cache-end": time of the newest packet
    double seekableEnd = -1; // end of the last "seekable-ranges" entry: the frame
                             // before the newest keyframe (-1: none)
};

// Keeps a live stream at its live edge. Fed the demuxer cache about four
// times a second (and the last one again on a tick) with the playback
// position, it says when to jump ahead and when to play slightly faster,
// so that the delay never grows: a backlog left by a stall, a burst of
// late packets or a slow start goes within a few seconds.
//
// libmpv seeks inside the cache of a live stream only up to the frame
// before its newest keyframe (from there the frames after it decode), so a
// jump lands that far behind the newest packet; a small rest drains by
// playing faster.
//
// A backlog grown beyond what a jump left (as measured once it is done),
// within seconds of it (beyond arrival jitter where a jump would pay
// again), means the decoder cannot keep up. Then the exact seek is the
// wrong cure: it decodes the whole group of pictures before its target
// first. Dropping what is buffered costs nothing to decode: the picture
// holds until the next keyframe arrives and goes on from the live edge.
// It also throws away the cache behind what is shown, the seconds kept
// for a clip, so a backlog that only stayed as the jump left it is no such
// sign: the jump could not reach the newest keyframe, and a seek takes the
// rest once it can.
class LiveEdgeKeeper {
public:
    struct Decision {
        double seekTo = -1;       // >= 0: seek there (absolute, exact)
        bool dropBuffers = false; // drop what is buffered, go on from the next keyframe
        double speed = 0;         // > 0: set this playback speed
    };

    // The backlog counted is the smallest seen over this window, so that a
    // burst that drains by itself counts for nothing.
    static constexpr qint64 kWindowMs = 1000;
    // Backlogs up to this are arrival jitter (under two frames at 25 fps).
    static constexpr double kSlack = 0.05;
    // Drained down to this (one frame at 25 fps).
    static constexpr double kKeep = 0.04;
    // A jump aims this far inside the seekable range, still on its last
    // frame: libmpv refuses a seek past the range's end ("Cannot seek in
    // this stream"), and the end it tells was moved by the stream's time
    // offset, which the seek undoes, sent to the millisecond.
    static constexpr double kInsideRange = 0.001;
    // A jump is worth it when it gains this much...
    static constexpr double kMinJump = 0.2;
    // ...and leaves at most this behind, or gains this much anyway.
    static constexpr double kJumpLeavesAtMost = 0.3;
    static constexpr double kJumpAnyway = 0.5;
    // Played this much faster while a small backlog drains.
    static constexpr double kCatchUpSpeed = 1.2;
    // Played this much slower while a clumpy source shown at its pace has
    // less than a clump in hand: its frames would come after their time
    // and be dropped.
    static constexpr double kHoldSpeed = 0.8;
    // A clump is held whole up to this size (VLC's own output: a fifth of
    // a second). Clumps that come 0.15 to 0.7 s apart at random are held
    // to this: to show every frame at its pace the picture would have to
    // stay behind by the largest gap, later than a player that shows late
    // clumps as they come (mpv's low-latency profile); held to this, it is
    // no later, and a gap larger than it stills the picture for the rest.
    // Clumps that come evenly, however large, end up held whole (see
    // allowForClumps()).
    static constexpr double kHoldAtMost = 0.35;
    // A clump that came after its frames' time leaves the picture further
    // behind (libmpv's clock falls back): held this much beyond what it is
    // to hold, a clumpy source plays this much faster until it holds no
    // more than a frame beyond it. Left alone, the picture would stay as
    // far behind as the largest gap since the stream began.
    static constexpr double kDrainAbove = 0.08;
    static constexpr double kDrainSpeed = 1.1;
    // A backlog grown over what a jump left (by kMinJump, or by kSlack where
    // a jump would pay again), this soon after it, drops the buffers.
    static constexpr qint64 kBehindAgainMs = 5000;
    void reset();
    Decision note(qint64 nowMs, const CacheState &cache, double position);
    // A bursty source is shown at its own pace, behind by as much as its
    // largest clump: the backlog counted is the smallest over a window that
    // spans two such clumps; until the largest backlog of the window holds
    // a clump (kHoldAtMost at most) it plays slower, a little faster while
    // the backlog after the last clump holds more than that (kDrainAbove),
    // and faster still once the smallest holds that and a frame, or half a
    // larger clump. 0: a smooth source. Clumps that come evenly are
    // drained only beyond the whole clump: libmpv's clock falls back by
    // what the hold lacks once and then shows every frame at its pace.
    void allowForClumps(double clump, bool even = false);

private:
    qint64 windowMs() const;
    double held() const;
    double drainedTo() const;
    double slack() const;
    struct Sample {
        qint64 ms;
        double backlog;
    };
    double m_clump = 0;
    bool m_even = false;
    std::vector<Sample> m_samples;
    double m_speed = 1.0;
    qint64 m_quietUntilMs = -1;
    qint64 m_lastJumpMs = -1;
    double m_leftByJump = -1; // seconds of backlog the last jump left (-1: not measured yet)
};

} // namespace stream
