// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/ui/ScreenWindow.h"

#include "platform/text/Log.h"
#include "platform/ui/CursorHider.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QScreen>

namespace ui {

namespace {

// Where a top-level window keeps its view screen.
constexpr char kViewScreen[] = "quadviewViewScreen";

} // namespace

void setViewScreen(QWidget *window, QScreen *screen)
{
    // Kept through a QPointer, which turns null when the screen is destroyed, so that viewScreen
    // does not hand out a dangling pointer after a monitor is unplugged.
    window->setProperty(kViewScreen, QVariant::fromValue(QPointer<QScreen>(screen)));
}

QScreen *viewScreen(const QWidget *window)
{
    return window ? window->property(kViewScreen).value<QPointer<QScreen>>().data() : nullptr;
}

ScreenWindow::ScreenWindow(QWidget *owner, const QString &name, QKeyCombination openKey, const QColor &colour)
    : QWidget(owner, Qt::Window | Qt::FramelessWindowHint), m_openKey(openKey)
{
    setObjectName(name);
    setWindowTitle(owner ? owner->window()->windowTitle() : QString());
    setFocusPolicy(Qt::StrongFocus);
    QPalette background = palette();
    background.setColor(QPalette::Window, colour);
    setPalette(background);
    setAutoFillBackground(true);
    new CursorHider(this);
}

void ScreenWindow::showOn(QScreen *screen)
{
    // The owner may be a child widget, while the property sits on its top-level window.
    if (QScreen *chosen = viewScreen(parentWidget() ? parentWidget()->window() : nullptr))
        screen = chosen;
    if (screen) {
        setScreen(screen);
        // The size at once, not when the window manager answers: what the
        // window shows is drawn for it from the first frame.
        setGeometry(screen->geometry());
    }
    showFullScreen();
    raise();
    activateWindow();
    focusTarget()->setFocus(Qt::OtherFocusReason);
    // Asked of the window rather than taken from the argument, which may be null.
    if (const QScreen *on = this->screen()) {
        const QRect g = geometry();
        qCDebug(lcApp).noquote() << QStringLiteral("%1 on screen %2 (%3) at %4,%5 %6x%7")
                                        .arg(objectName())
                                        .arg(QGuiApplication::screens().indexOf(on) + 1)
                                        .arg(on->name())
                                        .arg(g.x())
                                        .arg(g.y())
                                        .arg(g.width())
                                        .arg(g.height());
    }
}

void ScreenWindow::leave()
{
    // Asked before hide(), since a hidden window is no longer the active one.
    const bool wasActive = isActiveWindow();
    // Before the deletion below, which would take along any widget that is still a child of this
    // window.
    giveBack();
    hide();
    // Only when this window was active: otherwise leaving would pull the user away from whatever
    // window they had moved to.
    if (wasActive && parentWidget())
        parentWidget()->window()->activateWindow();
    deleteLater();
}

bool asksToLeave(const QKeyEvent *event, QKeyCombination openKey)
{
    // Only the key of openKey is compared, not its modifiers: were it Ctrl+F, a plain F would
    // match and Ctrl+F would not. The keypad's flag is masked out, so a key pressed there counts
    // like any other.
    return (event->key() == Qt::Key_Escape || event->key() == openKey.key())
           && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

void ScreenWindow::keyPressEvent(QKeyEvent *event)
{
    if (asksToLeave(event, m_openKey)) {
        event->accept();
        emit leaveWanted();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ScreenWindow::closeEvent(QCloseEvent *event)
{
    // The owner decides; it calls leave().
    event->ignore();
    emit leaveWanted();
}

} // namespace ui
