// SPDX-License-Identifier: GPL-2.0-or-later
#include "stream/LiveEdgeKeeper.h"

#include <algorithm>

namespace stream {

void LiveEdgeKeeper::reset()
{
    *this = LiveEdgeKeeper();
}

void LiveEdgeKeeper::allowForClumps(double clump, bool even)
{
    m_clump = clump;
    m_even = even;
}

qint64 LiveEdgeKeeper::windowMs() const
{
    return std::max(kWindowMs, qint64(2000 * m_clump) + kWindowMs / 2);
}

double LiveEdgeKeeper::held() const
{
    return std::min(m_clump, kHoldAtMost);
}

// Even clumps larger than the hold are left to libmpv's clock, which falls
// back by the rest once and then shows every frame at its pace; drained,
// the picture would stand still at every clump.
double LiveEdgeKeeper::drainedTo() const
{
    return m_even ? m_clump : held();
}

double LiveEdgeKeeper::slack() const
{
    // A clumpy source holds what it is to hold once its largest backlog
    // does (the hold in note()); only once its smallest holds that and a
    // frame is it more. Larger clumps are left half a clump.
    if (m_clump <= 0)
        return kSlack;
    return std::max(kSlack + m_clump / 2, held() + kKeep);
}

LiveEdgeKeeper::Decision LiveEdgeKeeper::note(qint64 nowMs, const CacheState &cache, double position)
{
    Decision out;
    if (cache.backlog < 0 || nowMs < m_quietUntilMs)
        return out;
    m_samples.push_back({nowMs, cache.backlog});
    // The samples of the window, and the one in force when it began.
    const qint64 windowStart = nowMs - windowMs();
    while (m_samples.size() > 1 && m_samples[1].ms <= windowStart)
        m_samples.erase(m_samples.begin());
    if (m_samples.front().ms > windowStart)
        return out; // not watched for a whole window yet
    double floor = cache.backlog;
    double ceiling = cache.backlog;
    for (const Sample &s : m_samples) {
        floor = std::min(floor, s.backlog);
        ceiling = std::max(ceiling, s.backlog);
    }
    // What the last jump left is the backlog once it is done, over the
    // first whole window after it: a seek's own decoding adds to the rest
    // it aimed at, the more so on a busy machine.
    const bool leftJustMeasured = m_lastJumpMs >= 0 && m_leftByJump < 0;
    if (leftJustMeasured)
        m_leftByJump = floor;

    // A clumpy source, short of a stall's backlog, is kept holding what it
    // is to hold by its speed alone: a jump or a drop would throw away the
    // clump it holds, which it then gathers again.
    if (m_clump > 0 && floor <= slack() + 2 * m_clump) {
        // The largest backlog since the last clump came (a clump's length
        // and a report back): how far behind the picture is now.
        double recent = cache.backlog;
        for (const Sample &s : m_samples) {
            if (s.ms >= nowMs - qint64(1000 * m_clump) - kWindowMs / 4)
                recent = std::max(recent, s.backlog);
        }
        double speed = 1.0;
        if (ceiling < held())
            speed = kHoldSpeed;
        else if (floor > slack())
            speed = kCatchUpSpeed;
        else if (recent > drainedTo() + kDrainAbove || (m_speed == kDrainSpeed && recent > drainedTo() + kKeep))
            speed = kDrainSpeed;
        if (speed != m_speed)
            out.speed = m_speed = speed;
        return out;
    }
    if (floor <= slack()) {
        if ((m_speed > 1.0 && floor <= kKeep) || m_speed < 1.0)
            out.speed = m_speed = 1.0;
        return out;
    }

    const double gain = cache.seekableEnd - position;
    const double rest = cache.end - cache.seekableEnd;
    const bool seekPays = cache.seekableEnd >= 0 && position >= 0 && gain >= kMinJump
                          && (rest <= kJumpLeavesAtMost || gain >= kJumpAnyway);
    const bool soonAfterJump = m_lastJumpMs >= 0 && nowMs - m_lastJumpMs < kBehindAgainMs;
    // Grown past what the jump left: beyond jitter where a jump pays again,
    // by a jump's worth otherwise. Held as it was, the decoder keeps pace.
    const double grown = floor - m_leftByJump;
    const bool behindAgain = soonAfterJump && !leftJustMeasured && (grown >= kMinJump || (seekPays && grown > kSlack));
    if (behindAgain || seekPays) {
        // Let the cache figures catch up with the jump before judging again.
        m_quietUntilMs = nowMs + kWindowMs / 2;
        m_lastJumpMs = nowMs;
        m_samples.clear();
        m_leftByJump = -1;
        if (behindAgain)
            out.dropBuffers = true;
        else
            out.seekTo = cache.seekableEnd - kInsideRange;
        if (m_speed != 1.0)
            out.speed = m_speed = 1.0;
        return out;
    }
    if (m_speed == 1.0)
        out.speed = m_speed = kCatchUpSpeed;
    return out;
}

} // namespace stream
