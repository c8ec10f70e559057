// SPDX-License-Identifier: GPL-2.0-or-later
#include "stream/StatusLine.h"

namespace stream {

// ownText() shows m_why with nothing around it in this state, so the reason has to stand alone as
// the whole line.
StatusLine StatusLine::failed(const Failure &failure)
{
    StatusLine line(State::Failed);
    // Short enough for the smallest pane; the whole message is the
    // picture's tooltip.
    line.m_why = failure.inShort();
    return line;
}

// A Retrying line has a non-empty reason, which ownText() puts before the dot. Without one the
// result is a plain Connecting line, for which awaitsReopen() is false.
StatusLine StatusLine::retrying(const Failure &failure)
{
    if (failure.reason.shortText.isEmpty())
        return connecting();
    StatusLine line(State::Retrying);
    line.m_why = failure.reason.shortText;
    return line;
}

// An empty reason is kept as it is: ownText() and ownShorterTexts() test for it and word the
// countdown without it.
StatusLine StatusLine::waiting(qint64 seconds, const Failure &failure)
{
    StatusLine line(State::Waiting);
    line.m_why = failure.reason.shortText;
    line.m_seconds = seconds;
    return line;
}

StatusLine StatusLine::closeUpFailed(const QString &why)
{
    StatusLine line(State::CloseUpFailed);
    line.m_why = why;
    return line;
}

StatusLine StatusLine::saved(qint64 seconds)
{
    StatusLine line(State::Saved);
    line.m_seconds = seconds;
    return line;
}

StatusLine StatusLine::notSaved(const QString &why)
{
    StatusLine line(State::NotSaved);
    line.m_why = why;
    return line;
}

StatusLine StatusLine::recordingStopped(const QString &why)
{
    StatusLine line(State::RecordingStopped);
    line.m_why = why;
    return line;
}

// CloseUpFailed is left out: it carries a reason like the notes but does not count as a passing
// word.
bool StatusLine::isNote() const
{
    return m_state == State::Saved || m_state == State::NotSaved || m_state == State::RecordingStopped;
}

QString StatusLine::ownText() const
{
    switch (m_state) {
    case State::Quiet: return QString();
    case State::Connecting: return QStringLiteral("Connecting...");
    case State::Failed: return m_why;
    case State::Retrying: return QStringLiteral("%1 \u00B7 retrying").arg(m_why);
    case State::Waiting:
        // With 3 seconds left this reads "Reconnecting in 3 s", or "Refused · retry in 3 s" when
        // the reason is "Refused".
        if (m_why.isEmpty())
            return QStringLiteral("Reconnecting in %1 s").arg(m_seconds);
        return QStringLiteral("%1 \u00B7 retry in %2 s").arg(m_why).arg(m_seconds);
    case State::CloseUpFailed: return QStringLiteral("Close-up: %1").arg(m_why);
    case State::Saved: return QStringLiteral("Saved %1 s").arg(m_seconds);
    case State::NotSaved: return QStringLiteral("Not saved: %1").arg(m_why);
    case State::RecordingStopped: return QStringLiteral("Recording stopped: %1").arg(m_why);
    }
    return QString();
}

// Each list must run from longer to shorter, because shorterTexts() keeps this order and promises
// the shortest last.
QStringList StatusLine::ownShorterTexts() const
{
    switch (m_state) {
    case State::Retrying:
    case State::CloseUpFailed: return {m_why};
    case State::Waiting:
        if (m_why.isEmpty())
            return {QStringLiteral("Again in %1 s").arg(m_seconds)};
        return {QStringLiteral("%1 \u00B7 %2 s").arg(m_why).arg(m_seconds), m_why};
    case State::NotSaved: return {QStringLiteral("Not saved")};
    case State::RecordingStopped: return {QStringLiteral("Rec stopped: %1").arg(m_why), QStringLiteral("Rec stopped")};
    // These have a single wording; Failed is already the bare reason.
    case State::Quiet:
    case State::Connecting:
    case State::Failed:
    case State::Saved: break;
    }
    return {};
}

// Works on a copy and leaves state, reason and seconds alone. The factories build lines with
// motion off, so it has to be applied again to each new line. Equality includes the flag.
StatusLine StatusLine::withMotion(bool moving) const
{
    StatusLine line = *this;
    line.m_motion = moving;
    return line;
}

namespace {
QString withMotionWord(const QString &text)
{
    return text.isEmpty() ? QStringLiteral("Motion") : QStringLiteral("Motion \u00B7 ") + text;
}
} // namespace

QString StatusLine::text() const
{
    return m_motion ? withMotionWord(ownText()) : ownText();
}

// With motion, a Waiting line for "Refused" and 3 seconds gives "Motion · Refused · 3 s", "Motion
// · Refused" and "Motion".
QStringList StatusLine::shorterTexts() const
{
    if (!m_motion)
        return ownShorterTexts();
    // The word stays where there is room for nothing else.
    QStringList out;
    for (const QString &form : ownShorterTexts())
        out << withMotionWord(form);
    // A Quiet line with motion already reads just "Motion" in text(), so there is nothing shorter
    // to add.
    if (!ownText().isEmpty())
        out << QStringLiteral("Motion");
    return out;
}

bool StatusLine::awaitsReopen() const
{
    return m_state == State::Failed || m_state == State::Retrying || m_state == State::Waiting;
}

} // namespace stream
