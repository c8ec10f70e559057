// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/text/Log.h"

// Warnings and worse only, until a rule switches a category on.
Q_LOGGING_CATEGORY(lcStore, "quadview.store", QtWarningMsg)
Q_LOGGING_CATEGORY(lcMedia, "quadview.media", QtWarningMsg)
Q_LOGGING_CATEGORY(lcPane, "quadview.pane", QtWarningMsg)
Q_LOGGING_CATEGORY(lcApp, "quadview.app", QtWarningMsg)
Q_LOGGING_CATEGORY(lcOnvif, "quadview.onvif", QtWarningMsg)
