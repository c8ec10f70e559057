// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "platform/ui/ErrorBox.h"

#include <QObject>

namespace ui {

// Emits received() from the event loop when the process gets SIGTERM, SIGINT
// or SIGHUP (the signal handler only writes to a pipe). A second of these
// signals, arriving before the program has ended, ends it at once: the
// signal's default action is restored and the signal raised again, so a
// program that hangs while closing can still be stopped. The default
// actions come back when it is destroyed.
class TerminationSignals final : public QObject {
    Q_OBJECT
public:
    // Catches the signals from now on; needs no Qt object, so that start-up
    // can call it first thing. A signal that comes before a
    // TerminationSignals is made is kept: arrived() says so at once, and
    // received() is emitted once one is made and the event loop runs.
    static void catchEarly();
    // Whether one of the signals came since they were caught.
    static bool arrived();

    // Catches the signals, unless catchEarly() already does.
    explicit TerminationSignals(QObject *parent = nullptr);
    ~TerminationSignals() override;

signals:
    void received();
};

// Closes every open dialog and message box (as if cancelled): their modal
// loops return once the event loop gets back to them.
void closeDialogs();

// Ends the program on a termination signal, whatever is open: from now on
// errors go to `log` instead of boxes; open dialogs and boxes are closed; the
// main window (when given and still shown) is closed as by its close box; and
// every event loop is told to end. What follows the main loop (saving the
// values) then runs as after any close. TerminationSignals tells of a signal
// once: a second one ends the program before it could be told again.
void endOnSignal(QWidget *mainWindow, const ErrorLog &log);

} // namespace ui
