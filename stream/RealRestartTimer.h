// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "stream/RestartTimer.h"

#include <QElapsedTimer>
#include <QTimer>

// The pane's clock on the event loop: the time since it was made, and one
// precise single-shot wake-up.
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
