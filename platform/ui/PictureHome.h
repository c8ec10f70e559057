// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QWidget>

namespace ui {

// A black place where a picture lives: whatever widget it holds fills it as
// it is resized (whoever puts a picture here gives it the place's size
// first), and while its picture is lent out (full screen, the wall) it
// stays black. Takes no focus and offers no menu of its own.
class PictureHome final : public QWidget {
    Q_OBJECT
public:
    explicit PictureHome(QWidget *parent);

protected:
    void resizeEvent(QResizeEvent *event) override;
};

} // namespace ui
