#include "player/Player.h"

#include "platform/text/Text.h"
#include "platform/ui/ErrorBox.h"

#include <QResizeEvent>

namespace {
constexpr int kControlsHeight = 24;
constexpr int kStreamsHeight = 21;
} // namespace

TFramePlayer::TFramePlayer(QWidget *parent, const QString &name, PlayerFactory &players, bool initialMute,
                           std::unique_ptr<RestartTimer> timer)
    : QWidget(parent), m_timer(timer ? std::move(timer) : std::make_unique<RealRestartTimer>())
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

    m_countdown.setInterval(1000);
    QObject::connect(&m_countdown, &QTimer::timeout, this, [this] { showCountdown(); });

    FrameResize();
}

TFramePlayer::~TFramePlayer()
{
    m_timer->stop();
    FChannels.clear();
}

void TFramePlayer::attachPlayerEvents()
{
    Player->OnEndOfStream = [this](MediaPlayer *sender, int result) { PlayerEndOfStream(sender, result); };
    Player->OnError = [this](MediaPlayer *sender) { PlayerError(sender); };
    Player->OnPlaybackStarted = [this](MediaPlayer *) {
        // A stream that showed a frame (or played sound) has worked: the
        // next restart need not wait longer than the minimum.
        m_playedSinceStart = true;
        m_failDelayMs = MinRestartMs;
    };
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
    Player->setGeometry(0, kControlsHeight, w, qMax(0, h - kControlsHeight - kStreamsHeight));
    LbStreams->resize(PnlStreams->width(), LbStreams->height());
}

QSize TFramePlayer::CalcSize(int zoom) const
{
    return QSize(text::mulDiv(160, zoom, 100),
                 text::mulDiv(112, zoom, 100) + 24 + PnlControls->height() + PnlStreams->height());
}

void TFramePlayer::SetChannels(const ChannelList &list)
{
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
    cancelRestart();
    m_restartPosted = false;
    m_lastStartMs = m_timer->nowMs();
    m_playedSinceStart = false;
    Player->cancel();
    const QString url = FChannels.urlOf(GetChannel());
    Player->open(url);
    Player->setEnableContextMenu(false);
}

void TFramePlayer::StopPlayer()
{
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
    Player->OnEndOfStream = nullptr;
    Player->OnError = nullptr;
    Player->OnReadyStateChange = nullptr;
    Player->OnPlaybackStarted = nullptr;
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
    CbOn->setChecked(true);
    userStart();
}

void TFramePlayer::userStart()
{
    // The user asked: start now, and forget earlier failures.
    m_failDelayMs = MinRestartMs;
    cancelRestart();
    RequestStart();
}

void TFramePlayer::PlayerEndOfStream(MediaPlayer *, int)
{
    scheduleRestart();
}

void TFramePlayer::PlayerError(MediaPlayer *)
{
    scheduleRestart();
}

void TFramePlayer::scheduleRestart()
{
    // A pane switched off stays off; a restart already pending stands.
    if (!CbOn->isChecked() || m_timer->isActive() || m_restartPosted)
        return;
    qint64 delay = MinRestartMs;
    if (!m_playedSinceStart) {
        delay = m_failDelayMs;
        m_failDelayMs = qMin(m_failDelayMs * 2, MaxRestartMs);
    }
    const qint64 now = m_timer->nowMs();
    const qint64 due = m_lastStartMs < 0 ? now : m_lastStartMs + delay;
    if (due <= now) {
        m_restartPosted = true;
        RequestStart();
        return;
    }
    m_restartAt = due;
    m_timer->start(due - now, [this] {
        m_countdown.stop();
        m_restartAt = -1;
        m_restartPosted = true;
        RequestStart();
    });
    showCountdown();
    m_countdown.start();
}

void TFramePlayer::cancelRestart()
{
    m_timer->stop();
    if (m_restartAt >= 0 || m_countdown.isActive()) {
        m_countdown.stop();
        m_restartAt = -1;
        Player->setStatusText(QString());
    }
}

void TFramePlayer::showCountdown()
{
    if (m_restartAt < 0)
        return;
    const qint64 left = qMax<qint64>(0, m_restartAt - m_timer->nowMs());
    const qint64 seconds = (left + 999) / 1000;
    Player->setStatusText(QStringLiteral("Reconnecting in %1 s").arg(qMax<qint64>(1, seconds)));
}
