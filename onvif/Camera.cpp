// SPDX-License-Identifier: GPL-2.0-or-later
#include "onvif/Camera.h"

#include "onvif/HttpDigest.h"
#include "onvif/Soap.h"
#include "platform/text/Log.h"
#include "platform/text/Text.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRandomGenerator>
#include <QTimer>

#include <functional>
#include <optional>

namespace onvif {

namespace {

// No camera's answer comes near this; a larger one is not read on.
constexpr qint64 kMaxAnswer = qint64(1) << 20;
// A call that has not been answered whole by then is not answered.
constexpr int kCallMs = 5000;

QString wrongPassword()
{
    return QStringLiteral("Wrong password");
}
QString notOnvif()
{
    return QStringLiteral("Not an ONVIF camera");
}
QString noAnswer()
{
    return QStringLiteral("No answer");
}

QByteArray randomBytes(int count)
{
    QByteArray bytes(count, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), count / 4);
    return bytes;
}

// The address with this login in it, percent-encoded, in place of any it had.
QString withLogin(const QString &address, const QString &user, const QString &password)
{
    QString out = address;
    const text::UserInfo info = text::userInfoOf(out);
    const qsizetype begin = out.indexOf(u"://");
    if (begin < 0)
        return out;
    if (info.found())
        out.remove(info.begin, info.at + 1 - info.begin);
    if (user.isEmpty())
        return out;
    QString login = QString::fromLatin1(QUrl::toPercentEncoding(user));
    if (!password.isEmpty())
        login += u':' + QString::fromLatin1(QUrl::toPercentEncoding(password));
    out.insert(begin + 3, login + u'@');
    return out;
}

} // namespace

// The calls to one camera and what they have learnt: the clock's offset,
// the HTTP Digest challenge, the services and the PTZ profile.
class Camera::Calls final {
public:
    Calls(Camera *camera, const QUrl &device, const QString &user, const QString &password)
        : m_camera(camera), m_device(device), m_user(user), m_password(password)
    {
        // The login goes as the UsernameToken or HTTP Digest, never as the
        // URL's user information (which Qt would send as Basic).
        m_device.setUserInfo(QString());
        // Cameras are on the local network; a desktop proxy would not reach them.
        m_nam.setProxy(QNetworkProxy::NoProxy);
    }

    ~Calls()
    {
        // What is still under way ends here, unheard.
        for (QNetworkReply *reply : m_nam.findChildren<QNetworkReply *>()) {
            reply->disconnect();
            reply->abort();
        }
    }

    struct Result {
        enum class Kind { Body, Fault, Failure } kind = Kind::Failure;
        Element body;
        QString reason; // for the user (Fault, Failure)
        bool notAuthorized = false;
    };
    using Then = std::function<void(const Result &)>;

    void call(const QUrl &url, QStringView ns, const QString &operation, const QString &body, bool login, Then then)
    {
        Request request;
        request.url = url;
        request.action = ns.toString() + u'/' + operation;
        request.body = body;
        request.login = login;
        send(request, std::move(then), false);
    }

    // A service's address, as the camera gave it when on the host the user
    // named; else on that host: a camera behind NAT or moved to another
    // address still names its old one, and the login goes nowhere else.
    QUrl service(const QUrl &address) const
    {
        if (address.isEmpty() || address.host().compare(m_device.host(), Qt::CaseInsensitive) == 0)
            return address;
        QUrl url = m_device;
        url.setPath(address.path());
        url.setQuery(address.query());
        return url;
    }

    // What read() and the PTZ calls do, step by step.
    void read()
    {
        if (m_state == State::Preparing && !m_reading) {
            // The steps under way for PTZ may be past the device
            // information: all of them again once they end.
            m_readAgain = true;
            return;
        }
        m_reading = true;
        m_readingResult = CameraReading();
        prepare();
    }

    void prepare()
    {
        if (m_state == State::Preparing)
            return; // the steps under way end in finish() for both
        m_state = State::Preparing;
        call(m_device, soap::kDeviceNs, QStringLiteral("GetSystemDateAndTime"),
             QStringLiteral("<tds:GetSystemDateAndTime/>"), false, [this](const Result &r) {
                 if (r.kind == Result::Kind::Failure)
                     return fail(r.reason);
                 // A camera that wants a login for its clock is taken to
                 // run on ours.
                 const std::optional<QDateTime> clock =
                     r.kind == Result::Kind::Body ? soap::readClock(r.body) : std::nullopt;
                 m_clockOffset = clock ? QDateTime::currentDateTimeUtc().secsTo(*clock) : 0;
                 readServices();
             });
    }

