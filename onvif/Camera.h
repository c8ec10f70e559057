// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QList>
#include <QObject>
#include <QSize>
#include <QString>
#include <QUrl>

#include <memory>

namespace onvif {

// One media profile of a camera, with the RTSP address of its stream.
struct Profile {
    QString token;
    QString name;
    QString encoding;
    QSize resolution;
    double frameRate = 0;
    QString streamUri;
};

// What reading a camera found.
struct CameraReading {
    QString manufacturer, model, firmware, serial;
    QList<Profile> profiles;
    bool media2 = false; // the profiles came from the Media2 service
    bool hasPtz = false; // a PTZ service and a profile with a PTZ configuration
};

// One camera, asynchronous: every call is a SOAP 1.2 request over HTTP,
// logged in with a WS-Security UsernameToken (and HTTP Digest when the
// camera asks for it), its answer size- and time-limited. Delete it with
// deleteLater() from a handler of its own signals.
class Camera final : public QObject {
    Q_OBJECT
public:
    Camera(const QUrl &device, const QString &user, const QString &password, QObject *parent = nullptr);
    ~Camera() override;

    // The camera's clock, its services, device information, profiles and
    // their stream addresses; ends in readingDone or failed.
    void read();

    // PTZ on the first profile with a PTZ configuration (found on the first
    // call when read() was not called).
    void move(double pan, double tilt, double zoom, int timeoutSeconds); // ContinuousMove
    void stop();                 // Stop (pan/tilt and zoom); never queued behind a pending move
    void goToPreset(int index);  // 0-based index into GetPresets' order
    void storePreset(int index); // SetPreset with that preset's token, or a new one named index+1

signals:
    void readingDone(const onvif::CameraReading &reading);
    // Words for the user: "Wrong password", "Not an ONVIF camera", "No
    // answer", or the camera's own fault text.
    void failed(const QString &reason);
    void noPtz(); // the camera has no PTZ service or no profile with PTZ

private:
    class Calls;
    std::unique_ptr<Calls> m_calls;
};

// The channel a reading becomes: grid = the smallest profile's stream,
// closeUp = the largest's (empty with one profile), both with the login in
// the address, percent-encoded; device = the device URL with the login.
struct CameraChannel {
    QString name;
    QString grid;
    QString closeUp;
    QString device;
};
CameraChannel channelFor(const CameraReading &reading, const QUrl &device, const QString &user,
                         const QString &password);

} // namespace onvif
