// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/registry/RegFileFormat.h"

#include "platform/registry/RegistryStore.h"
#include "platform/text/Text.h"

namespace regfile {

namespace {

// format() writes this as the first line and parse() refuses text whose first line, blanks
// trimmed, differs from it, so changing it makes files already stored count as no export.
const QString kFirstLine = QStringLiteral("Windows Registry Editor Version 5.00");
// Counted in characters and including the backslash that ends a continued line, so hex pairs may
// reach column 79 at most.
constexpr int kWidth = 80;

// Low byte first whatever the machine's byte order: 0x20ac becomes the bytes ac 20.
void appendUtf16(QByteArray &out, char16_t unit)
{
    out.append(char(unit & 0xff));
    out.append(char(unit >> 8));
}

// Surrogates are not checked here and would come out as ill-formed UTF-8; utf16ToUtf8 handles them
// before it calls this. 0x20ac takes the three-byte branch and gives e2 82 ac.
void appendUtf8(QByteArray &out, char32_t cp)
{
    if (cp < 0x80) {
        out.append(char(cp));
    } else if (cp < 0x800) {
        out.append(char(0xc0 | (cp >> 6)));
        out.append(char(0x80 | (cp & 0x3f)));
    } else if (cp < 0x10000) {
        out.append(char(0xe0 | (cp >> 12)));
        out.append(char(0x80 | ((cp >> 6) & 0x3f)));
        out.append(char(0x80 | (cp & 0x3f)));
    } else {
        out.append(char(0xf0 | (cp >> 18)));
        out.append(char(0x80 | ((cp >> 12) & 0x3f)));
        out.append(char(0x80 | ((cp >> 6) & 0x3f)));
        out.append(char(0x80 | (cp & 0x3f)));
    }
}

// The code point of a well-formed UTF-8 sequence at `i` and its length;
// length 0 when the byte there starts none.
char32_t decodeUtf8(const QByteArray &s, qsizetype i, int *length)
{
    *length = 0;
    // The cast matters where char is signed: a byte such as 0xe9 would otherwise be negative and
    // miss every range test below.
    const auto b = static_cast<unsigned char>(s[i]);
    int n = 0;
    char32_t cp = 0;
    char32_t min = 0;
    if (b < 0x80)
        return *length = 1, b;
    // 0xc0 and 0xc1 could only start overlong forms, and bytes above 0xf4 only code points past
    // 0x10ffff, so they start nothing here. `min` is the smallest code point that needs this many
    // bytes.
    if (b >= 0xc2 && b <= 0xdf)
        n = 2, cp = b & 0x1f, min = 0x80;
    else if (b >= 0xe0 && b <= 0xef)
        n = 3, cp = b & 0x0f, min = 0x800;
    else if (b >= 0xf0 && b <= 0xf4)
        n = 4, cp = b & 0x07, min = 0x10000;
    else
        return 0;
    if (i + n > s.size())
        return 0;
    for (int k = 1; k < n; ++k) {
        const auto c = static_cast<unsigned char>(s[i + k]);
        if ((c & 0xc0) != 0x80)
            return 0;
        cp = (cp << 6) | (c & 0x3f);
    }
    // The lead byte alone does not rule out every bad form: e0 80 af decodes to 0x2f, below min
    // 0x800, and is refused as overlong. Surrogates are refused too, which leaves the units
    // utf8ToUtf16 uses for raw bytes free of any second meaning.
    if (cp < min || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff))
        return 0;
    *length = n;
    return cp;
}

// The types whose bytes are UTF-8 in the tree but UTF-16 in the file's hex form. appendValue and
// readData must both ask this, or such a value would not come back as it was written.
bool isStringType(std::uint32_t type)
{
    return type == reg::REG_SZ || type == reg::REG_EXPAND_SZ || type == reg::REG_MULTI_SZ;
}

// REG_SZ data the file can show in quotes: text and one terminating zero.
bool plainText(const QByteArray &data)
{
    // Whatever fails here goes out as hex instead. A line break inside quotes would end the line
    // for parse(), and a zero inside would make the line not keepable. Empty data lacks the
    // terminating zero, and readData would add one to a quoted text.
    if (data.isEmpty() || data.back() != '\0')
        return false;
    const QByteArray body = data.first(data.size() - 1);
    return !body.contains('\0') && !body.contains('\r') && !body.contains('\n') && text::isUtf8(body);
}

// Hex pairs after `first` (its width in characters), continued over lines
// that stay within the width.
void appendHex(QByteArray &out, const QByteArray &first, qsizetype width, const QByteArray &bytes)
{
    static const char digits[] = "0123456789abcdef";
    out += first;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        // A pair takes three columns with its comma; the last has no comma and takes two.
        const qsizetype item = i + 1 < bytes.size() ? 3 : 2;
        // One column stays free for the backslash. After "@=hex:" (width 6) 24 pairs bring the
        // line to 78, and another would need 81, so it wraps; a full continued line holds 25 pairs
        // after its two blanks. The break always follows a comma or the colon, so parse() can join
        // the lines again.
        if (width + item > kWidth - 1 && width > 2) {
            out += "\\\n  ";
            width = 2;
        }
        out += digits[b >> 4];
        out += digits[b & 15];
        if (item == 3)
            out += ',';
        width += item;
    }
    out += '\n';
}