    void readServices()
    {
        call(m_device, soap::kDeviceNs, QStringLiteral("GetServices"),
             QStringLiteral("<tds:GetServices><tds:IncludeCapability>false</tds:IncludeCapability></tds:GetServices>"),
             true, [this](const Result &r) {
                 if (r.kind == Result::Kind::Body) {
                     m_services = soap::readServices(r.body);
                     if (!m_services.media.isEmpty() || !m_services.media2.isEmpty())
                         return readDeviceInformation();
                 } else if (r.kind == Result::Kind::Failure || r.notAuthorized) {
                     return fail(r.reason);
                 }
                 // Older cameras know only GetCapabilities.
                 call(m_device, soap::kDeviceNs, QStringLiteral("GetCapabilities"),
                      QStringLiteral("<tds:GetCapabilities><tds:Category>All</tds:Category></tds:GetCapabilities>"),
                      true, [this](const Result &r) {
                          if (r.kind != Result::Kind::Body)
                              return fail(r.reason);
                          m_services = soap::readCapabilities(r.body);
                          if (m_services.media.isEmpty())
                              return fail(notOnvif());
                          readDeviceInformation();
                      });
             });
    }

    void readDeviceInformation()
    {
        if (!m_reading)
            return readProfiles();
        call(m_device, soap::kDeviceNs, QStringLiteral("GetDeviceInformation"),
             QStringLiteral("<tds:GetDeviceInformation/>"), true, [this](const Result &r) {
                 if (r.kind != Result::Kind::Body)
                     return fail(r.reason);
                 m_readingResult = soap::readDeviceInformation(r.body);
                 readProfiles();
             });
    }

    void readProfiles()
    {
        // Media2 where the camera offers it: its profiles say more.
        m_media2 = !m_services.media2.isEmpty();
        const QUrl url = service(m_media2 ? m_services.media2 : m_services.media);
        const QString body = m_media2 ? QStringLiteral("<tr2:GetProfiles><tr2:Type>All</tr2:Type></tr2:GetProfiles>")
                                      : QStringLiteral("<trt:GetProfiles/>");
        call(url, m_media2 ? soap::kMedia2Ns : soap::kMediaNs, QStringLiteral("GetProfiles"), body, true,
             [this](const Result &r) {
                 if (r.kind != Result::Kind::Body)
                     return fail(r.reason);
                 const soap::Profiles found = soap::readProfiles(r.body);
                 if (found.profiles.isEmpty())
                     return fail(QStringLiteral("The camera has no media profile"));
                 m_profiles = found.profiles;
                 m_ptzToken = found.ptzToken;
                 if (m_reading)
                     return readStreamUri(0);
                 finish();
             });
    }

    void readStreamUri(qsizetype index)
    {
        if (index >= m_profiles.size()) {
            QList<Profile> streams;
            for (const Profile &p : std::as_const(m_profiles)) {
                if (!p.streamUri.isEmpty())
                    streams.append(p);
            }
            if (streams.isEmpty())
                return fail(QStringLiteral("The camera gives no RTSP stream"));
            m_readingResult.profiles = streams;
            return finish();
        }
        const QString token = soap::escaped(m_profiles[index].token);
        const QString body = m_media2
                                 ? QStringLiteral(
                                       "<tr2:GetStreamUri><tr2:Protocol>RTSP</tr2:Protocol>"
                                       "<tr2:ProfileToken>%1</tr2:ProfileToken></tr2:GetStreamUri>")
                                       .arg(token)
                                 : QStringLiteral(
                                       "<trt:GetStreamUri><trt:StreamSetup><tt:Stream>RTP-Unicast</tt:Stream>"
                                       "<tt:Transport><tt:Protocol>RTSP</tt:Protocol></tt:Transport></trt:StreamSetup>"
                                       "<trt:ProfileToken>%1</trt:ProfileToken></trt:GetStreamUri>")
                                       .arg(token);
        call(service(m_media2 ? m_services.media2 : m_services.media), m_media2 ? soap::kMedia2Ns : soap::kMediaNs,
             QStringLiteral("GetStreamUri"), body, true, [this, index](const Result &r) {
                 // A profile the camera will not stream is left out, not the camera.
                 if (r.kind == Result::Kind::Failure || r.notAuthorized)
                     return fail(r.reason);
                 if (r.kind == Result::Kind::Body)
                     m_profiles[index].streamUri = soap::readStreamUri(r.body);
                 readStreamUri(index + 1);
             });
    }

    bool hasPtz() const { return !m_services.ptz.isEmpty() && !m_ptzToken.isEmpty(); }

