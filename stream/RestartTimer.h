// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

// A pane's clock with one pending wake-up. The real one runs on the event
// loop; tests hand in one they move by hand.
class RestartTimer : public QObject {
    Q_OBJECT
public:
    virtual qint64 nowMs() const = 0;
    // Fires once after delayMs; replaces whatever was pending.
    virtual void start(qint64 delayMs) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;

signals:
    void fired();
};

class RealRestartTimer final : public RestartTimer {
    Q_OBJECT
public:
    RealRestartTimer();
    qint64 nowMs() const override { return m_clock.elapsed(); }
    void start(qint64 delayMs) override;
    void stop() override { m_timer.stop(); }
    bool isActive() const override { return m_timer.isActive(); }

private:
    QElapsedTimer m_clock;
    QTimer m_timer;
};
