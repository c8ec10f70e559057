// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/inifile/IniFile.h"

#include "platform/file/AtomicFile.h"
#include "platform/text/Log.h"
#include "platform/text/Text.h"

#include <QByteArray>
#include <QByteArrayView>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <vector>

namespace {

// The file is worked on as raw lines: only the lines a write changes are
// re-encoded, everything else is copied byte for byte.

using text::isBlank;

// Other is a line with text but no '=' that is neither header nor comment; lookups pass over it
// and it is kept as it stands.
enum class Kind : unsigned char { Blank, Section, Comment, Entry, Other };

// Offsets into Doc::data, with start <= text <= end <= next. For "  a=1\r\n" at offset 0 they are
// start 0, text 2, eq 3, end 5 and next 7.
struct Line {
    qsizetype start; // first byte of the line
    qsizetype text;  // first non-blank byte
    qsizetype end;   // end of the text, before CR LF or LF
    qsizetype next;  // first byte of the next line
    qsizetype eq;    // the first '=' of an entry
    bool terminated; // ends with LF
    Kind kind;
};

// eol is what added lines end with, and bom is the length of a leading UTF-8 byte order mark, 0 or
// 3.
struct Doc {
    QByteArray data;
    std::vector<Line> lines;
    QByteArray eol = "\n";
    qsizetype bom = 0;
};

// A file that is not UTF-8 was written by a program on Windows in its ANSI
// code page: read as Windows-1252, and written back whole as UTF-8, so that
// no line is left in the old letters beside new ones.
void toUtf8(QByteArray &data)
{
    if (text::isUtf8(data))
        return;
    // A byte-order mark stays one: the first line keeps its text.
    const qsizetype bom = data.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    data = data.first(bom) + text::decodeWindows1252(QByteArrayView(data).sliced(bom)).toUtf8();
}

// Body of the first section of a name: lines [first, last).
struct Span {
    // -1 means there is no such section; first and last are then both 0, so a loop over the body
    // does nothing.
    qsizetype header = -1;
    qsizetype first = 0;
    qsizetype last = 0;
};

// Appends to doc.lines, so it expects a Doc that has not been parsed yet. The lines follow each
// other without gaps, each next being the following start, which lets the writers cut and join at
// line borders.
void parse(Doc &doc)
{
    const char *p = doc.data.constData();
    const qsizetype n = doc.data.size();
    if (n >= 3 && std::memcmp(p, "\xEF\xBB\xBF", 3) == 0)
        doc.bom = 3;
    // The first line break decides for the whole file; without one, "\n" stays. The test for > 0
    // keeps the look at the byte before it inside the data.
    const qsizetype firstLf = doc.data.indexOf('\n');
    if (firstLf > 0 && p[firstLf - 1] == '\r')
        doc.eol = "\r\n";

    qsizetype pos = 0;
    while (pos < n) {
        Line l{};
        l.start = pos;
        const void *lf = std::memchr(p + pos, '\n', size_t(n - pos));
        qsizetype end = lf ? static_cast<const char *>(lf) - p : n;
        l.terminated = lf != nullptr;
        l.next = lf ? end + 1 : n;
        // The first line still starts at 0, but its text begins after the mark; otherwise a header
        // on that line would not be seen as one.
        qsizetype t = pos == 0 ? doc.bom : pos;
        if (end > t && p[end - 1] == '\r')
            --end;
        l.end = end;
        while (t < end && isBlank(p[t]))
            ++t;
        l.text = t;
        l.eq = -1;
        if (t == end) {
            l.kind = Kind::Blank;
        } else if (p[t] == '[') {
            l.kind = Kind::Section;
        } else if (p[t] == ';') {
            // The order of these tests matters: "; a=1" is a comment and "[a=b]" a header,
            // although both contain '='.
            l.kind = Kind::Comment;
        } else if (const void *eq = std::memchr(p + t, '=', size_t(end - t))) {
            l.kind = Kind::Entry;
            l.eq = static_cast<const char *>(eq) - p;
        } else {
            l.kind = Kind::Other;
        }
        doc.lines.push_back(l);
        pos = l.next;
    }
}

QByteArrayView trimmed(const Doc &doc, qsizetype from, qsizetype to)
{
    return text::trimBlanks(QByteArrayView(doc.data.constData() + from, to - from));
}

// A leading U+FEFF inside a line is text.
QString textOf(QByteArrayView utf8)
{
    return text::decodeUtf8(utf8);
}

// What follows the ']' is ignored, and without one the name runs to the end of the line: "[ a ] x"
// and "[a" both give "a".
QString sectionName(const Doc &doc, const Line &l)
{
    const char *p = doc.data.constData();
    const qsizetype from = l.text + 1;
    const void *close = std::memchr(p + from, ']', size_t(l.end - from));
    return textOf(trimmed(doc, from, close ? static_cast<const char *>(close) - p : l.end));
}

QString keyOf(const Doc &doc, const Line &l)
{
    return textOf(trimmed(doc, l.text, l.eq));
}

QString valueOf(const Doc &doc, const Line &l)
{
    QByteArrayView v = trimmed(doc, l.eq + 1, l.end);
    // Takes off one pair of equal quotes, after the blanks outside them are gone, so blanks inside
    // survive. The size test keeps a lone quote from counting as both ends of a pair.
    if (v.size() >= 2 && v.front() == v.back() && (v.front() == '"' || v.front() == '\''))
        v = v.sliced(1, v.size() - 2);
    return textOf(v);
}

// The section ends at the next header, whatever its name, or at the end of the file. For the lines
// "[a]", "x=1", "[b]", looking for a gives header 0, first 1, last 2. A later section of the same
// name is not joined to it.
Span findSection(const Doc &doc, const QString &name)
{
    const QString wanted = text::trimBlanks(name);
    Span s;
    const qsizetype count = qsizetype(doc.lines.size());
    for (qsizetype i = 0; i < count; ++i) {
        const Line &l = doc.lines[size_t(i)];
        if (l.kind != Kind::Section)
            continue;
        if (s.header >= 0) {
            s.last = i;
            return s;
        }
        if (text::sameText(sectionName(doc, l), wanted)) {
            s.header = i;
            s.first = i + 1;
        }
    }
    if (s.header >= 0)
        s.last = count;
    return s;
}

// The first entry of the section with this key, or -1.
qsizetype findKey(const Doc &doc, const Span &s, const QString &key)
{
    const QString wanted = text::trimBlanks(key);
    for (qsizetype i = s.first; i < s.last; ++i) {
        const Line &l = doc.lines[size_t(i)];
        if (l.kind == Kind::Entry && text::sameText(keyOf(doc, l), wanted))
            return i;
    }
    return -1;
}

// The counterpart of valueOf, which trims blanks and removes one pair of quotes. A value that
// would lose something that way gets an extra pair: "a" with its quotes is written as ""a"" and
// read back as "a", quotes included.
QByteArray encodeValue(const QString &v)
{
    const bool outerBlank = !v.isEmpty() && (isBlank(v.front()) || isBlank(v.back()));
    const bool quoted = v.size() >= 2 && v.front() == v.back() && (v.front() == u'"' || v.front() == u'\'');
    if (outerBlank || quoted)
        return '"' + v.toUtf8() + '"';
    return v.toUtf8();
}

// A line break would split the entry or header into two lines.
bool hasBreakOrNul(const QString &s)
{
    for (const QChar c : s) {
        if (c == u'\r' || c == u'\n' || c == QChar(0))
            return true;
    }
    return false;
}

// A section name that a header line can carry.
bool canHoldSection(const QString &name)
{
    // A ']' would end the name early on reading, and an unpaired surrogate would not survive the
    // conversion to UTF-8.
    return !hasBreakOrNul(name) && !name.contains(u']') && QStringView(name).isValidUtf16();
}

// The last line of a file may lack its line break; text added straight after it would become part
// of that line.
void endLastLine(QByteArray &out, const Doc &doc)
{
    if (!out.isEmpty() && !out.endsWith('\n'))
        out += doc.eol;
}

QByteArray headerLine(const QString &section, const Doc &doc)
{
    return '[' + section.toUtf8() + ']' + doc.eol;
}

// ---- disk ----

// Reads the file for a change. False when it cannot be told what the file
// holds (it exists but cannot be read, or is no regular file).
bool load(const QString &path, Doc *doc, bool *exists, QByteArray *old)
{
    QString why;
    switch (files::readFile(path, &doc->data, &why)) {
    case files::Read::Ok:
        *exists = true;
        *old = doc->data;
        toUtf8(doc->data);
        break;
    case files::Read::Missing: *exists = false; break;
    case files::Read::Failed:
        qCDebug(lcStore) << "INI file" << path << "not written: cannot read it:" << why;
        return false;
    }
    parse(*doc);
    return true;
}

bool store(const QString &path, bool exists, const QByteArray &old, const QByteArray &data, bool makePrivate = false)
{
    if (exists && data == old && !makePrivate)
        return true;
    QString why;
    files::WriteRules rules;
    rules.privateMode = makePrivate;
    if (files::replaceFile(path, data, rules, &why))
        return true;
    qCDebug(lcStore) << "INI file" << path << "not written:" << why;
    return false;
}

Doc readDoc(const QString &path)
{
    Doc doc;
    files::readFile(path, &doc.data);
    toUtf8(doc.data);
    parse(doc);
    return doc;
}

} // namespace

