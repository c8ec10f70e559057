// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "app/CommandLine.h"

#include <QString>
#include <QTextStream>

#include <functional>

// --find-cameras and --add-camera, done on a QCoreApplication (no display
// needed): what they print goes to `out`, why they failed to `err`; the
// exit code, 1 for any failure. `channelFile` gives the channel file the
// window would use, asked only by --add-camera.
int runCameraTask(const CommandLine &command, const std::function<QString()> &channelFile, QTextStream &out,
                  QTextStream &err);

// Overwrites with "*" the password of every address in the arguments, in
// place: any user can read a program's command line (/proc/PID/cmdline)
// while it runs, and --add-camera runs for a while with the login in its
// address.
void blankPasswords(int argc, char **argv);
