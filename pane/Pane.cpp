#include "pane/Pane.h"

#include "platform/text/AppError.h"
#include "platform/text/Log.h"
#include "platform/text/Text.h"
#include "platform/ui/Connect.h"
#include "platform/ui/ErrorBox.h"
#include "platform/ui/FullScreen.h"
#include "platform/ui/Snapshot.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QResizeEvent>
#include <QShortcut>
#include <QToolTip>

namespace {
constexpr int kControlsHeight = 24;
constexpr int kStreamsHeight = 21;
} // namespace

Pane::Pane(QWidget *parent, const QString &name, PlayerFactory &players, bool initialMute,
           std::unique_ptr<RestartTimer> timer)
    : QWidget(parent), m_pacer(timer ? std::move(timer) : std::make_unique<RealRestartTimer>())
{
    setObjectName(name);
    setFont(ui::defaultFont());
    resize(DesignWidth, DesignHeight);

    PnlControls = new ui::Panel(this, QStringLiteral("PnlControls"));
    ui::paintBlack(PnlControls);
    CbOn = new ui::CheckBox(PnlControls, QStringLiteral("CbOn"), QStringLiteral("On"));
    CbOn->setGeometry(8, 4, 41, 17);
    RBAudio = new ui::RadioButton(PnlControls, QStringLiteral("RBAudio"), QStringLiteral("Audio"));
    RBAudio->setGeometry(48, 4, 49, 17);

    PnlStreams = new ui::Panel(this, QStringLiteral("PnlStreams"));
    ui::paintBlack(PnlStreams);
    LbStreams = new ui::ComboBox(PnlStreams, QStringLiteral("LbStreams"));
    LbStreams->setGeometry(0, 0, DesignWidth + 1, kStreamsHeight);
    LbStreams->setItemHeight(13);

    Player = players.create(this, initialMute);
    Player->setObjectName(QStringLiteral("Player"));

    setTabOrder(CbOn, RBAudio);
    setTabOrder(RBAudio, LbStreams);
    for (QWidget *control :
         {static_cast<QWidget *>(CbOn), static_cast<QWidget *>(RBAudio), static_cast<QWidget *>(LbStreams)})
        control->installEventFilter(this);

    ui::connect(CbOn, &ui::CheckBox::checkedChanged, this, &Pane::CbOnClick);
    ui::connect(LbStreams, &ui::ComboBox::chosen, this, &Pane::LbStreamsChange);
    attachPlayerEvents();
    connect(&m_pacer, &RestartPacer::restartDue, this, &Pane::RequestStart);
    connect(&m_pacer, &RestartPacer::countdown, this, &Pane::showCountdown);

    FrameResize();
}

Pane::~Pane()
{
    // Nothing is given back to a window that may be going too: the big
    // view lets go of the picture, and the player deletes it.
    delete m_fullScreen.data();
    m_pacer.cancel();
    FChannels.clear();
}

void Pane::attachPlayerEvents()
{
    ui::connect(Player, &MediaPlayer::endOfStream, this, &Pane::PlayerEndOfStream);
    ui::connect(Player, &MediaPlayer::failed, this, &Pane::PlayerError);
    ui::connect(Player, &MediaPlayer::playbackStarted, this, &Pane::PlayerPlaybackStarted);
    ui::connect(Player, &MediaPlayer::clicked, this, &Pane::PlayerClick);
    ui::connect(Player, &MediaPlayer::doubleClicked, this, &Pane::PlayerDoubleClick);
    ui::connect(Player, &MediaPlayer::contextMenuRequested, this, &Pane::PlayerContextMenu);
    ui::connect(Player, &MediaPlayer::snapshotTaken, this, &Pane::PlayerSnapshot);
}

void Pane::detachPlayerEvents()
{
    // Every signal of the player's to this pane, so none can be left out.
    disconnect(Player, nullptr, this, nullptr);
    m_snapshots.clear();
    // Files being written are finished, but nothing more is said of them.
    for (ui::SnapshotWriter *writer : findChildren<ui::SnapshotWriter *>(Qt::FindDirectChildrenOnly))
        disconnect(writer, nullptr, this, nullptr);
}

void Pane::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    FrameResize();
}

void Pane::FrameResize()
{
    const int w = width();
    const int h = height();
    PnlControls->setGeometry(0, 0, w, kControlsHeight);
    PnlStreams->setGeometry(0, h - kStreamsHeight, w, kStreamsHeight);
    Player->setGeometry(0, kControlsHeight, w, qMax(0, h - kControlsHeight - kStreamsHeight));
    LbStreams->resize(PnlStreams->width(), LbStreams->height());
}

