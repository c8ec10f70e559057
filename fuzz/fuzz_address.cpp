// SPDX-License-Identifier: GPL-2.0-or-later
// What open() makes of an address: any text as the address typed. Either a
// target or an error, with a refusal to match; a URL keeps its scheme and
// all but its user information as typed, while the user name and password
// are percent-encoded so that they reach the camera as typed; a plain path
// becomes a file:// URL; and the target, opened again, is the same target.

#include "fuzz/FuzzSupport.h"
#include "platform/text/Text.h"
#include "stream/MediaAddress.h"

#include <cstdint>
#include <cstdio>

namespace {

using Refusal = stream::ResolvedAddress::Refusal;

void show(const char *what, const QString &text)
{
    std::fprintf(stderr, "%s: %s\n", what, fuzz::escaped(text).constData());
}

void fail(const QString &address, const stream::ResolvedAddress &r, const char *what)
{
    show("address", address);
    show("target", r.target);
    show("error", r.error);
    FUZZ_CHECK(false, what);
}

bool printableAscii(const QString &s)
{
    for (const QChar c : s) {
        if (c.unicode() <= 0x20 || c.unicode() >= 0x7f)
            return false;
    }
    return true;
}

// What may stand in an encoded user name or password: unreserved
// characters, sub-delimiters and "%" with two hexadecimal digits.
bool encodedUserInfoPart(QStringView s)
{
    static const QString kept = QStringLiteral("-._~!$&'()*+,;=");
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char16_t c = s[i].unicode();
        if (c == u'%') {
            if (i + 2 >= s.size() || text::hexDigit(s[i + 1].unicode()) < 0 || text::hexDigit(s[i + 2].unicode()) < 0)
                return false;
            i += 2;
        } else if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')
                     || kept.contains(QChar(c)))) {
            return false;
        }
    }
    return true;
}

// The bytes a server decodes: "%" with two hexadecimal digits is the byte
// they make, anything else stands for itself.
QByteArray decoded(const QByteArray &s)
{
    QByteArray out;
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() && text::hexDigit(uchar(s[i + 1])) >= 0
            && text::hexDigit(uchar(s[i + 2])) >= 0) {
            out.append(char(text::hexDigit(uchar(s[i + 1])) << 4 | text::hexDigit(uchar(s[i + 2]))));
            i += 2;
        } else {
            out.append(s[i]);
        }
    }
    return out;
}

// The address as it goes to libmpv but for its user information: trimmed,
// an RTSP address without its transport tail.
QString untailed(const QString &address, const stream::ResolvedAddress &r, QString *tail)
{
    QString url = address.trimmed();
    if (r.rtsp == stream::RtspTransport::Tcp || r.rtsp == stream::RtspTransport::Udp
        || r.rtsp == stream::RtspTransport::Multicast) {
        *tail = r.rtsp == stream::RtspTransport::Tcp   ? QStringLiteral("#transport=tcp")
                : r.rtsp == stream::RtspTransport::Udp ? QStringLiteral("#transport=udp")
                                                       : QStringLiteral("#transport=multicast");
        FUZZ_CHECK(url.endsWith(*tail), "a transport only from the address's tail");
        url.chop(tail->size());
    }
    return url;
}

// The user information of the target: the typed one, encoded.
void checkUserInfo(const QString &address, const QString &url, const stream::ResolvedAddress &r)
{
    const text::UserInfo typed = text::userInfoOf(url);
    if (!typed.found() || r.scheme == u"file") {
        if (r.target != url)
            fail(address, r, "an address with no user information goes out as typed");
        return;
    }
    const text::UserInfo sent = text::userInfoOf(r.target);
    if (!sent.found() || sent.hasPassword() != typed.hasPassword())
        fail(address, r, "the target has the user information typed");
    if (r.target.left(sent.begin) != url.left(typed.begin) || r.target.mid(sent.at) != url.mid(typed.at))
        fail(address, r, "only the user information is encoded");

    const qsizetype typedUserEnd = typed.hasPassword() ? typed.colon : typed.at;
    const qsizetype sentUserEnd = sent.hasPassword() ? sent.colon : sent.at;
    const QStringView sentUser = QStringView(r.target).sliced(sent.begin, sentUserEnd - sent.begin);
    const QStringView typedUser = QStringView(url).sliced(typed.begin, typedUserEnd - typed.begin);
    if (!encodedUserInfoPart(sentUser) || decoded(sentUser.toLatin1()) != decoded(typedUser.toUtf8()))
        fail(address, r, "the user name reaches the camera as typed");
    if (typed.hasPassword()) {
        const QStringView sentPassword = QStringView(r.target).sliced(sent.colon + 1, sent.at - sent.colon - 1);
        const QStringView typedPassword = QStringView(url).sliced(typed.colon + 1, typed.at - typed.colon - 1);
        if (!encodedUserInfoPart(sentPassword) || decoded(sentPassword.toLatin1()) != decoded(typedPassword.toUtf8()))
            fail(address, r, "the password reaches the camera as typed");
    }
}

bool samePlace(const text::UrlPlace &a, const text::UrlPlace &b)
{
    return a.host == b.host && a.port == b.port && a.path == b.path && a.hasPath == b.hasPath;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString address = text::decodeUtf8(QByteArrayView(data, qsizetype(size)));
    const stream::ResolvedAddress r = stream::resolveAddress(address);

    if (r.target.isEmpty() == r.error.isEmpty())
        fail(address, r, "a target or an error");
    if ((r.refusal == Refusal::None) != r.error.isEmpty())
        fail(address, r, "a refused address says why, an accepted one has no refusal");
    if ((r.refusal == Refusal::Empty) != address.trimmed().isEmpty())
        fail(address, r, "refused as empty when blank only");
    FUZZ_CHECK(r.scheme == r.scheme.toLower(), "the scheme in lower case");
    if (r.refusal == Refusal::UnsupportedScheme)
        FUZZ_CHECK(!r.scheme.isEmpty() && !stream::isSupportedScheme(r.scheme), "refused for a scheme not ours");
    if (r.refusal != Refusal::None)
        return 0;

    FUZZ_CHECK(stream::isSupportedScheme(stream::addressScheme(r.target)), "a target libmpv opens");
    FUZZ_CHECK((r.rtsp != stream::RtspTransport::NotRtsp) == (r.scheme == u"rtsp" || r.scheme == u"rtsps"),
               "a transport for RTSP only");
    FUZZ_CHECK(r.kind == stream::kindOfAddress(r.target), "the kind of the target");

    QString tail;
    if (r.scheme.isEmpty()) {
        if (!r.target.startsWith(u"file://") || !printableAscii(r.target))
            fail(address, r, "a plain path becomes an encoded file:// URL");
        FUZZ_CHECK(r.place.host.isEmpty(), "no host for a file");
    } else {
        FUZZ_CHECK(stream::addressScheme(r.target) == r.scheme, "the target keeps the scheme");
        FUZZ_CHECK(samePlace(r.place, text::placeOf(r.target)), "the place of the target");
        checkUserInfo(address, untailed(address, r, &tail), r);
    }

    // Opened again (with the transport asked for again), the target is the
    // same: nothing is encoded twice.
    const stream::ResolvedAddress again = stream::resolveAddress(r.target + tail);
    if (again.target != r.target || again.rtsp != r.rtsp) {
        show("again", again.target);
        fail(address, r, "the target resolves to itself");
    }
    return 0;
}