    void finish()
    {
        m_state = State::Ready;
        if (m_reading) {
            m_reading = false;
            m_readingResult.media2 = m_media2;
            m_readingResult.hasPtz = hasPtz();
            emit m_camera->readingDone(m_readingResult);
        }
        runWaiting();
        if (std::exchange(m_readAgain, false))
            read();
    }

    void fail(const QString &reason)
    {
        // The next call starts again from the clock.
        m_state = State::Unknown;
        m_reading = false;
        m_readAgain = false;
        m_waiting.clear();
        emit m_camera->failed(reason);
    }

    // PTZ calls wait for the profile that steers.
    void whenReady(std::function<void()> step)
    {
        m_waiting.append(std::move(step));
        if (m_state == State::Ready)
            runWaiting();
        else
            prepare();
    }

    void runWaiting()
    {
        const QList<std::function<void()>> steps = std::exchange(m_waiting, {});
        if (steps.isEmpty())
            return;
        if (!hasPtz()) {
            emit m_camera->noPtz();
            return;
        }
        for (const std::function<void()> &step : steps)
            step();
    }

    void ptz(const QString &operation, const QString &inner, Then then)
    {
        call(service(m_services.ptz), soap::kPtzNs, operation,
             QStringLiteral("<tptz:%1><tptz:ProfileToken>%2</tptz:ProfileToken>%3</tptz:%1>")
                 .arg(operation, soap::escaped(m_ptzToken), inner),
             true, std::move(then));
    }

    void ptzFailedOnly(const Result &r)
    {
        if (r.kind != Result::Kind::Body)
            emit m_camera->failed(r.reason);
    }

    void sendMove(double pan, double tilt, double zoom, int timeoutSeconds)
    {
        const auto number = [](double v) { return QString::number(qBound(-1.0, v, 1.0), 'f', 3); };
        QString velocity;
        if (pan != 0 || tilt != 0 || zoom == 0)
            velocity += QStringLiteral("<tt:PanTilt x=\"%1\" y=\"%2\"/>").arg(number(pan), number(tilt));
        if (zoom != 0 || (pan == 0 && tilt == 0))
            velocity += QStringLiteral("<tt:Zoom x=\"%1\"/>").arg(number(zoom));
        m_moving = true;
        ptz(QStringLiteral("ContinuousMove"),
            QStringLiteral("<tptz:Velocity>%1</tptz:Velocity><tptz:Timeout>PT%2S</tptz:Timeout>")
                .arg(velocity)
                .arg(qMax(1, timeoutSeconds)),
            [this](const Result &r) {
                ptzFailedOnly(r);
                moved();
            });
    }

    void sendStop(bool follows)
    {
        if (follows)
            m_moving = true;
        ptz(QStringLiteral("Stop"), QStringLiteral("<tptz:PanTilt>true</tptz:PanTilt><tptz:Zoom>true</tptz:Zoom>"),
            [this, follows](const Result &r) {
                ptzFailedOnly(r);
                if (follows)
                    moved();
            });
    }

    // A motion call is answered: the one waiting goes next.
    void moved()
    {
        m_moving = false;
        if (m_nextMotion) {
            const std::function<void()> next = *std::exchange(m_nextMotion, std::nullopt);
            next();
        }
    }

    void move(double pan, double tilt, double zoom, int timeoutSeconds)
    {
        whenReady([this, pan, tilt, zoom, timeoutSeconds] {
            if (m_moving)
                m_nextMotion = [this, pan, tilt, zoom, timeoutSeconds] { sendMove(pan, tilt, zoom, timeoutSeconds); };
            else
                sendMove(pan, tilt, zoom, timeoutSeconds);
        });
    }

    void stop()
    {
        if (m_state != State::Ready) {
            // Nothing has moved the camera yet: the moves waiting for the
            // profile are dropped instead.
            m_waiting.clear();
            return;
        }
        if (!hasPtz())
            return; // nothing moves; the move said so already
        m_nextMotion.reset();
        sendStop(false);
        // A move still on its way may reach the camera after this Stop;
        // a second one follows its answer.
        if (m_moving)
            m_nextMotion = [this] { sendStop(true); };
    }

    // The presets in the camera's order, then `step` with them.
    void withPresets(std::function<void(const QStringList &)> step)
    {
        whenReady([this, step = std::move(step)] {
            ptz(QStringLiteral("GetPresets"), QString(), [this, step](const Result &r) {
                if (r.kind != Result::Kind::Body)
                    return ptzFailedOnly(r);
                step(soap::readPresets(r.body));
            });
        });
    }