QSize Pane::CalcSize(int zoom) const
{
    return QSize(text::mulDiv(160, zoom, 100),
                 text::mulDiv(112, zoom, 100) + 24 + PnlControls->height() + PnlStreams->height());
}

void Pane::SetChannels(const ChannelList &list)
{
    const QString remembered = GetChannel();
    FChannels = list;
    LbStreams->clear();
    for (const Channel &channel : FChannels.channels())
        LbStreams->addItem(channel.name);
    SetChannel(remembered);
}

QString Pane::GetChannel() const
{
    return LbStreams->text();
}

void Pane::SetChannel(const QString &name)
{
    int chosen = -1;
    if (!name.isEmpty()) {
        for (int i = 0; i < LbStreams->count(); ++i) {
            if (text::sameText(LbStreams->itemText(i), name)) {
                chosen = i;
                break;
            }
        }
    }
    LbStreams->setItemIndex(chosen);
}

void Pane::RequestStart()
{
    ui::postRequest(this);
}

bool Pane::event(QEvent *e)
{
    if (e->type() == ui::RequestEvent::type()) {
        ui::guarded([this] { WMStart(); });
        return true;
    }
    return QWidget::event(e);
}

void Pane::WMStart()
{
    cancelRestart();
    m_pacer.started();
    Player->cancel();
    const QString url = FChannels.urlOf(GetChannel());
    qCDebug(lcPane).noquote() << objectName() << "start" << GetChannel() << text::stripPasswords(url);
    Player->open(url);
    Player->setEnableContextMenu(false);
}

void Pane::StopPlayer()
{
    qCDebug(lcPane).noquote() << objectName() << "stop";
    CloseFullScreen();
    Player->cancel();
    if (Player->playState() == stream::PlayState::Playing)
        Player->stop();
}

void Pane::SetMute(bool mute)
{
    Player->setMute(mute);
}

void Pane::Shutdown()
{
    detachPlayerEvents();
    cancelRestart();
    StopPlayer();
}

void Pane::CbOnClick()
{
    if (CbOn->isChecked()) {
        userStart();
    } else {
        cancelRestart();
        StopPlayer();
    }
}

void Pane::LbStreamsChange()
{
    CbOn->setChecked(true);
    userStart();
}

void Pane::userStart()
{
    // The user asked: start now, and forget earlier failures.
    m_pacer.userAsked();
    cancelRestart();
    RequestStart();
}

void Pane::PlayerEndOfStream(MediaPlayer *, int)
{
    restartWanted("ended");
}

void Pane::PlayerError(MediaPlayer *sender)
{
    qCDebug(lcPane).noquote() << objectName() << "error:" << sender->errorMessage();
    restartWanted("failed");
}

void Pane::PlayerPlaybackStarted(MediaPlayer *)
{
    // A stream that showed a frame (or played sound) has worked: the next
    // restart need not wait longer than the minimum.
    m_pacer.played();
}

void Pane::restartWanted(const char *why)
{
    // A pane switched off stays off.
    if (!CbOn->isChecked())
        return;
    switch (m_pacer.restartWanted()) {
    case RestartPacer::AlreadyPending: return;
    case RestartPacer::Now:
        qCDebug(lcPane).noquote() << objectName() << why << "- restart now";
        RequestStart();
        return;
    case RestartPacer::Later:
        qCDebug(lcPane).noquote() << objectName() << why << "- restart in" << Player->statusText();
        return;
    }
}

void Pane::cancelRestart()
{
    if (m_pacer.cancel())
        Player->setStatusText(QString());
}

void Pane::showCountdown(qint64 seconds)
{
    Player->setStatusText(QStringLiteral("Reconnecting in %1 s").arg(seconds));
}

void Pane::ShowFullScreen()
{
    if (IsFullScreen() || !Player->hasPicture())
        return;
    qCDebug(lcPane).noquote() << objectName() << "full screen";
    auto *full = new ui::FullScreenWindow(Player->picture(), this);
    m_fullScreen = full;
    ui::connect(full, &ui::FullScreenWindow::leaveWanted, this, &Pane::CloseFullScreen);
    // Ctrl+S and the menu key work there as in the window.
    auto *save = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_S), full);
    ui::connect(save, &QShortcut::activated, this, &Pane::SaveSnapshot);
    full->setContextMenuPolicy(Qt::CustomContextMenu);
    ui::connect(full, &QWidget::customContextMenuRequested, this, &Pane::FullScreenMenuKey);
    full->showOn(window()->screen());
}

void Pane::FullScreenMenuKey(const QPoint &pos)
{
    if (m_fullScreen)
        ShowPictureMenu(m_fullScreen->mapToGlobal(pos));
}

