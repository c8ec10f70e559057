// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/ui/FullScreen.h"

#include "platform/ui/CursorHider.h"
#include "platform/ui/Keys.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QScreen>

namespace ui {

FullScreenWindow::FullScreenWindow(QWidget *picture, QWidget *owner)
    : QWidget(owner, Qt::Window | Qt::FramelessWindowHint), m_picture(picture),
      m_home(picture ? picture->parentWidget() : nullptr)
{
    setObjectName(QStringLiteral("FullScreen"));
    setWindowTitle(owner ? owner->window()->windowTitle() : QString());
    setFocusPolicy(Qt::StrongFocus);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    setAutoFillBackground(true);
    new CursorHider(this);
    if (m_picture) {
        m_picture->setParent(this);
        m_picture->setGeometry(rect());
        m_picture->show();
    }
}

FullScreenWindow::~FullScreenWindow()
{
    if (holdsPicture()) {
        m_picture->hide();
        m_picture->setParent(nullptr);
    }
}

void FullScreenWindow::showOn(QScreen *screen)
{
    if (screen) {
        setScreen(screen);
        // The size at once, not when the window manager answers: the picture
        // is drawn for it from the first frame.
        setGeometry(screen->geometry());
    }
    showFullScreen();
    raise();
    activateWindow();
    // A picture that takes keys (to zoom) has them; the rest come here.
    if (m_picture && m_picture->focusPolicy() != Qt::NoFocus)
        m_picture->setFocus(Qt::OtherFocusReason);
    else
        setFocus(Qt::OtherFocusReason);
}

void FullScreenWindow::leave()
{
    const bool wasActive = isActiveWindow();
    giveBack();
    hide();
    if (wasActive && m_home)
        m_home->window()->activateWindow();
    deleteLater();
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
    m_picture->show();
}

bool asksToLeave(const QKeyEvent *event, QKeyCombination openKey)
{
    return (event->key() == Qt::Key_Escape || event->key() == openKey.key())
           && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

void FullScreenWindow::keyPressEvent(QKeyEvent *event)
{
    if (asksToLeave(event, keys::kFullScreen)) {
        event->accept();
        emit leaveWanted();
        return;
    }
    QWidget::keyPressEvent(event);
}

void FullScreenWindow::closeEvent(QCloseEvent *event)
{
    // The owner decides; it calls leave().
    event->ignore();
    emit leaveWanted();
}

void FullScreenWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (holdsPicture())
        m_picture->setGeometry(rect());
}

} // namespace ui
