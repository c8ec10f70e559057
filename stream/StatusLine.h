// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "stream/FailureReason.h"

#include <QString>
#include <QStringList>

namespace stream {

// What a pane's status line says, and why: one typed value that the pane
// sets as its stream opens, plays, fails and waits to be opened again, and
// that its picture only draws.
class StatusLine final {
public:
    enum class State {
        Quiet,            // nothing to say: playing, off, or nothing chosen
        Connecting,       // an open is under way
        Failed,           // the open failed; a restart is on its way
        Retrying,         // opened again at once after a failure, whose reason stays
        Waiting,          // a restart is due in a few seconds
        CloseUpFailed,    // the full-screen view's sharp stream could not be shown
        Saved,            // a clip of the last seconds was written, for a few seconds
        NotSaved,         // a clip could not be written, for a few seconds
        RecordingStopped, // a recording ended by itself, for a few seconds
    };

    StatusLine() = default;
    static StatusLine connecting() { return StatusLine(State::Connecting); }
    static StatusLine failed(const Failure &failure);
    // Opened again after `failure`: its reason is said while the new open
    // runs, if it has one; else the line says it connects.
    static StatusLine retrying(const Failure &failure);
    // A restart in `seconds`, after `failure` (one without a reason when
    // the stream ended by itself).
    static StatusLine waiting(qint64 seconds, const Failure &failure = {});
    static StatusLine closeUpFailed(const QString &why);
    static StatusLine saved(qint64 seconds);
    static StatusLine notSaved(const QString &why);
    static StatusLine recordingStopped(const QString &why);
    // A word that goes again by itself after a few seconds.
    bool isNote() const;
    // The same line, saying first that something moves in the picture.
    StatusLine withMotion(bool moving) const;

    State state() const { return m_state; }
    // The words of the line; empty for Quiet.
    QString text() const;
    // The same in fewer words, shortest last, for a pane too small for
    // text() ("Refused \u00B7 3 s", "Refused"); none where there is
    // nothing shorter to say.
    QStringList shorterTexts() const;
    // Nothing live is shown while the line says this: the stream failed or
    // waits to be opened again.
    bool awaitsReopen() const;

    bool operator==(const StatusLine &) const = default;

private:
    explicit StatusLine(State state) : m_state(state) {}

    State m_state = State::Quiet;
    QString m_why; // the reason in short, or the close-up's
    qint64 m_seconds = 0;
    bool m_motion = false;

    QString ownText() const;
    QStringList ownShorterTexts() const;
};

} // namespace stream
