// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "stream/FailureReason.h"
#include "stream/MotionDetector.h"
#include "stream/PlayState.h"

#include <QImage>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>

// What the line over the bottom of a picture says ("Refused \u00B7 retry in
// 3 s").
struct StatusText {
    QString text;        // the empty text hides the line
    QStringList shorter; // said where `text` does not fit, shortest last
    // The last frame goes under a translucent black: the stream failed or
    // waits to be opened again, and nothing shown is live.
    bool dimsFrame = false;
};

// Why a recording's file was closed.
enum class RecordingEnd {
    Asked,        // stopRecording()
    Interrupted,  // a clip took the writer: a new file may go on at once
    StreamEnded,  // the open ended: a new file may go on once the stream plays again
    DiskFull,     // its disk is full; the file so far is kept
    WriteFailed,  // it could not be written for another reason
    NotDescribed, // the file could not start: the stream lacks its picture size
};

// The media player of a pane: exactly the operations and events the pane
// uses. It is no widget: its picture is (picture()), made in the place the
// pane keeps for it. A call that fails throws AppError whose message is the player's
// description of the failure, with trailing control characters, blanks and
// full stops removed. Events are signals, carrying what happened as typed
// values; a pane that lets go of its player disconnects them.
class MediaPlayer : public QObject {
    Q_OBJECT
public:
    using PlayState = stream::PlayState;

    using QObject::QObject;
    ~MediaPlayer() override = default;

    // Lets go of a stream that is not playing: one being opened, loaded
    // without a frame yet, or waiting for data. A playing stream stays.
    virtual void cancel() = 0;
    // Opens a file name or URL and starts playing it when it is loaded.
    virtual void open(const QString &url) = 0;
    virtual void stop() = 0;
    virtual PlayState playState() = 0;
    virtual void setEnableContextMenu(bool enable) = 0;
    virtual void setMute(bool mute) = 0;

    // The line of text over the bottom of the picture, as the pane words
    // it; the player only draws it: it says nothing there of its own.
    virtual void setStatus(const StatusText &status) = 0;
    void setStatusText(const QString &text) { setStatus(StatusText{text, {}, false}); }
    // Words in the middle of the picture while it shows nothing: what the
    // user can do ("Choose a channel below"); never drawn over a frame.
    virtual void setIdleText(const QString &text) = 0;
    // Lets go of the last frame: the picture is black (with its idle text)
    // until a stream opened after this shows a frame.
    virtual void clearPicture() = 0;
    // How readily the picture counts as moving (Off: it is not watched).
    // While something moves in it, and a while after, the picture is marked
    // and motionChanged tells.
    virtual void setMotionLevel(stream::MotionLevel level) = 0;

    // The widget that shows the picture, made in its home (the place the
    // pane keeps for it, which it fills). It may be lent to another window
    // (full screen, the wall) and keeps showing the stream there; whoever
    // lends it gives it back to its home. The player deletes it when it
    // goes, wherever it is.
    virtual QWidget *picture() const = 0;
    // The current stream has shown a frame of video and still plays.
    virtual bool hasPicture() const = 0;
    // What is known of the stream being played ("1280 x 720, H.264, 30 fps,
    // 2.9 Mbit/s, AAC audio"), without its address; empty when nothing is.
    // The picture shows it as its tooltip.
    virtual QString streamDetails() const = 0;
    // Asks for the current frame at the stream's own size; the answer comes
    // later as snapshotTaken with the request number returned here.
    virtual quint64 takeSnapshot() = 0;

    // Writes what the stream held of its last `seconds` (fewer right after
    // an open) into a file, as the stream sent it, from a keyframe, off the
    // GUI thread; the answer comes as clipSaved with the request number
    // returned here. Throws AppError when there is nothing to save.
    virtual quint64 saveClip(const QString &path, double seconds) = 0;
    // Writes the stream into a file as it comes, from its last keyframe,
    // until stopRecording(), the open's end or a failure; recordingEnded
    // tells which. Throws AppError when nothing plays.
    virtual void startRecording(const QString &path) = 0;
    virtual void stopRecording() = 0;
    // A recording was started and has not ended.
    virtual bool isRecording() const = 0;
    // The mark on the picture while the stream is recorded ("REC 01:23");
    // the empty text shows none.
    virtual void setRecordingMark(const QString &mark) = 0;

signals:
    // The stream ended by itself.
    void ended(MediaPlayer *sender);
    // The stream could not be opened, failed while playing, or stalled:
    // what ended it, why in short (reason.shortText fits a pane), how soon
    // to try again, and the whole message, passwords removed.
    void failed(MediaPlayer *sender, const stream::Failure &failure);
    // The current open has shown its first frame, or started playing sound.
    void playbackStarted(MediaPlayer *sender);
    // The player opened its stream again by itself (a picture that came
    // after the sound): it connects anew.
    void reopened(MediaPlayer *sender);
    // Something began to move in the picture, or nothing has for a while.
    void motionChanged(MediaPlayer *sender, bool moving);
    // The picture was clicked (any button) or double-clicked, or a context
    // menu was asked for on it (at a global position).
    void clicked(MediaPlayer *sender);
    void doubleClicked(MediaPlayer *sender);
    void contextMenuRequested(MediaPlayer *sender, const QPoint &globalPos);
    // The answer to takeSnapshot: the frame, or a null image and why not.
    void snapshotTaken(MediaPlayer *sender, quint64 request, const QImage &image, const QString &error);
    // The answer to saveClip: the seconds written, or why none were.
    void clipSaved(MediaPlayer *sender, quint64 request, double seconds, const QString &error);
    // A recording's file was closed, and why.
    void recordingEnded(MediaPlayer *sender, RecordingEnd end);
};

// Makes the player of a pane, its picture in `home` (a ui::PictureHome);
// throws AppError when no player can be made.
class PlayerFactory {
public:
    virtual ~PlayerFactory() = default;
    virtual std::unique_ptr<MediaPlayer> create(QWidget *home, bool initialMute) = 0;
    // Makes a player ahead, while nothing waits for it, for the next
    // create() to hand out at once (a close-up is opened while a stream is
    // shown full screen, which making a player would hold up).
    virtual void prepare() {}
};
