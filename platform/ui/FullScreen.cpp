// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/ui/FullScreen.h"

#include "platform/ui/Keys.h"

namespace ui {

// Moves a widget into this window by reparenting it, keeps it filling the window on every resize,
// and hands it back to the parent noted here. QPointer turns null when either widget is deleted,
// which the checks before each use rely on.
FullScreenWindow::FullScreenWindow(QWidget *picture, QWidget *owner)
    : ScreenWindow(owner, QStringLiteral("FullScreen"), keys::kFullScreen, Qt::black), m_picture(picture),
      m_home(picture ? picture->parentWidget() : nullptr)
{
    if (m_picture) {
        m_picture->setParent(this);
        m_picture->setGeometry(rect());
        m_picture->show();
    }
}

FullScreenWindow::~FullScreenWindow()
{
    // Detached here because the QWidget destructor would delete it as a child.
    if (holdsPicture()) {
        m_picture->hide();
        m_picture->setParent(nullptr);
    }
}

QWidget *FullScreenWindow::focusTarget()
{
    if (m_picture && m_picture->focusPolicy() != Qt::NoFocus)
        return m_picture;
    return this;
}

bool FullScreenWindow::holdsPicture() const
{
    return m_picture && m_picture->parentWidget() == this;
}

void FullScreenWindow::giveBack()
{
    if (!holdsPicture() || !m_home)
        return;
    m_picture->setParent(m_home);
    m_picture->setGeometry(m_home->rect());
    // Needed because setParent hides the widget.
    m_picture->show();
}

void FullScreenWindow::resizeEvent(QResizeEvent *event)
{
    ScreenWindow::resizeEvent(event);
    if (holdsPicture())
        m_picture->setGeometry(rect());
}

} // namespace ui
