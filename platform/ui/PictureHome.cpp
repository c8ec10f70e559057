// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/ui/PictureHome.h"

namespace ui {

// Paints a black background from its palette and stretches its direct children over its whole area
// on each resize.
PictureHome::PictureHome(QWidget *parent) : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setContextMenuPolicy(Qt::NoContextMenu);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    setAutoFillBackground(true);
}

void PictureHome::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Direct children only: deeper widgets are their own parents' to lay out.
    for (QWidget *picture : findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        picture->setGeometry(rect());
}

} // namespace ui
