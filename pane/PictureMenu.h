// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QMenu>
#include <QString>

class QAction;

// A picture's own menu, made once for its pane: full screen, the wall,
// the snapshots, the channel's close-up address, and what plays or else
// why nothing does. Its entries follow the pane's state as it is shown.
class PictureMenu final : public QMenu {
    Q_OBJECT
public:
    struct State {
        bool picture = false;    // a picture is up
        bool fullScreen = false; // the picture is full screen
        bool onWall = false;     // the pictures are on the wall
        bool channel = false;    // the chosen channel is in the list
        QString details;         // what plays, or why nothing does
    };

    explicit PictureMenu(QWidget *parent);

    void popup(const State &state, const QPoint &globalPos);

signals:
    void fullScreenWanted();
    void wallWanted();
    void saveWanted();
    void copyWanted();
    void closeUpAddressWanted();

private:
    QAction *m_fullScreen;
    QAction *m_wall;
    QAction *m_save;
    QAction *m_copy;
    QAction *m_closeUp;
    QAction *m_details;
};
