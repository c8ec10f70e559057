// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/CameraTasks.h"
#include "app/CommandLine.h"
#include "app/CoreDumps.h"
#include "app/MainWindow.h"
#include "app/OneCopy.h"
#include "pane/MpvPlayer.h"
#include "platform/desktop/DesktopNotifier.h"
#include "platform/registry/FileRegistryStore.h"
#include "platform/text/AppError.h"
#include "platform/text/Log.h"
#include "platform/ui/ErrorBox.h"
#include "platform/ui/Look.h"
#include "platform/ui/Signals.h"
#include "settings/Settings.h"

#include <QApplication>
#include <QDBusConnection>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QTextStream>
#include <QTimer>

#include <malloc.h>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

void logStore(const QString &message)
{
    qCWarning(lcStore).noquote() << ui::withFullStop(message);
}

// A Wayland window can be neither placed nor kept on top: where an X server
// is at hand and nobody asked for a platform, use it.
void preferX11(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        return;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-platform") == 0 || std::strncmp(argv[i], "-platform=", 10) == 0)
            return;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
}

// Whether the desktop lets a program place its window and keep it on top:
// a Wayland compositor does both itself.
bool desktopPlacesWindows()
{
    return !QGuiApplication::platformName().startsWith(QStringLiteral("wayland"));
}

// The running executable, read once: after a rebuild the link says
// "... (deleted)".
QString executablePath()
{
    QString path = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    const QString deleted = QStringLiteral(" (deleted)");
    if (path.endsWith(deleted))
        path.chop(deleted.size());
    return path.isEmpty() ? QCoreApplication::applicationFilePath() : path;
}

// The channel file the program uses, beside it or in the settings folder.
QString channelFile(const QString &exe)
{
    return settings::chooseChannelFile(
        exe, QFileInfo(FileRegistryStore::defaultPath()).path(),
        {QStringLiteral(QUADVIEW_INSTALL_PREFIX), QStringLiteral(QUADVIEW_APP_ID) + QStringLiteral(".desktop")});
}

