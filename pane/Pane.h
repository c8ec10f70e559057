// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "pane/MediaPlayer.h"
#include "platform/ui/Controls.h"
#include "platform/ui/PictureHome.h"
#include "stream/ChannelList.h"
#include "stream/RestartPacer.h"
#include "stream/StatusLine.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QSize>
#include <QTimer>
#include <QWidget>

#include <memory>

class Caption;
class CloseUp;
class PictureMenu;
class PtzKeys;
class Snapshots;
namespace ui {
class FullScreenWindow;
}

// One viewing pane: the player, a strip above it with the "On" box and the
// "Audio" button, and a strip below it with the channel chooser. A pane that
// is on opens its chosen channel and opens it again whenever the stream ends
// or fails, paced so that a dead camera is not hammered. Its picture can be
// looked at up close: full screen, kept as a snapshot, its details shown.
// Switched off it is black; without a channel it says what to do.
class Pane final : public QWidget {
    Q_OBJECT
public:
    // The pane's size at 100%.
    static constexpr int kDesignWidth = 160;
    static constexpr int kDesignHeight = 181;
    // Throws AppError when the player cannot be made. The timer is the
    // pane's clock for restart pacing; a real one when none is given.
    Pane(QWidget *parent, const QString &name, PlayerFactory &players, bool initialMute,
         std::unique_ptr<RestartTimer> timer = nullptr);
    ~Pane() override;

    // The channels to choose from; the chosen one stays chosen by name.
    void setChannels(const ChannelList &list);
    const ChannelList &channels() const { return m_channels; }
    // The chosen channel's name, empty for none; choosing from code starts
    // nothing.
    QString channel() const;
    void setChannel(const QString &name);
    void setMuted(bool mute);
    // No more player events reach the pane and nothing restarts; the "On"
    // box keeps its state for saving.
    void shutDown();
    QSize sizeFor(int zoom) const;

    // The "On" box: checking it, from code or a click, starts the pane;
    // clearing it stops the pane.
    bool isOn() const;
    void setOn(bool on);
    // The "Audio" button; checking it from code or a click emits
    // audioSelected, clearing it runs nothing.
    bool isHeard() const;
    void setHeard(bool heard);
    // The "On" box, the "Audio" button and the channel list, in tab order.
    QList<QWidget *> controls() const;
    MediaPlayer *player() const { return m_player.get(); }

    // The picture full screen on the screen the window is on, its channel's
    // name in a corner, the same stream going on; until it is left (double-click, Escape, F11, the
    // menu) or the pane is switched off. Only while a picture is up, unless
    // asked for even without one (started so from the command line). A
    // channel with a close-up address shows that stream there from its
    // first frame on (CloseUp); one with a camera's device address is
    // steered there from the keyboard (PtzKeys).
    void openFullScreen(bool evenWithoutPicture = false);
    void closeFullScreen();
    bool isFullScreenOpen() const;
    // The sharp stream of the full-screen view, while it is open; else null.
    CloseUp *closeUp() const { return m_closeUp.get(); }
    // The current frame at the stream's own size, saved as a PNG file into
    // the pictures folder or put on the clipboard once the player hands it
    // over. Only while a picture is up.
    void saveSnapshot();
    void copySnapshot();
    // What the pane holds of the last 30 s of its stream written, as it
    // came, into the videos folder; the status line says how many seconds
    // (or why none) for a few seconds. Only while a picture is up.
    void saveClip();
    // Starts recording the stream into the videos folder (a picture must be
    // up), or stops. A recording goes on in a new file when the stream is
    // opened again, and ends when the pane is switched off, its channel
    // changes or the disk is full; meanwhile the picture says "REC" and
    // for how long.
    void toggleRecording();
    bool isRecording() const { return m_recording; }
    // The picture's own menu at a global position.
    void showPictureMenu(const QPoint &globalPos);
    // The picture is on the wall (the menu's "Wall view" is checked).
    void setOnWall(bool onWall) { m_onWall = onWall; }

