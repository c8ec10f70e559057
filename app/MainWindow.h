#pragma once

#include "stream/ChannelList.h"
#include "platform/ui/Controls.h"
#include "pane/Pane.h"
#include "settings/Settings.h"

#include <QSize>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>

class PlayerFactory;
class RegistryStore;

// The main window: four panes beside a narrow control panel. Restores the
// user's settings at start-up, routes audio, keeps the window on top on
// request, lays the panes out at the chosen zoom in one row or a 2 x 2 grid,
// and saves everything at exit.
class MainWindow final : public QWidget {
    Q_OBJECT
public:
    // Makes the pane's restart clock; a real one when not given.
    using TimerFactory = std::function<std::unique_ptr<RestartTimer>()>;

    // Builds the window and its panes, then restores (FormCreate). Throws
    // AppError when a pane's player cannot be made; nothing is read or
    // written then.
    MainWindow(RegistryStore &store, QString channelFile, PlayerFactory &players, TimerFactory timers = {});
    // Saves every value (FormDestroy).
    ~MainWindow() override;

    Pane *KxPlayer1;
    Pane *KxPlayer2;
    Pane *KxPlayer3;
    Pane *KxPlayer4;
    ui::Panel *PnlControl;
    ui::CheckBox *CbMute;
    ui::CheckBox *CBOnTop;
    ui::ComboBox *ComboZoom;
    ui::CheckBox *CbAlignMode;
    ui::Bevel *Bevel1;
    ui::FlatButton *CmdAbout;
    ui::FlatButton *CmdSettings;

    ChannelList FChannels;
    std::unique_ptr<Settings> FProfile;
    std::array<Pane *, 5> FPlayers{}; // 1 to 4

    int GetZoom() const;
    bool IsAlign2x2() const;
    void PlacePlayer(Pane *pane, int n);
    QSize CalcClientSize() const;
    void ArrangePlayers();

    // Whether the window is kept above other windows right now.
    bool isOnTop() const;

protected:
    void closeEvent(QCloseEvent *e) override;
    void moveEvent(QMoveEvent *e) override;
    void showEvent(QShowEvent *e) override;

private:
    void FormCreate();
    void FormClose();
    void FormDestroy();
    void KxPlayerAudioClick();
    void CbMuteClick();
    void CBOnTopClick();
    void ComboZoomChange();
    void CbAlignModeClick();
    void CmdSettingsClick();
    void CmdAboutClick();

    void routeAudio();
    void restorePosition(int left, int top);
    void keepFrameOnScreen();

    // F11 and Ctrl+S look at a pane up close: the one whose picture was
    // clicked last, else the first showing a picture.
    void setUpCloseUpKeys();
    Pane *closeUpPane() const;
    void FullScreenKey();
    void SnapshotKey();
    Pane *m_lastClicked = nullptr;

    RegistryStore &m_store;
    QString m_channelFile;
    // The screen area a stored position was brought onto, until the window
    // has its frame and was checked against it once more.
    QRect m_bringOnto;
};
