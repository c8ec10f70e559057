// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QByteArrayView>
#include <QCollatorSortKey>
#include <QString>
#include <QStringView>

#include <optional>

// Locale-aware text comparison that ignores letter case, in the user's locale.
// Every lookup of a channel by name and the editor's sort go through it.
namespace text {

// Less than zero, zero or greater than zero, like a three-way compare.
int compareText(const QString &a, const QString &b);
bool sameText(const QString &a, const QString &b);

// A key for `s` that orders and equals other keys exactly as compareText
// orders and equals their texts; for maps and indexes over many names.
QCollatorSortKey sortKey(const QString &s);

struct SortKeyLess {
    bool operator()(const QCollatorSortKey &a, const QCollatorSortKey &b) const { return a.compare(b) < 0; }
};

// a * b / c with a 64-bit intermediate, rounded to nearest (halves away
// from zero); -1 when c is zero or the result does not fit in 32 bits.
int mulDiv(int a, int b, int c);

// Where the user information of "scheme://user:password@host..." lies, read
// the way people type passwords: "@", ":", "/", "?", "#" and "%" may stand
// in a password as they are.
//   - The host is what follows the last "@" of the user information; the
//     path starts at the first "/" after the host.
//   - When the text up to the first "/" or "?" after "://" reads as a host
//     and port of its own ("cam", "cam:554", "[::1]:554", "#..." after it
//     aside), any "@" further on belongs to the path or query, and the user
//     information, if any, ends at the last "@" before it
//     ("http://127.0.0.1:8080/a@b" has none).
//   - Otherwise a password holds a "/" or "?", and the user information
//     runs to the last "@" of the address.
// Addresses that FFmpeg reads right as they are keep that reading. So a "/"
// or "?" in a password counts as the password's only where the text before
// it cannot be a host and port: in "u:p@ss/1@cam" and "u:1234/5@cam" it
// starts the path (after the host "ss", or "u" and port 1234); typed as %2F
// it is the password's. The user name ends at the first ":" of the user
// information.
struct UserInfo {
    qsizetype begin = -1; // just after "://"
    qsizetype at = -1;    // the "@" ending it; -1 when the address has none
    qsizetype colon = -1; // the ":" before the password; -1 when there is none

    bool found() const { return at >= 0; }
    bool hasPassword() const { return colon >= 0; }
};
UserInfo userInfoOf(QStringView url);

// Where a URL points: "rtsp://user:pw@Cam:554/a?b" is host "cam", port 554
// and path "/a?b" (the path with its query, fully encoded). A URL that names
// no port has its scheme's own (-1 for a scheme without a known one). Text
// that is no URL with a host gives no host.
struct UrlPlace {
    QString host; // in lower case; empty: no place
    int port = -1;
    QString path;
    bool hasPath = false; // the URL named a whole address, path and all
};
UrlPlace placeOf(const QString &url);

// The URL with the password of its user information replaced by `mask`
// ("" removes it with its colon); text that is no URL comes back unchanged.
QString maskPassword(const QString &url, const QString &mask = QStringLiteral("***"));

// Every URL-looking part of a free text (such as an error message) with its
// password removed.
QString stripPasswords(const QString &message);

// Blanks, as the settings and channel files see them: the space and the tab.
inline bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}
inline bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}
// The text without blanks at either end.
QStringView trimBlanks(QStringView s);
QByteArrayView trimBlanks(QByteArrayView s);
// The same as a string; `s` itself when it has no blank at either end.
QString trimBlanks(const QString &s);

// The value of a hexadecimal digit in either case; -1 for anything else.
int hexDigit(char16_t c);

// UTF-8 bytes as text; unlike QString::fromUtf8 a leading U+FEFF stays a
// character of the text. Bytes that are not UTF-8 become U+FFFD.
QString decodeUtf8(QByteArrayView utf8);
// Whether the bytes are well-formed UTF-8 (no overlong forms, no surrogates).
bool isUtf8(QByteArrayView bytes);
// Windows-1252 bytes as text, as Windows itself reads them: the five bytes
// the code page leaves undefined become U+0081, U+008D, U+008F, U+0090 and
// U+009D, so that nothing is lost.
QString decodeWindows1252(QByteArrayView bytes);

enum class Encoding { Utf8, Utf16Le, Windows1252 };
struct DecodedText {
    QString text;
    Encoding encoding = Encoding::Utf8;
};
// A whole text file: UTF-16LE when it starts with that byte-order mark, else
// UTF-8 when it is well-formed UTF-8, else Windows-1252, what programs on
// Windows write (a UTF-8 byte-order mark dropped either way). Never U+FFFD for a byte: a
// UTF-16 file keeps its lone surrogates, and an odd last byte comes out as
// one (U+DC00 and the byte), for the reader to find.
DecodedText decodeTextFile(QByteArrayView bytes);

} // namespace text
