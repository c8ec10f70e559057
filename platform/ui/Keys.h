// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QKeyCombination>

// The keys that look at a picture up close, each declared once: the main
// window's shortcuts, the full-screen and wall windows' keys that leave
// them, and the menu entries that name them.
namespace ui::keys {

// A pane full screen, and back.
constexpr QKeyCombination kFullScreen(Qt::Key_F11);
// The wall of all four pictures, and back.
constexpr QKeyCombination kWall(Qt::Key_F10);
// A snapshot of the picture looked at.
constexpr QKeyCombination kSnapshot(Qt::CTRL, Qt::Key_S);

} // namespace ui::keys
