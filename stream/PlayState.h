// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QObject>

namespace stream {
Q_NAMESPACE

// The play state values the pane looks at (2 = playing).
enum class PlayState { Stopped = 0, Paused = 1, Playing = 2, Waiting = 3, Closed = 6 };
Q_ENUM_NS(PlayState)

} // namespace stream
