// SPDX-License-Identifier: GPL-2.0-or-later
#include "pane/Caption.h"

#include "platform/ui/Controls.h"

namespace {
constexpr int kMargin = 8;
} // namespace

Caption::Caption(QWidget *window) : QLabel(window)
{
    setObjectName(QStringLiteral("caption"));
    QFont font = ui::defaultFont(16);
    font.setBold(true);
    setFont(font);
    setStyleSheet(QStringLiteral("color: white; background: rgba(0, 0, 0, 160); padding: 2px 6px;"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void Caption::showText(const QString &text, const QRect &place, Qt::Corner corner)
{
    setText(text);
    // The new text's size must be set before width() and height() place the caption below.
    adjustSize();
    const QRect inside = place.adjusted(kMargin, kMargin, -kMargin, -kMargin);
    const bool right = corner == Qt::TopRightCorner || corner == Qt::BottomRightCorner;
    const bool bottom = corner == Qt::BottomLeftCorner || corner == Qt::BottomRightCorner;
    // QRect's right() is the last pixel inside, hence the + 1: in a place 640 wide from 0,
    // inside.right() is 631, and a caption 100 wide goes to 532, leaving 8 pixels free.
    move(right ? inside.right() + 1 - width() : inside.left(), bottom ? inside.bottom() + 1 - height() : inside.top());
    setVisible(!text.isEmpty());
    raise();
}
