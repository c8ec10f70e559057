// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/CommandLine.h"

#include "settings/Settings.h"

#include <QCommandLineParser>

#include <cstring>

namespace {

// QGuiApplication's, QApplication's and the X11 platform's own options,
// hidden from --help; what --help-all lists of them.
QStringList addQtOptions(QCommandLineParser &parser)
{
    QStringList listed;
    for (const char *name : {"platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry", "geometry",
                             "qwindowtitle", "title", "qwindowicon", "icon", "session", "style", "stylesheet",
                             "qmljsdebugger", "display", "name", "visual"}) {
        listed.append(QStringLiteral("-%1 <value>").arg(QLatin1String(name)));
        // X11's -name is our own --name too (see readCommandLine).
        if (std::strcmp(name, "name") == 0)
            continue;
        QCommandLineOption qt(QString::fromLatin1(name), QString(), QStringLiteral("value"));
        qt.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(qt);
    }
    for (const char *name : {"reverse", "widgetcount", "nograb", "dograb", "testability"}) {
        QCommandLineOption qt(QString::fromLatin1(name));
        qt.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(qt);
        listed.append(QStringLiteral("-%1").arg(QLatin1String(name)));
    }
    return listed;
}

} // namespace

CommandLine readCommandLine(const QStringList &args, const QString &version)
{
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(
        QStringLiteral("Watches up to four network media streams at once (IP cameras, HTTP, HLS or\n"
                       "RTSP feeds, local files), each in its own pane, reopening a stream whenever\n"
                       "it ends or fails. See quadview(1)."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption versionOption = parser.addVersionOption();
    const QCommandLineOption wall(QStringLiteral("wall"),
                                  QStringLiteral("Starts with the four pictures alone on the whole screen."));
    parser.addOption(wall);
    const QCommandLineOption fullScreen(QStringLiteral("full-screen"),
                                        QStringLiteral("Starts with pane <N> (1 to 4) full screen."),
                                        QStringLiteral("N"));
    parser.addOption(fullScreen);
    const QCommandLineOption screen(QStringLiteral("screen"),
                                    QStringLiteral("Puts the wall and the full-screen pane on screen <N> (1 is the "
                                                   "first)."),
                                    QStringLiteral("N"));
    parser.addOption(screen);
    const QCommandLineOption profile(QStringLiteral("profile"),
                                     QStringLiteral("Runs profile <NAME>, with its own panes, options and window "
                                                    "position (the channel list is shared). One copy runs per "
                                                    "profile: a second start brings it to the front."),
                                     QStringLiteral("NAME"));
    parser.addOption(profile);
    const QCommandLineOption findCameras(QStringLiteral("find-cameras"),
                                         QStringLiteral("Looks for ONVIF cameras on the network for 3 s and prints "
                                                        "one line for each that answers: its device service "
                                                        "address, name and hardware, tab-separated."));
    parser.addOption(findCameras);
    const QCommandLineOption addCamera(QStringLiteral("add-camera"),
                                       QStringLiteral("Reads the ONVIF camera at device service address <URL> "
                                                      "(http://user:password@host/onvif/device_service), adds it "
                                                      "to the channel list and prints its channel line, the "
                                                      "password masked."),
                                       QStringLiteral("URL"));
    parser.addOption(addCamera);
    // Qt's X11 option -name (the window's class name) is spelt the same:
    // without --add-camera it is that one, left for QApplication.
    const QCommandLineOption cameraName(
        QStringLiteral("name"),
        QStringLiteral("Names the channel --add-camera adds (the camera's maker and model "
                       "otherwise)."),
        QStringLiteral("NAME"));
    parser.addOption(cameraName);
    const QStringList qtOptions = addQtOptions(parser);

    CommandLine out;
    const QString usage = parser.helpText().replace(QStringLiteral("<executable_name>"), args.value(0));
    QString error;
    if (!parser.parse(args))
        error = parser.errorText();
    else if (!parser.positionalArguments().isEmpty())
        error = QStringLiteral("Unexpected argument '%1'.").arg(parser.positionalArguments().constFirst());
    if (error.isEmpty() && parser.isSet(fullScreen)) {
        bool number = false;
        const int pane = parser.value(fullScreen).toInt(&number);
        if (!number || pane < 1 || pane > 4)
            error = QStringLiteral("Bad pane '%1' for --full-screen: give 1, 2, 3 or 4.").arg(parser.value(fullScreen));
        else
            out.views.fullScreenPane = pane - 1;
    }
    // How many screens there are is known only once the application is
    // made: a number past them is said then (MainWindow::setViewScreen).
    if (error.isEmpty() && parser.isSet(screen)) {
        bool number = false;
        const int n = parser.value(screen).toInt(&number);
        if (!number || n < 1)
            error = QStringLiteral(
                        "Bad screen '%1' for --screen: give 1 for the first screen, 2 for the second, and so on.")
                        .arg(parser.value(screen));
        else
            out.views.screen = n - 1;
    }
    if (error.isEmpty() && parser.isSet(profile)) {
        out.profile = parser.value(profile);
        if (!settings::isProfileName(out.profile))
            error = QStringLiteral(
                        "Bad profile name '%1' for --profile: give 1 or more characters, none of them \\, "
                        "[, ] or a control character.")
                        .arg(out.profile);
    }
    if (error.isEmpty() && parser.isSet(findCameras) && parser.isSet(addCamera))
        error = QStringLiteral("Give --find-cameras or --add-camera, not both.");
    if (error.isEmpty() && parser.isSet(findCameras))
        out.cameraTask = CommandLine::CameraTask::Find;
    if (error.isEmpty() && parser.isSet(addCamera)) {
        out.cameraTask = CommandLine::CameraTask::Add;
        out.cameraAddress = parser.value(addCamera);
        out.cameraName = parser.value(cameraName);
    }
    out.views.wall = parser.isSet(wall);
    if (!error.isEmpty()) {
        out.exitCode = kExitUsage;
        out.errors = QStringLiteral("%1\n\n%2").arg(error, usage);
    } else if (parser.isSet(help)) {
        out.exitCode = 0;
        out.output = usage;
    } else if (parser.isSet(QStringLiteral("help-all"))) {
        out.exitCode = 0;
        out.output = QStringLiteral("%1\nQt options:\n  %2\n").arg(usage, qtOptions.join(QStringLiteral("\n  ")));
    } else if (parser.isSet(versionOption)) {
        out.exitCode = 0;
        out.output = QStringLiteral("Quadview %1\n").arg(version);
    }
    return out;
}
