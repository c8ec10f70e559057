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

void Caption::showName(const QString &name, const QRect &place)
{
    setText(name);
    adjustSize();
    move(place.topLeft() + QPoint(kMargin, kMargin));
    setVisible(!name.isEmpty());
    raise();
}
