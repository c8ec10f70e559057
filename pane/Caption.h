// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QLabel>

// A channel's name over its picture, near the top-left corner of the place
// the picture fills: white on translucent black, large enough to read from
// across a room. Clicks go through it to the picture; without a name it is
// not shown. It belongs to the window above the picture, not to the
// picture, so that whatever is put in that place later comes in under it.
class Caption final : public QLabel {
    Q_OBJECT
public:
    explicit Caption(QWidget *window);

    // Shows `name` at the top-left of `place`, a rectangle of the window.
    void showName(const QString &name, const QRect &place);
};
