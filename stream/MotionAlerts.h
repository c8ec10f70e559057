// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "stream/MotionDetector.h"
#include "stream/RestartTimer.h"

#include <QList>
#include <QString>

#include <memory>
#include <utility>

// When motion that starts on a channel's picture is told to the user beyond
// the window (a desktop notification): only for a channel whose setting asks
// for it and watches for motion, only while the user is not looking at the
// window (the marked picture says it there), and at most once a minute for
// each channel, so that a tree in the wind does not bury the desktop.
class MotionAlerts final {
public:
    static constexpr qint64 kQuietMs = 60000;

    // The clock the minute is counted on.
    explicit MotionAlerts(std::unique_ptr<RestartTimer> clock);

    // Motion started on the channel's picture. True when it is to be told
    // now; it then counts as told.
    bool tell(const QString &channel, const stream::MotionSetting &setting, bool looking);

private:
    std::unique_ptr<RestartTimer> m_clock;
    // When each channel was told last, by name as the channel list compares
    // them.
    QList<std::pair<QString, qint64>> m_told;
};
