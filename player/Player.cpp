/*
 * Runs one pane: lays out its strips and player, and turns clicks, channel choices and player
 * events into starts and stops of the stream. Starts go through RequestStart, whose request comes
 * back to event() and there runs WMStart, the one place that opens a URL. When a stream ends or
 * fails, restartWanted asks m_pacer whether to start now or later; a later start comes back
 * through restartDue to RequestStart. CbOn decides whether such automatic restarts happen at all,
 * and Shutdown cuts the player's events off before it stops the pane.
 */
#include "player/Player.h"

#include "platform/text/Log.h"
#include "platform/text/Text.h"
#include "platform/ui/Connect.h"
#include "platform/ui/ErrorBox.h"

#include <QResizeEvent>


namespace {
constexpr int kControlsHeight = 24;
constexpr int kStreamsHeight = 21;
} // namespace

TFramePlayer::TFramePlayer(QWidget *parent, const QString &name, PlayerFactory &players, bool initialMute,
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

    ui::connect(CbOn, &ui::CheckBox::OnClick, this, &TFramePlayer::CbOnClick);
    ui::connect(LbStreams, &ui::ComboBox::OnChange, this, &TFramePlayer::LbStreamsChange);
    attachPlayerEvents();
    connect(&m_pacer, &RestartPacer::restartDue, this, &TFramePlayer::RequestStart);
    connect(&m_pacer, &RestartPacer::countdown, this, &TFramePlayer::showCountdown);

    // The resize() above came before the panels existed, and a hidden widget gets its resize event
    // only when it is shown, so the first layout is done here.
    FrameResize();
}

TFramePlayer::~TFramePlayer()
{
    m_pacer.cancel();
    FChannels.clear();
}

void TFramePlayer::attachPlayerEvents()
{
    ui::connect(Player, &MediaPlayer::OnEndOfStream, this, &TFramePlayer::PlayerEndOfStream);
    ui::connect(Player, &MediaPlayer::OnError, this, &TFramePlayer::PlayerError);
    ui::connect(Player, &MediaPlayer::OnPlaybackStarted, this, &TFramePlayer::PlayerPlaybackStarted);
}

// With no slot named, disconnect drops whatever this pane has connected to the signal, so it need
// not know how ui::connect attached the handlers.
void TFramePlayer::detachPlayerEvents()
{
    disconnect(Player, &MediaPlayer::OnEndOfStream, this, nullptr);
    disconnect(Player, &MediaPlayer::OnError, this, nullptr);
    disconnect(Player, &MediaPlayer::OnReadyStateChange, this, nullptr);
    disconnect(Player, &MediaPlayer::OnPlaybackStarted, this, nullptr);
}

void TFramePlayer::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    FrameResize();
}

void TFramePlayer::FrameResize()
{
    const int w = width();
    const int h = height();
    PnlControls->setGeometry(0, 0, w, kControlsHeight);
    PnlStreams->setGeometry(0, h - kStreamsHeight, w, kStreamsHeight);
    // At the design size of 160 x 181 the player gets 181 - 24 - 21 = 136 rows, from 24 to the
    // lower strip at 160. A pane lower than 45 gives it height 0, not a negative one.
    Player->setGeometry(0, kControlsHeight, w, qMax(0, h - kControlsHeight - kStreamsHeight));
    LbStreams->resize(PnlStreams->width(), LbStreams->height());
}

// Only the picture and its fixed width scale; the strips and the extra 24 rows do not. Zoom 100
// gives 160 x (112 + 24 + 24 + 21) = 160 x 181, the design size; zoom 200 gives 320 x 293.
QSize TFramePlayer::CalcSize(int zoom) const
{
    return QSize(text::mulDiv(160, zoom, 100),
                 text::mulDiv(112, zoom, 100) + 24 + PnlControls->height() + PnlStreams->height());
}

