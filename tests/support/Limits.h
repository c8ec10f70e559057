// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QString>

#include <sys/resource.h>

namespace support {

// A process's core file size limit as /proc/<pid>/limits shows it to other
// processes: soft and hard, "0 0" or "unlimited unlimited"; the empty text
// when it cannot be read.
QString coreFileLimit(qint64 pid);
// A limit written the same way.
QString limitAsShown(const rlimit &limit);

} // namespace support
