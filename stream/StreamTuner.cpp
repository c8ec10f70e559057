// SPDX-License-Identifier: GPL-2.0-or-later
#include "stream/StreamTuner.h"

#include <QStringList>

namespace stream {

namespace {

// Container formats (libavformat names) that cameras and encoders send
// as endless streams in real time.
bool isLiveFormat(const QString &format)
{
    static const QStringList live = {QStringLiteral("mpegts"), QStringLiteral("flv"),   QStringLiteral("live_flv"),
                                     QStringLiteral("mpjpeg"), QStringLiteral("mjpeg"), QStringLiteral("h264"),
                                     QStringLiteral("hevc"),   QStringLiteral("mpeg"),  QStringLiteral("rtsp"),
                                     QStringLiteral("rtp"),    QStringLiteral("sdp")};
    return live.contains(format);
}

} // namespace

bool opensLive(StreamKind kind)
{
    return kind == StreamKind::Live;
}

bool isLiveStream(StreamKind kind, const OpenedStream &opened)
{
    switch (kind) {
    case StreamKind::Live: return true;
    case StreamKind::Network: return !opened.seekable && !opened.sized && isLiveFormat(opened.fileFormat);
    case StreamKind::File:
    case StreamKind::Hls: break;
    }
    return false;
}

void StreamTuner::open(StreamKind kind)
{
    m_kind = kind;
    startEntry(false);
}

bool StreamTuner::loaded()
{
    startEntry(true);
    return m_kind == StreamKind::Network;
}

// Forgets what was known of the stream before: a new open, or a new
// entry loaded.
void StreamTuner::startEntry(bool loaded)
{
    m_loaded = loaded;
    m_live = loaded && opensLive(m_kind);
    m_haveFormat = m_haveSeekable = m_haveSized = false;
    m_opened = OpenedStream();
    m_haveCache = false;
    ++m_generation;
    m_keeper.reset();
    m_arrivals.reset();
}

TuningStep StreamTuner::noteFileFormat(const QString &format)
{
    m_opened.fileFormat = format;
    m_haveFormat = true;
    return opened();
}

TuningStep StreamTuner::noteSeekable(bool seekable)
{
    m_opened.seekable = seekable;
    m_haveSeekable = true;
    return opened();
}

TuningStep StreamTuner::noteSized(bool sized)
{
    m_opened.sized = sized;
    m_haveSized = true;
    return opened();
}

TuningStep StreamTuner::opened()
{
    TuningStep step;
    if (!m_loaded || !m_haveFormat || !m_haveSeekable || !m_haveSized || m_live)
        return step;
    if (isLiveStream(m_kind, m_opened)) {
        m_live = true;
        // What was read while it played as a file is kept: shown as it is
        // decoded from now on, and a backlog is the live-edge keeper's.
        // Dropped, the picture would hold until the next keyframe, 10 s
        // away with x264's own GOP (ffmpeg's HTTP-FLV listener).
        step.turnLive = true;
    }
    return step;
}

TuningStep StreamTuner::noteCache(qint64 nowMs, const CacheState &cache, double position)
{
    if (!m_loaded)
        return {};
    m_cache = cache;
    m_haveCache = true;
    if (!m_live)
        return {};
    const bool paceChanged = m_arrivals.note(nowMs, cache.end);
    m_keeper.allowForClumps(m_arrivals.bursty() ? m_arrivals.largestClump() : 0, m_arrivals.evenClumps());
    TuningStep step = fromKeeper(m_keeper.note(nowMs, cache, position));
    if (paceChanged)
        step.pace = m_arrivals.bursty() ? TuningStep::Pace::Timed : TuningStep::Pace::Untimed;
    return step;
}

void StreamTuner::notePosition(qint64 nowMs, double position)
{
    if (m_live)
        m_arrivals.noteFrame(nowMs, position);
}

TuningStep StreamTuner::tick(qint64 nowMs, double position)
{
    if (!m_loaded || !m_live || !m_haveCache)
        return {};
    return fromKeeper(m_keeper.note(nowMs, m_cache, position));
}

TuningStep StreamTuner::fromKeeper(const LiveEdgeKeeper::Decision &d)
{
    TuningStep step;
    step.speed = d.speed;
    step.seekTo = d.seekTo;
    step.dropBuffers = d.dropBuffers;
    return step;
}

} // namespace stream
