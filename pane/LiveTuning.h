// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "platform/media/MpvHandle.h"
#include "stream/StreamTuner.h"

#include <QString>

#include <functional>

// Keeps the stream a player plays the way its kind wants it: feeds the
// stream tuner with what libmpv tells (the stream once loaded, its cache,
// the position, a tick about once a second) and carries out what the tuner
// decides on the core, in order with the player's other requests: play as
// live, the picture's pace and clock, catch-up speed, a jump to the live
// edge, dropping what is buffered.
class LiveTuning final {
public:
    // `describe` names the pane and the stream in the log.
    LiveTuning(MpvHandle &core, std::function<QString()> describe);

    // A new open of an address of this kind.
    void open(stream::StreamKind kind);
    stream::StreamKind kind() const { return m_tuner.kind(); }
    // The entry playing now is loaded.
    void loaded();
    // The answers to what loaded() asked.
    void answered(MpvHandle::Question question, quint64 tag, const MpvHandle::Value &value);
    // libmpv's news while the loaded entry plays.
    void cache(qint64 now, const MpvHandle::Value &value);
    void position(qint64 now, double position);
    void tick(qint64 now);
    // The stream has sound, or no longer: the picture keeps its clock.
    void sound(bool sound);

    // The stream plays as live: no cache wait, no timing, at its live edge.
    bool live() const { return m_tuner.live(); }

private:
    void keepClock();
    void apply(const stream::TuningStep &step);

    MpvHandle &m_core;
    std::function<QString()> m_describe;
    stream::StreamTuner m_tuner;
    double m_position = -1;
    bool m_sound = false;
};
