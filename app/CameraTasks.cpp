// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/CameraTasks.h"

#include "onvif/Camera.h"
#include "onvif/Discovery.h"
#include "platform/text/AppError.h"
#include "platform/text/Text.h"
#include "platform/ui/ErrorBox.h"
#include "platform/ui/Signals.h"
#include "settings/Settings.h"
#include "stream/ChannelList.h"

#include <QEventLoop>

#include <cstring>
#include <optional>

namespace {

constexpr int kSearchMilliseconds = 3000;

// What a camera says of itself on one field of a tab-separated line.
QString field(const QString &said)
{
    QString out = said;
    for (QChar &c : out) {
        if (c.category() == QChar::Other_Control)
            c = u' ';
    }
    return out;
}

int findCameras(QTextStream &out)
{
    onvif::Discovery discovery;
    QEventLoop loop;
    ui::TerminationSignals termination;
    QObject::connect(&discovery, &onvif::Discovery::found, [&](const onvif::FoundCamera &camera) {
        ui::guarded([&] {
            out << camera.device.toString(QUrl::RemoveUserInfo | QUrl::FullyEncoded) << u'\t' << field(camera.name)
                << u'\t' << field(camera.hardware) << u'\n';
            out.flush();
        });
    });
    QObject::connect(&discovery, &onvif::Discovery::finished, &loop, &QEventLoop::quit);
    QObject::connect(&termination, &ui::TerminationSignals::received, &loop, &QEventLoop::quit);
    discovery.start(kSearchMilliseconds);
    loop.exec();
    return 0;
}

// Reads the camera; the reading, or why there is none in *why.
std::optional<onvif::CameraReading> readCamera(const QUrl &device, const QString &user, const QString &password,
                                               QString *why)
{
    onvif::Camera camera(device, user, password);
    std::optional<onvif::CameraReading> reading;
    bool ended = false;
    QEventLoop loop;
    ui::TerminationSignals termination;
    const auto end = [&] {
        ended = true;
        loop.quit();
    };
    QObject::connect(&camera, &onvif::Camera::readingDone, [&](const onvif::CameraReading &done) {
        ui::guarded([&] {
            reading = done;
            end();
        });
    });
    QObject::connect(&camera, &onvif::Camera::failed, [&](const QString &reason) {
        ui::guarded([&] {
            *why = reason;
            end();
        });
    });
    QObject::connect(&termination, &ui::TerminationSignals::received, [&] {
        ui::guarded([&] {
            *why = QStringLiteral("Stopped before the camera was read");
            end();
        });
    });
    camera.read();
    if (!ended)
        loop.exec();
    return reading;
}

int addCamera(const CommandLine &command, const QString &channelFile, QTextStream &out, QTextStream &err)
{
    const auto fail = [&](const QString &why) {
        err << ui::withFullStop(why) << u'\n';
        return 1;
    };
    QUrl given(command.cameraAddress, QUrl::StrictMode);
    const QString user = given.userName(QUrl::FullyDecoded);
    const QString password = given.password(QUrl::FullyDecoded);
    given.setUserInfo(QString());
    const std::optional<QUrl> device =
        given.isValid() ? onvif::deviceAddress(given.toString(QUrl::FullyEncoded)) : std::nullopt;
    if (!device)
        return fail(QStringLiteral("'%1' is no camera address: give its device service address, "
                                   "http://user:password@host/onvif/device_service")
                        .arg(text::maskPassword(command.cameraAddress)));
    ChannelList channels;
    settings::loadChannelFile(channelFile, channels);
    const QString named = text::trimBlanks(command.cameraName);
    if (!named.isEmpty()) {
        if (const QString problem = channels.nameProblem(named); !problem.isEmpty())
            return fail(problem);
    }

    QString why;
    const std::optional<onvif::CameraReading> reading = readCamera(*device, user, password, &why);
    if (!reading)
        return fail(why);
    if (reading->profiles.isEmpty())
        return fail(QStringLiteral("The camera has no profile to watch"));
    const onvif::CameraChannel camera = onvif::channelFor(*reading, *device, user, password);

    // The file as it is now: it may have changed while the camera was read.
    // Read and written in one turn of its lock, so that a window's save or
    // another add cannot come between.
    Channel channel;
    QString problem;
    try {
        settings::changeChannelFile(channelFile, [&](ChannelList &now) {
            const QString name = named.isEmpty() ? now.freeName(ChannelList::nameFrom(camera.name)) : named;
            problem = now.nameProblem(name);
            if (!problem.isEmpty())
                return false;
            channel = Channel::typed(name, camera.grid);
            now.addWithAddresses(channel, camera.closeUp, camera.device);
            return true;
        });
    } catch (const AppError &e) {
        return fail(e.message());
    }
    if (!problem.isEmpty())
        return fail(problem);
    out << channel.name << u'=' << text::maskPassword(channel.url.value_or(QString())) << u'\n';
    return 0;
}

} // namespace

void blankPasswords(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        char *arg = argv[i];
        char *start = std::strstr(arg, "://");
        if (!start)
            continue;
        start += 3;
        // The login ends at the last "@" before the path, query or fragment.
        const char *end = start + std::strcspn(start, "/?#");
        char *at = nullptr;
        for (char *c = start; c < end; ++c) {
            if (*c == '@')
                at = c;
        }
        char *colon = at ? static_cast<char *>(std::memchr(start, ':', std::size_t(at - start))) : nullptr;
        if (colon)
            std::memset(colon + 1, '*', std::size_t(at - colon - 1));
    }
}

int runCameraTask(const CommandLine &command, const std::function<QString()> &channelFile, QTextStream &out,
                  QTextStream &err)
{
    switch (command.cameraTask) {
    case CommandLine::CameraTask::Find: return findCameras(out);
    case CommandLine::CameraTask::Add: return addCamera(command, channelFile(), out, err);
    case CommandLine::CameraTask::None: break;
    }
    return 1;
}
