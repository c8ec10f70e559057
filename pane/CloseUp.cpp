// SPDX-License-Identifier: GPL-2.0-or-later
#include "pane/CloseUp.h"

#include "platform/text/AppError.h"
#include "platform/text/Log.h"
#include "platform/text/Text.h"
#include "platform/ui/Connect.h"

#include <QEvent>

CloseUp::CloseUp(QWidget *window, MediaPlayer *grid, PlayerFactory &players, const QString &url)
    : m_window(window), m_grid(grid), m_gridPicture(grid->picture()), m_players(players), m_url(url)
{
    window->installEventFilter(this);
    m_waitForPicture.setInterval(20);
    ui::connect(&m_waitForPicture, &QTimer::timeout, this, &CloseUp::showSharp);
    // Making a player holds the GUI thread for a while: the grid's picture
    // is drawn full size first, so that the view does not stand still
    // twice. Should no paint come, the sharp stream opens all the same.
    m_gridPicture->installEventFilter(this);
    m_openLate.setSingleShot(true);
    m_openLate.setInterval(kOpenAtTheLatestMs);
    ui::connect(&m_openLate, &QTimer::timeout, this, &CloseUp::open);
    m_openLate.start();
}

void CloseUp::open()
{
    if (m_player || !m_window)
        return;
    m_openLate.stop();
    if (m_gridPicture)
        m_gridPicture->removeEventFilter(this);
    // Heard is the grid's stream, as before: the sharp one stays silent.
    m_home = new QWidget(m_window);
    m_home->hide();
    m_player = m_players.create(m_home, true);
    m_player->setObjectName(QStringLiteral("closeUpPlayer"));
    m_player->setEnableContextMenu(false);
    // Its picture is lent to the window, as the grid's is (and so can be
    // zoomed into), under the grid's picture, yet drawn: its first frame
    // is ready to be shown the moment it comes.
    QWidget *sharp = m_player->picture();
    sharp->setParent(m_window);
    sharp->setGeometry(m_window->rect());
    sharp->show();
    sharp->lower();
    ui::connect(m_player.get(), &MediaPlayer::playbackStarted, this, &CloseUp::showSharp);
    ui::connect(m_player.get(), &MediaPlayer::failed, this, &CloseUp::onFailed);
    ui::connect(m_player.get(), &MediaPlayer::ended, this, &CloseUp::onEnded);
    emit opened(m_player.get());
    qCDebug(lcPane).noquote() << "close-up opens" << text::stripPasswords(m_url);
    try {
        m_player->open(m_url);
    } catch (const AppError &e) {
        giveUp(e.message());
    }
}

CloseUp::~CloseUp()
{
    if (m_window)
        m_window->removeEventFilter(this);
    if (m_gridPicture)
        m_gridPicture->removeEventFilter(this);
    if (m_gridPicture && m_window && m_gridPicture->parentWidget() == m_window)
        m_gridPicture->show();
    if (m_player) {
        disconnect(m_player.get(), nullptr, this, nullptr);
        qCDebug(lcPane) << "close-up closed";
        m_player.reset();
    }
    delete m_home.data();
}

MediaPlayer *CloseUp::shownPlayer() const
{
    return m_shown && m_player ? m_player.get() : m_grid.data();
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
    m_player->picture()->raise();
    m_shown = true;
    // The grid's stream plays on; hidden, its frames are not drawn.
    if (m_gridPicture && m_gridPicture->parentWidget() == m_window)
        m_gridPicture->hide();
    emit switched();
}

void CloseUp::onFailed(MediaPlayer *, const stream::Failure &failure)
{
    giveUp(failure.inShort());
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
    if (m_player)
        m_player->picture()->hide();
    emit gaveUp(why);
}

bool CloseUp::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && event->type() == QEvent::Resize && m_player)
        m_player->picture()->setGeometry(m_window->rect());
    // The grid's picture painted in the full-screen window: the sharp
    // stream opens once that paint is done.
    if (watched == m_gridPicture && event->type() == QEvent::Paint && !m_player && m_window
        && m_gridPicture->window() == m_window)
        QTimer::singleShot(kOpenAfterPaintMs, this, [this] { ui::guarded([this] { open(); }); });
    return QObject::eventFilter(watched, event);
}
