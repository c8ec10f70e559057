// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "stream/FailureReason.h"
#include "stream/RestartTimer.h"

#include <QObject>

#include <memory>

// When a pane that is on opens its stream again after an end or a failure.
// Automatic starts are at least kMinRestartMs apart, counted from the start
// before; after an open that showed nothing the wait doubles, up to
// kMaxRestartMs; an open that showed something resets it, and so does the
// user. Refused credentials wait at least kAuthRestartMs from the failure, so
// that a camera does not lock the account. While a restart waits, the whole
// seconds left are told as they change, on the same clock.
class RestartPacer final : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kMinRestartMs = 1000;
    // A camera that comes back is tried within this of its return, and
    // opening it takes up to about 4 s more (connecting, then waiting for a
    // key frame that comes every 2 to 4 s), so it plays again within 10 s.
    static constexpr qint64 kMaxRestartMs = 5000;
    static constexpr qint64 kAuthRestartMs = 30000;

    enum Decision {
        AlreadyPending, // a restart is waiting or on its way
        Now,            // start now
        Later,          // restartDue() will say when
    };

    explicit RestartPacer(std::unique_ptr<RestartTimer> timer);

    // A start ran now; whatever was pending is gone.
    void started();
    // The open showed a frame or played sound.
    void played();
    // The user asked for a start: no earlier failure counts any more.
    void userAsked();
    // The stream ended or failed and should be opened again; `retry` says
    // how the failure asks to be retried.
    Decision restartWanted(stream::RetryClass retry = stream::RetryClass::Ordinary);
    // Drops a waiting restart; true when a countdown was being told.
    bool cancel();

    bool waiting() const { return m_dueAt >= 0; }
    // Whole seconds until the waiting restart, at least 1.
    qint64 secondsLeft() const;
    // What the next restart after a failed open waits.
    qint64 failDelayMs() const { return m_failDelayMs; }
    RestartTimer &timer() const { return *m_timer; }

signals:
    void restartDue();
    void countdown(qint64 seconds);

private:
    void wake();
    void arm();

    std::unique_ptr<RestartTimer> m_timer;
    qint64 m_dueAt = -1;     // when the waiting restart is due
    qint64 m_lastStart = -1; // when the last start ran
    qint64 m_failDelayMs = kMinRestartMs;
    bool m_played = false; // the open since the last start showed something
    bool m_posted = false; // a restart was told and has not started yet
};
