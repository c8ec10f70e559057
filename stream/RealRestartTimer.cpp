// SPDX-License-Identifier: GPL-2.0-or-later
#include "stream/RealRestartTimer.h"

// Starts the clock at construction and relays a precise single-shot timer's timeout as fired(),
// raising negative delays to zero.
RealRestartTimer::RealRestartTimer()
{
    m_clock.start();
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &RestartTimer::fired);
}

void RealRestartTimer::start(qint64 delayMs)
{
    m_timer.start(int(qMax<qint64>(0, delayMs)));
}
