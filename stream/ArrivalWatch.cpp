// SPDX-License-Identifier: GPL-2.0-or-later
#include "stream/ArrivalWatch.h"

#include <algorithm>

namespace stream {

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
    std::vector<double> steps = m_steps;
    std::nth_element(steps.begin(), steps.begin() + std::ptrdiff_t(steps.size() / 2), steps.end());
    return steps[steps.size() / 2];
}

bool ArrivalWatch::note(qint64 nowMs, double newestPacket)
{
    if (newestPacket < 0)
        return false;
    if (m_newMs >= 0 && newestPacket > m_newest) {
        const double came = newestPacket - m_newest;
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

} // namespace stream
