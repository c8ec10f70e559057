// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/ui/ErrorBox.h"

#include "platform/text/AppError.h"

#include <QApplication>
#include <QMessageBox>

namespace ui {

namespace {
// Sends an error message to a replacement handler, a modal box, a waiting list or a log. For a
// newly raised error the handler from setErrorSink comes first; without one, the mode in the
// shared Routing record decides. That mode starts at Show and is changed by holdErrors,
// showHeldErrors and logErrorsOnly, each called as the program moves from start-up to running to
// ending.
QString &title()
{
    static QString t;
    return t;
}

ErrorSink &sink()
{
    static ErrorSink s;
    return s;
}

// What happens to an error that would open a box.
struct Routing {
    enum Mode { Show, Hold, LogOnly } mode = Show;
    ErrorLog log;
    QStringList held;
};

Routing &routing()
{
    static Routing r;
    return r;
}

void showBox(const QString &message, QWidget *parent)
{
    QMessageBox box(QMessageBox::Critical, applicationTitle(), withFullStop(message), QMessageBox::Ok, parent);
    box.exec();
}
} // namespace

void setApplicationTitle(const QString &t)
{
    title() = t;
}

QString applicationTitle()
{
    return title().isEmpty() ? QCoreApplication::applicationName() : title();
}

QString withFullStop(const QString &message)
{
    // A message ending in "l" (0x6C) gets the stop; one ending in ")" (0x29) or in "." itself
    // (0x2E) stays as it is.
    if (!message.isEmpty() && message.back().unicode() > u'.')
        return message + u'.';
    return message;
}

void showError(const QString &message)
{
    if (sink()) {
        sink()(message);
        return;
    }
    Routing &r = routing();
    if (r.mode == Routing::LogOnly && r.log)
        r.log(message);
    switch (r.mode) {
    case Routing::Show: showBox(message, QApplication::activeWindow()); break;
    case Routing::Hold: r.held.append(message); break;
    case Routing::LogOnly: break;
    }
}

void holdErrors(ErrorLog log)
{
    routing() = Routing{Routing::Hold, std::move(log), {}};
}

void showHeldErrors(QWidget *over)
{
    Routing &r = routing();
    if (r.mode != Routing::Hold)
        return;
    // Set before the first box opens: exec runs an event loop, and an error raised there would
    // otherwise join the list being emptied.
    r.mode = Routing::Show;
    // Each is logged as its box opens. A box may stay open for a while:
    // errors raised meanwhile open boxes of their own, and an end on a signal
    // logs the rest instead.
    while (r.mode == Routing::Show && !r.held.isEmpty()) {
        // Taken off the list before its box opens, so that logErrorsOnly, called meanwhile, does
        // not log it a second time.
        const QString message = r.held.takeFirst();
        if (r.log)
            r.log(message);
        showBox(message, over);
    }
}

void logErrorsOnly(ErrorLog log)
{
    Routing &r = routing();
    // Those still held, also while showHeldErrors has the first of them open.
    const QStringList held = std::exchange(r.held, {});
    // Replaces the list as well as the mode and the log, so the held messages had to be moved out
    // first.
    r = Routing{Routing::LogOnly, std::move(log), {}};
    for (const QString &message : held) {
        if (r.log)
            r.log(message);
    }
}

ErrorSink setErrorSink(ErrorSink s)
{
    ErrorSink old = std::move(sink());
    sink() = std::move(s);
    return old;
}

QString messageOf(const std::exception &e)
{
    if (auto app = dynamic_cast<const AppError *>(&e))
        return app->message();
    return QString::fromUtf8(e.what());
}

} // namespace ui

#include <dlfcn.h>

namespace ui {

QString applicationErrorText(const std::exception &e, const QString &module)
{
    const char *kind = "Exception";
    quintptr address = 0;
    if (auto app = dynamic_cast<const AppError *>(&e)) {
        kind = app->kind();
        address = quintptr(app->where());
        Dl_info info;
        // The offset within the module does not depend on where it was loaded: 0x7f0000012340 with
        // base 0x7f0000000000 gives 00012340. An error that is no AppError shows 00000000.
        if (app->where() && dladdr(app->where(), &info) && info.dli_fbase)
            address -= quintptr(info.dli_fbase);
    }
    QString message = messageOf(e);
    if (!message.endsWith(u'.'))
        message += u'.';
    // One arg call takes all four texts, so a "%1" inside the message is not replaced.
    return QStringLiteral("Exception %1 in module %2 at %3.\n%4")
        .arg(QString::fromLatin1(kind), module, QStringLiteral("%1").arg(address, 8, 16, QLatin1Char('0')).toUpper(),
             message);
}

void showApplicationError(const std::exception &e, const QString &module)
{
    const QString text = applicationErrorText(e, module);
    if (sink()) {
        sink()(text);
        return;
    }
    // Only LogOnly is looked at: under Hold this box opens at once.
    if (const Routing &r = routing(); r.mode == Routing::LogOnly) {
        if (r.log)
            r.log(text);
        return;
    }
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Application Error"), text, QMessageBox::Ok);
    box.exec();
}

} // namespace ui
