#include "app/fMain.h"
#include "platform/media/MpvPlayer.h"
#include "platform/registry/FileRegistryStore.h"
#include "platform/text/AppError.h"
#include "platform/ui/ErrorBox.h"
#include "platform/ui/Signals.h"
#include "profile/uProfile.h"

#include <QApplication>
#include <QFileInfo>

#include <malloc.h>

#include <clocale>
#include <cstring>
#include <memory>

namespace {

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
    // Every player runs several threads, and each thread would grow a malloc
    // arena of its own: two arenas keep a program that runs for days flat.
    mallopt(M_ARENA_MAX, 2);
    preferX11(argc, argv);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quadview"));
    ui::setApplicationTitle(QStringLiteral("Quadview"));
    // libmpv refuses to start under any other numeric locale.
    std::setlocale(LC_NUMERIC, "C");

    const QString exe = executablePath();
    FileRegistryStore store(FileRegistryStore::defaultPath());
    MpvPlayerFactory players;

    std::unique_ptr<TFrmMain> window;
    try {
        window = std::make_unique<TFrmMain>(store, profile::channelFileFor(exe), players);
    } catch (const std::exception &e) {
        ui::showApplicationError(e, QFileInfo(exe).fileName());
        return 1;
    }

    // Closes the window as its close box does.
    ui::TerminationSignals termination;
    QObject::connect(&termination, &ui::TerminationSignals::received, window.get(),
                     [&] { ui::guarded([&] { window->close(); }); });
    window->show();
    app.exec();
    window.reset(); // saves every value
    return 0;
}
