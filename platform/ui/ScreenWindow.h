// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QColor>
#include <QKeyCombination>
#include <QWidget>

class QKeyEvent;
class QScreen;

namespace ui {

// A key that asks a window shown over the whole screen to go: Escape, or
// the key that opened it (ui::keys), with no modifier but the keypad's.
bool asksToLeave(const QKeyEvent *event, QKeyCombination openKey);

// The screen that the screen windows owned by `window` (a top-level window)
// or its children go on, whatever screen showOn is given: the one a start
// asked for. Null, or a screen that has gone since: showOn's own.
void setViewScreen(QWidget *window, QScreen *screen);
QScreen *viewScreen(const QWidget *window);

// A window alone on one whole screen, frameless, above the window of its
// owner (which owns it), in one colour, the mouse pointer hidden while it
// rests. Escape or the key that opened it asks to leave, as does the
// window manager's close (leaveWanted); the owner decides and calls
// leave(), which gives back what the window was lent (giveBack), hides it
// and deletes it later, so that it may be called from the window's own
// event handlers.
class ScreenWindow : public QWidget {
    Q_OBJECT
public:
    ScreenWindow(QWidget *owner, const QString &name, QKeyCombination openKey, const QColor &colour);

    // Full screen on this screen (or on the owner's view screen), active,
    // the keys with focusTarget().
    void showOn(QScreen *screen);
    void leave();

signals:
    void leaveWanted();

protected:
    // What the window holds goes back where it came from.
    virtual void giveBack() = 0;
    // Where the keys go once shown.
    virtual QWidget *focusTarget() { return this; }

    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    QKeyCombination m_openKey;
};

} // namespace ui
