// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QKeyCombination>
#include <QPointer>
#include <QWidget>

class QKeyEvent;
class QScreen;

namespace ui {

// A key that asks a window shown over the whole screen to go: Escape, or
// the key that opened it (ui::keys), with no modifier but the keypad's.
bool asksToLeave(const QKeyEvent *event, QKeyCombination openKey);

// Shows a widget borrowed from its parent alone, frameless and full screen
// on one screen, above the window of its owner, the mouse pointer hidden
// while it rests (CursorHider). Escape and F11 ask to
// leave, as does the window manager's close (leaveWanted); leave() gives
// the widget back to its parent, filling it again, and lets this window go.
// Deleted while it holds the widget, the window lets go of it without
// giving it back (the parent's window may be going too): whoever owns the
// widget deletes it.
class FullScreenWindow final : public QWidget {
    Q_OBJECT
public:
    // The owner is a widget of the window to stay above, and owns this one.
    FullScreenWindow(QWidget *picture, QWidget *owner);
    ~FullScreenWindow() override;

    void showOn(QScreen *screen);
    // Gives the widget back and hides; the window is deleted later, so it
    // may be called from the widget's own event handlers.
    void leave();
    // The widget is here.
    bool holdsPicture() const;

signals:
    void leaveWanted();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void giveBack();

    QPointer<QWidget> m_picture;
    QPointer<QWidget> m_home;
};

} // namespace ui
