// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QtGlobal>

namespace support {

// Whether the process has its own handler for the signal yet (read from
// /proc), so that a test knows a signal it sends will be handled.
bool catchesSignal(qint64 pid, int signal);

} // namespace support
