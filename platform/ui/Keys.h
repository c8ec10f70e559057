// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QKeyCombination>

// The keys that look at a picture up close, each declared once: the main
// window's shortcuts, the full-screen and wall windows' keys that leave
// them, the menu entries that name them, and the keys that steer a camera.
namespace ui::keys {

// A pane full screen, and back.
constexpr QKeyCombination kFullScreen(Qt::Key_F11);
// The wall of all four pictures, and back.
constexpr QKeyCombination kWall(Qt::Key_F10);
// A snapshot of the picture looked at.
constexpr QKeyCombination kSnapshot(Qt::CTRL, Qt::Key_S);
// The last seconds of its stream kept in a file.
constexpr QKeyCombination kSaveClip(Qt::CTRL | Qt::SHIFT, Qt::Key_S);
// Its stream recorded into a file, and the recording stopped.
constexpr QKeyCombination kRecord(Qt::CTRL, Qt::Key_R);

// In full screen, a camera that can turn and zoom its lens moves while
// these are held, whatever else is held with them.
constexpr QKeyCombination kPanLeft(Qt::Key_Left);
constexpr QKeyCombination kPanRight(Qt::Key_Right);
constexpr QKeyCombination kTiltUp(Qt::Key_Up);
constexpr QKeyCombination kTiltDown(Qt::Key_Down);
constexpr QKeyCombination kZoomIn(Qt::Key_PageUp);
constexpr QKeyCombination kZoomOut(Qt::Key_PageDown);
// 1 to 9 go to the camera's presets in its own order; with this held they
// store the present position as that preset.
constexpr Qt::KeyboardModifier kStorePreset = Qt::ControlModifier;

} // namespace ui::keys
