// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "stream/RestartTimer.h"

// A pane clock that the test moves by hand: every wake-up passed on the way
// fires at its own time, in order.
class ManualTimer final : public RestartTimer {
    Q_OBJECT
public:
    qint64 nowMs() const override { return m_now; }
    void start(qint64 delayMs) override
    {
        m_due = m_now + qMax<qint64>(0, delayMs);
        m_active = true;
    }
    void stop() override { m_active = false; }
    bool isActive() const override { return m_active; }

    void advanceTo(qint64 to)
    {
        while (m_active && m_due <= to) {
            m_now = qMax(m_now, m_due);
            m_active = false;
            emit fired();
        }
        m_now = qMax(m_now, to);
    }
    void advance(qint64 ms) { advanceTo(m_now + ms); }

private:
    qint64 m_now = 0;
    qint64 m_due = 0;
    bool m_active = false;
};
