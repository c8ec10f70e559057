// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QLabel>

// A channel's name over its picture, near the top-left corner of the place
// the picture fills, or a short word near another corner: white on
// translucent black, large enough to read from across a room. Clicks go
// through it to the picture; without a text it is not shown. It belongs to
// the window above the picture, not to the picture, so that whatever is put
// in that place later comes in under it.
class Caption final : public QLabel {
    Q_OBJECT
public:
    explicit Caption(QWidget *window);

    // Shows `name` at the top-left of `place`, a rectangle of the window.
    void showName(const QString &name, const QRect &place) { showText(name, place, Qt::TopLeftCorner); }
    // Shows `text` in that corner of `place` instead.
    void showText(const QString &text, const QRect &place, Qt::Corner corner);
};
