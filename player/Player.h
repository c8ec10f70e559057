#pragma once

#include "common/ChannelList.h"
#include "platform/media/MediaPlayer.h"
#include "platform/ui/Controls.h"
#include "player/RestartPacer.h"

#include <QSize>
#include <QWidget>

#include <memory>

// One viewing pane: the player, a strip above it with the "On" box and the
// "Audio" button, and a strip below it with the channel chooser. A pane that
// is on opens its chosen channel and opens it again whenever the stream ends
// or fails, paced so that a dead camera is not hammered.
class TFramePlayer final : public QWidget {
    Q_OBJECT
public:
    static constexpr int DesignWidth = 160;
    static constexpr int DesignHeight = 181;
    // Throws AppError when the player cannot be made. The timer is the
    // pane's clock for restart pacing; a real one when none is given.
    TFramePlayer(QWidget *parent, const QString &name, PlayerFactory &players, bool initialMute,
                 std::unique_ptr<RestartTimer> timer = nullptr);
    ~TFramePlayer() override;

    void SetChannels(const ChannelList &list);
    QString GetChannel() const;
    void SetChannel(const QString &name);
    void RequestStart();
    void StopPlayer();
    void SetMute(bool mute);
    void Shutdown();
    QSize CalcSize(int zoom) const;

    const ChannelList &Channels() const { return FChannels; }
    // The delay the next automatic restart after a failed open waits.
    qint64 restartDelayMs() const { return m_pacer.failDelayMs(); }

    MediaPlayer *Player;
    ui::Panel *PnlControls;
    ui::CheckBox *CbOn;
    ui::RadioButton *RBAudio;
    ui::Panel *PnlStreams;
    ui::ComboBox *LbStreams;

protected:
    bool event(QEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    void CbOnClick();
    void LbStreamsChange();
    void PlayerEndOfStream(MediaPlayer *sender, int result);
    void PlayerError(MediaPlayer *sender);
    void PlayerPlaybackStarted(MediaPlayer *sender);
    void FrameResize();
    void WMStart();

    void attachPlayerEvents();
    void detachPlayerEvents();
    void userStart();
    void restartWanted(const char *why);
    void cancelRestart();
    void showCountdown(qint64 seconds);

    ChannelList FChannels;
    RestartPacer m_pacer;
};
