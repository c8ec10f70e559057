// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "platform/ui/ScreenWindow.h"

#include <QPointer>
#include <QWidget>

namespace ui {

// Shows a widget borrowed from its parent alone on a whole screen
// (ScreenWindow: Escape and F11 ask to leave); leaving gives the widget
// back to its parent, filling it again. Deleted while it holds the widget,
// the window lets go of it without giving it back (the parent's window may
// be going too): whoever owns the widget deletes it.
class FullScreenWindow final : public ScreenWindow {
    Q_OBJECT
public:
    // The owner is a widget of the window to stay above, and owns this one.
    FullScreenWindow(QWidget *picture, QWidget *owner);
    ~FullScreenWindow() override;

    // The widget is here.
    bool holdsPicture() const;

protected:
    void giveBack() override;
    // A picture that takes keys (to zoom) has them; the rest come here.
    QWidget *focusTarget() override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QPointer<QWidget> m_picture;
    QPointer<QWidget> m_home;
};

} // namespace ui
