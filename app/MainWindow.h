// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "app/CommandLine.h"
#include "app/WindowState.h"
#include "pane/Pane.h"
#include "pane/WallWindow.h"
#include "platform/desktop/DesktopNotifier.h"
#include "platform/ui/Controls.h"
#include "settings/Settings.h"
#include "stream/ChannelList.h"
#include "stream/MotionAlerts.h"

#include <QFileSystemWatcher>
#include <QPointer>
#include <QSize>
#include <QTimer>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>

class PlayerFactory;
class RegistryStore;

// What the desktop lets a program do with its window. A Wayland compositor
// places windows and decides their stacking itself: there the "Always on
// top" box is off and disabled, and the stored position and "Always on top"
// are kept as they were for the next X session.
struct WindowDesktop {
    bool placesWindows = true;
};

// The main window: four panes beside a narrow control panel. Restores the
// user's settings at start-up, routes audio, keeps the window on top on
// request, lays the panes out at the chosen zoom in one row or a 2 x 2 grid,
// and saves everything at exit.
class MainWindow final : public QWidget {
    Q_OBJECT
public:
    // Makes the pane's restart clock; a real one when not given.
    using TimerFactory = std::function<std::unique_ptr<RestartTimer>()>;

    using Desktop = WindowDesktop;

    // Builds the window and its panes, then restores (restore) the values
    // of `profile` (empty: the default one; its name is in the title).
    // Throws AppError when a pane's player cannot be made; nothing is read
    // or written then.
    MainWindow(RegistryStore &store, QString channelFile, PlayerFactory &players, TimerFactory timers = {},
               Desktop desktop = {}, QString profile = {});
    // Saves every value (save).
    ~MainWindow() override;

    // The panes, left to right, then top to bottom in the grid.
    Pane *pane(int index) const { return m_panes.at(index); }
    // The zoom in percent the panes are laid out at.
    int zoom() const { return m_zoom; }
    // The client size the panes at the zoom and the panel take.
    QSize clientSize() const;
    // The channel list the panes choose from.
    const ChannelList &channels() const { return m_channels; }

    // Whether the window is kept above other windows right now.
    bool isOnTop() const;

    // The four pictures alone on the window's screen, laid out as the
    // "Align 2 X 2" box says, until Escape or F10; nothing is stored.
    void showWall();
    void closeWall();
    bool isWallShown() const { return !m_wall.isNull(); }
    // The index-th pane full screen, even before it shows a picture.
    void openPaneFullScreen(int index);
    // The screen (counted from 0, as QGuiApplication::screens()) the wall
    // and every full-screen pane go on from now on; the window moves onto
    // it when it is on another (where the desktop lets it), so that it is
    // under its own views. When there is no such screen, the window's is
    // taken and the returned text says so; else it is empty.
    QString setViewScreen(int index);
    // What a start asks to see, on this run's start or handed over by a
    // later start: the wall, then the pane, on the view screen, each moved
    // there when it is up on another.
    void openViews(const StartViews &views);
    // Raises the window and activates it, and then what is shown over it
    // (the wall, a pane full screen).
    void bringToFront();
    // From now on, motion that starts in a pane while nobody looks at the
    // window (isWatched) is told through the notifier, for a channel that
    // asks, at most once a minute a channel by the clock (a real one when
    // none is given); a click on it brings the window to the front.
    void tellMotionThrough(std::unique_ptr<DesktopNotifier> notifier, std::unique_ptr<RestartTimer> clock = nullptr);
    // The user sees what the panes mark: the window is the active one and
    // not minimised, or one of its own is (the wall, a pane full screen, a
    // dialog).
    bool isWatched() const;

protected:
    void closeEvent(QCloseEvent *e) override;
    void moveEvent(QMoveEvent *e) override;
    void showEvent(QShowEvent *e) override;

private:
    void restore();
    // What is saved at exit, as the widgets show it now.
    WindowState state() const;
    void shutDownPanes();
    void save();
    void hearPane();
    void setOnTop();
    void chooseZoom();
    void editChannels();
    // `edited`, a change of `base`, merged into the channel file's list as
    // it is now (Settings::saveMerged), saved and handed to every pane.
    void takeChannels(const ChannelList &base, const ChannelList &edited);
    // Another writer's list is the window's as soon as the file is
    // replaced or changed in place.
    void watchChannelFile();
    void channelFileTouched();
    void followChannelFile();
    void editCloseUpAddress();
    void setMotionLevel(stream::MotionLevel level);
    void setMotionNotify(bool notify);
    // Changes the motion setting of the channel of the pane that asked.
    void changeMotion(const std::function<void(stream::MotionSetting &)> &change);
    void tellMotion();
    void showAbout();
    bool isGrid() const;
    void placePane(int index);
    void arrangePanes();

    // With Mute every pane is silent; else the pane full screen is heard
    // and the others are not; without one, the Audio buttons say who is.
    void routeAudio();
    void toggleWall();
    void restorePosition(QPoint corner);
    void moveOnto(QScreen *target);
    void keepFrameOnScreen();

    // F11, Ctrl+S, Ctrl+Shift+S and Ctrl+R look at a pane up close: the one
    // whose picture was clicked last, else the first showing a picture.
    void setUpCloseUpKeys();
    void addCloseUpKeys(QWidget *window);
    Pane *closeUpPane() const;
    Pane *closeUpPicture() const;
    void showPaneFullScreen();
    void savePaneSnapshot();
    void savePaneClip();
    void togglePaneRecording();
    Pane *m_lastClicked = nullptr;
    QPointer<WallWindow> m_wall;

    std::unique_ptr<DesktopNotifier> m_notifier;
    std::unique_ptr<MotionAlerts> m_motionAlerts;

    std::array<Pane *, 4> m_panes{};
    ui::Panel *m_panel;
    ui::CheckBox *m_mute;
    ui::CheckBox *m_onTop;
    // Shows m_zoom; a choice in it sets m_zoom.
    ui::ComboBox *m_zoomChoice;
    ui::CheckBox *m_align;
    ui::Bevel *m_bevel;
    ui::FlatButton *m_about;
    ui::FlatButton *m_settingsButton;
    int m_zoom = 100;

    ChannelList m_channels;
    QFileSystemWatcher *m_channelWatch = nullptr;
    // Coalesces a writer's many changes into one read.
    QTimer *m_channelReread = nullptr;
    std::unique_ptr<Settings> m_settings;

    RegistryStore &m_store;
    QString m_channelFile;
    QString m_profile;
    // The screen area a stored position was brought onto, until the window
    // has its frame and was checked against it once more.
    QRect m_bringOnto;
    Desktop m_desktop;
    // As read at start, kept where the desktop does not let them count.
    QPoint m_storedPosition;
    bool m_storedOnTop = false;
};
