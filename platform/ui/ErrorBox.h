// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QString>

class QWidget;

#include <exception>
#include <functional>

// The application's error box and the guard every handler runs through, so
// that an error ends the running handler, is shown, and the program goes on.
namespace ui {

// The application title: caption of the error box.
void setApplicationTitle(const QString &title);
QString applicationTitle();

// The message with a full stop added when its last character's code is
// higher than that of "." (after a letter or a digit, not after ")" or "'").
QString withFullStop(const QString &message);

// Shows the error box (caption = application title, error icon, OK) with
// the message after the full-stop rule, modally; returns when it is closed.
void showError(const QString &message);

// Replaces what showError does (tests record messages instead); returns the
// previous handler. An empty function restores the real box.
using ErrorSink = std::function<void(const QString &message)>;
ErrorSink setErrorSink(ErrorSink sink);

// Where an error goes instead of a box (a log line on stderr).
using ErrorLog = std::function<void(const QString &message)>;

// At start-up, before the main window is shown: from now on every error box
// is held back; showHeldErrors ends the holding and shows the held ones, in
// order, over the given window (none: on their own), each one logged as its
// box opens.
void holdErrors(ErrorLog log);
void showHeldErrors(QWidget *over);

// While the program ends on a signal: from now on no box is shown; every
// error, held ones not yet shown included, goes only to the log. Replaces
// the log given to holdErrors.
void logErrorsOnly(ErrorLog log);

// The message of an error caught in a handler.
QString messageOf(const std::exception &e);

// Runs f; an error it raises is shown in the error box instead of passing on.
// Returns false when f raised.
template <class F> bool guarded(F &&f)
{
    try {
        f();
        return true;
    } catch (const std::exception &e) {
        showError(messageOf(e));
    } catch (...) {
        showError(QStringLiteral("Unknown error"));
    }
    return false;
}

} // namespace ui

namespace ui {

// The last-chance report for an error that ends the program before its main
// window exists: "Exception <kind> in module <module> at <address>." and the
// message; caption "Application Error".
QString applicationErrorText(const std::exception &e, const QString &module);
void showApplicationError(const std::exception &e, const QString &module);

} // namespace ui