QStringList IniFile::keys(const QString &section) const
{
    QStringList out;
    const QList<Entry> entries = readSection(section);
    out.reserve(entries.size());
    for (const Entry &e : entries)
        out.append(e.first);
    return out;
}

QString IniFile::readString(const QString &section, const QString &key, const QString &def) const
{
    const Doc doc = readDoc(m_path);
    const Span s = findSection(doc, section);
    if (s.header < 0)
        return def;
    const qsizetype at = findKey(doc, s, key);
    // The default stands in only for an absent key; "key=" gives an empty string.
    return at < 0 ? def : valueOf(doc, doc.lines[size_t(at)]);
}

QList<IniFile::Entry> IniFile::readSection(const QString &section) const
{
    const Doc doc = readDoc(m_path);
    const Span s = findSection(doc, section);
    QList<Entry> out;
    // Of entries whose keys compare equal, the first is kept, the same one that findKey gives to
    // readString and writeString. The list itself stays in file order.
    std::set<QCollatorSortKey, text::SortKeyLess> seen;
    for (qsizetype i = s.first; i < s.last; ++i) {
        const Line &l = doc.lines[size_t(i)];
        if (l.kind != Kind::Entry)
            continue;
        QString key = keyOf(doc, l);
        if (seen.insert(text::sortKey(key)).second)
            out.append(Entry(std::move(key), valueOf(doc, l)));
    }
    return out;
}

