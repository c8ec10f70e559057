// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/MainWindow.h"

#include "dialogs/AboutDialog.h"
#include "dialogs/ChannelListDialog.h"
#include "dialogs/CloseUpDialog.h"

#include "pane/MediaPlayer.h"
#include "platform/registry/RegistryStore.h"
#include "platform/text/AppError.h"
#include "platform/text/Log.h"
#include "platform/ui/Connect.h"
#include "platform/ui/ErrorBox.h"
#include "platform/ui/FullScreen.h"
#include "platform/ui/Keys.h"
#include "stream/RealRestartTimer.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QShortcut>
#include <QWindow>

#include <algorithm>

namespace {

constexpr int kDesignLeft = 205;
constexpr int kDesignTop = 176;
constexpr int kDesignClientWidth = 740;
constexpr int kDesignClientHeight = 160;
constexpr int kPanelWidth = 100;
// The zoom list's items, in percent.
constexpr std::array<int, 4> kZooms{75, 100, 150, 200};

// The pane's full-screen window while it is open (one it left may wait to
// be deleted); else null.
QWidget *fullScreenOf(const Pane *pane)
{
    if (!pane->isFullScreenOpen())
        return nullptr;
    for (auto *full : pane->findChildren<ui::FullScreenWindow *>(Qt::FindDirectChildrenOnly)) {
        if (full->isVisible())
            return full;
    }
    return nullptr;
}

} // namespace

MainWindow::MainWindow(RegistryStore &store, QString channelFile, PlayerFactory &players, TimerFactory timers,
                       Desktop desktop, QString profile)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                           | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      m_store(store), m_channelFile(std::move(channelFile)), m_profile(std::move(profile)), m_desktop(desktop)
{
    setObjectName(QStringLiteral("mainWindow"));
    // Two profiles' windows are told apart in the task bar.
    setWindowTitle(m_profile.isEmpty() ? QStringLiteral("Quadview") : QStringLiteral("Quadview (%1)").arg(m_profile));
    setFont(ui::defaultFont());
    move(kDesignLeft, kDesignTop);
    setFixedSize(kDesignClientWidth, kDesignClientHeight);

    auto makeTimer = [&]() { return timers ? timers() : nullptr; };
    for (int i = 0; i < int(m_panes.size()); ++i) {
        // Only the first pane's player is heard before any routing.
        m_panes[i] = new Pane(this, QStringLiteral("pane%1").arg(i + 1), players, i != 0, makeTimer());
        m_panes[i]->move(kPanelWidth + i * Pane::kDesignWidth, 0);
    }
    m_panes[0]->setHeard(true);

    m_panel = new ui::Panel(this, QStringLiteral("panel"));
    ui::paintBlack(m_panel);
    m_panel->setGeometry(0, 0, kPanelWidth, kDesignClientHeight);
    m_mute = new ui::CheckBox(m_panel, QStringLiteral("mute"), QStringLiteral("Mute"));
    m_mute->setGeometry(6, 4, 90, 17);
    m_onTop = new ui::CheckBox(m_panel, QStringLiteral("onTop"), QStringLiteral("Always on top"));
    m_onTop->setGeometry(6, 23, 90, 17);
    m_zoomChoice = new ui::ComboBox(m_panel, QStringLiteral("zoom"));
    m_zoomChoice->setGeometry(6, 62, 89, 21);
    for (int zoom : kZooms)
        m_zoomChoice->addItem(QString::number(zoom) + u'%');
    m_zoomChoice->setItemIndex(-1);
    m_align = new ui::CheckBox(m_panel, QStringLiteral("align"), QStringLiteral("Align 2 X 2"));
    m_align->setGeometry(6, 43, 90, 17);
    m_bevel = new ui::Bevel(m_panel, QStringLiteral("bevel"), ui::Bevel::RightEdge);
    m_bevel->setGeometry(kPanelWidth - 50, 0, 50, kDesignClientHeight);
    m_bevel->lower();
    m_about = new ui::FlatButton(m_panel, QStringLiteral("about"), QStringLiteral("About..."));
    m_about->setGeometry(6, 120, 90, 20);
    m_settingsButton = new ui::FlatButton(m_panel, QStringLiteral("settings"), QStringLiteral("Settings..."));
    m_settingsButton->setGeometry(6, 92, 90, 20);

    // Tab order: the panes, then the panel; the zoom list before the grid box.
    QList<QWidget *> order;
    for (const Pane *pane : m_panes)
        order += pane->controls();
    order += {m_mute, m_onTop, m_zoomChoice, m_align};
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);

    for (Pane *pane : m_panes) {
        ui::connect(pane, &Pane::audioSelected, this, &MainWindow::hearPane);
        ui::connect(pane, &Pane::fullScreenChanged, this, &MainWindow::routeAudio);
        ui::connect(pane, &Pane::wallWanted, this, &MainWindow::toggleWall);
        ui::connect(pane, &Pane::closeUpAddressWanted, this, &MainWindow::editCloseUpAddress);
        ui::connect(pane, &Pane::motionLevelWanted, this, &MainWindow::setMotionLevel);
        ui::connect(pane, &Pane::motionNotifyWanted, this, &MainWindow::setMotionNotify);
        ui::connect(pane, &Pane::motionStarted, this, &MainWindow::tellMotion);
    }
    ui::connect(m_mute, &ui::CheckBox::checkedChanged, this, &MainWindow::routeAudio);
    ui::connect(m_onTop, &ui::CheckBox::checkedChanged, this, &MainWindow::setOnTop);
    ui::connect(m_zoomChoice, &ui::ComboBox::chosen, this, &MainWindow::chooseZoom);
    ui::connect(m_align, &ui::CheckBox::checkedChanged, this, &MainWindow::arrangePanes);
    ui::connect(m_settingsButton, &ui::FlatButton::activated, this, &MainWindow::editChannels);
    ui::connect(m_about, &ui::FlatButton::activated, this, &MainWindow::showAbout);
    setUpCloseUpKeys();

    restore();
}

