// SPDX-License-Identifier: GPL-2.0-or-later
#include "onvif/Soap.h"

#include <QCryptographicHash>
#include <QStringList>

namespace onvif::soap {

namespace {

// Builds the SOAP messages sent to cameras and turns their answers into plain structs. envelope()
// wraps a request body, with a login when given; readAnswer() parses the bytes that come back and
// sorts them into a fault or the first element of the body. The other readers take that element
// and pick out children, mostly by local name, so a camera's choice of prefixes does not matter;
// readProbeMatches() starts from a raw datagram and calls readAnswer() itself. Kept texts go
// through cleaned(), addresses through usableUrl() and picture sizes through dimension(). No
// function here keeps state.
constexpr char16_t kSoap12Ns[] = u"http://www.w3.org/2003/05/soap-envelope";
// Requests go out as SOAP 1.2, but readAnswer() accepts this older envelope too.
constexpr char16_t kSoap11Ns[] = u"http://schemas.xmlsoap.org/soap/envelope/";
constexpr char16_t kDiscoveryNs[] = u"http://schemas.xmlsoap.org/ws/2005/04/discovery";

// A count or size from a camera, in the range a picture has.
int dimension(const QString &text)
{
    // 0 stands for unknown: "1920" gives 1920, while "abc", "-5" and "100001" all give 0.
    bool ok = false;
    const int n = text.toInt(&ok);
    return ok && n > 0 && n <= 100000 ? n : 0;
}

// An address the program goes on to use: the scheme asked for, a host, no
// blanks or control characters.
QUrl usableUrl(const QString &text, std::initializer_list<QStringView> schemes)
{
    // Every refusal returns an empty QUrl, so callers test isEmpty().
    if (text.isEmpty() || text.size() > 2048)
        return {};
    for (const QChar c : text) {
        if (c.unicode() <= 0x20 || c.unicode() == 0x7f)
            return {};
    }
    // Strict mode refuses a malformed address where the default tolerant mode would repair it.
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return {};
    const QString scheme = url.scheme().toLower();
    for (const QStringView s : schemes) {
        if (scheme == s)
            return url;
    }
    return {};
}

QUrl httpUrl(const QString &text)
{
    return usableUrl(text, {u"http", u"https"});
}

// A fault's subcodes: "ter:NotAuthorized" in Code/Subcode/Value, nested.
bool refusedLogin(const Element &fault)
{
    // The prefix is the camera's own choice, so only the part after the last colon counts. Without
    // a colon lastIndexOf() gives -1, and mid(0) takes the whole name.
    const auto refusal = [](const QString &qname) {
        const QStringView local = QStringView(qname).mid(qname.lastIndexOf(u':') + 1);
        return local == u"NotAuthorized" || local == u"FailedAuthentication";
    };
    // Goes from Code to its Subcode, then to that one's Subcode, until there is none; a match at
    // any depth is enough.
    for (const Element *code = fault.child(u"Code"); code; code = code->child(u"Subcode")) {
        if (refusal(code->textAt({u"Value"})))
            return true;
    }
    // SOAP 1.1 has one flat faultcode instead of nested codes.
    return refusal(fault.textAt({u"faultcode"}));
}

// SOAP 1.2 puts the words in Reason/Text, SOAP 1.1 in faultstring; the second is also the fallback
// for a Reason without a Text.
QString faultReason(const Element &fault)
{
    if (const Element *reason = fault.child(u"Reason")) {
        // The first Text, whatever its language: cameras rarely give more.
        if (const Element *text = reason->child(u"Text"))
            return cleaned(text->text);
    }
    return cleaned(fault.textAt({u"faultstring"}));
}

} // namespace

// Qt's HTML escaping replaces angle brackets, ampersands and double quotes with entities that XML
// knows as well. Single quotes stay, so the result does not belong in a single-quoted attribute.
QString escaped(const QString &text)
{
    return text.toHtmlEscaped();
}

// Base64 of SHA-1 over nonce, created and password, in that order. The nonce goes in as raw bytes,
// not in the Base64 form sent beside it, and created must be the very text sent, or the camera
// computes another digest.
QString passwordDigest(const QByteArray &nonce, const QString &created, const QString &password)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(nonce + created.toUtf8() + password.toUtf8(), QCryptographicHash::Sha1).toBase64());
}

