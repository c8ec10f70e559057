// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/CoreDumps.h"

#include <QByteArray>

#include <sys/prctl.h>
#include <sys/resource.h>

bool switchOffCoreDumps()
{
    if (qgetenv("QUADVIEW_CORE_DUMPS") == "1")
        return false;
    // The limit at 0 for a crash handler that goes by it; the hard limit too,
    // so that nothing in the process raises it again.
    const rlimit none{0, 0};
    const bool limited = ::setrlimit(RLIMIT_CORE, &none) == 0;
    // Not dumpable: no core whatever the limit or core_pattern says, and no
    // ptrace or /proc/<pid>/mem for processes without the privilege.
    const bool hidden = ::prctl(PR_SET_DUMPABLE, 0UL, 0UL, 0UL, 0UL) == 0;
    return limited && hidden;
}