    void goToPreset(int index)
    {
        withPresets([this, index](const QStringList &presets) {
            if (index < 0 || index >= presets.size())
                return emit m_camera->failed(QStringLiteral("No preset %1").arg(index + 1));
            ptz(QStringLiteral("GotoPreset"),
                QStringLiteral("<tptz:PresetToken>%1</tptz:PresetToken>").arg(soap::escaped(presets[index])),
                [this](const Result &r) { ptzFailedOnly(r); });
        });
    }

    void storePreset(int index)
    {
        if (index < 0)
            return;
        withPresets([this, index](const QStringList &presets) {
            const QString inner =
                index < presets.size()
                    ? QStringLiteral("<tptz:PresetToken>%1</tptz:PresetToken>").arg(soap::escaped(presets[index]))
                    : QStringLiteral("<tptz:PresetName>%1</tptz:PresetName>").arg(index + 1);
            ptz(QStringLiteral("SetPreset"), inner, [this](const Result &r) { ptzFailedOnly(r); });
        });
    }

private:
    Camera *m_camera;
    QUrl m_device;
    QString m_user;
    QString m_password;
    QNetworkAccessManager m_nam;
    qint64 m_clockOffset = 0; // the camera's clock minus ours, in seconds
    std::optional<DigestChallenge> m_digest;
    int m_digestCount = 0;

    // Found by the steps: where the services are and which profile steers.
    enum class State { Unknown, Preparing, Ready } m_state = State::Unknown;
    soap::Services m_services;
    bool m_media2 = false;
    QList<Profile> m_profiles;
    QString m_ptzToken;
    bool m_reading = false;                 // read() asked, not only PTZ
    bool m_readAgain = false;               // read() asked while PTZ's steps ran
    CameraReading m_readingResult;          // filled in as read() goes
    QList<std::function<void()>> m_waiting; // PTZ calls waiting for the profile

    // PTZ motion: one move on its way at a time, the newest waiting; Stop
    // goes at once.
    bool m_moving = false;
    std::optional<std::function<void()>> m_nextMotion;

    struct Request {
        QUrl url;
        QString action;
        QString body;
        bool login = false;
    };

    struct Progress {
        QByteArray data;
        bool tooLarge = false;
        bool timedOut = false;
        bool untrusted = false; // TLS refused the camera's certificate
    };

