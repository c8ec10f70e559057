// SPDX-License-Identifier: GPL-2.0-or-later
#include "pane/WallWindow.h"

#include "pane/Caption.h"
#include "pane/Pane.h"
#include "platform/ui/Connect.h"
#include "platform/ui/FullScreen.h"
#include "platform/ui/Keys.h"
#include "platform/ui/PictureHome.h"

namespace {

// The line between the pictures, in pixels, and its colour.
constexpr int kLine = 2;
const QColor kLineColour(0x50, 0x50, 0x50);
} // namespace

WallWindow::WallWindow(const QList<Pane *> &panes, bool grid, QWidget *owner)
    : ScreenWindow(owner, QStringLiteral("Wall"), ui::keys::kWall, kLineColour), m_grid(grid)
{
    for (int i = 0; i < panes.size(); ++i) {
        // A pane's place on the wall.
        auto *cell = new ui::PictureHome(this);
        cell->setObjectName(QStringLiteral("cell%1").arg(i + 1));
        m_cells.append(cell);
        Pane *pane = panes[i];
        QWidget *picture = pane->player()->picture();
        m_lent.append({pane, picture, picture->parentWidget()});
        picture->setParent(cell);
        picture->setGeometry(cell->rect());
        picture->show();
        // Above every place, not in one: a picture given back to its place
        // from full screen comes in on top of what the place holds.
        m_captions.append(new Caption(this));
        showCaption(i);
        QObject::connect(pane, &Pane::channelChanged, this, [this, i] { ui::guarded([&] { showCaption(i); }); });
    }
    layOut();
}

QWidget *WallWindow::caption(int index) const
{
    return m_captions.value(index);
}

void WallWindow::showCaption(int index)
{
    Caption *caption = m_captions.value(index);
    const Pane *pane = m_lent.value(index).pane;
    if (caption && pane)
        caption->showName(pane->channel(), m_cells[index]->geometry());
}

WallWindow::~WallWindow()
{
    for (const Lent &lent : m_lent) {
        if (lent.picture && lent.picture->window() == this) {
            lent.picture->hide();
            lent.picture->setParent(nullptr);
        }
    }
}

void WallWindow::giveBack()
{
    for (const Lent &lent : m_lent) {
        // A full screen opened from here gives its picture back here first.
        if (lent.pane)
            lent.pane->closeFullScreen();
        if (!lent.picture || !lent.home || !m_cells.contains(lent.picture->parentWidget()))
            continue;
        lent.picture->setParent(lent.home);
        lent.picture->setGeometry(lent.home->rect());
        lent.picture->show();
    }
}

// Grid or row, the places share the screen evenly; the picture in each
// keeps its own aspect inside it.
void WallWindow::layOut()
{
    const int columns = m_grid ? 2 : int(m_cells.size());
    const int rows = m_grid ? 2 : 1;
    const int w = width();
    const int h = height();
    for (int i = 0; i < m_cells.size(); ++i) {
        const int column = i % columns;
        const int row = i / columns;
        const int left = column * (w + kLine) / columns;
        const int right = (column + 1) * (w + kLine) / columns - kLine;
        const int top = row * (h + kLine) / rows;
        const int bottom = (row + 1) * (h + kLine) / rows - kLine;
        m_cells[i]->setGeometry(left, top, qMax(0, right - left), qMax(0, bottom - top));
        showCaption(i);
    }
}

void WallWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layOut();
}
