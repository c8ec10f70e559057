#pragma once

#include <QElapsedTimer>
#include <QTimer>

#include <functional>

// The clock and the one pending delayed start of a pane. The real one runs
// on the event loop; tests hand in one they move by hand.
class RestartTimer {
public:
    virtual ~RestartTimer() = default;
    virtual qint64 nowMs() const = 0;
    // Calls fire once after delayMs; replaces whatever was pending.
    virtual void start(qint64 delayMs, std::function<void()> fire) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
};

class RealRestartTimer : public RestartTimer {
public:
    RealRestartTimer();
    qint64 nowMs() const override { return m_clock.elapsed(); }
    void start(qint64 delayMs, std::function<void()> fire) override;
    void stop() override { m_timer.stop(); }
    bool isActive() const override { return m_timer.isActive(); }

private:
    QElapsedTimer m_clock;
    QTimer m_timer;
    std::function<void()> m_fire;
};