bool IniFile::writeString(const QString &section, const QString &key, const QString &value)
{
    if (!canHoldSection(section) || !canHoldKey(key) || !canHoldValue(value))
        return false;
    Doc doc;
    bool exists = false;
    QByteArray old;
    if (!load(m_path, &doc, &exists, &old))
        return false;
    const QByteArray &data = doc.data;
    const Span s = findSection(doc, section);
    QByteArray out;
    if (s.header < 0) {
        out = data;
        endLastLine(out, doc);
        out += headerLine(section, doc) + key.toUtf8() + '=' + encodeValue(value) + doc.eol;
    } else if (const qsizetype at = findKey(doc, s, key); at >= 0) {
        // Same line, key as spelled on disk, new value.
        const Line &l = doc.lines[size_t(at)];
        out = data.left(l.eq + 1) + encodeValue(value) + data.mid(l.end);
    } else {
        // After the last line of the section that is not blank.
        qsizetype after = s.header;
        for (qsizetype i = s.last - 1; i >= s.first; --i) {
            if (doc.lines[size_t(i)].kind != Kind::Blank) {
                after = i;
                break;
            }
        }
        const Line &l = doc.lines[size_t(after)];
        out = data.left(l.next);
        endLastLine(out, doc);
        out += key.toUtf8() + '=' + encodeValue(value) + doc.eol;
        out += data.mid(l.next);
    }
    return store(m_path, exists, old, out);
}

bool IniFile::eraseSection(const QString &section)
{
    Doc doc;
    bool exists = false;
    QByteArray old;
    if (!load(m_path, &doc, &exists, &old))
        return false;
    const Span s = findSection(doc, section);
    if (s.header < 0)
        return true;
    const qsizetype from = std::max(doc.lines[size_t(s.header)].start, doc.bom);
    const qsizetype to = s.last < qsizetype(doc.lines.size()) ? doc.lines[size_t(s.last)].start : doc.data.size();
    return store(m_path, exists, old, doc.data.left(from) + doc.data.mid(to));
}