void Pane::CloseFullScreen()
{
    if (!m_fullScreen)
        return;
    qCDebug(lcPane).noquote() << objectName() << "full screen left";
    m_fullScreen->leave();
    m_fullScreen = nullptr;
}

bool Pane::IsFullScreen() const
{
    return m_fullScreen && m_fullScreen->holdsPicture();
}

void Pane::SaveSnapshot()
{
    askSnapshot(SnapshotUse::Save);
}

void Pane::CopySnapshot()
{
    askSnapshot(SnapshotUse::Copy);
}

// Named after the channel and the moment the user asked, not when the
// player answered.
void Pane::askSnapshot(SnapshotUse use)
{
    if (!Player->hasPicture())
        return;
    const quint64 request = Player->takeSnapshot();
    m_snapshots[request] = {use, GetChannel(), QDateTime::currentDateTime()};
}

void Pane::PlayerSnapshot(MediaPlayer *, quint64 request, const QImage &image, const QString &error)
{
    const auto it = m_snapshots.find(request);
    if (it == m_snapshots.end())
        return;
    const PendingSnapshot asked = it->second;
    m_snapshots.erase(it);
    if (image.isNull())
        throw AppError(QStringLiteral("Cannot take a snapshot: %1").arg(error));
    if (asked.use == SnapshotUse::Copy) {
        ui::copyImage(image);
        return;
    }
    auto *writer = ui::SnapshotWriter::start(image, ui::snapshotFolder(), asked.channel, asked.asked, this);
    ui::connect(writer, &ui::SnapshotWriter::written, this, &Pane::SnapshotWritten);
}

void Pane::SnapshotWritten(const QString &path, const QString &error)
{
    if (path.isEmpty())
        throw AppError(error);
    qCDebug(lcPane).noquote() << objectName() << "snapshot saved:" << path;
    // A word where the user looks, gone by itself.
    QWidget *picture = Player->picture();
    if (picture->isVisible())
        QToolTip::showText(picture->mapToGlobal(QPoint(4, 4)), QStringLiteral("Saved %1").arg(path), picture);
    emit SnapshotSaved(path);
}

void Pane::ShowPictureMenu(const QPoint &globalPos)
{
    const bool picture = Player->hasPicture();
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("PictureMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction *full = menu->addAction(QStringLiteral("Full screen"));
    full->setObjectName(QStringLiteral("ActFullScreen"));
    full->setCheckable(true);
    full->setChecked(IsFullScreen());
    full->setEnabled(picture || IsFullScreen());
    full->setShortcut(QKeySequence(Qt::Key_F11));
    QAction *save = menu->addAction(QStringLiteral("Save snapshot"));
    save->setObjectName(QStringLiteral("ActSaveSnapshot"));
    save->setEnabled(picture);
    save->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    QAction *copy = menu->addAction(QStringLiteral("Copy snapshot"));
    copy->setObjectName(QStringLiteral("ActCopySnapshot"));
    copy->setEnabled(picture);
    menu->addSeparator();
    const QString details = Player->streamDetails();
    QAction *about = menu->addAction(details.isEmpty() ? QStringLiteral("No stream details") : details);
    about->setObjectName(QStringLiteral("ActDetails"));
    about->setEnabled(false);
    ui::connect(full, &QAction::triggered, this, &Pane::MenuFullScreenClick);
    ui::connect(save, &QAction::triggered, this, &Pane::SaveSnapshot);
    ui::connect(copy, &QAction::triggered, this, &Pane::CopySnapshot);
    menu->popup(globalPos);
}

void Pane::MenuFullScreenClick()
{
    if (IsFullScreen())
        CloseFullScreen();
    else
        ShowFullScreen();
}

void Pane::PlayerClick(MediaPlayer *)
{
    emit PictureClicked();
}

void Pane::PlayerDoubleClick(MediaPlayer *)
{
    MenuFullScreenClick();
}

void Pane::PlayerContextMenu(MediaPlayer *, const QPoint &globalPos)
{
    ShowPictureMenu(globalPos);
}

// The menu key on one of the pane's controls opens the picture's menu (the
// channel list would swallow it); right clicks stay theirs.
bool Pane::eventFilter(QObject *watched, QEvent *e)
{
    if (e->type() == QEvent::ContextMenu
        && static_cast<QContextMenuEvent *>(e)->reason() == QContextMenuEvent::Keyboard) {
        ui::guarded([this] { ShowPictureMenu(Player->mapToGlobal(Player->rect().center())); });
        return true;
    }
    return QWidget::eventFilter(watched, e);
}
