// SPDX-License-Identifier: GPL-2.0-or-later
#include "stream/ArrivalWatch.h"

#include <algorithm>
#include <cstdlib>

namespace stream {

void ArrivalWatch::reset()
{
    *this = ArrivalWatch();
}

void ArrivalWatch::noteFrame(qint64 nowMs, double position)
{
    const double step = position - m_position;
    const double before = m_position;
    const qint64 since = m_frameMs >= 0 ? nowMs - m_frameMs : -1;
    m_position = position;
    m_frameMs = nowMs;
    if (step <= 0 || step > kLongestClump || since < 0) {
        m_stillEndMs = -1;
        return; // the first frame, or a jump
    }
    const double frame = frameLength();
    if (since >= kStillMs && frame > 0 && since >= qint64(3000 * frame)) {
        // The picture stood still: what comes now may be a clump.
        endClump();
        m_stillEndMs = nowMs;
        m_stillPosition = before;
        m_clumpCame = step;
    } else if (m_stillEndMs >= 0) {
        // A clump goes on while its frames come faster than their pace (a
        // stall's backlog is not one: it brings more than a clump).
        if (since * 2 < qint64(step * 1000))
            m_clumpCame = position - m_stillPosition;
        else
            endClump();
    }
    constexpr size_t kSteps = 15;
    if (m_steps.size() == kSteps)
        m_steps.erase(m_steps.begin());
    m_steps.push_back(step);
}

void ArrivalWatch::endClump()
{
    if (m_stillEndMs >= 0 && m_clumpCame >= clumpSize() && m_clumpCame <= kLongestClump)
        addClump(m_stillEndMs, m_clumpCame);
    m_stillEndMs = -1;
}

// The picture and the cache report may both tell of one clump.
void ArrivalWatch::addClump(qint64 ms, double size)
{
    if (!m_clumps.empty() && std::abs(ms - m_clumps.back().ms) < kSilentMs) {
        m_clumps.back().size = std::max(m_clumps.back().size, size);
        return;
    }
    m_clumps.push_back({ms, size});
}

double ArrivalWatch::clumpSize() const
{
    return std::max(kClump, kClumpFrames * frameLength());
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
        if (nowMs - m_newMs >= kSilentMs && came >= clumpSize() && came <= kLongestClump)
            addClump(nowMs, came);
    }
    if (m_reported >= 0) {
        m_cameSince.push_back({nowMs, std::max(0.0, newestPacket - m_reported)});
        while (m_cameSince.front().ms <= nowMs - kSwingWindowMs)
            m_cameSince.erase(m_cameSince.begin());
        // The most a report brought over what one brings as a rule (a
        // beat's worth from a smooth source).
        std::vector<double> came;
        for (const Came &c : m_cameSince)
            came.push_back(c.seconds);
        std::sort(came.begin(), came.end());
        const double swing = came.back() - came[came.size() / 2];
        // One clump per window, however many reports see it.
        const bool seen = !m_clumps.empty() && m_clumps.back().ms > nowMs - kSwingWindowMs;
        if (m_bursty && !seen && swing >= clumpSize() && swing <= kLongestClump)
            addClump(nowMs, swing);
    }
    m_reported = newestPacket;
    if (newestPacket != m_newest) {
        m_newMs = nowMs;
        m_newest = newestPacket;
    }
    return judge(nowMs);
}

bool ArrivalWatch::judge(qint64 nowMs)
{
    while (!m_clumps.empty() && m_clumps.front().ms <= nowMs - kWindowMs)
        m_clumps.erase(m_clumps.begin());
    const bool was = m_bursty;
    if (m_clumps.size() >= size_t(kClumps))
        m_bursty = true;
    else if (m_clumps.empty())
        m_bursty = false;
    return m_bursty != was;
}

bool ArrivalWatch::evenClumps() const
{
    if (m_clumps.size() < size_t(kClumps))
        return false;
    const auto [least, most] = std::minmax_element(m_clumps.begin(), m_clumps.end(),
                                                   [](const Clump &a, const Clump &b) { return a.size < b.size; });
    return most->size - least->size <= kEvenWithin;
}

double ArrivalWatch::largestClump() const
{
    double largest = 0;
    for (const Clump &c : m_clumps)
        largest = std::max(largest, c.size);
    return largest;
}

} // namespace stream