MainWindow::~MainWindow()
{
    save();
}

void MainWindow::restore()
{
    m_settings = std::make_unique<Settings>(m_store, m_channelFile, m_profile);
    const QString notice = m_settings->takeRecoveryNotice();
    if (!notice.isEmpty())
        ui::showError(notice);

    m_channels.clear();
    ui::guarded([this] { m_settings->loadChannels(m_channels); });
    for (Pane *pane : m_panes)
        pane->setChannels(m_channels);
    watchChannelFile();

    const WindowState state = WindowState::read(*m_settings);
    m_panes.at(state.audio)->setHeard(true);
    m_mute->setChecked(state.mute);
    m_storedOnTop = state.onTop;
    if (m_desktop.placesWindows) {
        m_onTop->setChecked(state.onTop);
    } else {
        m_onTop->setEnabled(false);
        m_onTop->setToolTip(QStringLiteral("This desktop decides which window stays on top"));
    }
    m_align->setChecked(state.grid);

    // A stored zoom the list does not offer shows no item and lays out at 100%.
    const auto offered = std::find(kZooms.begin(), kZooms.end(), state.zoom);
    if (offered != kZooms.end()) {
        m_zoomChoice->setItemIndex(int(offered - kZooms.begin()));
        m_zoom = state.zoom;
    }

    for (int i = 0; i < int(m_panes.size()); ++i) {
        m_panes[i]->setChannel(state.panes[i].channel);
        m_panes[i]->setOn(state.panes[i].on);
    }

    m_storedPosition = state.position;
    move(state.position);
    arrangePanes();
    restorePosition(state.position);
}

WindowState MainWindow::state() const
{
    WindowState s;
    s.audio = -1;
    for (int i = 0; i < int(m_panes.size()); ++i) {
        s.panes[i] = {m_panes[i]->channel(), m_panes[i]->isOn()};
        if (m_panes[i]->isHeard())
            s.audio = i;
    }
    s.mute = m_mute->isChecked();
    s.onTop = m_desktop.placesWindows ? m_onTop->isChecked() : m_storedOnTop;
    s.grid = m_align->isChecked();
    s.zoom = m_zoom;
    // Where windows are placed by the desktop, pos() is only what it chose.
    s.position = m_desktop.placesWindows ? pos() : m_storedPosition;
    return s;
}

