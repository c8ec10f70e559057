// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/ui/CursorHider.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>

namespace ui {

CursorHider::CursorHider(QWidget *window, int delayMs) : QObject(window), m_window(window)
{
    m_idle.setSingleShot(true);
    m_idle.setInterval(delayMs);
    connect(&m_idle, &QTimer::timeout, this, &CursorHider::hide);
    // Every widget of the window, pictures included, whether or not it
    // tracks the mouse itself.
    qApp->installEventFilter(this);
    m_idle.start();
}

CursorHider::~CursorHider()
{
    qApp->removeEventFilter(this);
    show();
}

bool CursorHider::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseMove:
    case QEvent::MouseButtonPress:
    case QEvent::Wheel:
        show();
        m_idle.start();
        break;
    case QEvent::Hide:
        if (watched == m_window)
            show();
        break;
    default: break;
    }
    return QObject::eventFilter(watched, event);
}

void CursorHider::hide()
{
    if (m_hidden || !m_window || !m_window->isVisible())
        return;
    // Only where the pointer is over the window: elsewhere it is the other
    // windows' pointer.
    if (!m_window->frameGeometry().contains(QCursor::pos(m_window->screen())))
        return;
    m_hidden = true;
    QGuiApplication::setOverrideCursor(Qt::BlankCursor);
}

void CursorHider::show()
{
    if (!m_hidden)
        return;
    m_hidden = false;
    QGuiApplication::restoreOverrideCursor();
}

} // namespace ui