// Text in quotes, \\ and \" escaped; UTF-8 in, UTF-8 out (neither byte
// occurs inside a longer sequence).
void appendQuoted(QByteArray &out, QByteArrayView utf8)
{
    out += '"';
    for (const char c : utf8) {
        if (c == '\\' || c == '"')
            out += '\\';
        out += c;
    }
    out += '"';
}

// Picks the most readable form that loses nothing: quotes for plain REG_SZ, dword: for a REG_DWORD
// of exactly four bytes, hex for the rest. A REG_DWORD of another length goes out as hex(4): and
// so keeps its length.
void appendValue(QByteArray &out, const regtree::Value &v)
{
    const qsizetype start = out.size();
    if (v.name.isEmpty())
        out += '@';
    else
        appendQuoted(out, v.name.toUtf8());
    if (v.type == reg::REG_SZ && plainText(v.data)) {
        out += '=';
        appendQuoted(out, QByteArrayView(v.data).first(v.data.size() - 1));
        out += '\n';
        return;
    }
    if (v.type == reg::REG_DWORD && v.data.size() == 4) {
        const auto d = std::uint32_t(static_cast<unsigned char>(v.data[0]))
                       | std::uint32_t(static_cast<unsigned char>(v.data[1])) << 8
                       | std::uint32_t(static_cast<unsigned char>(v.data[2])) << 16
                       | std::uint32_t(static_cast<unsigned char>(v.data[3])) << 24;
        out += "=dword:" + QByteArray::number(d, 16).rightJustified(8, '0') + '\n';
        return;
    }
    // Wrapped by characters, as an editor shows the line.
    const QByteArray name = out.mid(start);
    // The name is taken off the output again because appendHex writes it as part of `first`, whose
    // width it must know.
    out.truncate(start);
    // Counted in UTF-16 units, not bytes: an accented letter that takes two bytes in UTF-8 fills
    // one column.
    const qsizetype nameWidth = v.name.isEmpty() ? 1 : QString::fromUtf8(name).size();
    const QByteArray first =
        name + (v.type == reg::REG_BINARY ? QByteArray("=hex:") : "=hex(" + QByteArray::number(v.type, 16) + "):");
    appendHex(out, first, nameWidth + first.size() - name.size(), isStringType(v.type) ? utf8ToUtf16(v.data) : v.data);
}

using text::isBlank;
using text::trimBlanks;

