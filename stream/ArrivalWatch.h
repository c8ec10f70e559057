// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QtGlobal>

#include <vector>

namespace stream {

// Tells a source that sends in clumps (a few frames at once, then nothing
// for up to a second, as VLC's HTTP output sends) from one that sends each
// frame as it is made. Shown as they come, a clump's frames flash by at
// once and the picture then stands still; such a stream is to be shown at
// its own pace instead.
//
// libmpv reports its cache on a quarter-second beat, and only when it
// changed: a smooth stream is reported on every beat, a clumpy one skips
// beats and then brings many frames' worth at once. A camera of a few
// frames a second skips beats too, one frame at a time: the clump must be
// worth several of the stream's frames.
//
// Clumps closer together than the beat (VLC's own output sends five
// frames every fifth of a second) skip no beat. They show in the frames
// instead: shown as they come, the picture stands still, then several
// frames' worth of stream goes by at once. Shown at their pace, the
// frames no longer tell, but the reports do: one of them brings a clump
// more than they bring as a rule (a smooth source brings about a beat's
// worth each time).
class ArrivalWatch {
public:
    // Over this window...
    static constexpr qint64 kWindowMs = 10000;
    // ...this many clumps make a source bursty; none at all in the window
    // makes it smooth again.
    static constexpr int kClumps = 3;
    // A clump: stream time that came after a silence of at least a beat
    // missed, worth at least this much and this many frames...
    static constexpr qint64 kSilentMs = 450;
    static constexpr double kClump = 0.12;
    static constexpr int kClumpFrames = 3;
    // ...and no more than this: a source that stalled and then sent what it
    // owed is not a clumpy one (the live-edge keeper catches up with it).
    static constexpr double kLongestClump = 2.0;
    // The picture standing still for this long (and three frames), then
    // going on by a clump faster than its pace, is a clump too; so is what
    // each report brings swinging by a clump within this window.
    static constexpr qint64 kStillMs = 120;
    static constexpr qint64 kSwingWindowMs = 2000;

    void reset();
    // The playback position at each frame shown, and when it was shown: the
    // stream's frame length, and the clumps the picture shows.
    void noteFrame(qint64 nowMs, double position);
    // A cache report: the time of the newest packet received ("cache-end").
    // true when bursty() changed.
    bool note(qint64 nowMs, double newestPacket);
    bool bursty() const { return m_bursty; }
    // The largest clump in the window (seconds of stream).
    double largestClump() const;
    // The clumps of the window come alike, within kEvenWithin of each
    // other: a source that sends on a beat of its own, not at random.
    bool evenClumps() const;
    static constexpr double kEvenWithin = 0.08;

private:
    double frameLength() const;
    // The least stream time a clump brings.
    double clumpSize() const;
    // The clump the picture showed is over: counted if it was one.
    void endClump();
    void addClump(qint64 ms, double size);
    // Ends the window at nowMs: what fell out goes, and bursty() is told
    // again. true when it changed.
    bool judge(qint64 nowMs);
    struct Clump {
        qint64 ms;
        double size;
    };
    std::vector<Clump> m_clumps;
    std::vector<double> m_steps; // the last few steps of the position
    double m_position = -1;
    qint64 m_frameMs = -1;      // when the last frame was shown
    qint64 m_stillEndMs = -1;   // when the picture moved on after standing still (-1: not since)
    double m_stillPosition = 0; // the position it stood still at
    double m_clumpCame = 0;     // stream time shown since, faster than its pace
    struct Came {
        qint64 ms;
        double seconds;
    };
    std::vector<Came> m_cameSince; // what each report of the swing window brought
    double m_reported = -1;        // the newest packet at the last report
    qint64 m_newMs = -1;           // when the newest packet last moved on
    double m_newest = -1;
    bool m_bursty = false;
};

} // namespace stream