// The body is inserted as it is: values inside it must already have gone through escaped().
// Without a login there is no Header element at all.
QByteArray envelope(const QString &body, const std::optional<Login> &login)
{
    QString header;
    if (login) {
        // Made once and used both in the digest and in the Created element. The Z is a literal, so
        // the time must be converted to UTC first: 14:00 at UTC+2 is written as 12:00:00Z.
        const QString created = login->created.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
        // One arg() call with all four values replaces the markers in a single pass. With chained
        // calls, a user name containing %2 would have the digest put into it.
        header = QStringLiteral(
                     "<s:Header><wsse:Security s:mustUnderstand=\"1\" "
                     "xmlns:wsse=\"http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-secext-1.0.xsd\" "
                     "xmlns:wsu=\"http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-utility-1.0.xsd\">"
                     "<wsse:UsernameToken><wsse:Username>%1</wsse:Username>"
                     "<wsse:Password Type=\"http://docs.oasis-open.org/wss/2004/01/"
                     "oasis-200401-wss-username-token-profile-1.0#PasswordDigest\">%2</wsse:Password>"
                     "<wsse:Nonce EncodingType=\"http://docs.oasis-open.org/wss/2004/01/"
                     "oasis-200401-wss-soap-message-security-1.0#Base64Binary\">%3</wsse:Nonce>"
                     "<wsu:Created>%4</wsu:Created></wsse:UsernameToken></wsse:Security></s:Header>")
                     .arg(escaped(login->user), passwordDigest(login->nonce, created, login->password),
                          QString::fromLatin1(login->nonce.toBase64()), created);
    }
    // The prefixes declared here are the ones a body can use without declaring them itself. Header
    // and body again go in with one arg() call, so percent signs in the header are left alone.
    return QStringLiteral(
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
               "<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\" "
               "xmlns:tds=\"http://www.onvif.org/ver10/device/wsdl\" "
               "xmlns:trt=\"http://www.onvif.org/ver10/media/wsdl\" "
               "xmlns:tr2=\"http://www.onvif.org/ver20/media/wsdl\" "
               "xmlns:tptz=\"http://www.onvif.org/ver20/ptz/wsdl\" "
               "xmlns:tt=\"http://www.onvif.org/ver10/schema\">%1<s:Body>%2</s:Body></s:Envelope>")
        .arg(header, body)
        .toUtf8();
}

// Makes camera text fit to show on one line: control characters and the Unicode line and paragraph
// separators become spaces, and at most kMaxText UTF-16 units are kept. Trimming comes last, so
// leading blanks count towards the limit.
QString cleaned(const QString &text)
{
    QString out;
    out.reserve(qMin(text.size(), qsizetype(kMaxText)));
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        // A surrogate pair is copied whole or not at all: with room for one unit left, the text
        // ends before it.
        if (QChar::isHighSurrogate(u) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
            if (out.size() + 2 > kMaxText)
                break;
            out.append(text[i]).append(text[i + 1]);
            ++i;
            continue;
        }
        if (out.size() >= kMaxText)
            break;
        if (QChar::isSurrogate(u))
            out.append(QChar(QChar::ReplacementCharacter)); // half a character is none
        else if (u < 0x20 || (u >= 0x7f && u < 0xa0) || u == 0x2028 || u == 0x2029)
            out.append(u' ');
        else
            out.append(QChar(u));
    }
    return out.trimmed();
}

// Returns the Answer as constructed, without setting a kind, when the bytes are not XML, the root
// is no SOAP envelope or the body is empty.
Answer readAnswer(QByteArrayView bytes)
{
    Answer answer;
    const std::optional<Element> root = parseXml(bytes);
    if (!root || root->name != u"Envelope" || (root->ns != kSoap12Ns && root->ns != kSoap11Ns))
        return answer;
    // Body, and Fault below, must be in the root's own namespace. An element called Fault from
    // another namespace is therefore an ordinary body.
    const Element *body = root->child(root->ns, u"Body");
    if (!body || body->children.empty())
        return answer;
    const Element &first = body->children.front();
    if (first.name == u"Fault" && first.ns == root->ns) {
        answer.kind = Answer::Kind::Fault;
        answer.notAuthorized = refusedLogin(first);
        answer.reason = faultReason(first);
        return answer;
    }
    answer.kind = Answer::Kind::Body;
    answer.body = first;
    return answer;
}

