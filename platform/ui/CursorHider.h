// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace ui {

// Hides the mouse pointer over a window that shows pictures only (full
// screen, the wall) once it has not moved for a while; any move, press or
// wheel turn in the program shows it again. Made as a child of the window,
// it goes with it.
class CursorHider final : public QObject {
    Q_OBJECT
public:
    static constexpr int kDelayMs = 3000;

    explicit CursorHider(QWidget *window, int delayMs = kDelayMs);
    ~CursorHider() override;

    bool isHidden() const { return m_hidden; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void hide();
    void show();

    QPointer<QWidget> m_window;
    QTimer m_idle;
    bool m_hidden = false;
};

} // namespace ui
