// SPDX-License-Identifier: GPL-2.0-or-later
#include "pane/LiveTuning.h"

#include "platform/text/Log.h"

#include <utility>

LiveTuning::LiveTuning(MpvHandle &core, std::function<QString()> describe)
    : m_core(core), m_describe(std::move(describe))
{
}

void LiveTuning::open(stream::StreamKind kind)
{
    m_tuner.open(kind);
}

// Once loaded, a live stream takes its clock, and a stream whose kind the
// address left open shows what it is.
void LiveTuning::loaded()
{
    const bool ask = m_tuner.loaded();
    keepClock();
    if (!ask)
        return;
    const quint64 tag = m_tuner.generation();
    m_core.ask(MpvHandle::Question::FileFormat, tag);
    m_core.ask(MpvHandle::Question::Seekable, tag);
    m_core.ask(MpvHandle::Question::FileSize, tag);
}

// The answers asked for by loaded(), if still current.
void LiveTuning::answered(MpvHandle::Question question, quint64 tag, const MpvHandle::Value &value)
{
    if (tag != m_tuner.generation())
        return;
    switch (question) {
    case MpvHandle::Question::FileFormat: apply(m_tuner.noteFileFormat(MpvHandle::valueOr(value, QString()))); break;
    case MpvHandle::Question::Seekable: apply(m_tuner.noteSeekable(MpvHandle::isSet(value))); break;
    case MpvHandle::Question::FileSize: apply(m_tuner.noteSized(std::holds_alternative<qint64>(value))); break;
    }
}

// A live stream must not fall behind.
void LiveTuning::cache(qint64 now, const MpvHandle::Value &value)
{
    if (const auto *cache = std::get_if<MpvHandle::CacheState>(&value))
        apply(m_tuner.noteCache(now, stream::CacheState{cache->duration, cache->end, cache->seekableEnd}, m_position));
}

void LiveTuning::position(qint64 now, double position)
{
    m_position = position;
    m_tuner.notePosition(now, position);
}

void LiveTuning::tick(qint64 now)
{
    apply(m_tuner.tick(now, m_position));
}

void LiveTuning::sound(bool sound)
{
    m_sound = sound;
    keepClock();
}

// A live stream's picture goes on screen at its own pace or as it comes,
// and with sound on its own clock (media::displayOptions()).
void LiveTuning::keepClock()
{
    if (m_tuner.live())
        m_core.setDisplay(m_tuner.paced(), m_sound);
}

// Carries out what the tuner decided, in order with the other requests.
void LiveTuning::apply(const stream::TuningStep &step)
{
    if (step.turnLive) {
        m_core.playAsLive();
        keepClock();
    }
    if (step.pace != stream::TuningStep::Pace::Same) {
        qCDebug(lcMedia) << (m_tuner.paced() ? "arrives in clumps: shown at its own pace" : "arrives smoothly again")
                         << m_describe();
        keepClock();
    }
    if (step.speed > 0) {
        qCDebug(lcMedia) << "speed" << step.speed << m_describe();
        m_core.setSpeed(step.speed);
    }
    if (step.seekTo >= 0) {
        qCDebug(lcMedia) << "to the live edge" << m_describe() << step.seekTo;
        m_core.seek(step.seekTo);
    }
    if (step.dropBuffers) {
        qCDebug(lcMedia) << "behind again: dropping what is buffered" << m_describe();
        m_core.dropBuffers();
    }
}
