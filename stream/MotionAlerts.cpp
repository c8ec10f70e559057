// SPDX-License-Identifier: GPL-2.0-or-later
#include "stream/MotionAlerts.h"

#include "platform/text/Text.h"

// Decides whether motion on a channel is announced, keeping the time each channel was last told
// and holding it back until kQuietMs has passed.
MotionAlerts::MotionAlerts(std::unique_ptr<RestartTimer> clock) : m_clock(std::move(clock)) {}

bool MotionAlerts::tell(const QString &channel, const stream::MotionSetting &setting, bool looking)
{
    if (!setting.notify || setting.level == stream::MotionLevel::Off || looking || channel.isEmpty())
        return false;
    const qint64 now = m_clock->nowMs();
    for (auto &[name, told] : m_told) {
        if (!text::sameText(name, channel))
            continue;
        // A refusal leaves the time alone, so lasting motion is told again.
        if (now - told < kQuietMs)
            return false;
        told = now;
        return true;
    }
    m_told.append({channel, now});
    return true;
}