    // The delay the next automatic restart after a failed open waits.
    qint64 restartDelayMs() const { return m_pacer.failDelayMs(); }
    // What the status line over the picture says, and why.
    const stream::StatusLine &status() const { return m_status; }

signals:
    // The "Audio" button became checked.
    void audioSelected();
    // The picture was clicked.
    void pictureClicked();
    // A snapshot was written to this file.
    void snapshotSaved(const QString &path);
    // The picture went full screen or came back from it.
    void fullScreenChanged();
    // The chosen channel is another one now (from code or by the user).
    void channelChanged();
    // "Wall view" was chosen in the picture's menu.
    void wallWanted();
    // "Close-up address..." was chosen in the picture menu for the chosen
    // channel.
    void closeUpAddressWanted();
    // A motion level was chosen in the picture menu for the chosen channel.
    void motionLevelWanted(stream::MotionLevel level);
    // "Tell me about motion" was checked or cleared there.
    void motionNotifyWanted(bool notify);
    // Something began to move in the picture of the chosen channel.
    void motionStarted();

protected:
    bool event(QEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void onToggled();
    void chooseChannel();
    void followChannel();
    void showIdleText();
    void streamEnded(MediaPlayer *sender);
    void streamFailed(MediaPlayer *sender, const stream::Failure &failure);
    void streamPlayed(MediaPlayer *sender);
    void streamReopened(MediaPlayer *sender);
    void motionChanged(MediaPlayer *sender, bool moving);
    // The one place the status line is set: the player draws it.
    void setStatus(const stream::StatusLine &status);
    // A close-up's word on the line goes with it.
    void forgetCloseUpStatus();
    void showCloseUpFailure(const QString &why);
    void passOnClick(MediaPlayer *sender);
    void pictureMenuWanted(MediaPlayer *sender, const QPoint &globalPos);
    void reportSnapshot(const QString &path);
    void clipSaved(MediaPlayer *sender, quint64 request, double seconds, const QString &error);
    void recordingEnded(MediaPlayer *sender, RecordingEnd end);
    // A new file of the recording under way, once a picture is up.
    void recordNewFile();
    void endRecording();
    void showRecordingMark();
    // A word on the status line that goes by itself; what the line said
    // before comes back then, unless something else was said meanwhile.
    void showNote(const stream::StatusLine &note, int ms);
    void endNote();
    void toggleFullScreen();
    void showFullScreenMenu(const QPoint &pos);
    void showFullScreenCaption();
    // The keys of the full screen steer the chosen channel's camera.
    void steerCamera();
    void layOut();
    // Posts a start request: the chosen channel opens once it is handled
    // (start).
    void requestStart();
    void start();
    void stop();

    void attachPlayerEvents();
    void detachPlayerEvents();
    void userStart();
    void restartWanted(const char *why, stream::RetryClass retry = stream::RetryClass::Ordinary);
    void cancelRestart();
    void showCountdown(qint64 seconds);

    // The player whose picture is shown: the close-up's once it shows.
    MediaPlayer *shownPlayer() const;
    void openCloseUp();
    void prepareCloseUp();
    static constexpr int kPrepareCloseUpMs = 2000;
    // The close-up's player was made: its clicks and snapshots come here.
    void attachCloseUp(MediaPlayer *sharp);

    PlayerFactory &m_players;
    ui::Panel *m_controls;
    ui::CheckBox *m_on;
    ui::RadioButton *m_audio;
    ui::Panel *m_channelPanel;
    ui::ComboBox *m_channel;
    // Where the picture lives, between the two strips.
    ui::PictureHome *m_pictureHome;
    // Goes before the widgets: it deletes its picture, wherever it is.
    std::unique_ptr<MediaPlayer> m_player;

    ChannelList m_channels;
    RestartPacer m_pacer;
    // Why the last open failed; no reason once a stream plays or ends by
    // itself.
    stream::Failure m_failure;
    stream::StatusLine m_status;
    // Something moves in the picture: the status line says so first.
    bool m_moving = false;
    QPointer<ui::FullScreenWindow> m_fullScreen;
    // The channel's name on the full screen; goes with it.
    QPointer<Caption> m_caption;
    bool m_onWall = false;
    std::unique_ptr<CloseUp> m_closeUp;
    // Made with the full screen, it goes once its camera has stopped.
    QPointer<PtzKeys> m_ptz;
    Snapshots *m_snapshots;
    PictureMenu *m_menu;
    // The recording the user asked for, in one file after another.
    bool m_recording = false;
    QString m_recordedChannel;
    QElapsedTimer m_recordingClock;
    QTimer m_recordingTick;
    QTimer m_noteTimer;
    stream::StatusLine m_underNote;
};