// Builds the window on the real parts, shows it and runs the event loop;
// the exit code. Later starts of the profile hand their views to `copy`.
int runWindow(QApplication &app, const CommandLine &command, OneCopy &copy)
{
    // From the event loop on, a signal closes the window as its close box
    // does, whatever is open at the time; the values are saved as the
    // program ends below.
    MainWindow *mainWindow = nullptr;
    ui::TerminationSignals termination;
    QObject::connect(&termination, &ui::TerminationSignals::received,
                     [&] { ui::guarded([&] { ui::endOnSignal(mainWindow, logStore); }); });
    // libmpv refuses to start under any other numeric locale.
    std::setlocale(LC_NUMERIC, "C");

    const QString exe = executablePath();
    FileRegistryStore store(FileRegistryStore::defaultPath());
    MpvPlayerFactory players;

    // Boxes raised while the window is built wait until it is shown, and
    // then open over it (and are logged, so that they are seen on a terminal
    // or in the journal too).
    ui::holdErrors(logStore);
    if (ui::TerminationSignals::arrived()) {
        // No value read yet, so none to save; a damaged settings file was
        // moved aside already, and the log says so.
        if (const QString notice = store.takeRecoveryNotice(); !notice.isEmpty())
            logStore(notice);
        return 0;
    }
    std::unique_ptr<MainWindow> window;
    try {
        window = std::make_unique<MainWindow>(store, channelFile(exe), players, MainWindow::TimerFactory(),
                                              MainWindow::Desktop{desktopPlacesWindows()}, command.profile);
    } catch (const std::exception &e) {
        ui::showHeldErrors(nullptr);
        ui::showApplicationError(e, QFileInfo(exe).fileName());
        return 1;
    }
    mainWindow = window.get();
    if (ui::TerminationSignals::arrived()) {
        // Came while the window was made: it ends unseen, saving every value
        // as it would a moment later.
        ui::endOnSignal(mainWindow, logStore);
        mainWindow = nullptr;
        window.reset();
        return 0;
    }

    // Motion while nobody looks is told on the desktop, where it has a
    // session bus and a notification service; else nothing is said.
    window->tellMotionThrough(std::make_unique<DesktopNotifier>(
        QDBusConnection::sessionBus(), QStringLiteral("Quadview"), QStringLiteral(QUADVIEW_APP_ID)));
    // Before it is shown: the window is made on the screen asked for.
    const QString notice = command.views.screen >= 0 ? window->setViewScreen(command.views.screen) : QString();
    window->show();
    // From here on a signal ends the program as its close box does.
    qCDebug(lcApp) << "window shown";
    if (!notice.isEmpty())
        qCWarning(lcApp).noquote() << notice;
    // A pane full screen from the wall gives its picture back to the wall.
    window->openViews(command.views);
    copy.setHandler([&window](const StartViews &views) {
        const QString said = views.screen >= 0 ? window->setViewScreen(views.screen) : QString();
        window->openViews(views);
        window->bringToFront();
        return said;
    });
    QTimer::singleShot(0, window.get(), [&window] { ui::showHeldErrors(window.get()); });
    app.exec();
    // A later start waits, unanswered, until the values are saved.
    copy.setHandler({});
    mainWindow = nullptr;
    window.reset(); // saves every value
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // Before anything is read: a crash dump would hold every address with
    // its password.
    switchOffCoreDumps();
    // SIGTERM, SIGINT and SIGHUP (a logout, `kill`, Ctrl+C) end the program
    // from its first moment; one that comes while it starts is kept, and
    // acted on as soon as there is something to act on.
    ui::TerminationSignals::catchEarly();
    // Every player runs several threads, and each thread would grow a malloc
    // arena of its own: two arenas keep a program that runs for days flat.
    mallopt(M_ARENA_MAX, 2);
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args.append(QString::fromLocal8Bit(argv[i]));
    const CommandLine command = readCommandLine(args, QStringLiteral(QUADVIEW_VERSION));
    if (command.cameraTask == CommandLine::CameraTask::Add)
        blankPasswords(argc, argv);
    if (command.exitCode >= 0) {
        std::fputs(qPrintable(command.output), stdout);
        std::fputs(qPrintable(command.errors), stderr);
        return command.exitCode;
    }
    // Nothing made yet, so nothing to save.
    if (ui::TerminationSignals::arrived())
        return 0;
    // The camera tasks need no display: no GUI is made for them.
    if (command.cameraTask != CommandLine::CameraTask::None) {
        QCoreApplication app(argc, argv);
        QTextStream out(stdout);
        QTextStream err(stderr);
        return runCameraTask(
            command, [] { return channelFile(executablePath()); }, out, err);
    }
    preferX11(argc, argv);
    QApplication app(argc, argv);
    ui::applyDarkLook();
    QApplication::setApplicationName(QStringLiteral("Quadview"));
    QApplication::setApplicationVersion(QStringLiteral(QUADVIEW_VERSION));
    // Ties the window to the desktop entry (its icon and name in task bars).
    QGuiApplication::setDesktopFileName(QStringLiteral(QUADVIEW_APP_ID));
    ui::setApplicationTitle(QStringLiteral("Quadview"));

    // Before the settings are read: a profile that runs already is only
    // brought to the front.
    OneCopy copy(command.profile, FileRegistryStore::defaultPath());
    switch (copy.start(command.views)) {
    case OneCopy::Start::First: break;
    case OneCopy::Start::HandedOver:
        if (!copy.message().isEmpty())
            qCWarning(lcApp).noquote() << copy.message();
        return 0;
    case OneCopy::Start::NoAnswer: qCWarning(lcApp).noquote() << copy.message(); return 1;
    case OneCopy::Start::Unknown:
        qCWarning(lcApp).noquote() << QStringLiteral(
                                          "Cannot tell whether Quadview runs already for this profile (%1); it "
                                          "starts all the same.")
                                          .arg(copy.message());
        break;
    }
    return runWindow(app, command, copy);
}
