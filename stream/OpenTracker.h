// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "stream/FailureReason.h"
#include "stream/MediaAddress.h"
#include "stream/PlayState.h"

#include <QString>

#include <cstdint>
#include <deque>

namespace stream {

// What the engine tells about the stream being played, reduced to what
// decides the pane's events. Times are milliseconds on the player's clock.
struct PlayerEvent {
    enum Kind {
        StartFile,       // entry: the playlist entry that starts loading
        FileLoaded,      // the entry last started is loaded
        PlaybackRestart, // playback (re)began
        EndFile,         // entry, reason, text (the engine's error text)
        Frame,           // a video frame was drawn
        Progress,        // the playback position moved
        Pause,           // flag
        PausedForCache,  // flag: waiting for data
        VideoTrack,      // flag: a video track is selected
        ImageTrack,      // flag: the video track is a still image
        AudioTrack,      // flag: an audio track is selected
        Log,             // prefix, level, text: a log line of the engine or FFmpeg
        Tick,            // the watchdog looks at the clock
    };
    Kind kind = Tick;
    qint64 now = 0;
    int64_t entry = -1;
    EndReason reason = EndReason::Eof;
    bool flag = false;
    QString text;
    QString prefix; // Log: "ffmpeg", "ffmpeg/demuxer", "stream", ...
    LogLevel level = LogLevel::Warn;
    bool ofThisOpen = false; // Log: known to be about the open under way
    int64_t insertId = 0;    // Redirect: the first entry put in its place
    int insertCount = 0;     // Redirect: how many
};

// What the pane hears of an event.
struct Outcome {
    enum Kind { Nothing, Played, Ended, Failed };
    Kind kind = Nothing;
    bool stopPlayback = false; // the engine must stop what it plays
    Failure failure;           // Failed: what, why and how soon to retry

    bool operator==(const Outcome &) const = default;
};

// Follows one open from the request to its end: which playlist entries
// belong to it (a playlist puts its entries in place of the address), when
// it has shown something, when it ended or failed, and when it stalled.
// It keeps the open's last log lines, so that a failure says why in short
// (classifyFailure). Knows nothing of the engine or the screen, so it can
// be fed by hand.
class OpenTracker final {
public:
    static constexpr qint64 kDefaultStallTimeoutMs = 10000;
    // An open that has shown nothing for this long has failed, though the
    // engine may still be waiting (an RTSP server that never answers).
    static constexpr qint64 kNoAnswerTimeoutMs = 15000;
    // Log lines kept of one open: the last ones, which say why it failed.
    static constexpr int kMaxLogLines = 32;

    // A load of the address was requested (`url` as given, `address` as
    // resolved); its entry is not known yet.
    void opened(const QString &url, const ResolvedAddress &address, qint64 now);
    // When the current open began (the `now` given to opened()).
    qint64 openedAt() const { return m_openedAt; }
    // The engine accepted the load (entry -1 when it did not say which
    // entry it made) or refused it (ok false, error: its description).
    // The engine's texts are handed in as it gave them; the tracker tidies
    // them once, for the message it tells.
    Outcome loadReplied(bool ok, const QString &error, int64_t entry);
    // Forget the open: it was stopped, cancelled or replaced.
    void clear();
    // An address turned away before the engine saw it.
    Outcome refused(const QString &url, const ResolvedAddress &address);

    Outcome feed(const PlayerEvent &event);
    // Every event of one wakeup has been fed: a failure waits for the
    // engine's warnings, which come after its other events.
    Outcome drained();

    bool isOpen() const { return !m_entries.empty(); }
    // The entry playing now has been loaded.
    bool entryLoaded() const { return m_entryLoaded; }
    // The open has started and shows video (a frame is up).
    bool showsVideo() const { return isOpen() && m_started && m_videoTrack; }
    stream::PlayState playState() const;
    QString url() const { return m_url; }

    void setStallTimeoutMs(qint64 ms) { m_stallTimeoutMs = ms; }
    qint64 stallTimeoutMs() const { return m_stallTimeoutMs; }
    // The engine's own network timeout, which tells a server that did not
    // answer from one that closed the connection (-1: not known).
    void setNetworkTimeoutMs(qint64 ms) { m_networkTimeoutMs = ms; }

private:
    Outcome endFile(const PlayerEvent &event);
    Outcome failedEntry(const QString &why, qint64 now);
    void noteLog(const PlayerEvent &event);
    Outcome checkStarted();
    Outcome checkStall(qint64 now);
    FailureReport report(FailureCause cause, const QString &endError, qint64 now) const;
    Outcome fail(const QString &message, const FailureReport &report, bool stopPlayback = false);
    QString cannotPlay(const QString &why) const;

    // Entries still to play, in order; the first is the one playing.
    std::deque<int64_t> m_entries;
    QString m_url;
    QString m_scheme;
    QString m_target;        // the address as libmpv got it
    bool m_hasLogin = false; // the address carries user information
    RtspTransport m_rtsp = RtspTransport::NotRtsp;
    int64_t m_startedEntry = -1; // entry of the last StartFile
    bool m_openLoaded = false;   // some entry of this open got loaded
    bool m_entryLoaded = false;  // the current entry is loaded
    bool m_restarted = false;    // the current entry began playing
    bool m_started = false;      // Played told for this open
    qint64 m_framesSinceLoad = 0;
    qint64 m_openedAt = 0;
    bool m_collectDetail = false;
    QString m_detail;     // first warning of the network or file layer while opening
    QString m_failedOpen; // told once the wakeup's warnings are in
    FailureReport m_failedReport;
    // The current entry's log lines, from its start until its failure is told.
    bool m_collectLog = false;
    std::deque<LogLine> m_log;
    // Lines known to be of this open that came before its start.
    std::deque<PlayerEvent> m_earlyLog;
    // libmpv's demuxer gave up on the current entry (demuxerGaveUp()).
    bool m_demuxerGaveUp = false;

    // The engine's state, which outlives opens.
    bool m_pause = false;
    bool m_pausedForCache = false;
    bool m_videoTrack = false;
    bool m_imageTrack = false;
    bool m_audioTrack = false;

    qint64 m_lastProgress = 0;
    qint64 m_stallTimeoutMs = kDefaultStallTimeoutMs;
    qint64 m_networkTimeoutMs = -1;
};

} // namespace stream