// Reads UTCDateTime only; a camera that gives just its local time yields nullopt, as its offset
// from UTC is not worked out here.
std::optional<QDateTime> readClock(const Element &body)
{
    const Element *utc = nullptr;
    if (const Element *info = body.child(u"SystemDateAndTime"))
        utc = info->child(u"UTCDateTime");
    if (!utc)
        return std::nullopt;
    const auto number = [&](std::initializer_list<QStringView> path) {
        bool ok = false;
        const int n = utc->textAt(path).toInt(&ok);
        // Not 0, which would pass for a real value: a time of 12:30 without its Second becomes
        // QTime(12, 30, -1), which is invalid, instead of 12:30:00.
        return ok ? n : -1;
    };
    const QDate date(number({u"Date", u"Year"}), number({u"Date", u"Month"}), number({u"Date", u"Day"}));
    const QTime time(number({u"Time", u"Hour"}), number({u"Time", u"Minute"}), number({u"Time", u"Second"}));
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time, Qt::UTC);
}

// The first usable address for each namespace wins. One that httpUrl() refuses leaves the field
// empty, so a later entry with the same namespace can still fill it.
Services readServices(const Element &body)
{
    Services services;
    for (const Element &service : body.children) {
        if (service.name != u"Service")
            continue;
        const QString ns = service.textAt({u"Namespace"});
        const QUrl address = httpUrl(service.textAt({u"XAddr"}));
        if (ns == kMediaNs && services.media.isEmpty())
            services.media = address;
        else if (ns == kMedia2Ns && services.media2.isEmpty())
            services.media2 = address;
        else if (ns == kPtzNs && services.ptz.isEmpty())
            services.ptz = address;
    }
    return services;
}

// Fills media and ptz only; media2 is left as it was constructed.
Services readCapabilities(const Element &body)
{
    Services services;
    if (const Element *capabilities = body.child(u"Capabilities")) {
        services.media = httpUrl(capabilities->textAt({u"Media", u"XAddr"}));
        services.ptz = httpUrl(capabilities->textAt({u"PTZ", u"XAddr"}));
    }
    return services;
}

// Fills the four texts only; the profiles, media2 and hasPtz keep their defaults until the caller
// sets them.
CameraReading readDeviceInformation(const Element &body)
{
    CameraReading reading;
    reading.manufacturer = cleaned(body.textAt({u"Manufacturer"}));
    reading.model = cleaned(body.textAt({u"Model"}));
    reading.firmware = cleaned(body.textAt({u"FirmwareVersion"}));
    reading.serial = cleaned(body.textAt({u"SerialNumber"}));
    return reading;
}

// Keeps the camera's order. ptzToken becomes the token of the first profile with a PTZ
// configuration and stays empty when there is none.
Profiles readProfiles(const Element &body)
{
    Profiles out;
    for (const Element &p : body.children) {
        if (p.name != u"Profiles")
            continue;
        Profile profile;
        profile.token = cleaned(p.attribute(u"token"));
        // Without its token a profile cannot be named in a later request, so it is left out.
        if (profile.token.isEmpty())
            continue;
        profile.name = cleaned(p.textAt({u"Name"}));
        profile.resolution = QSize(0, 0); // unknown: the smallest, never QSize()'s -1 by -1
        // Media2 keeps the configurations in one element, Media1 beside the name.
        const Element *configurations = p.child(kMedia2Ns, u"Configurations");
        // Once a Configurations element is found, the Media1 names are not tried, for the encoder
        // or for PTZ.
        const Element *encoder =
            configurations ? configurations->child(u"VideoEncoder") : p.child(u"VideoEncoderConfiguration");
        const bool ptz = configurations ? configurations->child(u"PTZ") : p.child(u"PTZConfiguration");
        if (encoder) {
            profile.encoding = cleaned(encoder->textAt({u"Encoding"}));
            profile.resolution = QSize(dimension(encoder->textAt({u"Resolution", u"Width"})),
                                       dimension(encoder->textAt({u"Resolution", u"Height"})));
            bool ok = false;
            const double rate = encoder->textAt({u"RateControl", u"FrameRateLimit"}).toDouble(&ok);
            profile.frameRate = ok && rate > 0 && rate <= 1000 ? rate : 0;
        }
        if (ptz && out.ptzToken.isEmpty())
            out.ptzToken = profile.token;
        out.profiles.append(profile);
    }
    return out;
}