// A quoted name or text at `pos`, with \\ and \" undone; moves past it.
bool readQuoted(QStringView line, qsizetype &pos, QString &out)
{
    if (pos >= line.size() || line[pos] != u'"')
        return false;
    out.clear();
    for (++pos; pos < line.size(); ++pos) {
        const QChar ch = line[pos];
        if (ch == u'"') {
            ++pos;
            return true;
        }
        if (ch == u'\\') {
            // Only the two escapes that appendQuoted writes are accepted. Another character after
            // a backslash, or the end of the line, makes the whole text broken rather than being
            // guessed at.
            if (++pos >= line.size() || (line[pos] != u'\\' && line[pos] != u'"'))
                return false;
        }
        out += line[pos];
    }
    return false;
}

// At most eight digits, so the shifts cannot overflow 32 bits. On false `out` may hold a partial
// number.
bool readHexNumber(QStringView s, std::uint32_t &out)
{
    if (s.isEmpty() || s.size() > 8)
        return false;
    out = 0;
    for (const QChar ch : s) {
        const int d = text::hexDigit(ch.unicode());
        if (d < 0)
            return false;
        out = out << 4 | std::uint32_t(d);
    }
    return true;
}

// Nothing after the colon is a valid value with no bytes. Otherwise each item needs exactly two
// digits, so "1,02" and a trailing comma both fail.
bool readHexList(QStringView s, QByteArray &out)
{
    out.clear();
    if (trimBlanks(s).isEmpty())
        return true;
    for (const QStringView item : s.split(u',')) {
        const QStringView t = trimBlanks(item);
        std::uint32_t b = 0;
        if (t.size() != 2 || !readHexNumber(t, b))
            return false;
        out.append(char(b));
    }
    return true;
}

// The data after "=": type and bytes.
bool readData(QStringView s, std::uint32_t &type, QByteArray &data)
{
    if (s.startsWith(u'"')) {
        qsizetype pos = 0;
        QString text;
        if (!readQuoted(s, pos, text) || !trimBlanks(s.mid(pos)).isEmpty())
            return false;
        type = reg::REG_SZ;
        data = text.toUtf8();
        data.append('\0');
        return true;
    }
    if (s.startsWith(u"dword:", Qt::CaseInsensitive)) {
        // Eight digits, no fewer; the bytes are stored lowest first, so dword:00000102 gives 02 01
        // 00 00.
        const QStringView digits = trimBlanks(s.mid(6));
        std::uint32_t d = 0;
        if (digits.size() != 8 || !readHexNumber(digits, d))
            return false;
        type = reg::REG_DWORD;
        data = QByteArray(4, '\0');
        for (int k = 0; k < 4; ++k)
            data[k] = char((d >> (8 * k)) & 0xff);
        return true;
    }
    if (!s.startsWith(u"hex", Qt::CaseInsensitive))
        return false;
    qsizetype colon = s.indexOf(u':');
    if (colon < 0)
        return false;
    const QStringView kind = s.first(colon);
    // "hex" alone is REG_BINARY. Otherwise the type stands in brackets as a hex number: "hex(10)"
    // has 7 characters, mid(4, 2) yields "10", and the type is 16. Six characters is the shortest
    // such form, with one digit.
    if (kind.size() == 3) {
        type = reg::REG_BINARY;
    } else if (kind.size() < 6 || kind[3] != u'(' || !kind.endsWith(u')')
               || !readHexNumber(kind.mid(4, kind.size() - 5), type)) {
        return false;
    }
    if (!readHexList(s.mid(colon + 1), data))
        return false;
    if (isStringType(type))
        data = utf16ToUtf8(data);
    return true;
}

// A line the tree can keep: no zero character, no lone surrogate.
bool keepable(QStringView line)
{
    return !line.contains(QChar(u'\0')) && line.isValidUtf16();
}

} // namespace