// A corner on some screen stays as stored; one on no screen (a monitor
// unplugged since) moves onto the nearest screen, with as much of the
// window on it as fits.
void MainWindow::restorePosition(QPoint corner)
{
    QList<ScreenArea> screens;
    for (const QScreen *s : QGuiApplication::screens())
        screens.append({s->geometry(), s->availableGeometry()});
    const std::optional<QRect> area = areaToBringOnto(corner, screens);
    if (!area)
        return;
    move(fitted(QRect(corner, frameGeometry().size()), *area));
    // Not shown yet, the window has no frame: its title bar and borders
    // are counted once the window manager has given them.
    m_bringOnto = *area;
    keepFrameOnScreen();
}

// As the window is shown and moved: the first time it has a frame, a
// position that was brought onto a screen is fitted again, frame included.
void MainWindow::keepFrameOnScreen()
{
    if (m_bringOnto.isNull() || !isVisible())
        return;
    const QRect frame = frameGeometry();
    if (frame.size() == size())
        return; // no frame yet
    const QPoint at = fitted(frame, m_bringOnto);
    m_bringOnto = QRect();
    if (at != frame.topLeft())
        move(at);
}

void MainWindow::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    keepFrameOnScreen();
}

void MainWindow::moveEvent(QMoveEvent *e)
{
    QWidget::moveEvent(e);
    keepFrameOnScreen();
}

void MainWindow::closeEvent(QCloseEvent *e)
{
    ui::guarded([this] { closeWall(); });
    shutDownPanes();
    e->accept();
}

void MainWindow::shutDownPanes()
{
    // Every pane is shut down, even when one fails; the window closes anyway.
    for (Pane *pane : m_panes)
        ui::guarded([pane] { pane->shutDown(); });
}

void MainWindow::save()
{
    if (!m_settings)
        return;
    // Every value is written even when an earlier write failed; the first
    // failure is reported once all were tried.
    const std::optional<QString> error = state().write(*m_settings);
    m_settings.reset();
    m_channels.clear();
    if (error)
        ui::showError(*error);
}

void MainWindow::hearPane()
{
    // The sender is the pane whose Audio button became checked.
    const QObject *chosen = sender();
    for (Pane *pane : m_panes) {
        if (pane != chosen)
            pane->setHeard(false);
    }
    if (m_mute->isChecked())
        return;
    routeAudio();
}

void MainWindow::routeAudio()
{
    int heard = -1;
    int full = -1;
    for (int i = 0; i < int(m_panes.size()); ++i) {
        if (m_panes[i]->isHeard())
            heard = i;
        if (full < 0 && m_panes[i]->isFullScreenOpen())
            full = i;
    }
    const std::array<bool, 4> silent = silentPanes(m_mute->isChecked(), heard, full);
    for (int i = 0; i < int(m_panes.size()); ++i)
        m_panes[i]->setMuted(silent[i]);
}

void MainWindow::setOnTop()
{
    // Once the window exists, on its native window's flags: that neither
    // moves, resizes nor re-shows it. Before, on the widget's flags, which
    // the window is then made with (making it early would lose the frame
    // position that start-up gives it).
    if (QWindow *w = windowHandle())
        w->setFlag(Qt::WindowStaysOnTopHint, m_onTop->isChecked());
    else
        setWindowFlag(Qt::WindowStaysOnTopHint, m_onTop->isChecked());
}

bool MainWindow::isOnTop() const
{
    if (const QWindow *w = windowHandle())
        return w->flags().testFlag(Qt::WindowStaysOnTopHint);
    return windowFlags().testFlag(Qt::WindowStaysOnTopHint);
}

void MainWindow::chooseZoom()
{
    const int i = m_zoomChoice->itemIndex();
    m_zoom = i < 0 ? 100 : kZooms.at(i);
    arrangePanes();
}

bool MainWindow::isGrid() const
{
    return m_align->isChecked();
}

void MainWindow::placePane(int index)
{
    Pane *pane = m_panes.at(index);
    const QSize size = pane->sizeFor(m_zoom);
    pane->resize(size.width(), pane->height());
    pane->resize(pane->width(), size.height());
    int top = 0;
    int left = m_panel->width() + index * size.width();
    if (isGrid()) {
        top = index < 2 ? 0 : pane->height();
        left = m_panel->width() + (index % 2) * size.width();
    }
    pane->move(pane->x(), top);
    pane->move(left, pane->y());
}

