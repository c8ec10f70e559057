#include "pane/CloseUp.h"

#include "platform/text/AppError.h"
#include "platform/text/Log.h"
#include "platform/text/Text.h"
#include "platform/ui/Connect.h"

#include <QEvent>

CloseUp::CloseUp(QWidget *window, MediaPlayer *grid, PlayerFactory &players, const QString &url)
    : m_window(window), m_grid(grid), m_gridPicture(grid->picture())
{
    // Heard is the grid's stream, as before: the sharp one stays silent.
    m_player = players.create(window, true);
    m_player->setObjectName(QStringLiteral("closeUpPlayer"));
    m_player->setEnableContextMenu(false);
    m_player->setGeometry(window->rect());
    // Under the grid's picture, yet drawn: its first frame is ready to be
    // shown the moment it comes.
    m_player->show();
    m_player->lower();
    window->installEventFilter(this);
    m_waitForPicture.setInterval(20);
    ui::connect(&m_waitForPicture, &QTimer::timeout, this, &CloseUp::showSharp);
    ui::connect(m_player.data(), &MediaPlayer::playbackStarted, this, &CloseUp::showSharp);
    ui::connect(m_player.data(), &MediaPlayer::failed, this, &CloseUp::onFailed);
    ui::connect(m_player.data(), &MediaPlayer::endOfStream, this, &CloseUp::onEnded);
    qCDebug(lcPane).noquote() << "close-up opens" << text::stripPasswords(url);
    try {
        m_player->open(url);
    } catch (const AppError &e) {
        giveUp(e.message());
    }
}

CloseUp::~CloseUp()
{
    if (m_window)
        m_window->removeEventFilter(this);
    if (m_gridPicture && m_window && m_gridPicture->parentWidget() == m_window)
        m_gridPicture->show();
    if (m_grid && !m_said.isEmpty() && m_grid->statusText() == m_said)
        m_grid->setStatusText(QString());
    if (m_player) {
        disconnect(m_player.data(), nullptr, this, nullptr);
        qCDebug(lcPane) << "close-up closed";
        delete m_player.data();
    }
}

MediaPlayer *CloseUp::shownPlayer() const
{
    return m_shown && m_player ? m_player.data() : m_grid.data();
}

void CloseUp::showSharp()
{
    if (m_shown || !m_window || !m_player)
        return;
    // Sound may come before the first frame: the grid's picture stays
    // until there is one to show.
    if (!m_player->hasPicture()) {
        m_waitForPicture.start();
        return;
    }
    m_waitForPicture.stop();
    qCDebug(lcPane) << "close-up shown";
    // Its frame is drawn already: on top, it is what the next paint shows.
    m_player->raise();
    m_shown = true;
    // The grid's stream plays on; hidden, its frames are not drawn.
    if (m_gridPicture && m_gridPicture->parentWidget() == m_window)
        m_gridPicture->hide();
    if (m_grid && !m_said.isEmpty() && m_grid->statusText() == m_said)
        m_grid->setStatusText(QString());
    m_said.clear();
    emit switched();
}

void CloseUp::onFailed()
{
    const stream::FailureReason reason = m_player->failure();
    giveUp(reason.shortText.isEmpty() ? m_player->errorMessage() : reason.shortText);
}

void CloseUp::onEnded()
{
    giveUp(QStringLiteral("stream ended"));
}

void CloseUp::giveUp(const QString &why)
{
    qCDebug(lcPane).noquote() << "close-up failed:" << why;
    if (m_gridPicture && m_window && m_gridPicture->parentWidget() == m_window) {
        m_gridPicture->show();
        m_gridPicture->raise();
    }
    m_shown = false;
    m_waitForPicture.stop();
    m_player->hide();
    if (m_grid) {
        m_said = QStringLiteral("Close-up: %1").arg(why);
        m_grid->setStatusText(m_said);
    }
}

bool CloseUp::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && event->type() == QEvent::Resize && m_player)
        m_player->setGeometry(m_window->rect());
    return QObject::eventFilter(watched, event);
}
