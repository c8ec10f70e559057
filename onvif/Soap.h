// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "onvif/Camera.h"
#include "onvif/Discovery.h"
#include "onvif/Xml.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

// The SOAP subset Quadview speaks with cameras: the requests it sends and
// what it reads from the answers. Pure functions, so that the fuzzer and
// the tests reach every reader without a network.
namespace onvif::soap {

inline constexpr char16_t kDeviceNs[] = u"http://www.onvif.org/ver10/device/wsdl";
inline constexpr char16_t kMediaNs[] = u"http://www.onvif.org/ver10/media/wsdl";
inline constexpr char16_t kMedia2Ns[] = u"http://www.onvif.org/ver20/media/wsdl";
inline constexpr char16_t kPtzNs[] = u"http://www.onvif.org/ver20/ptz/wsdl";
inline constexpr char16_t kSchemaNs[] = u"http://www.onvif.org/ver10/schema";

// The login a request carries in its header: WS-Security's UsernameToken
// with a password digest, made at the camera's time.
struct Login {
    QString user;
    QString password;
    QByteArray nonce;  // random bytes, fresh for each request
    QDateTime created; // the camera's clock now, UTC
};
// A SOAP 1.2 envelope around `body`, with the login when there is one.
QByteArray envelope(const QString &body, const std::optional<Login> &login);
// Base64(SHA1(nonce + created + password)), as the camera checks it.
QString passwordDigest(const QByteArray &nonce, const QString &created, const QString &password);
// Text for an element's content or attribute value.
QString escaped(const QString &text);

// What an answer is, before reading what it says.
struct Answer {
    enum class Kind { NotSoap, Body, Fault } kind = Kind::NotSoap;
    Element body;               // the first element in the SOAP body (Body)
    QString reason;             // the fault's reason text, cleaned (Fault)
    bool notAuthorized = false; // the fault says the login was refused
};
Answer readAnswer(QByteArrayView bytes);

// Text from a camera made fit to show and to store: no control
// characters, no surrounding blanks, at most kMaxText characters.
QString cleaned(const QString &text);
inline constexpr int kMaxText = 256;

// GetSystemDateAndTime: the camera's UTC clock; nullopt when it gives none.
std::optional<QDateTime> readClock(const Element &body);

// Where the services are (GetServices or GetCapabilities); empty when absent.
struct Services {
    QUrl media;
    QUrl media2;
    QUrl ptz;
};
Services readServices(const Element &body);
Services readCapabilities(const Element &body);

CameraReading readDeviceInformation(const Element &body);

// GetProfiles of Media2 or Media1; ptzToken is the first profile that has
// a PTZ configuration (empty when none has).
struct Profiles {
    QList<Profile> profiles;
    QString ptzToken;
};
Profiles readProfiles(const Element &body);
// GetStreamUri: an rtsp:// or rtsps:// address, else empty.
QString readStreamUri(const Element &body);

// GetPresets: the presets' tokens in the camera's order.
QStringList readPresets(const Element &body);

// A WS-Discovery ProbeMatches: the cameras it names.
struct ProbeMatch {
    QString endpoint; // the endpoint reference, what names the camera for good
    FoundCamera camera;
};
QList<ProbeMatch> readProbeMatches(QByteArrayView datagram);
// The Probe for network video transmitters, with this message id.
QByteArray probe(const QString &messageId);

} // namespace onvif::soap
