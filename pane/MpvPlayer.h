// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "pane/ClipKeeper.h"
#include "pane/LiveTuning.h"
#include "pane/MediaPlayer.h"
#include "platform/media/MpvHandle.h"
#include "platform/media/MpvView.h"
#include "stream/FrameWatch.h"
#include "stream/OpenTracker.h"
#include "stream/StreamDetails.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QSize>
#include <QTimer>

#include <memory>

// A pane's player on libmpv: the libmpv wrapper (its requests and typed
// events), the tracker that follows each open, the tuner that keeps live
// streams at their live edge, and beside them the view that draws its
// frames, made in `home` (a window of its own without one). Throws
// AppError when libmpv cannot be started.
class MpvPlayer final : public MediaPlayer {
    Q_OBJECT
public:
    explicit MpvPlayer(QWidget *home = nullptr, bool initialMute = false);
    ~MpvPlayer() override;

    // Moves the picture into another home (a player made ahead).
    void moveTo(QWidget *home);

    void cancel() override;
    void open(const QString &url) override;
    void stop() override;
    PlayState playState() override;
    void setEnableContextMenu(bool enable) override;
    void setMute(bool mute) override;
    void setStatus(const StatusText &status) override;
    void setIdleText(const QString &text) override;
    void clearPicture() override;
    void setMotionLevel(stream::MotionLevel level) override;
    QWidget *picture() const override;
    bool hasPicture() const override;
    QString streamDetails() const override;
    quint64 takeSnapshot() override;
    quint64 saveClip(const QString &path, double seconds) override;
    void startRecording(const QString &path) override;
    void stopRecording() override;
    bool isRecording() const override;
    void setRecordingMark(const QString &mark) override;

    // A still image from a web address (a camera's snapshot) is fetched
    // again this long after the last fetch began.
    static constexpr int kStillImageMs = 1000;

    // How long a playing stream may go without a new frame or a moving
    // position before it counts as failed (10 s unless set).
    void setStallTimeoutMs(int ms);
    int stallTimeoutMs() const;

    // Sets a libmpv property, in order with open() and the rest (false
    // when libmpv refuses the request). For tuning and checks.
    bool setMpvProperty(const char *name, const QString &value);
    // No request to libmpv is under way or waiting.
    bool requestsDone() const;
    // Frames rendered since the player was made (skipped ones included).
    qint64 framesRendered() const;
    // The stream plays as live: no cache wait, no timing, at its live edge.
    bool playsLive() const { return m_tuning.live(); }
    MpvView *view() const { return m_view; }
    // The libmpv wrapper, for inspection by tests and benchmarks.
    const MpvHandle &core() const { return *m_mpv; }

private:
    void onFileStarted(qint64 entry);
    void onFileLoaded();
    void onFileEnded(const MpvHandle::FileEnd &end);
    void onPlaybackRestarted();
    // Opens an address; quiet: fetching a still image again, nothing said.
    void load(const QString &url, bool quiet);
    void pictureCameLate();
    void fetchStillAgain();
    void fetchStillNow();
    void onPropertyChanged(MpvHandle::Property property, const MpvHandle::Value &value);
    void onEngineLine(const QString &prefix, stream::LogLevel level, const QString &text);
    void onFfmpegLine(quint64 open, const QString &prefix, stream::LogLevel level, const QString &text);
    void onAnswered(MpvHandle::Question question, quint64 tag, const MpvHandle::Value &value);
    // ofThisOpen: the line is known to be about the open under way.
    void onLogLine(const QString &prefix, stream::LogLevel level, const QString &text, bool ofThisOpen);
    void onLoadReplied(quint64 open, int error, qint64 entry);
    void onDrained();
    void onFrame();
    void onTick();
    void checkFrames();
    void watchFrames();
    // What the picture shows besides the frame: the stale-frame count, the
    // sound-only notice, black.
    void updatePicture();
    // Feeds the new frame to the motion watch; forget: a new picture.
    void watchMotion();
    void forgetMotion();
    void showMotion(bool moving);
    void endMotionHold();
    bool soundOnly() const;
    void onRedrawWanted();
    void onSnapshot(quint64 tag, int error, const QImage &image);
    void onClipSaved(quint64 request, double seconds, const QString &error);
    void onRecordingEnded(RecordingEnd end);
    // False when the property is not one of the stream's details.
    bool noteDetail(MpvHandle::Property property, const MpvHandle::Value &value);
    void feed(stream::PlayerEvent::Kind kind, bool flag = false);
    void feed(const stream::PlayerEvent &event);
    void apply(const stream::Outcome &outcome);
    // Sends "stop"; throws when asked and libmpv refuses it.
    void stopPlayback(bool throwOnRefusal);
    void letGo();
    // Tells a failure decided inside a call, once the call has returned.
    void postError(const stream::Outcome &outcome);
    void showToolTip();
    void raiseError(const stream::Failure &failure);
    QString describe() const;

    std::unique_ptr<MpvHandle> m_mpv;
    // Deleted with the player, wherever it is; its home may go first.
    QPointer<MpvView> m_view;
    stream::OpenTracker m_tracker;
    LiveTuning m_tuning; // live streams at their live edge
    ClipKeeper m_clips;  // the last seconds, saved and recorded
    QElapsedTimer m_clock;
    QTimer m_watchdog;
    QTimer m_stillImage; // fetches a still image again
    // Frames of a live stream: whether the one shown has gone stale
    // (dimmed), and whether its age is shown; checked when it says.
    stream::FrameWatch m_frames;
    QTimer m_frameCheck;
    qint64 m_frameCheckDue = -1;
    bool m_cleared = false;    // clearPicture(): black until the next open
    bool m_statusDims = false; // the status line says nothing live is up
    // Motion in the picture, told from each new frame of the open.
    stream::MotionDetector m_motion;
    QSize m_motionFrameSize; // of the frames the detector has seen since its start
    bool m_moving = false;
    QTimer m_motionHold; // ends the mark once nothing has moved for a while
    // The observed tracks of the stream being played.
    bool m_videoTrack = false;
    bool m_audioTrack = false;
    // The tracks libmpv has found, and how many it had when the open first
    // played (-1 until then).
    qint64 m_trackCount = 0;
    bool m_stillImageTrack = false; // the video is a still image
    qint64 m_tracksAtPlay = -1;
    // The address whose picture came after its sound when opened as live.
    QString m_latePictureUrl;
    quint64 m_openSerial = 0; // the current open's load request
    quint64 m_generation = 0; // bumped by every call that ends an open
    // The message of the last failure: the tooltip says it while the open
    // that failed, or the next of the same address, is the current one.
    QString m_error;
    bool m_failed = false;
    QString m_failedUrl; // the address of the open that failed last
    stream::StreamDetails m_details;
    quint64 m_snapshotSerial = 0;
};

// Makes MpvPlayers.
class MpvPlayerFactory final : public PlayerFactory {
public:
    std::unique_ptr<MediaPlayer> create(QWidget *home, bool initialMute) override;
    void prepare() override;

private:
    std::unique_ptr<MpvPlayer> m_spare; // made ahead, without a home
};
