// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QString>
#include <QStringList>

// What a start asks to see besides the window: the wall, a pane full screen,
// and the screen they go on. None of it is stored; a later start of a
// profile that runs hands it to the running copy (OneCopy).
struct StartViews {
    bool wall = false;
    int fullScreenPane = -1; // counted from 0; -1 for none
    int screen = -1;         // counted from 0, as QGuiApplication::screens(); -1: the window's
    bool operator==(const StartViews &) const = default;
};

// What the command line asks for, read before anything else is made:
// --help and --version are answered without a window, a display or the
// settings file. Qt's own options are known here too (and left for
// QApplication to take), so that only what neither knows is refused.
struct CommandLine {
    // -1: the program runs; else it ends at once with this code, having
    // printed `output` on its standard output and `errors` on its error
    // output.
    int exitCode = -1;
    QString output;
    QString errors;

    StartViews views;
    // The settings profile (--profile, settings::isProfileName); empty for
    // the default one.
    QString profile;

    // A task on cameras, done without a window or a display: none (the
    // window is shown), --find-cameras or --add-camera.
    enum class CameraTask { None, Find, Add };
    CameraTask cameraTask = CameraTask::None;
    QString cameraAddress; // --add-camera's, as given: it holds the login
    QString cameraName;    // --name; empty for the camera's own
};

// Exit codes: 0 normally, 1 after the last-chance report, 2 for a command
// line that cannot be used.
constexpr int kExitUsage = 2;

// `args` as the program got them, its own name first; `version` is what
// --version tells.
CommandLine readCommandLine(const QStringList &args, const QString &version);
