// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "stream/ArrivalWatch.h"
#include "stream/LiveEdgeKeeper.h"
#include "stream/StreamTypes.h"

#include <QString>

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

// What the player does next for the stream it plays, in this order.
struct TuningStep {
    bool turnLive = false; // the stream turned out live once open: play it as a live
                           // stream from now on (what a Live open gets)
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
    // The playback position, each time it moves (a frame shown), and when.
    void notePosition(qint64 nowMs, double position);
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
