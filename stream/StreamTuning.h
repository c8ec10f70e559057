#pragma once

#include "stream/StreamTypes.h"

#include <QString>

#include <vector>

// How a pane's player treats a stream: live streams are shown as soon as
// they arrive and never fall behind, files and HLS keep their cache and
// their pace. No libmpv in here, nor its options: the player feeds in what
// libmpv tells it and carries out the decisions (its libmpv wrapper holds
// the options of each kind).
namespace stream {

// Whether an open of this kind plays as a live stream from the start (no
// backlog), before libmpv has told anything; the others are opened with
// their cache and pace. A Network open may still turn out live once open
// (isLiveStream).
bool opensLive(StreamKind kind);

// What libmpv knows once the stream is open.
struct OpenedStream {
    QString fileFormat; // "file-format": "mpegts", "flv", "mpjpeg", "hls", "mov,mp4,...", ...
    bool seekable = false;
    bool sized = false; // "file-size" known: an endless stream has none
};

// Whether an open of this kind plays as a live stream, now that libmpv
// knows what it is.
bool isLiveStream(StreamKind kind, const OpenedStream &opened);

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
// A backlog worth a jump again within seconds of a jump (or grown beyond
// what the jump left) means the decoder cannot keep up. Then the exact seek is the wrong cure: it decodes the
// whole group of pictures before its target first. Dropping what is
// buffered costs nothing to decode: the picture holds until the next
// keyframe arrives and goes on from the live edge.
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
    // A jump is worth it when it gains this much...
    static constexpr double kMinJump = 0.2;
    // ...and leaves at most this behind, or gains this much anyway.
    static constexpr double kJumpLeavesAtMost = 0.3;
    static constexpr double kJumpAnyway = 0.5;
    // Played this much faster while a small backlog drains.
    static constexpr double kCatchUpSpeed = 1.2;
    // A backlog grown by kMinJump over what a jump left, this soon after
    // it, drops the buffers.
    static constexpr qint64 kBehindAgainMs = 5000;
    void reset();
    Decision note(qint64 nowMs, const CacheState &cache, double position);
    // A bursty source is shown at its own pace, behind by as much as its
    // largest clump: the backlog counted is the smallest over a window that
    // spans two such clumps, and up to half a clump of it is left alone.
    // 0: a smooth source.
    void allowForClumps(double clump);

private:
    qint64 windowMs() const;
    double slack() const;
    struct Sample {
        qint64 ms;
        double backlog;
    };
    double m_clump = 0;
    std::vector<Sample> m_samples;
    double m_speed = 1.0;
    qint64 m_quietUntilMs = -1;
    qint64 m_lastJumpMs = -1;
    double m_leftByJump = 0; // seconds of backlog the last jump left
};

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

    void reset();
    // The playback position at each frame shown: the stream's frame length.
    void noteFrame(double position);
    // A cache report: the time of the newest packet received ("cache-end").
    // true when bursty() changed.
    bool note(qint64 nowMs, double newestPacket);
    bool bursty() const { return m_bursty; }
    // The largest clump in the window (seconds of stream).
    double largestClump() const;

private:
    double frameLength() const;
    struct Clump {
        qint64 ms;
        double size;
    };
    std::vector<Clump> m_clumps;
    std::vector<double> m_steps; // the last few steps of the position
    double m_position = -1;
    qint64 m_newMs = -1; // when the newest packet last moved on
    double m_newest = -1;
    bool m_bursty = false;
};

// What the player does next for the stream it plays, in this order.
struct TuningStep {
    bool turnLive = false; // the stream turned out live once open: play it as a live
                           // stream from now on (what a Live open gets), from what
                           // comes next (with dropBuffers)
    enum class Pace { Same, Timed, Untimed };
    Pace pace = Pace::Same;   // Timed: show frames at their own pace (a bursty source);
                              // Untimed: as soon as decoded (what a live open gets)
    double speed = 0;         // > 0: set this playback speed
    double seekTo = -1;       // >= 0: seek there (absolute, exact)
    bool dropBuffers = false; // drop what is buffered, go on from the next keyframe
    bool empty() const { return !turnLive && pace == Pace::Same && speed <= 0 && seekTo < 0 && !dropBuffers; }
};

// The tuning of one player: told of each open, of the stream once loaded
// and of its cache while it plays, it says what to set and where to jump.
class StreamTuner {
public:
    // A new open of an address of this kind (ResolvedAddress::kind).
    void open(StreamKind kind);
    StreamKind kind() const { return m_kind; }

    // The stream (a playlist's next entry too) is loaded. true: the player
    // is to find out its "file-format", "seekable" and "file-size" and pass
    // them on (one call each, in any order).
    bool loaded();
    TuningStep noteFileFormat(const QString &format);
    TuningStep noteSeekable(bool seekable);
    TuningStep noteSized(bool sized);

    // The observed cache and playback position, and a tick about once a
    // second while playing (a cache that stays put sends no news).
    TuningStep noteCache(qint64 nowMs, const CacheState &cache, double position);
    // The playback position, each time it moves (a frame shown).
    void notePosition(double position);
    TuningStep tick(qint64 nowMs, double position);

    bool live() const { return m_live; }
    // A live stream shown at its own pace: its source sends in clumps.
    bool paced() const { return m_live && m_arrivals.bursty(); }
    // Bumped by open() and loaded(): answers to an older question are stale.
    quint64 generation() const { return m_generation; }

private:
    void startEntry(bool loaded);
    TuningStep opened();
    TuningStep fromKeeper(const LiveEdgeKeeper::Decision &d);

    StreamKind m_kind = StreamKind::File;
    bool m_loaded = false;
    bool m_live = false;
    bool m_haveFormat = false;
    bool m_haveSeekable = false;
    bool m_haveSized = false;
    OpenedStream m_opened;
    CacheState m_cache;
    bool m_haveCache = false;
    quint64 m_generation = 0;
    LiveEdgeKeeper m_keeper;
    ArrivalWatch m_arrivals;
};

} // namespace stream