QSize MainWindow::clientSize() const
{
    if (isGrid())
        return QSize(2 * m_panes[0]->width() + m_panel->width(), 2 * m_panes[0]->height());
    return QSize(4 * m_panes[0]->width() + m_panel->width(), m_panes[0]->height());
}

void MainWindow::arrangePanes()
{
    for (int i = 0; i < int(m_panes.size()); ++i)
        placePane(i);
    setFixedWidth(clientSize().width());
    setFixedHeight(clientSize().height());
    // The panel is aligned to the left and takes the full client height.
    m_panel->setGeometry(0, 0, m_panel->width(), height());
    m_bevel->setGeometry(m_panel->width() - m_bevel->width(), 0, m_bevel->width(), height());
}

void MainWindow::editChannels()
{
    // The list may follow the file while the editor is open.
    const ChannelList base = m_channels;
    auto dlg = std::make_unique<ChannelListDialog>(this);
    dlg->setChannels(base);
    if (dlg->exec() != QDialog::Accepted)
        return;
    takeChannels(base, dlg->channels());
}

void MainWindow::takeChannels(const ChannelList &base, const ChannelList &edited)
{
    // The panes take the new list even when the file cannot be written, so
    // the program never runs on two lists at once; the error is shown after.
    std::exception_ptr saveError;
    try {
        m_settings->saveMerged(base, edited, m_channels);
    } catch (...) {
        saveError = std::current_exception();
    }
    for (Pane *pane : m_panes)
        pane->setChannels(m_channels);
    if (saveError)
        std::rethrow_exception(saveError);
}

void MainWindow::watchChannelFile()
{
    m_channelWatch = new QFileSystemWatcher(this);
    m_channelReread = new QTimer(this);
    m_channelReread->setSingleShot(true);
    m_channelReread->setInterval(200);
    ui::connect(m_channelWatch, &QFileSystemWatcher::fileChanged, this, &MainWindow::channelFileTouched);
    ui::connect(m_channelWatch, &QFileSystemWatcher::directoryChanged, this, &MainWindow::channelFileTouched);
    ui::connect(m_channelReread, &QTimer::timeout, this, &MainWindow::followChannelFile);
    // The folder too: a file replaced by a rename is another file, and one
    // that is not there yet may come.
    m_channelWatch->addPath(QFileInfo(m_channelFile).absolutePath());
    if (QFileInfo::exists(m_channelFile))
        m_channelWatch->addPath(m_channelFile);
}

void MainWindow::channelFileTouched()
{
    if (!m_channelWatch->files().contains(m_channelFile) && QFileInfo::exists(m_channelFile))
        m_channelWatch->addPath(m_channelFile);
    m_channelReread->start();
}

// A pane keeps its channel where the new list has it, and goes on playing.
void MainWindow::followChannelFile()
{
    if (!m_settings)
        return;
    const std::optional<ChannelList> now = m_settings->readChannels();
    if (!now || *now == m_channels)
        return;
    qCDebug(lcApp) << "channel list changed in" << m_channelFile << "- now" << now->count() << "channels";
    m_channels = *now;
    for (Pane *pane : m_panes)
        pane->setChannels(m_channels);
}

// Asked from a pane's picture menu, perhaps over its full-screen view: the
// dialog goes above whichever window is active.
void MainWindow::editCloseUpAddress()
{
    const auto *pane = qobject_cast<const Pane *>(sender());
    if (!pane || m_channels.indexOfName(pane->channel()) < 0)
        return;
    const QString name = pane->channel();
    const ChannelList base = m_channels;
    QWidget *active = QApplication::activeWindow();
    auto dlg = std::make_unique<CloseUpDialog>(name, active ? active : this);
    dlg->setAddress(base.closeUpOf(name));
    if (dlg->exec() != QDialog::Accepted)
        return;
    ChannelList channels = base;
    channels.setCloseUp(name, dlg->address());
    takeChannels(base, channels);
}

