#pragma once

#include <QCollatorSortKey>
#include <QString>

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
    bool operator()(const QCollatorSortKey &a, const QCollatorSortKey &b) const
    {
        return a.compare(b) < 0;
    }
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

} // namespace text
