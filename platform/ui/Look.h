// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QColor>
#include <QPalette>

// The program's one look: black, white text, a grey line round every box.
// Qt's own windows (menus, drop-down lists, message boxes, file dialogs)
// wear it too once applyDarkLook has run.
namespace ui {

// The line round an edit box, a list box or a drop-down list, and round a
// menu.
QColor lineColour();
// The same line round the box that has the focus.
QColor focusLineColour();

// Black window and base, white text, a grey that can be read for what is
// disabled, and a highlight that stands out from black.
QPalette darkPalette();

// Sets Qt's Fusion style, with the lines above, and the dark palette for
// the whole application; once, right after the QApplication is made.
void applyDarkLook();

} // namespace ui