void MainWindow::setMotionLevel(stream::MotionLevel level)
{
    changeMotion([level](stream::MotionSetting &motion) { motion.level = level; });
}

void MainWindow::setMotionNotify(bool notify)
{
    changeMotion([notify](stream::MotionSetting &motion) { motion.notify = notify; });
}

// Kept in the channel file with the channel, whose every pane watches by
// it from now on.
void MainWindow::changeMotion(const std::function<void(stream::MotionSetting &)> &change)
{
    const auto *pane = qobject_cast<const Pane *>(sender());
    if (!pane || m_channels.indexOfName(pane->channel()) < 0)
        return;
    ChannelList channels = m_channels;
    stream::MotionSetting motion = channels.motionOf(pane->channel());
    change(motion);
    channels.setMotion(pane->channel(), motion);
    takeChannels(m_channels, channels);
}

void MainWindow::tellMotionThrough(std::unique_ptr<DesktopNotifier> notifier, std::unique_ptr<RestartTimer> clock)
{
    m_notifier = std::move(notifier);
    m_motionAlerts = std::make_unique<MotionAlerts>(clock ? std::move(clock) : std::make_unique<RealRestartTimer>());
    ui::connect(m_notifier.get(), &DesktopNotifier::activated, this, &MainWindow::bringToFront);
}

bool MainWindow::isWatched() const
{
    const QWidget *active = QApplication::activeWindow();
    if (active == this)
        return !isMinimized();
    for (const QWidget *w = active; w; w = w->parentWidget()) {
        if (w == this)
            return true;
    }
    return false;
}

// The notification names the channel, never its address.
void MainWindow::tellMotion()
{
    const auto *pane = qobject_cast<const Pane *>(sender());
    if (!pane || !m_notifier)
        return;
    const QString name = pane->channel();
    if (m_channels.indexOfName(name) < 0)
        return;
    if (m_motionAlerts->tell(name, m_channels.motionOf(name), isWatched()))
        m_notifier->notify(QStringLiteral("Motion on %1").arg(name));
}

void MainWindow::showAbout()
{
    AboutDialog dlg(this);
    dlg.exec();
}

void MainWindow::setUpCloseUpKeys()
{
    for (Pane *pane : m_panes)
        connect(pane, &Pane::pictureClicked, this, [this, pane] { m_lastClicked = pane; });
    // Keys none of the window's controls uses.
    addCloseUpKeys(this);
    auto *wall = new QShortcut(ui::keys::kWall, this);
    wall->setObjectName(QStringLiteral("wallKey"));
    ui::connect(wall, &QShortcut::activated, this, &MainWindow::toggleWall);
}

// The keys that act on the pane looked at, in the window and on the wall
// (which has its own way out on F10).
void MainWindow::addCloseUpKeys(QWidget *window)
{
    auto *fullScreen = new QShortcut(ui::keys::kFullScreen, window);
    fullScreen->setObjectName(QStringLiteral("fullScreenKey"));
    ui::connect(fullScreen, &QShortcut::activated, this, &MainWindow::showPaneFullScreen);
    auto *snapshot = new QShortcut(ui::keys::kSnapshot, window);
    snapshot->setObjectName(QStringLiteral("snapshotKey"));
    ui::connect(snapshot, &QShortcut::activated, this, &MainWindow::savePaneSnapshot);
    auto *clip = new QShortcut(ui::keys::kSaveClip, window);
    clip->setObjectName(QStringLiteral("saveClipKey"));
    ui::connect(clip, &QShortcut::activated, this, &MainWindow::savePaneClip);
    auto *record = new QShortcut(ui::keys::kRecord, window);
    record->setObjectName(QStringLiteral("recordKey"));
    ui::connect(record, &QShortcut::activated, this, &MainWindow::togglePaneRecording);
}

Pane *MainWindow::closeUpPane() const
{
    if (m_lastClicked)
        return m_lastClicked;
    for (Pane *pane : m_panes) {
        if (pane->player()->hasPicture())
            return pane;
    }
    return nullptr;
}

