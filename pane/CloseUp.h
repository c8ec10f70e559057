// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "pane/MediaPlayer.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <memory>

// A channel's sharp stream in the full-screen window. Once the grid's
// picture has been painted there, it opens in the background on a player
// of its own, under the grid's picture, which goes on being shown until the
// sharp stream's first frame is drawn; then the sharp stream is shown in
// its place and the grid's picture is hidden (its stream plays on,
// undrawn). A sharp stream that fails or ends gives the place back to the
// grid's picture and says why (gaveUp), for the pane's status line. The
// grid's stream is never touched. Deleting this closes the sharp stream.
class CloseUp final : public QObject {
    Q_OBJECT
public:
    // The window shows the picture of `grid`; the sharp stream's player
    // will be the window's child, muted.
    CloseUp(QWidget *window, MediaPlayer *grid, PlayerFactory &players, const QString &url);
    ~CloseUp() override;

    // The sharp stream opens this long after the grid's picture was first
    // painted full screen: entering full screen holds up a frame, and the
    // sharp stream's start, if it came at once, held up the same one
    // longer still (measured with bench/closeup.sh). Without a paint it
    // opens at the latest this long after the window.
    static constexpr int kOpenAfterPaintMs = 250;
    static constexpr int kOpenAtTheLatestMs = 500;

    // The sharp stream's player; null until it is made (opened).
    MediaPlayer *player() const { return m_player.get(); }
    // The sharp stream is what the window shows.
    bool isShown() const { return m_shown; }
    // The player whose picture the window shows.
    MediaPlayer *shownPlayer() const;

signals:
    // The sharp stream's player was made and is about to open it.
    void opened(MediaPlayer *player);
    // The sharp stream took the grid's place.
    void switched();
    // The sharp stream failed or ended: the grid's picture is shown again.
    void gaveUp(const QString &why);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void open();
    void showSharp();
    void onFailed(MediaPlayer *sender, const stream::Failure &failure);
    void onEnded();
    void giveUp(const QString &why);

    QPointer<QWidget> m_window;
    QPointer<MediaPlayer> m_grid;
    QPointer<QWidget> m_gridPicture;
    PlayerFactory &m_players;
    QString m_url;
    // The sharp picture's home, hidden: the picture is lent to the window
    // from the start.
    QPointer<QWidget> m_home;
    std::unique_ptr<MediaPlayer> m_player;
    QTimer m_openLate;
    bool m_shown = false;
    QTimer m_waitForPicture;
};
