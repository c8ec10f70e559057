/*
 * Decides how a live stream stays close to its newest packet, from figures handed in, and returns
 * steps for the caller to carry out. A StreamTuner takes the kind in open(), starts afresh in
 * loaded() and, for Network, waits for three answers before it may turn live. While live, each
 * cache report goes first to the ArrivalWatch, which measures clumps, then to the LiveEdgeKeeper,
 * whose patience depends on them. Times are milliseconds, positions seconds of stream.
 */
#include "stream/StreamTuning.h"

#include <QStringList>

#include <algorithm>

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
    // All three must agree: "mpegts" with a known size plays as a file, without size or seeking it
    // is live.
    case StreamKind::Network: return !opened.seekable && !opened.sized && isLiveFormat(opened.fileFormat);
    case StreamKind::File:
    case StreamKind::Hls: break;
    }
    return false;
}

void LiveEdgeKeeper::reset()
{
    *this = LiveEdgeKeeper();
}

void LiveEdgeKeeper::allowForClumps(double clump)
{
    m_clump = clump;
}

qint64 LiveEdgeKeeper::windowMs() const
{
    // A clump of 1.0 s gives 2500 ms; clumps of 0.25 s or less stay at the 1000 ms minimum.
    return std::max(kWindowMs, qint64(2000 * m_clump) + kWindowMs / 2);
}

double LiveEdgeKeeper::slack() const
{
    return kSlack + m_clump / 2;
}

LiveEdgeKeeper::Decision LiveEdgeKeeper::note(qint64 nowMs, const CacheState &cache, double position)
{
    Decision out;
    // Reports in the quiet time after a jump are not even stored, so the next window holds only
    // figures taken after it.
    if (cache.backlog < 0 || nowMs < m_quietUntilMs)
        return out;
    m_samples.push_back({nowMs, cache.backlog});
    // The samples of the window, and the one in force when it began.
    const qint64 windowStart = nowMs - windowMs();
    // A sample holds until the next one: at 1100 ms, with samples at 0 and 250, the one at 0 stays
    // because it was in force at 100.
    while (m_samples.size() > 1 && m_samples[1].ms <= windowStart)
        m_samples.erase(m_samples.begin());
    if (m_samples.front().ms > windowStart)
        return out; // not watched for a whole window yet
    double floor = cache.backlog;
    for (const Sample &s : m_samples)
        floor = std::min(floor, s.backlog);

    if (floor <= slack()) {
        // Normal speed returns only at 0.04, while speeding up needs more than the slack, so the
        // speed does not flip around one threshold.
        if (m_speed != 1.0 && floor <= kKeep)
            out.speed = m_speed = 1.0;
        return out;
    }

    const double gain = cache.seekableEnd - position;
    const double rest = cache.end - cache.seekableEnd;
    // Position 9.0, seekable end 9.8, newest packet 10.0: gain 0.8, rest 0.2, so it pays. A gain
    // of 0.3 that leaves 0.5 does not.
    const bool seekPays = cache.seekableEnd >= 0 && position >= 0 && gain >= kMinJump
                          && (rest <= kJumpLeavesAtMost || gain >= kJumpAnyway);
    const bool soonAfterJump = m_lastJumpMs >= 0 && nowMs - m_lastJumpMs < kBehindAgainMs;
    // If the last jump left 0.2, a floor of 0.4 within five seconds is enough, even where no seek
    // pays.
    const bool behindAgain = soonAfterJump && (seekPays || floor >= m_leftByJump + kMinJump);
    if (behindAgain || seekPays) {
        // Let the cache figures catch up with the jump before judging again.
        m_quietUntilMs = nowMs + kWindowMs / 2;
        m_lastJumpMs = nowMs;
        m_samples.clear();
        if (behindAgain) {
            out.dropBuffers = true;
            m_leftByJump = 0;
        } else {
            out.seekTo = cache.seekableEnd;
            m_leftByJump = std::max(0.0, cache.end - cache.seekableEnd);
        }
        if (m_speed != 1.0)
            out.speed = m_speed = 1.0;
        return out;
    }
    // At 1.2 the player gains 0.2 s each second, so 0.3 s drains in about 1.5 s.
    if (m_speed == 1.0)
        out.speed = m_speed = kCatchUpSpeed;
    return out;
}