// Together with utf16ToUtf8 this returns any byte string unchanged, even one that is not UTF-8: a
// stray byte e9 becomes the unit 0xdce9, written e9 dc, and is turned back into e9. The lone unit
// cannot be mistaken for text, since decodeUtf8 yields no surrogates.
QByteArray utf8ToUtf16(const QByteArray &utf8)
{
    QByteArray out;
    out.reserve(utf8.size() * 2);
    for (qsizetype i = 0; i < utf8.size();) {
        int n = 0;
        const char32_t cp = decodeUtf8(utf8, i, &n);
        if (n == 0) {
            // Not UTF-8: the byte as a lone low surrogate.
            appendUtf16(out, char16_t(0xdc00 | static_cast<unsigned char>(utf8[i])));
            ++i;
            continue;
        }
        if (cp >= 0x10000) {
            appendUtf16(out, char16_t(0xd800 | ((cp - 0x10000) >> 10)));
            appendUtf16(out, char16_t(0xdc00 | ((cp - 0x10000) & 0x3ff)));
        } else {
            appendUtf16(out, char16_t(cp));
        }
        i += n;
    }
    return out;
}

// Not exact for input that utf8ToUtf16 did not make: other lone surrogates and an odd last byte
// become U+FFFD.
QByteArray utf16ToUtf8(const QByteArray &utf16)
{
    const auto unitAt = [&](qsizetype i) {
        return char16_t(static_cast<unsigned char>(utf16[i]) | static_cast<unsigned char>(utf16[i + 1]) << 8);
    };
    QByteArray out;
    out.reserve(utf16.size());
    qsizetype i = 0;
    for (; i + 1 < utf16.size(); i += 2) {
        const char16_t u = unitAt(i);
        // Pairs are tried before lone units, or the low half of a real pair could be taken for a
        // stray byte. d83d de00 gives 0x10000 + 0xf400 + 0x200 = 0x1f600.
        if (u >= 0xd800 && u <= 0xdbff && i + 3 < utf16.size()) {
            const char16_t low = unitAt(i + 2);
            if (low >= 0xdc00 && low <= 0xdfff) {
                appendUtf8(out, 0x10000 + ((char32_t(u) - 0xd800) << 10) + (low - 0xdc00));
                // Skips the low half; the loop's own step skips the high one.
                i += 2;
                continue;
            }
        }
        if (u >= 0xdc80 && u <= 0xdcff)
            out.append(char(u & 0xff));
        else if (u >= 0xd800 && u <= 0xdfff)
            appendUtf8(out, 0xfffd); // a broken pair from elsewhere
        else
            appendUtf8(out, u);
    }
    if (i < utf16.size())
        appendUtf8(out, 0xfffd); // an odd last byte from elsewhere
    return out;
}

// A key without values still gets its header, so that it exists when the file is read back.
QByteArray format(const regtree::Tree &tree)
{
    QByteArray out = kFirstLine.toUtf8() + "\n\n";
    for (const regtree::Key &key : tree.keys()) {
        out += '[' + key.parts.join(u'\\').toUtf8() + "]\n";
        for (const regtree::Value &v : key.values)
            appendValue(out, v);
        out += '\n';
    }
    return out;
}

