// SPDX-License-Identifier: GPL-2.0-or-later
#include "stream/MediaAddress.h"

#include "platform/text/Text.h"

#include <QDir>
#include <QUrl>

namespace stream {

// Turns an address as typed into the target libmpv is given, or into a refusal with its message.
// resolveAddress leads: addressScheme tells a plain path from a URL, a path becomes a file URL,
// and a URL must pass isSupportedScheme, loses its RTSP transport tail and gets its user
// information encoded. The kind is worked out last, from the finished target. Nothing is kept
// between calls but constant tables. trimDescription stands apart and cuts the tail of a failure
// text, so one made only of blanks and full stops comes back empty.
QString trimDescription(const QString &description)
{
    qsizetype end = description.size();
    while (end > 0) {
        const QChar ch = description.at(end - 1);
        if (ch.isSpace() || ch == u'.' || ch.category() == QChar::Other_Control || ch.isNull())
            --end;
        else
            break;
    }
    return description.left(end);
}

QString addressScheme(const QString &address)
{
    // RFC 3986: ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ) ":"
    if (address.isEmpty() || !(address.at(0).isLetter() && address.at(0).unicode() < 128))
        return QString();
    // The scan ends at the first character a scheme cannot have, so the colon in "a/b:c" is never
    // reached. A name without a colon, such as "cam.sdp", runs to the end and counts as a path.
    for (qsizetype i = 1; i < address.size(); ++i) {
        const QChar ch = address.at(i);
        if (ch == u':')
            return address.left(i).toLower();
        const bool ascii = ch.unicode() < 128;
        // isLetterOrNumber() also accepts letters beyond ASCII, hence the separate test.
        if (!ascii || !(ch.isLetterOrNumber() || ch == u'+' || ch == u'-' || ch == u'.'))
            return QString();
    }
    return QString();
}

bool isSupportedScheme(const QString &scheme)
{
    static const QStringList supported = {QStringLiteral("http"),  QStringLiteral("https"), QStringLiteral("rtsp"),
                                          QStringLiteral("rtsps"), QStringLiteral("rtmp"),  QStringLiteral("rtmps"),
                                          QStringLiteral("rtp"),   QStringLiteral("udp"),   QStringLiteral("srt"),
                                          QStringLiteral("mms"),   QStringLiteral("mmsh"),  QStringLiteral("mmst"),
                                          QStringLiteral("file")};
    return supported.contains(scheme.toLower());
}

QString encodeUserInfoPart(QStringView part)
{
    static const QByteArray kept = QByteArrayLiteral("-._~!$&'()*+,;=");
    QString out;
    out.reserve(part.size());
    const QByteArray utf8 = part.toUtf8();
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const char c = utf8.at(i);
        // The bound keeps both digits inside the text: "50%" becomes "50%25", while in "%41" the
        // "%" is kept and the digits then pass as ordinary characters.
        const bool escape = c == '%' && i + 2 < utf8.size() && text::hexDigit(utf8.at(i + 1)) >= 0
                            && text::hexDigit(utf8.at(i + 2)) >= 0;
        if (escape || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || kept.contains(c)) {
            out += QLatin1Char(c);
        } else {
            static const char hex[] = "0123456789ABCDEF";
            out += u'%';
            // char may be signed, and a byte above 127 would then give a negative index. "é" is
            // the bytes C3 A9 and comes out as "%C3%A9".
            out += QLatin1Char(hex[uchar(c) >> 4]);
            out += QLatin1Char(hex[uchar(c) & 15]);
        }
    }
    return out;
}

namespace {

// Compares exactly, so the scheme must already be in lower case, as addressScheme returns it.
bool isLiveScheme(const QString &scheme)
{
    static const QStringList live = {QStringLiteral("rtsp"),  QStringLiteral("rtsps"), QStringLiteral("rtmp"),
                                     QStringLiteral("rtmps"), QStringLiteral("rtp"),   QStringLiteral("udp"),
                                     QStringLiteral("srt")};
    return live.contains(scheme);
}

} // namespace

