// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

#include <optional>

namespace support {

// One call the test camera answered (or refused), read back from its log.
struct OnvifCall {
    qint64 time = 0;   // ms since the epoch, the camera's real clock
    QString service;   // the path it came to, "/onvif/ptz_service"; "discovery" for a probe
    QString operation; // "GetStreamUri", "ContinuousMove", "Probe"
    QString result;    // "ok", "refused" (no or a wrong login), "fault"
    QString auth;      // "ok", "none", "refused", "stale" (Created too far off), "free"
    QString fault;     // the ter: subcodes of a fault, "ter:InvalidArgVal ter:NoProfile"
    QString profile;
    QString preset;                        // GotoPreset's token, or the one SetPreset stored to
    QString presetName;                    // SetPreset's PresetName, when it gave one
    std::optional<double> pan, tilt, zoom; // ContinuousMove's velocity, where it gave one
    QString timeout;                       // ContinuousMove's Timeout as sent, "PT2S"
    QJsonObject fields;                    // everything the line held
};

// The test camera, tests/support/onvif_camera.py, as a child process: the
// device, Media, Media2 and PTZ services on 127.0.0.1 and a WS-Discovery
// probe port. The login comes from the test; nothing is built in.
class OnvifCamera final {
public:
    struct Options {
        QString user;
        QString password;
        int clockOffsetSeconds = 0; // the camera's clock runs this far off
        bool media1Only = false;
        bool noPtz = false;
        bool digest = false;     // HTTP Digest logins in place of WS-Security
        bool oneProfile = false; // the profile "main" alone
        bool probeGroup = false; // also join 239.255.255.250:3702: only inside a network namespace
        QString rtspMain;        // stream addresses of the profiles "main" and "sub"
        QString rtspSub;
        QString name;     // the name scope; empty: "Quadview TestCam"
        QString hardware; // the hardware scope; empty: "TestCam-1"
        QString host;     // a loopback address; empty: 127.0.0.1
        // Misbehaviour on purpose, by operation name ("GetProfiles"):
        QMap<QString, QString> faults; // answered with a SOAP fault whose reason is the value
        QStringList unsupported;       // answered ter:ActionNotSupported, as a camera that lacks it
        QStringList stall;             // never answered
        QStringList oversize;          // answered with more than 2 MiB
        bool notOnvif = false;         // every request answered with an HTML 404 page

        // Where most cases start: this login, and the profiles "main" and
        // "sub" leading to these streams.
        static Options withLogin(const QString &user, const QString &password, const QString &rtspMain,
                                 const QString &rtspSub)
        {
            Options options;
            options.user = user;
            options.password = password;
            options.rtspMain = rtspMain;
            options.rtspSub = rtspSub;
            return options;
        }
    };

    explicit OnvifCamera(Options options);
    ~OnvifCamera();
    OnvifCamera(const OnvifCamera &) = delete;
    OnvifCamera &operator=(const OnvifCamera &) = delete;

    // Starts it and waits until it listens. False, with why in *why, when it
    // did not come up.
    bool start(QString *why);
    void stop();

    QUrl deviceUrl() const; // http://127.0.0.1:PORT/onvif/device_service, no login
    quint16 httpPort() const { return m_httpPort; }
    quint16 probePort() const { return m_probePort; }
    QString host() const;

    // Every call so far, in the order the camera took them; or only those of
    // one operation.
    QList<OnvifCall> calls() const;
    QList<OnvifCall> calls(const QString &operation) const;
    // The operations so far, in order ("GetSystemDateAndTime", "GetServices", ...).
    QStringList operations() const;
    // The log as written, for checks that it never holds the password.
    QByteArray logText() const;

    static QString scriptPath();

private:
    Options m_options;
    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_httpPort = 0;
    quint16 m_probePort = 0;
};

} // namespace support
