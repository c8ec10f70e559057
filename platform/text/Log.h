// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QLoggingCategory>

// The program's log categories. All are silent unless switched on, as in
// QT_LOGGING_RULES="quadview.store.debug=true" (or "quadview.*.debug=true");
// log with qCDebug.
Q_DECLARE_LOGGING_CATEGORY(lcStore) // quadview.store: settings and channel files
Q_DECLARE_LOGGING_CATEGORY(lcMedia) // quadview.media: the players
Q_DECLARE_LOGGING_CATEGORY(lcPane)  // quadview.pane: the panes
Q_DECLARE_LOGGING_CATEGORY(lcApp)   // quadview.app: the program's start and end
Q_DECLARE_LOGGING_CATEGORY(lcOnvif) // quadview.onvif: the calls to cameras and the probes for them