    void send(const Request &request, Then then, bool digestRetry)
    {
        QNetworkRequest r(request.url);
        r.setHeader(QNetworkRequest::ContentTypeHeader,
                    QStringLiteral("application/soap+xml; charset=utf-8; action=\"%1\"").arg(request.action));
        r.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        if (m_digest) {
            QByteArray uri = request.url.path(QUrl::FullyEncoded).toLatin1();
            if (uri.isEmpty())
                uri = "/";
            if (request.url.hasQuery())
                uri += '?' + request.url.query(QUrl::FullyEncoded).toLatin1();
            r.setRawHeader("Authorization", digestAuthorization(*m_digest, m_user, m_password, "POST", uri,
                                                                ++m_digestCount, randomBytes(16).toHex()));
        }
        std::optional<soap::Login> login;
        if (request.login && !m_user.isEmpty())
            login = soap::Login{m_user, m_password, randomBytes(16),
                                QDateTime::currentDateTimeUtc().addSecs(m_clockOffset)};
        QNetworkReply *reply = m_nam.post(r, soap::envelope(request.body, login));
        auto progress = std::make_shared<Progress>();
        QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, progress] {
            const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
            if (length.isValid() && length.toLongLong() > kMaxAnswer) {
                progress->tooLarge = true;
                reply->abort();
            }
        });
        QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, progress] {
            progress->data += reply->readAll();
            if (progress->data.size() > kMaxAnswer) {
                progress->tooLarge = true;
                progress->data.clear();
                reply->abort();
            }
        });
        // Not ignored: the reply ends in an error, which then says why.
        QObject::connect(reply, &QNetworkReply::sslErrors, reply, [progress] { progress->untrusted = true; });
        QTimer::singleShot(kCallMs, reply, [reply, progress] {
            progress->timedOut = true;
            reply->abort();
        });
        QObject::connect(reply, &QNetworkReply::finished, m_camera,
                         [this, reply, progress, request, then = std::move(then), digestRetry] {
                             reply->deleteLater();
                             if (!progress->tooLarge && !progress->timedOut)
                                 progress->data += reply->readAll();
                             answered(request, *reply, *progress, then, digestRetry);
                         });
    }

    void answered(const Request &request, QNetworkReply &reply, const Progress &progress, const Then &then,
                  bool digestRetry)
    {
        const int status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // The address without user information: the login never goes in a log line.
        qCDebug(lcOnvif).noquote() << QStringLiteral("%1 to %2: HTTP %3, %4 bytes%5")
                                          .arg(request.action.section(u'/', -1),
                                               request.url.toString(QUrl::RemoveUserInfo))
                                          .arg(status)
                                          .arg(progress.data.size())
                                          .arg(progress.timedOut   ? QStringLiteral(", timed out")
                                               : progress.tooLarge ? QStringLiteral(", too large")
                                                                   : QString());
        if (status == 401 && !digestRetry) {
            // Digest the camera asks for on the HTTP level; once per
            // request, which also renews a stale nonce.
            if (const std::optional<DigestChallenge> challenge =
                    readDigestChallenge(reply.rawHeader("WWW-Authenticate"))) {
                m_digest = challenge;
                m_digestCount = 0;
                send(request, then, true);
                return;
            }
        }
        const Result result = judged(progress, status);
        if (result.kind != Result::Kind::Body)
            qCDebug(lcOnvif).noquote() << "  failed:" << result.reason;
        then(result);
    }

    static Result judged(const Progress &progress, int status)
    {
        Result result;
        if (progress.tooLarge) {
            result.reason = QStringLiteral("The camera's answer is too large");
        } else if (progress.untrusted) {
            result.reason = QStringLiteral("The camera's certificate is not trusted");
        } else if (progress.timedOut || (status == 0 && progress.data.isEmpty())) {
            result.reason = noAnswer();
        } else if (status == 401) {
            // Refused again with the login, or in a way Quadview cannot answer.
            result.reason = wrongPassword();
            result.notAuthorized = true;
        } else {
            const soap::Answer answer = soap::readAnswer(progress.data);
            switch (answer.kind) {
            case soap::Answer::Kind::Body:
                result.kind = Result::Kind::Body;
                result.body = answer.body;
                break;
            case soap::Answer::Kind::Fault:
                result.kind = Result::Kind::Fault;
                result.notAuthorized = answer.notAuthorized;
                result.reason = answer.notAuthorized      ? wrongPassword()
                                : answer.reason.isEmpty() ? QStringLiteral("The camera refused the request")
                                                          : answer.reason;
                break;
            case soap::Answer::Kind::NotSoap: result.reason = notOnvif(); break;
            }
        }
        return result;
    }
};

Camera::Camera(const QUrl &device, const QString &user, const QString &password, QObject *parent)
    : QObject(parent), m_calls(std::make_unique<Calls>(this, device, user, password))
{
}

Camera::~Camera() = default;

void Camera::read()
{
    m_calls->read();
}

void Camera::move(double pan, double tilt, double zoom, int timeoutSeconds)
{
    m_calls->move(pan, tilt, zoom, timeoutSeconds);
}

void Camera::stop()
{
    m_calls->stop();
}

void Camera::goToPreset(int index)
{
    m_calls->goToPreset(index);
}

void Camera::storePreset(int index)
{
    m_calls->storePreset(index);
}

CameraChannel channelFor(const CameraReading &reading, const QUrl &device, const QString &user, const QString &password)
{
    CameraChannel channel;
    if (!reading.model.isEmpty() && !reading.manufacturer.isEmpty()
        && !reading.model.startsWith(reading.manufacturer, Qt::CaseInsensitive))
        channel.name = reading.manufacturer + u' ' + reading.model;
    else
        channel.name = !reading.model.isEmpty() ? reading.model : reading.manufacturer;
    if (channel.name.isEmpty())
        channel.name = device.host();

    QList<Profile> profiles;
    for (const Profile &p : reading.profiles) {
        if (!p.streamUri.isEmpty())
            profiles.append(p);
    }
    const auto area = [](const Profile &p) { return qint64(p.resolution.width()) * p.resolution.height(); };
    // Stable, so that profiles of one size keep the camera's order.
    std::stable_sort(profiles.begin(), profiles.end(),
                     [&](const Profile &a, const Profile &b) { return area(a) < area(b); });
    if (!profiles.isEmpty())
        channel.grid = withLogin(profiles.front().streamUri, user, password);
    if (profiles.size() > 1)
        channel.closeUp = withLogin(profiles.back().streamUri, user, password);
    QUrl bare = device;
    bare.setUserInfo(QString());
    channel.device = withLogin(bare.toString(QUrl::FullyEncoded), user, password);
    return channel;
}

} // namespace onvif
