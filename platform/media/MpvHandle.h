// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "platform/media/LogInbox.h"
#include "platform/media/MpvOptions.h"
#include "platform/media/RequestQueue.h"
#include "platform/text/Text.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

struct mpv_event;
struct mpv_handle;
struct mpv_render_context;

// One libmpv core with the options of MpvOptions.h and a software render
// context: its requests, and its events handed out as typed signals.
// Throws AppError when libmpv cannot be started.
//
// The GUI thread draws for libmpv, so it never waits on libmpv: requests
// are asynchronous, and commands and property changes go out one at a
// time, each once the one before has been answered (libmpv may reorder
// requests that are under way together); the state comes from events and
// observed properties. libmpv's own threads only post a wakeup to the GUI
// thread. A receiver may delete the handle from any signal: nothing more
// is told then.
class MpvHandle final : public QObject {
    Q_OBJECT
public:
    // The properties observed from the start; each change comes as
    // propertyChanged with the value of the type named here, or with no
    // value (std::monostate) while libmpv has none.
    enum class Property {
        Pause = 1,      // bool: "pause"
        PausedForCache, // bool: "paused-for-cache", waiting for data
        TimePos,        // double: "time-pos", the playback position in seconds
        VideoTrack,     // qint64: "current-tracks/video/id"; none without video
        ImageTrack,     // bool: "current-tracks/video/image", the video is a still image
        AudioTrack,     // qint64: "current-tracks/audio/id"; none without sound
        Width,          // qint64: "video-params/w"
        Height,         // qint64: "video-params/h"
        VideoFormat,    // QString: "video-format", the video codec ("h264")
        Fps,            // double: "estimated-vf-fps"
        ContainerFps,   // double: "container-fps"
        VideoBitrate,   // double: "video-bitrate", bits per second
        AudioCodec,     // QString: "audio-codec-name" ("aac")
        DemuxerCache,   // CacheState: "demuxer-cache-state"
        TrackCount,     // qint64: "track-list/count", the tracks the demuxer has found
    };
    Q_ENUM(Property)

    // What can be asked of the stream once it is loaded (ask()); each
    // answer comes as answered, with no value when libmpv has none.
    enum class Question {
        FileFormat, // QString: "file-format", the container ("mpegts", "mov,mp4,m4a,3gp,3g2,mj2")
        Seekable,   // bool: "seekable"
        FileSize,   // qint64: "file-size"; none for an endless stream
    };
    Q_ENUM(Question)

    // The figures of "demuxer-cache-state" that tell how far a live stream
    // lags behind (-1: not known).
    struct CacheState {
        double duration = -1;      // "cache-duration": seconds held ahead of what is shown
        double end = -1;           // "cache-end": time of the newest packet
        double seekableEnd = -1;   // end of the last "seekable-ranges" entry: the frame
                                   // before the newest keyframe
        double seekableStart = -1; // start of that entry: the oldest keyframe held
        qint64 totalBytes = -1;    // "total-bytes": what the cache holds, both ways
        // A range is held (its start may be a hair under 0).
        bool holdsRange() const { return seekableEnd > seekableStart; }
        bool operator==(const CacheState &) const = default;
    };

    using Value = std::variant<std::monostate, bool, qint64, double, QString, CacheState>;

    // What a value holds when it is of the type asked for; else the fallback.
    template <typename T> static T valueOr(const Value &value, T fallback)
    {
        const T *held = std::get_if<T>(&value);
        return held ? *held : fallback;
    }
    // A flag that is set (none counts as clear).
    static bool isSet(const Value &value) { return valueOr(value, false); }

    // How a playlist entry ended.
    struct FileEnd {
        qint64 entry = -1; // the playlist entry id
        stream::EndReason reason = stream::EndReason::Eof;
        int error = 0;       // Error: libmpv's error code (negative)
        QString errorText;   // Error: libmpv's description of it (errorText())
        qint64 insertId = 0; // Redirect: the first entry put in its place
        int insertCount = 0; // Redirect: how many
        bool operator==(const FileEnd &) const = default;
    };

    // One open: the address libmpv loads, where it points (FFmpeg's lines
    // about it come to this core), its kind and RTSP transport, which give
    // its options (media::openOptions()) and the stand-in sound output's
    // buffer (media::nullOutputBuffer()), and the tag that tells its answer
    // (loadReplied) from an earlier load's.
    struct Load {
        QByteArray target;
        text::UrlPlace place;
        stream::StreamKind kind = stream::StreamKind::File;
        stream::RtspTransport rtsp = stream::RtspTransport::NotRtsp;
        bool latePicture = false;
        quint64 tag = 0;
    };

    explicit MpvHandle(bool initialMute, QObject *parent = nullptr);
    ~MpvHandle() override;
    MpvHandle(const MpvHandle &) = delete;
    MpvHandle &operator=(const MpvHandle &) = delete;

    // The render context MpvView draws with.
    mpv_render_context *renderContext() const { return m_render; }
    // The core, for inspection by tests and benchmarks only: its blocking
    // calls must not be made from a GUI thread that plays.
    mpv_handle *handle() const { return m_mpv; }

    // Each of these returns libmpv's answer when sent at once (negative:
    // refused), 0 when queued behind the request under way.