namespace {

QByteArray entryLine(const IniFile::Entry &e, const Doc &doc)
{
    return e.first.toUtf8() + '=' + encodeValue(e.second) + doc.eol;
}

// The bytes of a line as it stands, its own line end with it. The last
// line may have none: its text gets one that reads back as that text (a CR
// that ends it would be taken for part of a bare LF's line end).
QByteArray lineOf(const Doc &doc, const Line &l)
{
    if (l.terminated)
        return doc.data.mid(l.start, l.next - l.start);
    const QByteArray text = doc.data.mid(l.start, l.end - l.start);
    return text + (text.endsWith('\r') ? QByteArray("\r\n") : doc.eol);
}

// The section's new body: the entries in their order, and every other line
// of the old body (comments, lines without "=", blank lines) where it was
// relative to the entries around it. Lines before the first entry stay
// first; the others follow the entry before them, found by its key or,
// renamed, by its value. The lines of an entry that is gone follow the
// nearest kept one before it. An entry that reads as it did keeps its
// bytes (its spacing, its quotes).
QByteArray bodyOf(const Doc &doc, qsizetype first, qsizetype last, const QList<IniFile::Entry> &entries)
{
    struct Old {
        QString key;
        QString value;
        qsizetype line = -1;
        QList<qsizetype> after; // the other lines that follow it
        qsizetype matched = -1; // the new entry it became
    };
    QList<qsizetype> head;
    std::vector<Old> old;
    std::set<QCollatorSortKey, text::SortKeyLess> seen;
    for (qsizetype i = first; i < last; ++i) {
        const Line &l = doc.lines[size_t(i)];
        if (l.kind == Kind::Entry) {
            QString key = keyOf(doc, l);
            // A second line of a key is never read: it goes, but not what follows it.
            if (seen.insert(text::sortKey(key)).second)
                old.push_back(Old{std::move(key), valueOf(doc, l), i, {}, -1});
            continue;
        }
        (old.empty() ? head : old.back().after).append(i);
    }
    std::map<QCollatorSortKey, size_t, text::SortKeyLess> byKey;
    for (size_t k = 0; k < old.size(); ++k)
        byKey.emplace(text::sortKey(old[k].key), k);
    std::vector<qsizetype> from(size_t(entries.size()), -1); // the old entry each new one was
    for (qsizetype n = 0; n < entries.size(); ++n) {
        const auto it = byKey.find(text::sortKey(text::trimBlanks(entries[n].first)));
        if (it != byKey.end() && old[it->second].matched < 0) {
            old[it->second].matched = n;
            from[size_t(n)] = qsizetype(it->second);
        }
    }
    // Renamed: the same value under a new key.
    std::multimap<QString, size_t> byValue;
    for (size_t k = 0; k < old.size(); ++k) {
        if (old[k].matched < 0)
            byValue.emplace(old[k].value, k);
    }
    for (qsizetype n = 0; n < entries.size() && !byValue.empty(); ++n) {
        if (from[size_t(n)] >= 0)
            continue;
        const auto it = byValue.find(entries[n].second);
        if (it == byValue.end())
            continue;
        old[it->second].matched = n;
        from[size_t(n)] = qsizetype(it->second);
        byValue.erase(it);
    }
    // What followed an entry that is gone follows the nearest kept one before it.
    std::vector<QList<qsizetype>> following(size_t(entries.size()));
    QList<qsizetype> *into = &head;
    for (Old &o : old) {
        if (o.matched >= 0)
            into = &following[size_t(o.matched)];
        into->append(o.after);
    }

    QByteArray body;
    for (const qsizetype i : head)
        body += lineOf(doc, doc.lines[size_t(i)]);
    for (qsizetype n = 0; n < entries.size(); ++n) {
        const qsizetype was = from[size_t(n)];
        const bool same = was >= 0 && old[size_t(was)].key == text::trimBlanks(entries[n].first)
                          && old[size_t(was)].value == entries[n].second;
        body += same ? lineOf(doc, doc.lines[size_t(old[size_t(was)].line)]) : entryLine(entries[n], doc);
        for (const qsizetype i : following[size_t(n)])
            body += lineOf(doc, doc.lines[size_t(i)]);
    }
    return body;
}

// The file's text with the section's body replaced by `entries`, its other
// lines kept (bodyOf); with `drop`, a section left with no entries goes with
// its header, and none is added.
QByteArray withSection(const Doc &doc, const QString &section, const QList<IniFile::Entry> &entries, bool drop)
{
    const QByteArray &data = doc.data;
    const Span s = findSection(doc, section);
    QByteArray out;
    if (drop && entries.isEmpty()) {
        if (s.header < 0)
            return data;
        const qsizetype from = std::max(doc.lines[size_t(s.header)].start, doc.bom);
        const qsizetype to = s.last < qsizetype(doc.lines.size()) ? doc.lines[size_t(s.last)].start : data.size();
        return data.left(from) + data.mid(to);
    }
    if (s.header < 0) {
        QByteArray body;
        for (const IniFile::Entry &e : entries)
            body += entryLine(e, doc);
        out = data;
        out.reserve(data.size() + body.size() + section.size() + 8);
        endLastLine(out, doc);
        out += headerLine(section, doc);
        out += body;
    } else {
        // Blank lines at the end of the body stay to part it from what follows.
        qsizetype keep = s.last;
        while (keep > s.first && doc.lines[size_t(keep - 1)].kind == Kind::Blank)
            --keep;
        const QByteArray body = bodyOf(doc, s.first, keep, entries);
        const Line &h = doc.lines[size_t(s.header)];
        const qsizetype rest = keep < qsizetype(doc.lines.size()) ? doc.lines[size_t(keep)].start : data.size();
        out = data.left(h.next);
        out.reserve(h.next + body.size() + (data.size() - rest) + 2);
        if (!body.isEmpty())
            endLastLine(out, doc);
        out += body;
        out += QByteArrayView(data).sliced(rest);
    }
    return out;
}

bool canHoldBody(const IniFile::Body &body)
{
    if (!canHoldSection(body.section))
        return false;
    for (const IniFile::Entry &e : body.entries) {
        if (!IniFile::canHoldKey(e.first) || !IniFile::canHoldValue(e.second))
            return false;
    }
    return true;
}

} // namespace

