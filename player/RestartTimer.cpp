/*
 * Runs one delayed call on a single-shot Qt timer; a new start() replaces the waiting call, and a
 * negative delay counts as 0.
 */
#include "player/RestartTimer.h"

RealRestartTimer::RealRestartTimer()
{
    m_clock.start();
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
        if (m_fire)
            m_fire();
    });
}

void RealRestartTimer::start(qint64 delayMs, std::function<void()> fire)
{
    m_fire = std::move(fire);
    m_timer.start(int(qMax<qint64>(0, delayMs)));
}