QString readStreamUri(const Element &body)
{
    // Media2 answers Uri, Media1 MediaUri/Uri.
    const QString text = body.child(u"MediaUri") ? body.textAt({u"MediaUri", u"Uri"}) : body.textAt({u"Uri"});
    // The URL is built only as a check. What is returned is the camera's own text, not re-encoded
    // by QUrl, or an empty string when it is no RTSP address.
    return usableUrl(text, {u"rtsp", u"rtsps"}).isEmpty() ? QString() : text;
}

// The position in this list serves as the preset's index. Presets without a token take no place:
// tokens "1", "" and "7" give "7" index 1.
QStringList readPresets(const Element &body)
{
    QStringList tokens;
    for (const Element &preset : body.children) {
        if (preset.name == u"Preset") {
            const QString token = cleaned(preset.attribute(u"token"));
            if (!token.isEmpty())
                tokens.append(token);
        }
    }
    return tokens;
}

// Anything but a ProbeMatches body gives an empty list, so stray datagrams on the port are simply
// ignored.
QList<ProbeMatch> readProbeMatches(QByteArrayView datagram)
{
    QList<ProbeMatch> out;
    const Answer answer = readAnswer(datagram);
    if (answer.kind != Answer::Kind::Body || answer.body.name != u"ProbeMatches" || answer.body.ns != kDiscoveryNs)
        return out;
    for (const Element &match : answer.body.children) {
        if (match.name != u"ProbeMatch")
            continue;
        ProbeMatch found;
        // May be empty; Discovery::readAnswers() then tells cameras apart by their device address.
        found.endpoint = cleaned(match.textAt({u"EndpointReference", u"Address"}));
        // XAddrs is a space-separated list; the first HTTP or HTTPS address in it is taken and the
        // rest are not looked at.
        for (const QString &address : match.textAt({u"XAddrs"}).split(u' ', Qt::SkipEmptyParts)) {
            found.camera.device = httpUrl(address);
            if (!found.camera.device.isEmpty())
                break;
        }
        // A camera without a usable address could not be contacted, so the match is dropped.
        if (found.camera.device.isEmpty())
            continue;
        for (const QString &scope : match.textAt({u"Scopes"}).split(u' ', Qt::SkipEmptyParts)) {
            // Decoding comes before cleaned(), so a control character hidden as %0A is turned into
            // a space too. A scope ending in /name/Front%20Door gives "Front Door".
            const auto value = [&](QStringView prefix) {
                return scope.startsWith(prefix) ? cleaned(QUrl::fromPercentEncoding(scope.mid(prefix.size()).toUtf8()))
                                                : QString();
            };
            // The first scope with a non-empty name wins; later ones do not replace it. Hardware
            // follows the same rule.
            if (found.camera.name.isEmpty())
                found.camera.name = value(u"onvif://www.onvif.org/name/");
            if (found.camera.hardware.isEmpty())
                found.camera.hardware = value(u"onvif://www.onvif.org/hardware/");
        }
        out.append(found);
    }
    return out;
}

// Carries no login. Discovery::start() builds the probe once and sendProbes() sends the same bytes
// each time, so a repeated probe has the same MessageID.
QByteArray probe(const QString &messageId)
{
    return QStringLiteral(
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
               "<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\" "
               "xmlns:a=\"http://schemas.xmlsoap.org/ws/2004/08/addressing\" "
               "xmlns:d=\"http://schemas.xmlsoap.org/ws/2005/04/discovery\" "
               "xmlns:dn=\"http://www.onvif.org/ver10/network/wsdl\">"
               "<s:Header><a:Action s:mustUnderstand=\"1\">http://schemas.xmlsoap.org/ws/2005/04/discovery/Probe"
               "</a:Action><a:MessageID>%1</a:MessageID>"
               "<a:To s:mustUnderstand=\"1\">urn:schemas-xmlsoap-org:ws:2005:04:discovery</a:To></s:Header>"
               "<s:Body><d:Probe><d:Types>dn:NetworkVideoTransmitter</d:Types></d:Probe></s:Body></s:Envelope>")
        .arg(escaped(messageId))
        .toUtf8();
}

} // namespace onvif::soap