    // Loads an address in place of whatever plays.
    int loadFile(const Load &load);
    int stopPlayback();
    int setMute(bool mute);
    // The stream being played turned out live: its Live options
    // (media::liveOptionsAfterOpen()), and the sound output reopened, since
    // it takes its buffer size when it opens.
    int playAsLive();
    // How a live stream is shown: at its own pace (a source that sends in
    // clumps) or as soon as each frame is decoded, and on which clock, by
    // whether it has sound (media::displayOptions()).
    int setDisplay(bool paced, bool sound);
    int setSpeed(double speed);
    // Seeks to a position in seconds, exactly (the frame at it, decoded
    // from the keyframe before it).
    int seek(double position);
    // Drops what the demuxer and decoders hold: playing goes on from the
    // next keyframe that arrives.
    int dropBuffers();
    // Sets any property from text; for tuning by hand, tests and benchmarks.
    int setString(const char *name, const QString &value);
    // Asks for the current video frame at the stream's own size; the answer
    // comes as snapshotReplied with the same tag (not 0).
    int takeSnapshot(quint64 tag);
    // Asks about the loaded stream, at once (not queued: reading does not
    // change what the other requests do); the answer comes as answered
    // with the same tag. Returns libmpv's answer (negative: refused).
    int ask(Question question, quint64 tag);

    // Writes the packets the cache holds between two playback positions
    // (seconds) into a file as they came, from the keyframe at or before
    // `start`; with no end, goes on with what arrives until stopDumping(),
    // the end of the stream, or another dump. One at a time: a new dump
    // ends the one under way. Sent at once, not queued, since a dump with
    // no end is answered only when it ends; the answer comes as dumpEnded
    // with the same tag. Returns libmpv's answer (negative: refused).
    int dumpCache(quint64 tag, double start, std::optional<double> end, const QString &path);
    int stopDumping();

    // No command or property change is under way or waiting.
    bool idle() const { return m_requests.idle(); }

    // libmpv's description of an error code.
    static QString errorText(int code);

signals:
    // The events of libmpv, in libmpv's order.
    void fileStarted(qint64 entry); // a playlist entry starts loading
    void fileLoaded();              // the entry last started is loaded
    void playbackRestarted();       // playback (re)began, after a load or a seek
    void fileEnded(const MpvHandle::FileEnd &end);
    void propertyChanged(MpvHandle::Property property, const MpvHandle::Value &value);
    // A log line of libmpv's warnings and errors, without its line break.
    void logLine(const QString &prefix, stream::LogLevel level, const QString &text);
    // One of FFmpeg's, about the address of the load tagged `open` (the
    // latest load when FFmpeg logged it): it may come before that load's
    // fileStarted, never after the fileEnded it explains.
    void openLogLine(quint64 open, const QString &prefix, stream::LogLevel level, const QString &text);
    // The answer to ask().
    void answered(MpvHandle::Question question, quint64 tag, const MpvHandle::Value &value);
    // The answer to a load (entry -1 when libmpv named none).
    void loadReplied(quint64 open, int error, qint64 entry);
    // The answer to a snapshot: the image, or a null image and the error
    // (libmpv's code, or 0 when the image came in a form we cannot read).
    void snapshotReplied(quint64 tag, int error, const QImage &image);
    // A dump has ended: written to its end, stopped, or failed (error < 0).
    void dumpEnded(quint64 tag, int error);
    // All events of one wakeup have been handed out.
    void drained();
    // libmpv has a new frame to draw.
    void frameReady();

private:
    using Reply = media::RequestQueue::Reply;
    using Request = media::RequestQueue::Request;
    // A question under way, by the id it was sent with.
    struct Asked {
        uint64_t id;
        Question question;
        quint64 tag;
    };

    static void onWakeup(void *self);
    static void onRenderUpdate(void *self);

    void drainEvents();
    // Hears FFmpeg's lines about the open of `address` (FfmpegLog.h),
    // tagged `open`.
    void listenTo(const text::UrlPlace &address, quint64 open);
    // Hands out the FFmpeg lines gathered so far; false when a receiver
    // deleted this handle.
    bool deliverFfmpegLines();
    // Each returns false when a receiver deleted this handle.
    bool dispatch(const mpv_event &event);
    bool handleReply(const mpv_event &event);
    bool handleAnswer(const mpv_event &event);
    // False when the reply is no dump's; else as dispatch.
    bool handleDumpReply(const mpv_event &event, bool *alive);
    bool answer(const Request &r, const mpv_event *reply, int error);
    int command(const QList<QByteArray> &args);
    int request(Request r);
    // Sends what waits; false when a receiver deleted this handle.
    bool sendQueued();
    int setAll(const std::vector<media::Option> &options);

    mpv_handle *m_mpv = nullptr;
    mpv_render_context *m_render = nullptr;
    std::atomic<bool> m_wakeupPosted{false};
    std::atomic<bool> m_renderPosted{false};
    // The stand-in sound output's buffer as last set (media::nullOutputBuffer()),
    // and whether it is the only output.
    const char *m_nullBuffer = "";
    bool m_nullOutput = false;

    media::RequestQueue m_requests;
    std::vector<Asked> m_asked;
    // Dumps under way: the request id each was sent with, and its tag.
    std::vector<std::pair<uint64_t, quint64>> m_dumps;
    // FFmpeg's lines for this core, gathered on FFmpeg's threads.
    media::LogInbox m_ffmpegLines;
};
