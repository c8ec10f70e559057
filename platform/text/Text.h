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
// A whole text file: UTF-16LE when it starts with that byte-order mark,
// else UTF-8 (a byte-order mark dropped). Nothing when the bytes are not
// well-formed in that encoding (lone surrogates included).
std::optional<QString> decodeTextFile(QByteArrayView bytes);

} // namespace text
