// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/MainWindow.h"
#include "pane/MpvPlayer.h"
#include "platform/registry/FileRegistryStore.h"
#include "platform/text/AppError.h"
#include "platform/text/Log.h"
#include "platform/ui/ErrorBox.h"
#include "platform/ui/Signals.h"
#include "settings/Settings.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QTimer>

#include <malloc.h>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// Exit codes: 0 normally, 1 after the last-chance report, 2 for a command
// line that cannot be used.
constexpr int kExitUsage = 2;

void logStore(const QString &message)
{
    qCWarning(lcStore).noquote() << ui::withFullStop(message);
}

// What the program shows first besides its window; none of it is stored.
struct StartView {
    bool wall = false;
    // Counted from 0; -1 for none.
    int fullScreenPane = -1;
};

// Reads the command line before anything else: --help and --version print and
// end the program without a window, a display or the settings file. Qt's own
// options are known here too (and left for QApplication to take), so that
// only what neither knows is refused. Returns the exit code, or -1 to run.
int handleCommandLine(int argc, char **argv, StartView &start)
{
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args.append(QString::fromLocal8Bit(argv[i]));

    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(
        QStringLiteral("Watches up to four network media streams at once (IP cameras, HTTP, HLS or\n"
                       "RTSP feeds, local files), each in its own pane, reopening a stream whenever\n"
                       "it ends or fails. See quadview(1)."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    const QCommandLineOption wall(QStringLiteral("wall"),
                                  QStringLiteral("Starts with the four pictures alone on the whole screen."));
    parser.addOption(wall);
    const QCommandLineOption fullScreen(QStringLiteral("full-screen"),
                                        QStringLiteral("Starts with pane <N> (1 to 4) full screen."),
                                        QStringLiteral("N"));
    parser.addOption(fullScreen);

    // QGuiApplication's, QApplication's and the X11 platform's own options.
    QStringList qtOptions;
    for (const char *name : {"platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry", "geometry",
                             "qwindowtitle", "title", "qwindowicon", "icon", "session", "style", "stylesheet",
                             "qmljsdebugger", "display", "name", "visual"}) {
        QCommandLineOption qt(QString::fromLatin1(name), QString(), QStringLiteral("value"));
        qt.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(qt);
        qtOptions.append(QStringLiteral("-%1 <value>").arg(QLatin1String(name)));
    }
    for (const char *name : {"reverse", "widgetcount", "nograb", "dograb", "testability"}) {
        QCommandLineOption qt(QString::fromLatin1(name));
        qt.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(qt);
        qtOptions.append(QStringLiteral("-%1").arg(QLatin1String(name)));
    }

    const QString usage = parser.helpText().replace(QStringLiteral("<executable_name>"), args.value(0));
    QString error;
    if (!parser.parse(args))
        error = parser.errorText();
    else if (!parser.positionalArguments().isEmpty())
        error = QStringLiteral("Unexpected argument '%1'.").arg(parser.positionalArguments().constFirst());
    else if (parser.isSet(fullScreen)) {
        bool number = false;
        const int pane = parser.value(fullScreen).toInt(&number);
        if (!number || pane < 1 || pane > 4)
            error = QStringLiteral("Bad pane '%1' for --full-screen: give 1, 2, 3 or 4.").arg(parser.value(fullScreen));
        else
            start.fullScreenPane = pane - 1;
    }
    start.wall = parser.isSet(wall);
    if (!error.isEmpty()) {
        std::fprintf(stderr, "%s\n\n%s", qPrintable(error), qPrintable(usage));
        return kExitUsage;
    }
    if (parser.isSet(help)) {
        std::fputs(qPrintable(usage), stdout);
        return 0;
    }
    if (parser.isSet(QStringLiteral("help-all"))) {
        std::printf("%s\nQt options:\n  %s\n", qPrintable(usage), qPrintable(qtOptions.join(QStringLiteral("\n  "))));
        return 0;
    }
    if (parser.isSet(version)) {
        std::printf("Quadview %s\n", QUADVIEW_VERSION);
        return 0;
    }
    return -1;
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

} // namespace

int main(int argc, char **argv)
{
    // SIGTERM, SIGINT and SIGHUP (a logout, `kill`, Ctrl+C) end the program
    // from its first moment; one that comes while it starts is kept, and
    // acted on as soon as there is something to act on.
    ui::TerminationSignals::catchEarly();
    // Every player runs several threads, and each thread would grow a malloc
    // arena of its own: two arenas keep a program that runs for days flat.
    mallopt(M_ARENA_MAX, 2);
    StartView startView;
    if (const int code = handleCommandLine(argc, argv, startView); code >= 0)
        return code;
    // Nothing made yet, so nothing to save.
    if (ui::TerminationSignals::arrived())
        return 0;
    preferX11(argc, argv);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quadview"));
    QApplication::setApplicationVersion(QStringLiteral(QUADVIEW_VERSION));
    // Ties the window to the desktop entry (its icon and name in task bars).
    QGuiApplication::setDesktopFileName(QStringLiteral(QUADVIEW_APP_ID));
    ui::setApplicationTitle(QStringLiteral("Quadview"));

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
        window = std::make_unique<MainWindow>(
            store, settings::chooseChannelFile(exe, QFileInfo(store.filePath()).path()), players);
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

    window->show();
    // From here on a signal ends the program as its close box does.
    qCDebug(lcApp) << "window shown";
    // A pane full screen from the wall gives its picture back to the wall.
    if (startView.wall)
        window->showWall();
    if (startView.fullScreenPane >= 0)
        window->openPaneFullScreen(startView.fullScreenPane);
    QTimer::singleShot(0, window.get(), [&window] { ui::showHeldErrors(window.get()); });
    app.exec();
    mainWindow = nullptr;
    window.reset(); // saves every value
    return 0;
}
