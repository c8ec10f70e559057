// SPDX-License-Identifier: GPL-2.0-or-later
#include "pane/WallWindow.h"

#include "pane/Pane.h"
#include "platform/ui/CursorHider.h"
#include "platform/ui/FullScreen.h"
#include "platform/ui/Keys.h"
#include "platform/ui/PictureHome.h"

#include <QCloseEvent>
#include <QEvent>
#include <QKeyEvent>
#include <QScreen>

namespace {

// The line between the pictures, in pixels, and its colour.
constexpr int kLine = 2;
const QColor kLineColour(0x50, 0x50, 0x50);

} // namespace

WallWindow::WallWindow(const QList<Pane *> &panes, bool grid, QWidget *owner)
    : QWidget(owner, Qt::Window | Qt::FramelessWindowHint), m_grid(grid)
{
    setObjectName(QStringLiteral("Wall"));
    setWindowTitle(owner ? owner->window()->windowTitle() : QString());
    setFocusPolicy(Qt::StrongFocus);
    QPalette line = palette();
    line.setColor(QPalette::Window, kLineColour);
    setPalette(line);
    setAutoFillBackground(true);
    new ui::CursorHider(this);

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
    }
    layOut();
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

void WallWindow::showOn(QScreen *screen)
{
    if (screen) {
        setScreen(screen);
        // The size at once: the pictures are drawn for it from the first frame.
        setGeometry(screen->geometry());
    }
    showFullScreen();
    raise();
    activateWindow();
    setFocus(Qt::OtherFocusReason);
}

void WallWindow::leave()
{
    const bool wasActive = isActiveWindow();
    giveBack();
    hide();
    if (wasActive && parentWidget())
        parentWidget()->window()->activateWindow();
    deleteLater();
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
    }
}

void WallWindow::keyPressEvent(QKeyEvent *event)
{
    if (ui::asksToLeave(event, ui::keys::kWall)) {
        event->accept();
        emit leaveWanted();
        return;
    }
    QWidget::keyPressEvent(event);
}

void WallWindow::closeEvent(QCloseEvent *event)
{
    // The owner decides; it calls leave().
    event->ignore();
    emit leaveWanted();
}

void WallWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layOut();
}