// Reads line by line and goes on after damage, so one bad line costs only itself or, for a header,
// the values under it. `tree` is emptied first and stays empty on NotAnExport; `damage` may be
// null.
Parse parse(const QByteArray &bytes, regtree::Tree &tree, QList<Damage> *damage)
{
    tree = regtree::Tree();
    QList<Damage> found;
    const auto done = [&](Parse result) {
        if (damage)
            *damage = std::move(found);
        return result;
    };
    // Must outlive `lines`, whose views point into it.
    const QString text = text::decodeTextFile(bytes).text;
    QList<QStringView> lines = QStringView(text).split(u'\n');
    for (QStringView &line : lines) {
        if (line.endsWith(u'\r'))
            line.chop(1);
    }
    // The split keeps empty parts, so there is a first line even for an empty file, which then
    // counts as no export.
    if (trimBlanks(lines.first()) != kFirstLine) {
        found.append({1, QStringLiteral("not a registry editor 5.00 export")});
        return done(Parse::NotAnExport);
    }

    // Where values go: the last key read, or nowhere after a key header
    // that could not be read (they are counted as spoiled by it).
    regtree::Key *key = nullptr;
    // Index in `found` of the header that spoils the values now being read, or -1. An index stays
    // good while the list grows.
    qsizetype brokenHeader = -1;
    const auto broken = [&](qsizetype line, const char *why) { found.append({line + 1, QLatin1String(why)}); };
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype first = i;
        const QStringView line = trimBlanks(lines[i]);
        if (line.isEmpty() || line.startsWith(u';'))
            continue;
        if (line.startsWith(u'[')) {
            // Cleared before the checks, so values under a broken header cannot land in the key
            // before it. It also means no pointer into the tree is used after a later make().
            key = nullptr;
            // Taken before broken() appends, so it is the index of the entry about to be added;
            // each failing branch below must therefore add exactly one.
            brokenHeader = found.size();
            if (!keepable(line)) {
                broken(i, "not text");
                continue;
            }
            if (!line.endsWith(u']') || line.size() < 3) {
                broken(i, "broken key header");
                continue;
            }
            if (line[1] == u'-') {
                broken(i, "key deletions are not kept");
                continue;
            }
            const auto parts = regtree::splitPath(line.mid(1, line.size() - 2).toString());
            if (!parts || parts->isEmpty() || !parts->first().startsWith(u"HKEY_", Qt::CaseInsensitive)) {
                broken(i, "broken key path");
                continue;
            }
            brokenHeader = -1;
            key = &tree.make(*parts, 2);
            continue;
        }
        // A value, perhaps continued over lines that end in a backslash.
        QString logical = line.toString();
        bool cut = false;
        // Joined before the key is checked, so continuation lines of a spoiled value are not
        // counted as values themselves. A complete quoted text ends in a quote, so its own
        // backslashes do not trigger this.
        while (logical.endsWith(u'\\')) {
            logical.chop(1);
            if (++i >= lines.size()) {
                cut = true;
                break;
            }
            logical += trimBlanks(lines[i]);
        }
        if (!key) {
            if (brokenHeader >= 0)
                ++found[brokenHeader].spoiled;
            else
                broken(first, "value before any key");
            continue;
        }
        if (cut) {
            // Reported at `first`, where the value starts, since `i` has moved on over the
            // continuation lines.
            broken(first, "value cut short");
            continue;
        }
        if (!keepable(logical)) {
            broken(first, "not text");
            continue;
        }
        qsizetype pos = 0;
        QString name;
        if (logical.startsWith(u'@'))
            pos = 1;
        else if (!readQuoted(logical, pos, name)) {
            broken(first, "broken value name");
            continue;
        }
        while (pos < logical.size() && isBlank(logical[pos]))
            ++pos;
        if (pos >= logical.size() || logical[pos] != u'=') {
            broken(first, "missing '='");
            continue;
        }
        const QStringView rest = trimBlanks(QStringView(logical).mid(pos + 1));
        if (rest == u"-") {
            broken(first, "value deletions are not kept");
            continue;
        }
        std::uint32_t type = 0;
        QByteArray data;
        if (!readData(rest, type, data)) {
            broken(first, "broken value data");
            continue;
        }
        regtree::Tree::setValue(*key, name, type, data);
    }
    return done(found.isEmpty() ? Parse::Clean : Parse::Damaged);
}

QString describe(const QList<Damage> &damage)
{
    if (damage.isEmpty())
        return QString();
    const Damage &d = damage.first();
    QString out = QStringLiteral("line %1: %2").arg(d.line).arg(d.what);
    const auto counted = [](qsizetype n, const char *what) {
        return QStringLiteral("%1 %2%3").arg(n).arg(QLatin1String(what)).arg(n == 1 ? "" : "s");
    };
    if (d.spoiled > 0)
        out += QStringLiteral(" (%1 under it skipped)").arg(counted(d.spoiled, "value"));
    if (damage.size() > 1)
        out += QStringLiteral(", and %1").arg(counted(damage.size() - 1, "more damaged line"));
    return out;
}

} // namespace regfile
