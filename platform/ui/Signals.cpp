// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/ui/Signals.h"

#include "platform/ui/ErrorBox.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QSocketNotifier>

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ui {

namespace {
int g_pipe[2] = {-1, -1};
// Set by the first signal. Two signals may be handled at once on two
// threads (both pending while the process was stopped, say): only one of
// them may find it unset.
std::atomic<int> g_received = 0;
static_assert(std::atomic<int>::is_always_lock_free, "set from a signal handler");
// Whether the handlers are in place (on the main thread only).
bool g_caught = false;

void onSignal(int sig)
{
    if (g_received.exchange(1) != 0) {
        // Already closing: end now, as the signal would without a handler.
        ::signal(sig, SIG_DFL);
        ::raise(sig);
        return;
    }
    const char c = 1;
    [[maybe_unused]] const auto n = ::write(g_pipe[1], &c, 1);
}
} // namespace

void TerminationSignals::catchEarly()
{
    if (g_caught)
        return;
    if (g_pipe[0] < 0) {
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_pipe) != 0)
            return;
        ::fcntl(g_pipe[1], F_SETFL, O_NONBLOCK);
    }
    // A byte left by a signal that an earlier catcher had no time to tell of.
    char buf[16];
    while (::recv(g_pipe[0], buf, sizeof buf, MSG_DONTWAIT) > 0) {}
    g_received = 0;
    struct sigaction sa = {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(sig, &sa, nullptr);
    g_caught = true;
}

bool TerminationSignals::arrived()
{
    return g_caught && g_received;
}

TerminationSignals::TerminationSignals(QObject *parent) : QObject(parent)
{
    catchEarly();
    if (g_pipe[0] < 0)
        return;
    auto *notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this] {
        char buf[16];
        [[maybe_unused]] const auto n = ::read(g_pipe[0], buf, sizeof buf);
        emit received();
    });
}

TerminationSignals::~TerminationSignals()
{
    struct sigaction sa = {};
    sa.sa_handler = SIG_DFL;
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(sig, &sa, nullptr);
    g_caught = false;
}

void closeDialogs()
{
    // In any order: a closed dialog's modal loop ends once control returns
    // to it, so nested dialogs unwind innermost first either way.
    QList<QPointer<QDialog>> open;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *dialog = qobject_cast<QDialog *>(w); dialog && dialog->isVisible())
            open.append(dialog);
    }
    for (const QPointer<QDialog> &dialog : open) {
        if (dialog)
            dialog->done(QDialog::Rejected);
    }
}

void endOnSignal(QWidget *mainWindow, const ErrorLog &log)
{
    logErrorsOnly(log);
    closeDialogs();
    if (mainWindow && mainWindow->isVisible())
        mainWindow->close();
    QCoreApplication::exit(0);
}

} // namespace ui
