// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/text/Text.h"

#include <QCollator>
#include <QLocale>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrl>

#include <cstdint>
#include <cstdlib>

namespace text {

namespace {

// One collator for the whole program; made on first use so that it takes the
// locale in force once the application object has set it up.
QCollator &collator()
{
    static QCollator c = [] {
        // The C locale has no collation of its own, and Qt's plain-code-point
        // stand-in for it gives sort keys that disagree with its comparison:
        // take the locale-neutral collation then.
        QLocale locale;
        if (locale.language() == QLocale::C)
            locale = QLocale(QLocale::English, QLocale::UnitedStates);
        QCollator made{locale};
        made.setCaseSensitivity(Qt::CaseInsensitive);
        return made;
    }();
    return c;
}

} // namespace

int compareText(const QString &a, const QString &b)
{
    return collator().compare(a, b);
}

bool sameText(const QString &a, const QString &b)
{
    return compareText(a, b) == 0;
}

QCollatorSortKey sortKey(const QString &s)
{
    return collator().sortKey(s);
}

int mulDiv(int a, int b, int c)
{
    if (c == 0)
        return -1;
    const std::int64_t product = std::int64_t(a) * b;
    const bool negative = (product < 0) != (c < 0);
    const std::uint64_t num = product < 0 ? std::uint64_t(-product) : std::uint64_t(product);
    const std::uint64_t den = c < 0 ? std::uint64_t(-std::int64_t(c)) : std::uint64_t(c);
    const std::uint64_t q = (num + den / 2) / den;
    if (negative) {
        if (q > std::uint64_t(INT32_MAX) + 1)
            return -1;
        return int(-std::int64_t(q));
    }
    if (q > std::uint64_t(INT32_MAX))
        return -1;
    return int(q);
}

namespace {

// "name", "name:554", "[v6]" or "[v6]:554", with anything from a "#" on left
// aside; the name holds no ":", "[", "]" or "@".
bool readsAsHostAndPort(QStringView s)
{
    if (const qsizetype hash = s.indexOf(u'#'); hash >= 0)
        s = s.left(hash);
    qsizetype i = 0;
    if (s.startsWith(u'[')) {
        i = s.indexOf(u']');
        if (i < 0)
            return false;
        ++i;
    } else {
        while (i < s.size() && s[i] != u':' && s[i] != u'[' && s[i] != u']' && s[i] != u'@')
            ++i;
    }
    if (i == s.size())
        return true;
    if (s[i] != u':')
        return false;
    for (++i; i < s.size(); ++i) {
        if (s[i] < u'0' || s[i] > u'9')
            return false;
    }
    return true;
}

} // namespace

UserInfo userInfoOf(QStringView url)
{
    UserInfo info;
    const qsizetype schemeEnd = url.indexOf(u"://");
    if (schemeEnd <= 0)
        return info;
    info.begin = schemeEnd + 3;
    qsizetype headEnd = info.begin;
    while (headEnd < url.size() && url[headEnd] != u'/' && url[headEnd] != u'?')
        ++headEnd;
    const QStringView head = url.sliced(info.begin, headEnd - info.begin);
    const qsizetype lastAtInHead = head.lastIndexOf(u'@');
    if (readsAsHostAndPort(head.sliced(lastAtInHead + 1)))
        info.at = lastAtInHead < 0 ? -1 : info.begin + lastAtInHead;
    else
        info.at = url.lastIndexOf(u'@') >= info.begin ? url.lastIndexOf(u'@') : -1;
    if (info.at >= 0) {
        const qsizetype colon = url.indexOf(u':', info.begin);
        info.colon = colon >= 0 && colon < info.at ? colon : -1;
    }
    return info;
}

namespace {

int defaultPort(const QString &scheme)
{
    static const std::pair<const char *, int> ports[] = {
        {"http", 80}, {"https", 443}, {"rtsp", 554}, {"rtsps", 322}, {"rtmp", 1935}, {"rtmps", 443}, {"mmsh", 80},
    };
    for (const auto &[name, port] : ports)
        if (scheme == QLatin1String(name))
            return port;
    return -1;
}

} // namespace

UrlPlace placeOf(const QString &url)
{
    const QUrl parsed(url, QUrl::TolerantMode);
    UrlPlace place;
    if (!parsed.isValid() || parsed.scheme().isEmpty() || parsed.host().isEmpty())
        return place;
    place.host = parsed.host().toLower();
    place.port = parsed.port(defaultPort(parsed.scheme().toLower()));
    place.path = parsed.path(QUrl::FullyEncoded);
    if (parsed.hasQuery())
        place.path += u'?' + parsed.query(QUrl::FullyEncoded);
    place.hasPath = true;
    return place;
}

QString maskPassword(const QString &url, const QString &mask)
{
    // Found by hand, so that the rest of the text stays exactly as typed.
    const UserInfo info = userInfoOf(url);
    if (!info.hasPassword())
        return url;
    const QString replacement = mask.isEmpty() ? QString() : QStringLiteral(":") + mask;
    return url.left(info.colon) + replacement + url.mid(info.at);
}

QString stripPasswords(const QString &message)
{
    static const QRegularExpression urlLike(QStringLiteral(R"([A-Za-z][A-Za-z0-9+.\-]*://\S+)"));
    QString out;
    int last = 0;
    auto it = urlLike.globalMatch(message);
    while (it.hasNext()) {
        const auto m = it.next();
        out += message.mid(last, m.capturedStart() - last);
        out += maskPassword(m.captured(), QString());
        last = int(m.capturedEnd());
    }
    out += message.mid(last);
    return out;
}

namespace {

template <class View> View trimmedView(View s)
{
    qsizetype from = 0, to = s.size();
    while (from < to && isBlank(s[from]))
        ++from;
    while (to > from && isBlank(s[to - 1]))
        --to;
    return s.sliced(from, to - from);
}

} // namespace

QStringView trimBlanks(QStringView s)
{
    return trimmedView(s);
}

QByteArrayView trimBlanks(QByteArrayView s)
{
    return trimmedView(s);
}

QString trimBlanks(const QString &s)
{
    const QStringView t = trimBlanks(QStringView(s));
    return t.size() == s.size() ? s : t.toString();
}

int hexDigit(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

QString decodeUtf8(QByteArrayView utf8)
{
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    return decoder.decode(utf8);
}

bool isUtf8(QByteArrayView bytes)
{
    // Qt's check refuses overlong forms and encoded surrogates, as its
    // decoder does, without making the text.
    return bytes.isValidUtf8();
}

QString decodeWindows1252(QByteArrayView bytes)
{
    // 0x80..0x9F; the rest of the code page is Latin-1.
    static constexpr char16_t kHigh[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
    };
    QString out(bytes.size(), Qt::Uninitialized);
    QChar *to = out.data();
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        *to++ = QChar(b >= 0x80 && b < 0xA0 ? kHigh[b - 0x80] : char16_t(b));
    }
    return out;
}

DecodedText decodeTextFile(QByteArrayView bytes)
{
    if (bytes.startsWith("\xff\xfe")) {
        // By hand: Qt's decoder would turn an odd last byte into U+FFFD.
        const qsizetype units = (bytes.size() - 2) / 2;
        QString text(units, Qt::Uninitialized);
        QChar *to = text.data();
        for (qsizetype i = 0; i < units; ++i) {
            const auto lo = static_cast<unsigned char>(bytes[2 + 2 * i]);
            const auto hi = static_cast<unsigned char>(bytes[3 + 2 * i]);
            *to++ = QChar(char16_t(lo | hi << 8));
        }
        if (bytes.size() % 2 != 0)
            text += QChar(char16_t(0xDC00 | static_cast<unsigned char>(bytes.back())));
        return {text, Encoding::Utf16Le};
    }
    // One pass when it is UTF-8, as nearly every file is.
    const QByteArrayView body = bytes.startsWith("\xef\xbb\xbf") ? bytes.sliced(3) : bytes;
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder.decode(body);
    if (!decoder.hasError())
        return {std::move(text), Encoding::Utf8};
    // A byte-order mark before what is not UTF-8 is still no text of it.
    return {decodeWindows1252(body), Encoding::Windows1252};
}

} // namespace text
