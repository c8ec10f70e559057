// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "platform/ui/ScreenWindow.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class Caption;
class Pane;
class QScreen;

// The panes' pictures alone on one whole screen (ScreenWindow: Escape and
// F10 ask to leave): in a 2 x 2 grid or in one row, each as large as its
// place allows (the picture keeps its aspect), a thin line between them.
// The pictures are lent, as to the full-screen pane: the same streams go
// on, each with its status line; leaving closes the panes' full screens
// opened from here and gives every picture back. A pane's full screen
// opened from here takes its picture from here and gives it back here.
// Deleted while it holds pictures, the window lets go of them without
// giving them back: their players delete them. Each place names its
// channel in a caption in its top-left corner, over the picture: a wall is
// watched from across a room.
class WallWindow final : public ui::ScreenWindow {
    Q_OBJECT
public:
    // The owner is a widget of the window to stay above, and owns this one.
    WallWindow(const QList<Pane *> &panes, bool grid, QWidget *owner);
    ~WallWindow() override;

    bool isGrid() const { return m_grid; }
    // The place of the index-th pane (its picture's home while lent).
    QWidget *cell(int index) const { return m_cells.value(index); }
    // The caption over the index-th place.
    QWidget *caption(int index) const;

protected:
    void giveBack() override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Lent {
        QPointer<Pane> pane;
        QPointer<QWidget> picture;
        QPointer<QWidget> home;
    };
    void layOut();
    void showCaption(int index);

    QList<QWidget *> m_cells;
    QList<Caption *> m_captions;
    QList<Lent> m_lent;
    bool m_grid;
};