StreamKind kindOfAddress(const QString &target)
{
    const QString scheme = addressScheme(target);
    if (isLiveScheme(scheme))
        return StreamKind::Live;
    // The path leaves out the query, so "index.m3u8?id=1" still counts as a playlist.
    const QString path = QUrl(target).path().toLower();
    // An SDP file describes an RTP session: the stream it names arrives in
    // real time, wherever the file itself lies.
    if (path.endsWith(u".sdp"))
        return StreamKind::Live;
    if (scheme == u"http" || scheme == u"https") {
        if (path.endsWith(u".m3u8") || path.endsWith(u".m3u") || path.endsWith(u".mpd"))
            return StreamKind::Hls;
        return StreamKind::Network;
    }
    if (scheme == u"mms" || scheme == u"mmsh" || scheme == u"mmst")
        return StreamKind::Network;
    return StreamKind::File;
}

namespace {

QString withEncodedUserInfo(const QString &url)
{
    const text::UserInfo info = text::userInfoOf(url);
    if (!info.found())
        return url;
    const qsizetype userEnd = info.hasPassword() ? info.colon : info.at;
    QString out = url.left(info.begin) + encodeUserInfoPart(QStringView(url).sliced(info.begin, userEnd - info.begin));
    if (info.hasPassword())
        out += u':' + encodeUserInfoPart(QStringView(url).sliced(info.colon + 1, info.at - info.colon - 1));
    return out + url.mid(info.at);
}

} // namespace

ResolvedAddress resolveAddress(const QString &address)
{
    ResolvedAddress out;
    const QString trimmed = address.trimmed();
    if (trimmed.isEmpty()) {
        out.refusal = ResolvedAddress::Refusal::Empty;
        out.error = QStringLiteral("No stream to open");
        return out;
    }
    const QString scheme = addressScheme(trimmed);
    out.scheme = scheme;
    if (scheme.isEmpty()) {
        // Built by hand: Qt reads a leading ":" as one of its resources, and
        // "//name" as another machine's share, where Linux reads a path.
        QString path = QDir::cleanPath(trimmed.startsWith(u'/') ? trimmed : QDir::currentPath() + u'/' + trimmed);
        while (path.startsWith(QLatin1String("//")))
            path.remove(0, 1);
        // With a NUL the target stays empty, which leads to the refusal below.
        if (!trimmed.contains(QChar(u'\0')))
            out.target = QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
        if (out.target.isEmpty()) {
            out.refusal = ResolvedAddress::Refusal::NotAFileName;
            out.error = QStringLiteral("Not a file name anything can have");
            return out;
        }
        out.kind = kindOfAddress(out.target);
        return out;
    }
    // A bare file name with a colon, such as "a:b", has the scheme "a" and is refused here;
    // "./a:b" is taken as a path.
    if (!isSupportedScheme(scheme)) {
        out.refusal = ResolvedAddress::Refusal::UnsupportedScheme;
        out.error = QStringLiteral("Unsupported address scheme \"%1\"").arg(scheme);
        return out;
    }
    QString url = trimmed;
    if (scheme == u"rtsp" || scheme == u"rtsps") {
        out.rtsp = RtspTransport::Auto;
        static const std::pair<QLatin1StringView, RtspTransport> tails[] = {
            {QLatin1StringView("#transport=tcp"), RtspTransport::Tcp},
            {QLatin1StringView("#transport=udp"), RtspTransport::Udp},
            {QLatin1StringView("#transport=multicast"), RtspTransport::Multicast},
        };
        // At most one tail comes off, matched in this exact letter case; with none the transport
        // stays Auto.
        for (const auto &[tail, transport] : tails) {
            if (url.endsWith(tail)) {
                url.chop(tail.size());
                out.rtsp = transport;
                break;
            }
        }
    }
    // A file URL is passed on unchanged, so its path is never searched for a user name.
    out.target = scheme == u"file" ? url : withEncodedUserInfo(url);
    out.kind = kindOfAddress(out.target);
    out.place = text::placeOf(out.target);
    return out;
}

} // namespace stream
