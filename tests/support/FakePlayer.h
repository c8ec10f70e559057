// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "pane/MediaPlayer.h"

#include <QList>
#include <QPointer>
#include <QStringList>

// A scripted player for tests: records every call, in order, in `calls`
// ("cancel", "open:<url>", "stop", "clear", "playState", "EnableContextMenu=false",
// "Mute=true", "status:<text>", "snapshot"), and raises events when told to.
// Its play state follows the calls and events as the real player's does
// (tests/media/tst_playercontract.cpp holds both to the same rules): open
// waits, the first frame plays, cancel lets go of what does not play yet,
// stop, an end and a failure stop. Its picture is a plain widget, made in
// the home it is given.
class FakePlayer final : public MediaPlayer {
    Q_OBJECT
public:
    explicit FakePlayer(QWidget *home = nullptr, bool initialMute = false);
    ~FakePlayer() override;

    void cancel() override;
    void open(const QString &url) override;
    void stop() override;
    PlayState playState() override;
    void setEnableContextMenu(bool enable) override;
    void setMute(bool mute) override;
    // Records "status:<text>"; statusLine is what it draws, passwords
    // removed as the real player removes them.
    void setStatus(const StatusText &status) override;
    void setIdleText(const QString &text) override { idleText = text; }
    // Records "clear".
    void clearPicture() override;
    void setMotionLevel(stream::MotionLevel level) override { motionLevel = level; }
    QWidget *picture() const override { return m_picture; }
    bool hasPicture() const override { return pictureUp; }
    QString streamDetails() const override { return details; }
    // Records "snapshot" and answers nothing: the test answers with
    // raiseSnapshot. Throws like the rest while failing.
    quint64 takeSnapshot() override;
    // Keep what they were asked in the members below, not in `calls`, and
    // answer nothing: the test answers with raiseClipSaved and
    // raiseRecordingEnded. Throw like the rest while failing.
    quint64 saveClip(const QString &path, double seconds) override;
    void startRecording(const QString &path) override;
    void stopRecording() override;
    bool isRecording() const override { return !recordingPath.isEmpty(); }
    void setRecordingMark(const QString &mark) override { recordingMark = mark; }

    // Each emits its signal.
    void raiseEnded();
    // A failure of the engine with this message (passwords removed, as the
    // real player's are) and reason.
    void raiseError(const QString &message, const stream::FailureReason &reason = {});
    void raiseFailure(const stream::Failure &failure);
    void raiseReopened();
    void raisePlaybackStarted();
    void raiseMotion(bool moving);
    void raiseSnapshot(quint64 request, const QImage &image, const QString &error = QString());
    void raiseClipSaved(quint64 request, double seconds, const QString &error = QString());
    // The recording under way ends so.
    void raiseRecordingEnded(RecordingEnd end);

    QStringList calls;
    // What playState() answers; a test may set it.
    PlayState state = PlayState::Stopped;
    // When set, cancel, open and stop throw AppError("Interface not supported").
    bool failing = false;
    // What hasPicture() and streamDetails() answer.
    bool pictureUp = false;
    QString details;
    // What setIdleText() and setStatusText() were given last.
    QString idleText;
    QString statusLine;
    // Whether the last status given dims the frame.
    bool frameDimmed = false;
    // What setMotionLevel() was given last.
    stream::MotionLevel motionLevel = stream::MotionLevel::Normal;
    // The request number takeSnapshot() gave last.
    quint64 lastSnapshot = 0;
    // The files saveClip() was asked for, and the seconds last asked.
    QStringList clipPaths;
    double clipSeconds = 0;
    // Every file a recording was started in, and the one under way (empty
    // when none is).
    QStringList recordingPaths;
    QString recordingPath;
    // What setRecordingMark() was given last.
    QString recordingMark;
    const int initialMute;

private:
    void throwIfFailing() const;
    void letGo();

    QPointer<QWidget> m_picture;
};

// Makes FakePlayers and keeps them, in creation order (null once deleted).
class FakePlayerFactory final : public PlayerFactory {
public:
    std::unique_ptr<MediaPlayer> create(QWidget *home, bool initialMute) override;

    // The creation-th call of create() (1 for the first) throws
    // AppError(message) instead of making a player.
    void failAt(int creation, const QString &message);

    QList<QPointer<FakePlayer>> players;
    int creations = 0;

private:
    int m_failAt = 0;
    QString m_failMessage;
};
