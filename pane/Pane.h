#pragma once

#include "stream/ChannelList.h"
#include "pane/MediaPlayer.h"
#include "platform/ui/Controls.h"
#include "stream/RestartPacer.h"

#include <QDateTime>
#include <QPointer>
#include <QSize>
#include <QWidget>

#include <map>
#include <memory>

namespace ui {
class FullScreenWindow;
}

// One viewing pane: the player, a strip above it with the "On" box and the
// "Audio" button, and a strip below it with the channel chooser. A pane that
// is on opens its chosen channel and opens it again whenever the stream ends
// or fails, paced so that a dead camera is not hammered. Its picture can be
// looked at up close: full screen, kept as a snapshot, its details shown.
class Pane final : public QWidget {
    Q_OBJECT
public:
    static constexpr int DesignWidth = 160;
    static constexpr int DesignHeight = 181;
    // Throws AppError when the player cannot be made. The timer is the
    // pane's clock for restart pacing; a real one when none is given.
    Pane(QWidget *parent, const QString &name, PlayerFactory &players, bool initialMute,
                 std::unique_ptr<RestartTimer> timer = nullptr);
    ~Pane() override;

    void SetChannels(const ChannelList &list);
    QString GetChannel() const;
    void SetChannel(const QString &name);
    void RequestStart();
    void StopPlayer();
    void SetMute(bool mute);
    void Shutdown();
    QSize CalcSize(int zoom) const;

    // The picture full screen on the screen the window is on, the same
    // stream going on; until it is left (double-click, Escape, F11, the
    // menu) or the pane is switched off. Only while a picture is up.
    void ShowFullScreen();
    void CloseFullScreen();
    bool IsFullScreen() const;
    // The current frame at the stream's own size, saved as a PNG file into
    // the pictures folder or put on the clipboard once the player hands it
    // over. Only while a picture is up.
    void SaveSnapshot();
    void CopySnapshot();
    // The picture's own menu at a global position.
    void ShowPictureMenu(const QPoint &globalPos);

    const ChannelList &Channels() const { return FChannels; }
    // The delay the next automatic restart after a failed open waits.
    qint64 restartDelayMs() const { return m_pacer.failDelayMs(); }

    MediaPlayer *Player;
    ui::Panel *PnlControls;
    ui::CheckBox *CbOn;
    ui::RadioButton *RBAudio;
    ui::Panel *PnlStreams;
    ui::ComboBox *LbStreams;

signals:
    // The picture was clicked.
    void PictureClicked();
    // A snapshot was written to this file.
    void SnapshotSaved(const QString &path);

protected:
    bool event(QEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void CbOnClick();
    void LbStreamsChange();
    void PlayerEndOfStream(MediaPlayer *sender, int result);
    void PlayerError(MediaPlayer *sender);
    void PlayerPlaybackStarted(MediaPlayer *sender);
    void PlayerClick(MediaPlayer *sender);
    void PlayerDoubleClick(MediaPlayer *sender);
    void PlayerContextMenu(MediaPlayer *sender, const QPoint &globalPos);
    void PlayerSnapshot(MediaPlayer *sender, quint64 request, const QImage &image, const QString &error);
    void SnapshotWritten(const QString &path, const QString &error);
    void MenuFullScreenClick();
    void FullScreenMenuKey(const QPoint &pos);
    void FrameResize();
    void WMStart();

    void attachPlayerEvents();
    void detachPlayerEvents();
    void userStart();
    void restartWanted(const char *why);
    void cancelRestart();
    void showCountdown(qint64 seconds);

    enum class SnapshotUse { Save, Copy };
    struct PendingSnapshot {
        SnapshotUse use;
        QString channel;
        QDateTime asked;
    };
    void askSnapshot(SnapshotUse use);

    ChannelList FChannels;
    RestartPacer m_pacer;
    QPointer<ui::FullScreenWindow> m_fullScreen;
    std::map<quint64, PendingSnapshot> m_snapshots;
};