void TFramePlayer::SetChannels(const ChannelList &list)
{
    // Taken before clear() empties the chooser, so that the same channel can be chosen again by
    // name, wherever it now stands in the list.
    const QString remembered = GetChannel();
    FChannels.assign(list);
    LbStreams->clear();
    for (const QString &line : FChannels.lines())
        LbStreams->addItem(ChannelList::nameOf(line));
    SetChannel(remembered);
}

QString TFramePlayer::GetChannel() const
{
    return LbStreams->text();
}

// The first entry of that name wins when there are several. An empty or unknown name leaves
// nothing chosen (-1).
void TFramePlayer::SetChannel(const QString &name)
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

void TFramePlayer::RequestStart()
{
    ui::postRequest(this);
}

bool TFramePlayer::event(QEvent *e)
{
    if (e->type() == ui::RequestEvent::type()) {
        ui::guarded([this] { WMStart(); });
        return true;
    }
    return QWidget::event(e);
}

void TFramePlayer::WMStart()
{
    // A restart still waiting is dropped first, whoever asked for this start; otherwise it would
    // fire later and open the stream a second time.
    cancelRestart();
    m_pacer.started();
    Player->cancel();
    const QString url = FChannels.urlOf(GetChannel());
    // A stream's URL may carry a password, so it is logged only after stripPasswords.
    qCDebug(lcPane).noquote() << objectName() << "start" << GetChannel() << text::stripPasswords(url);
    Player->open(url);
    Player->setEnableContextMenu(false);
}

void TFramePlayer::StopPlayer()
{
    qCDebug(lcPane).noquote() << objectName() << "stop";
    Player->cancel();
    if (Player->playState() == MediaPlayer::Playing)
        Player->stop();
}

void TFramePlayer::SetMute(bool mute)
{
    Player->setMute(mute);
}

void TFramePlayer::Shutdown()
{
    // Must come first: an end or error event raised by the stop below would otherwise reach
    // restartWanted, and with the box still ticked the pane would start again.
    detachPlayerEvents();
    cancelRestart();
    StopPlayer();
}

void TFramePlayer::CbOnClick()
{
    if (CbOn->isChecked()) {
        userStart();
    } else {
        cancelRestart();
        StopPlayer();
    }
}

void TFramePlayer::LbStreamsChange()
{
    // Choosing a channel also switches the pane on; with the box unticked, restartWanted would not
    // bring the stream back after a failure.
    CbOn->setChecked(true);
    userStart();
}

void TFramePlayer::userStart()
{
    // The user asked: start now, and forget earlier failures.
    m_pacer.userAsked();
    cancelRestart();
    RequestStart();
}

void TFramePlayer::PlayerEndOfStream(MediaPlayer *, int)
{
    restartWanted("ended");
}

void TFramePlayer::PlayerError(MediaPlayer *sender)
{
    qCDebug(lcPane).noquote() << objectName() << "error:" << sender->errorMessage();
    restartWanted("failed");
}

void TFramePlayer::PlayerPlaybackStarted(MediaPlayer *)
{
    // A stream that showed a frame (or played sound) has worked: the next
    // restart need not wait longer than the minimum.
    m_pacer.played();
}

void TFramePlayer::restartWanted(const char *why)
{
    // A pane switched off stays off.
    if (!CbOn->isChecked())
        return;
    switch (m_pacer.restartWanted()) {
    // An error and an end of stream may both report one breakdown; the second finds the restart
    // already waiting and adds none.
    case RestartPacer::AlreadyPending:
        return;
    case RestartPacer::Now:
        qCDebug(lcPane).noquote() << objectName() << why << "- restart now";
        RequestStart();
        return;
    case RestartPacer::Later:
        qCDebug(lcPane).noquote() << objectName() << why << "- restart in" << Player->statusText();
        return;
    }
}

void TFramePlayer::cancelRestart()
{
    // The status text is wiped only when the pacer reports that it cancelled something, so other
    // text is left alone.
    if (m_pacer.cancel())
        Player->setStatusText(QString());
}

void TFramePlayer::showCountdown(qint64 seconds)
{
    Player->setStatusText(QStringLiteral("Reconnecting in %1 s").arg(seconds));
}
