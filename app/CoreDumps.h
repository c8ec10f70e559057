// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// The program holds camera passwords in its memory: no core dump, and no
// other process of the user (a debugger, a reader of /proc/<pid>/mem) gets
// at it. QUADVIEW_CORE_DUMPS=1 leaves dumps on, for a developer who needs
// one. True when they were switched off.
bool switchOffCoreDumps();
