// SPDX-License-Identifier: GPL-2.0-or-later
// settings::parseInteger against a plain reading of the rule, on the input as
// UTF-8 and as Latin-1, and on the texts of the integer the input starts with.

#include "fuzz/FuzzSupport.h"
#include "settings/Settings.h"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string_view>

namespace {

// Gives -1 for anything that is not a hex digit, so reference() can refuse a text before it shifts
// digits together. Either case is taken: 'c' and 'C' both give 12.
int hexValue(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

// Leading spaces; then "+"/"-" and decimal digits in the int range, or "$",
// "x", "X", "0x", "0X" and at most eight significant hex digits as 32 bits.
std::optional<int> reference(const QString &s)
{
    // The view points into the buffer of s, so s must stay alive and unchanged while t is used.
    // Taking off a prefix moves the view and copies nothing.
    std::u16string_view t(reinterpret_cast<const char16_t *>(s.utf16()), size_t(s.size()));
    while (!t.empty() && t.front() == u' ')
        t.remove_prefix(1);

    std::size_t prefix = 0;
    // A sign is not looked for before a prefix, so "-$10" goes on to the decimal part and fails
    // there at "$".
    if (t.starts_with(u"0x") || t.starts_with(u"0X"))
        prefix = 2;
    else if (t.starts_with(u'$') || t.starts_with(u'x') || t.starts_with(u'X'))
        prefix = 1;
    if (prefix) {
        t.remove_prefix(prefix);
        // Must come before the zeros are stripped: "$" alone is no number, but "$0" is zero,
        // although it too ends up as an empty view.
        if (t.empty())
            return std::nullopt;
        for (const char16_t c : t) {
            if (hexValue(c) < 0)
                return std::nullopt;
        }
        while (!t.empty() && t.front() == u'0')
            t.remove_prefix(1);
        // Counted without leading zeros, so "x0000ffffffff" passes with eight digits. A ninth
        // would be shifted out of the 32 bits.
        if (t.size() > 8)
            return std::nullopt;
        std::uint32_t v = 0;
        for (const char16_t c : t)
            v = v << 4 | std::uint32_t(hexValue(c));
        // The top bit becomes the sign: "$ffffffff" is -1 and "$80000000" is the smallest int.
        return static_cast<int>(v);
    }

    bool negative = false;
    if (t.starts_with(u'+') || t.starts_with(u'-')) {
        negative = t.front() == u'-';
        t.remove_prefix(1);
    }
    if (t.empty())
        return std::nullopt;
    for (const char16_t c : t) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
    }
    while (t.size() > 1 && t.front() == u'0')
        t.remove_prefix(1);
    // Ten digits hold every int and keep v below 10^10, so the 64-bit sum cannot overflow.
    if (t.size() > 10)
        return std::nullopt;
    std::int64_t v = 0;
    for (const char16_t c : t)
        v = v * 10 + (c - u'0');
    // The sign goes on before the range check, as the range is not symmetric: -2147483648 is an
    // int, 2147483648 is not.
    if (negative)
        v = -v;
    if (v < INT32_MIN || v > INT32_MAX)
        return std::nullopt;
    return int(v);
}

void compare(const QString &text)
{
    const std::optional<int> got = settings::parseInteger(text);
    const std::optional<int> want = reference(text);
    // Compared as optionals, so two refusals agree and a refusal never equals a number, not even
    // 0.
    if (got != want) {
        std::fprintf(stderr, "text %s: got %s, want %s\n", text.toUtf8().toPercentEncoding().constData(),
                     got ? qPrintable(QString::number(*got)) : "nothing",
                     want ? qPrintable(QString::number(*want)) : "nothing");
        FUZZ_CHECK(false, "parseInteger follows the rule");
    }
}

void expect(const QString &text, int value)
{
    // Run first, so that a difference from the reference prints the text. The check after it
    // compares with a value known beforehand, which would also catch a mistake that parser and
    // reference share.
    compare(text);
    FUZZ_CHECK(settings::parseInteger(text) == value, "a written integer reads back");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    compare(QString::fromUtf8(bytes));
    compare(QString::fromLatin1(bytes));

    // The usual spellings of the integer the first four bytes make.
    if (size >= 4) {
        // Lowest byte first: 01 00 00 80 makes 0x80000001, which is -2147483647 as an int.
        const std::uint32_t u = std::uint32_t(data[0]) | std::uint32_t(data[1]) << 8 | std::uint32_t(data[2]) << 16
                                | std::uint32_t(data[3]) << 24;
        const int v = static_cast<int>(u);
        // Written from the unsigned value, so a negative v gives its 32-bit pattern of at most
        // eight digits and no minus sign.
        const QString hex = QString::number(u, 16);
        const QString spaces(data[0] % 4, u' ');
        expect(QString::number(v), v);
        expect(spaces + QString::number(v), v);
        expect(QStringLiteral("$") + hex, v);
        expect(QStringLiteral("0X") + hex.toUpper(), v);
        expect(spaces + QStringLiteral("x0000") + hex, v);
        // Left out for negative numbers, where the text would be "+-5" and rightly refused.
        if (v >= 0)
            expect(QStringLiteral("+") + QString::number(v), v);
    }
    return 0;
}
