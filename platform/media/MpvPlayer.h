#pragma once

#include "platform/media/MediaPlayer.h"
#include "platform/media/StreamTuning.h"

#include <QElapsedTimer>
#include <QImage>
#include <QTimer>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>

struct mpv_handle;
struct mpv_render_context;
struct mpv_event;
struct mpv_event_property;

// A pane's player on libmpv: one libmpv core per player, video drawn with
// the software renderer into an image on the GUI thread. Throws AppError
// when libmpv cannot be started.
//
// The GUI thread draws for libmpv, so it never waits on libmpv: commands
// are queued (a call throws only when libmpv refuses the request) and the
// state comes from events and observed properties.
class MpvPlayer final : public MediaPlayer {
public:
    explicit MpvPlayer(QWidget *parent = nullptr, bool initialMute = false);
    ~MpvPlayer() override;

    void cancel() override;
    void open(const QString &url) override;
    void stop() override;
    int playState() override;
    void setEnableContextMenu(bool enable) override;
    void setMute(bool mute) override;
    void setStatusText(const QString &text) override;
    QString statusText() const override;
    QString errorMessage() const override;

    // How long a playing stream may go without a new frame or a moving
    // position before it counts as failed (10 s unless set).
    void setStallTimeoutMs(int ms);
    int stallTimeoutMs() const { return m_stallTimeoutMs; }

    // A libmpv property as text, "" when it is unavailable (a blocking read,
    // for checks); and setting one, in order with open() and the rest
    // (false when libmpv refuses the request). For tuning and checks.
    QString mpvProperty(const char *name) const;
    bool setMpvProperty(const char *name, const QString &value);
    bool mpvMute() const;

    // Frames rendered since the player was made (skipped ones included).
    qint64 framesRendered() const { return m_framesRendered; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    struct AlignedFree {
        void operator()(unsigned char *p) const;
    };

    // Requests go to libmpv one at a time, each once the one before has
    // replied: libmpv may reorder requests that are under way together.
    struct Request {
        std::function<int(uint64_t id)> send; // libmpv's answer to the request
        quint64 open = 0;                     // the open of a loadfile
    };

    static void onWakeup(void *self);
    static void onRenderUpdate(void *self);

    void drainEvents();
    // Each returns false when a handler deleted the player.
    bool handleEvent(const mpv_event &event);
    bool handleEndFile(const mpv_event &event);
    void renderFrame();
    void noteFrame();
    void checkStall();

    void handleLoadReply(const mpv_event &event);
    // The "stop" command; throws when asked and libmpv refuses it.
    void stopPlayback(bool throwOnRefusal);
    // Sends now (libmpv's answer) or queues behind the request under way (0).
    int request(Request r);
    int send(Request &r);
    void sendQueued();
    void clearOpen();
    bool checkStarted();
    void postError(const QString &message);
    void raiseError(const QString &message);
    void raiseEndOfStream();
    void raiseStarted();
    void setOwnStatus(const QString &text);
    // Stream tuning (StreamTuning.h): feeding the tuner, doing what it says.
    void tuneLoaded();
    void tuneReply(const mpv_event &event);
    void tuneCache(const mpv_event_property &prop);
    void tuneTick();
    void applyTuning(const media::TuningStep &step);

    mpv_handle *m_mpv = nullptr;
    mpv_render_context *m_render = nullptr;
    std::atomic<bool> m_wakeupPosted{false};
    std::atomic<bool> m_renderPosted{false};

    // Frame buffer (64-byte aligned, "bgr0") and the image over it.
    std::unique_ptr<unsigned char, AlignedFree> m_buffer;
    QImage m_frame;
    qint64 m_framesRendered = 0;
    qint64 m_framesSinceLoad = 0;

    // The open being tracked: the playlist entries still to play, in order
    // (one, or the entries a playlist put in its place).
    std::deque<int64_t> m_entries;
    QString m_url;
    quint64 m_generation = 0;
    quint64 m_openSerial = 0;

    std::deque<Request> m_requests;
    uint64_t m_lastRequest = 0;
    uint64_t m_inFlight = 0;    // the request awaiting its reply
    uint64_t m_loadRequest = 0; // the current open's loadfile, once sent
    int64_t m_startedEntry = -1; // entry of the last START_FILE
    bool m_openLoaded = false;   // some entry of this open got loaded
    bool m_entryLoaded = false;  // the current entry is loaded
    bool m_restarted = false;    // the current entry began playing
    bool m_started = false;      // OnPlaybackStarted raised for this open
    bool m_collectDetail = false;
    QString m_openDetail; // first warning seen while opening
    QString m_failedOpen; // reported when the drain is over

    // Observed properties.
    bool m_pause = false;
    bool m_pausedForCache = false;
    double m_timePos = -1;
    bool m_videoTrack = false;
    bool m_imageTrack = false;
    bool m_audioTrack = false;

    media::StreamTuner m_tuner; // stream tuning: kind, options, live edge

    QTimer m_watchdog;
    QElapsedTimer m_lastProgress;
    int m_stallTimeoutMs = 10000;

    QString m_status;
    QString m_error;
    bool m_contextMenuEnabled = false;
};

// Makes MpvPlayers.
class MpvPlayerFactory final : public PlayerFactory {
public:
    MediaPlayer *create(QWidget *parent, bool initialMute) override;
};
