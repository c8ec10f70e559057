// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QObject>

// A pane's clock with one pending wake-up. The real one (RealRestartTimer)
// runs on the event loop; tests hand in one they move by hand.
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