// The pane to look at up close when it shows a picture; else a beep.
Pane *MainWindow::closeUpPicture() const
{
    Pane *pane = closeUpPane();
    if (pane && pane->player()->hasPicture())
        return pane;
    QApplication::beep();
    return nullptr;
}

void MainWindow::showPaneFullScreen()
{
    if (Pane *pane = closeUpPicture())
        pane->openFullScreen();
}

void MainWindow::showWall()
{
    if (m_wall)
        return;
    qCDebug(lcPane) << "wall view";
    // Each picture can be in one place only.
    for (Pane *pane : m_panes)
        pane->closeFullScreen();
    auto *wall = new WallWindow(QList<Pane *>(m_panes.begin(), m_panes.end()), isGrid(), this);
    m_wall = wall;
    ui::connect(wall, &WallWindow::leaveWanted, this, &MainWindow::closeWall);
    addCloseUpKeys(wall);
    for (Pane *pane : m_panes)
        pane->setOnWall(true);
    wall->showOn(screen());
}

void MainWindow::closeWall()
{
    if (!m_wall)
        return;
    qCDebug(lcPane) << "wall view left";
    m_wall->leave();
    m_wall = nullptr;
    for (Pane *pane : m_panes)
        pane->setOnWall(false);
}

void MainWindow::toggleWall()
{
    if (m_wall)
        closeWall();
    else
        showWall();
}

void MainWindow::openPaneFullScreen(int index)
{
    m_panes.at(index)->openFullScreen(true);
}

QString MainWindow::setViewScreen(int index)
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    QScreen *asked = screens.value(index);
    ui::setViewScreen(this, asked);
    if (!asked)
        return QStringLiteral(
                   "There is no screen %1, only %2: the wall and the full-screen pane go on the window's "
                   "screen.")
            .arg(index + 1)
            .arg(screens.size());
    // The window goes along, under its own views and off another screen's:
    // a second profile's window would cover the first one's wall.
    if (asked != screen() && m_desktop.placesWindows)
        moveOnto(asked);
    return QString();
}

void MainWindow::openViews(const StartViews &views)
{
    // On the view screen: one that is up elsewhere comes again.
    const QScreen *target = ui::viewScreen(this) ? ui::viewScreen(this) : screen();
    if (views.wall) {
        if (m_wall && m_wall->screen() != target)
            closeWall();
        showWall();
    }
    if (views.fullScreenPane >= 0) {
        Pane *pane = m_panes.at(views.fullScreenPane);
        if (const QWidget *full = fullScreenOf(pane); full && full->screen() != target)
            pane->closeFullScreen();
        openPaneFullScreen(views.fullScreenPane);
    }
}

void MainWindow::moveOnto(QScreen *target)
{
    const QScreen *from = screen();
    const ScreenArea to{target->geometry(), target->availableGeometry()};
    const QPoint at = movedOnto(frameGeometry(), {from ? from->geometry() : QRect(), QRect()}, to);
    if (!m_bringOnto.isNull())
        m_bringOnto = to.available.isValid() ? to.available : to.geometry;
    setScreen(target);
    move(at);
    // A screen of another X screen (not of one virtual desktop) makes the
    // window anew, unmapped.
    if (isVisible() && windowHandle() && !windowHandle()->isVisible()) {
        hide();
        show();
    }
    qCDebug(lcApp) << "window moved onto screen" << QGuiApplication::screens().indexOf(target) + 1;
}

void MainWindow::bringToFront()
{
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
    // A pane full screen is above the wall it may have come from.
    QWidget *front = m_wall;
    for (const Pane *pane : m_panes) {
        if (QWidget *full = fullScreenOf(pane))
            front = full;
    }
    if (front) {
        front->raise();
        front->activateWindow();
    }
    qCDebug(lcApp) << "window brought to the front";
}

void MainWindow::savePaneSnapshot()
{
    if (Pane *pane = closeUpPicture())
        pane->saveSnapshot();
}

void MainWindow::savePaneClip()
{
    if (Pane *pane = closeUpPicture())
        pane->saveClip();
}

// A recording stops even while its stream reconnects.
void MainWindow::togglePaneRecording()
{
    Pane *pane = closeUpPane();
    if (pane && (pane->isRecording() || pane->player()->hasPicture()))
        pane->toggleRecording();
}
