// SPDX-License-Identifier: GPL-2.0-or-later
#include "stream/RestartPacer.h"

// Decides when a stream is opened again and counts down to it. restartWanted() either answers Now
// or sets m_dueAt and arms the timer, whose fired() runs wake() until restartDue() is emitted.
// After either, started() has to follow, since m_posted makes further requests answer
// AlreadyPending until then.
RestartPacer::RestartPacer(std::unique_ptr<RestartTimer> timer) : m_timer(std::move(timer))
{
    connect(m_timer.get(), &RestartTimer::fired, this, &RestartPacer::wake);
}

void RestartPacer::started()
{
    cancel();
    m_posted = false;
    m_played = false;
    m_lastStart = m_timer->nowMs();
}

void RestartPacer::played()
{
    m_played = true;
    m_failDelayMs = kMinRestartMs;
}

void RestartPacer::userAsked()
{
    m_failDelayMs = kMinRestartMs;
    cancel();
}

RestartPacer::Decision RestartPacer::restartWanted(stream::RetryClass retry)
{
    if (waiting() || m_posted)
        return AlreadyPending;
    qint64 delay = kMinRestartMs;
    if (!m_played) {
        delay = m_failDelayMs;
        // Failures in a row wait 1000, 2000, 4000, then 5000 ms, counted from the last start.
        m_failDelayMs = qMin(m_failDelayMs * 2, kMaxRestartMs);
    }
    const qint64 now = m_timer->nowMs();
    qint64 due = m_lastStart < 0 ? now : m_lastStart + delay;
    if (retry == stream::RetryClass::Auth)
        due = qMax(due, now + kAuthRestartMs);
    if (due <= now) {
        m_posted = true;
        return Now;
    }
    m_dueAt = due;
    emit countdown(secondsLeft());
    arm();
    return Later;
}

bool RestartPacer::cancel()
{
    m_timer->stop();
    const bool wasWaiting = waiting();
    m_dueAt = -1;
    return wasWaiting;
}

void RestartPacer::wake()
{
    if (!waiting())
        return;
    if (m_timer->nowMs() >= m_dueAt) {
        m_dueAt = -1;
        // Set before the signal, so that a slot calling started() at once is not overwritten.
        m_posted = true;
        emit restartDue();
        return;
    }
    emit countdown(secondsLeft());
    arm();
}

// Wakes when the restart is due or the seconds left change, whichever is
// first.
void RestartPacer::arm()
{
    const qint64 left = m_dueAt - m_timer->nowMs();
    // With 2300 ms left it wakes after 300, then every 1000; an exact second must not give a zero
    // delay.
    const qint64 toNextSecond = left % 1000 == 0 ? 1000 : left % 1000;
    m_timer->start(qMin(left, toNextSecond));
}

qint64 RestartPacer::secondsLeft() const
{
    const qint64 left = qMax<qint64>(0, m_dueAt - m_timer->nowMs());
    return qMax<qint64>(1, (left + 999) / 1000);
}