void ArrivalWatch::reset()
{
    *this = ArrivalWatch();
}

void ArrivalWatch::noteFrame(double position)
{
    const double step = position - m_position;
    m_position = position;
    if (step <= 0 || step > kLongestClump)
        return; // the first frame, or a jump
    constexpr size_t kSteps = 15;
    if (m_steps.size() == kSteps)
        m_steps.erase(m_steps.begin());
    m_steps.push_back(step);
}

// The median step: a jump or a late frame now and then counts for nothing.
double ArrivalWatch::frameLength() const
{
    if (m_steps.empty())
        return 0;
    // A copy, because nth_element reorders and noteFrame() needs m_steps oldest first to drop the
    // right one.
    std::vector<double> steps = m_steps;
    std::nth_element(steps.begin(), steps.begin() + steps.size() / 2, steps.end());
    return steps[steps.size() / 2];
}

bool ArrivalWatch::note(qint64 nowMs, double newestPacket)
{
    if (newestPacket < 0)
        return false;
    if (m_newMs >= 0 && newestPacket > m_newest) {
        const double came = newestPacket - m_newest;
        // Three frames are 0.12 s at 25 fps but 0.6 s at 5 fps. With no frame length yet, the
        // fixed minimum alone applies.
        const double clump = std::max(kClump, kClumpFrames * frameLength());
        if (nowMs - m_newMs >= kSilentMs && came >= clump && came <= kLongestClump)
            m_clumps.push_back({nowMs, came});
    }
    if (newestPacket != m_newest) {
        m_newMs = nowMs;
        m_newest = newestPacket;
    }
    while (!m_clumps.empty() && m_clumps.front().ms <= nowMs - kWindowMs)
        m_clumps.erase(m_clumps.begin());
    const bool was = m_bursty;
    // One or two clumps in the window leave the state as it was, so the pace does not toggle.
    if (m_clumps.size() >= size_t(kClumps))
        m_bursty = true;
    else if (m_clumps.empty())
        m_bursty = false;
    return m_bursty != was;
}

double ArrivalWatch::largestClump() const
{
    double largest = 0;
    for (const Clump &c : m_clumps)
        largest = std::max(largest, c.size);
    return largest;
}

void StreamTuner::open(StreamKind kind)
{
    m_kind = kind;
    // Not live before loaded(), whatever the kind: cache reports until then are ignored.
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
    // Runs after each answer but goes on only once all three are in; m_live keeps turnLive to one
    // step per entry.
    if (!m_loaded || !m_haveFormat || !m_haveSeekable || !m_haveSized || m_live)
        return step;
    if (isLiveStream(m_kind, m_opened)) {
        m_live = true;
        step.turnLive = true;
        // What was read and decoded while it played as a file stays
        // between the network and the screen for good: one to two frames
        // more behind, differing from one open to the next. Dropped, the
        // stream goes on from its next keyframe at the live edge.
        step.dropBuffers = true;
    }
    return step;
}

TuningStep StreamTuner::noteCache(qint64 nowMs, const CacheState &cache, double position)
{
    if (!m_loaded)
        return {};
    // Kept even while not live, so tick() has figures at once if the stream turns live.
    m_cache = cache;
    m_haveCache = true;
    if (!m_live)
        return {};
    const bool paceChanged = m_arrivals.note(nowMs, cache.end);
    // The watch must take the report first: its clumps set the window and slack the keeper uses in
    // the next call.
    m_keeper.allowForClumps(m_arrivals.bursty() ? m_arrivals.largestClump() : 0);
    TuningStep step = fromKeeper(m_keeper.note(nowMs, cache, position));
    if (paceChanged)
        step.pace = m_arrivals.bursty() ? TuningStep::Pace::Timed : TuningStep::Pace::Untimed;
    return step;
}

void StreamTuner::notePosition(double position)
{
    if (m_live)
        m_arrivals.noteFrame(position);
}

TuningStep StreamTuner::tick(qint64 nowMs, double position)
{
    if (!m_loaded || !m_live || !m_haveCache)
        return {};
    // Old cache figures with a new time and position let a window complete though no report comes.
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
