// SPDX-License-Identifier: GPL-2.0-or-later
#include "stream/LiveEdgeKeeper.h"

#include <algorithm>

namespace stream {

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
    return std::max(kWindowMs, qint64(2000 * m_clump) + kWindowMs / 2);
}

double LiveEdgeKeeper::slack() const
{
    return kSlack + m_clump / 2;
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
    for (const Sample &s : m_samples)
        floor = std::min(floor, s.backlog);

    if (floor <= slack()) {
        if (m_speed != 1.0 && floor <= kKeep)
            out.speed = m_speed = 1.0;
        return out;
    }

    const double gain = cache.seekableEnd - position;
    const double rest = cache.end - cache.seekableEnd;
    const bool seekPays = cache.seekableEnd >= 0 && position >= 0 && gain >= kMinJump
                          && (rest <= kJumpLeavesAtMost || gain >= kJumpAnyway);
    const bool soonAfterJump = m_lastJumpMs >= 0 && nowMs - m_lastJumpMs < kBehindAgainMs;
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
    if (m_speed == 1.0)
        out.speed = m_speed = kCatchUpSpeed;
    return out;
}

} // namespace stream