bool IniFile::replaceSection(const QString &section, const QList<Entry> &entries)
{
    // With false for dropWhenEmpty, an empty list leaves or adds a bare header.
    return replaceSections({Body{section, entries, false}});
}

namespace {

bool anyValueIn(const Doc &doc, const std::function<bool(const QString &)> &secret)
{
    for (const Line &l : doc.lines) {
        if (l.kind == Kind::Entry && secret(valueOf(doc, l)))
            return true;
    }
    return false;
}

} // namespace

bool IniFile::replaceSections(const QList<Body> &sections, const std::function<bool(const QString &)> &secret)
{
    if (!std::all_of(sections.begin(), sections.end(), canHoldBody))
        return false;
    Doc doc;
    bool exists = false;
    QByteArray old;
    if (!load(m_path, &doc, &exists, &old))
        return false;
    for (const Body &body : sections) {
        Doc next;
        next.data = withSection(doc, body.section, body.entries, body.dropWhenEmpty);
        parse(next);
        doc = std::move(next);
    }
    return store(m_path, exists, old, doc.data, secret && anyValueIn(doc, secret));
}

bool IniFile::anyValue(const std::function<bool(const QString &)> &secret) const
{
    return anyValueIn(readDoc(m_path), secret);
}

bool IniFile::canHoldKey(const QString &key)
{
    // An '=' in the key would move the split between key and value.
    if (hasBreakOrNul(key) || key.contains(u'=') || !QStringView(key).isValidUtf16())
        return false;
    const QString k = text::trimBlanks(key);
    // Tested without outer blanks, because parse skips them before it looks at the first
    // character; such a key would come back as a header or a comment. An empty key is allowed:
    // "=1" parses as an entry.
    return k.isEmpty() || (k.front() != u'[' && k.front() != u';');
}

bool IniFile::canHoldValue(const QString &value)
{
    return !hasBreakOrNul(value) && QStringView(value).isValidUtf16();
}
