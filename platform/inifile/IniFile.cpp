#include "platform/inifile/IniFile.h"

#include "platform/text/Text.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <set>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The file is worked on as raw lines: only the lines a write changes are
// re-encoded, everything else is copied byte for byte.

using text::isBlank;

enum class Kind : unsigned char { Blank, Section, Comment, Entry, Other };

struct Line {
    qsizetype start; // first byte of the line
    qsizetype text;  // first non-blank byte
    qsizetype end;   // end of the text, before CR LF or LF
    qsizetype next;  // first byte of the next line
    qsizetype eq;    // the first '=' of an entry
    bool terminated; // ends with LF
    Kind kind;
};

struct Doc {
    QByteArray data;
    std::vector<Line> lines;
    QByteArray eol = "\n";
    qsizetype bom = 0;
};

// Body of the first section of a name: lines [first, last).
struct Span {
    qsizetype header = -1;
    qsizetype first = 0;
    qsizetype last = 0;
};

void parse(Doc &doc)
{
    const char *p = doc.data.constData();
    const qsizetype n = doc.data.size();
    if (n >= 3 && std::memcmp(p, "\xEF\xBB\xBF", 3) == 0)
        doc.bom = 3;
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
        } else if (p[t] == ';' || p[t] == '#') {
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
    if (v.size() >= 2 && v.front() == v.back() && (v.front() == '"' || v.front() == '\''))
        v = v.sliced(1, v.size() - 2);
    return textOf(v);
}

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

QByteArray encodeValue(const QString &v)
{
    const bool outerBlank = !v.isEmpty() && (isBlank(v.front()) || isBlank(v.back()));
    const bool quoted = v.size() >= 2 && v.front() == v.back()
        && (v.front() == u'"' || v.front() == u'\'');
    if (outerBlank || quoted)
        return '"' + v.toUtf8() + '"';
    return v.toUtf8();
}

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
    return !hasBreakOrNul(name) && !name.contains(u']') && QStringView(name).isValidUtf16();
}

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

bool readFd(int fd, QByteArray *out, qsizetype sizeHint)
{
    QByteArray buf;
    buf.reserve(sizeHint + 1);
    char chunk[65536];
    for (;;) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (got == 0)
            break;
        buf.append(chunk, got);
    }
    *out = std::move(buf);
    return true;
}

bool readPath(const QByteArray &path, QByteArray *out, qsizetype sizeHint = 0)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = readFd(fd, out, sizeHint);
    ::close(fd);
    return ok;
}

bool writeAllAt(int fd, const QByteArray &data)
{
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t put = ::pwrite(fd, data.constData() + done, size_t(data.size() - done), done);
        if (put < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += put;
    }
    return true;
}

// The file the path finally names, symbolic links followed; a link to a
// missing file names that missing file. Empty on a link loop.
QByteArray resolveLinks(QByteArray path)
{
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (::lstat(path.constData(), &st) != 0 || !S_ISLNK(st.st_mode))
            return path;
        QByteArray target(PATH_MAX, Qt::Uninitialized);
        const ssize_t len = ::readlink(path.constData(), target.data(), size_t(target.size()));
        if (len < 0 || len >= target.size())
            return path;
        target.truncate(len);
        const qsizetype slash = path.lastIndexOf('/');
        path = target.startsWith('/') || slash < 0 ? target : path.left(slash + 1) + target;
    }
    return {};
}

struct Target {
    QByteArray path; // links resolved
    bool exists = false;
    struct stat st {};
};

// Reads the file for a change. False when it cannot be told what the file
// holds (it exists but cannot be read, or is no regular file).
bool load(const QString &path, Target *t, Doc *doc)
{
    t->path = resolveLinks(QFile::encodeName(path));
    if (t->path.isEmpty())
        return false;
    if (::stat(t->path.constData(), &t->st) != 0) {
        if (errno != ENOENT)
            return false;
        t->exists = false;
        parse(*doc);
        return true;
    }
    t->exists = true;
    if (!S_ISREG(t->st.st_mode) || !readPath(t->path, &doc->data, qsizetype(t->st.st_size)))
        return false;
    parse(*doc);
    return true;
}

bool replaceByRename(const Target &t, const QByteArray &data)
{
    const qsizetype slash = t.path.lastIndexOf('/');
    const QByteArray dir = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : t.path.left(slash);
    QByteArray tmp = t.path.left(slash + 1) + '.' + t.path.mid(slash + 1) + ".XXXXXX";
    const int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
    if (fd < 0)
        return false;

    bool ok = true;
    if (t.exists) {
        struct stat mine;
        ok = ::fstat(fd, &mine) == 0;
        if (ok && (mine.st_uid != t.st.st_uid || mine.st_gid != t.st.st_gid))
            ok = ::fchown(fd, t.st.st_uid, t.st.st_gid) == 0;
        ok = ok && ::fchmod(fd, t.st.st_mode & 07777) == 0;
    } else {
        ok = ::fchmod(fd, 0600) == 0;
    }
    ok = ok && writeAllAt(fd, data) && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(tmp.constData(), t.path.constData()) == 0;
    if (!ok) {
        ::unlink(tmp.constData());
        return false;
    }
    const int dirFd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

// For a file that may be written in a folder that may not: overwrite in
// place, and put the old bytes back if that fails half way.
bool rewriteInPlace(const Target &t, const QByteArray &old, const QByteArray &data)
{
    const int fd = ::open(t.path.constData(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = writeAllAt(fd, data) && ::ftruncate(fd, data.size()) == 0 && ::fsync(fd) == 0;
    if (!ok) {
        const bool restored = writeAllAt(fd, old) && ::ftruncate(fd, old.size()) == 0 && ::fsync(fd) == 0;
        Q_UNUSED(restored);
    }
    ::close(fd);
    return ok;
}

bool store(const Target &t, const QByteArray &old, const QByteArray &data)
{
    if (t.exists) {
        if (data == old)
            return true;
        // A file made read-only stays as it is.
        if (::access(t.path.constData(), W_OK) != 0)
            return false;
    }
    if (replaceByRename(t, data))
        return true;
    return t.exists && rewriteInPlace(t, old, data);
}

Doc readDoc(const QString &path)
{
    Doc doc;
    if (!readPath(QFile::encodeName(path), &doc.data))
        doc.data.clear();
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
    return at < 0 ? def : valueOf(doc, doc.lines[size_t(at)]);
}

QList<IniFile::Entry> IniFile::readSection(const QString &section) const
{
    const Doc doc = readDoc(m_path);
    const Span s = findSection(doc, section);
    QList<Entry> out;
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
    Target t;
    Doc doc;
    if (!load(m_path, &t, &doc))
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
    return store(t, data, out);
}

bool IniFile::eraseSection(const QString &section)
{
    Target t;
    Doc doc;
    if (!load(m_path, &t, &doc))
        return false;
    const Span s = findSection(doc, section);
    if (s.header < 0)
        return true;
    const qsizetype from = std::max(doc.lines[size_t(s.header)].start, doc.bom);
    const qsizetype to = s.last < qsizetype(doc.lines.size()) ? doc.lines[size_t(s.last)].start : doc.data.size();
    return store(t, doc.data, doc.data.left(from) + doc.data.mid(to));
}

bool IniFile::replaceSection(const QString &section, const QList<Entry> &entries)
{
    if (!canHoldSection(section))
        return false;
    for (const Entry &e : entries) {
        if (!canHoldKey(e.first) || !canHoldValue(e.second))
            return false;
    }
    Target t;
    Doc doc;
    if (!load(m_path, &t, &doc))
        return false;

    QByteArray body;
    for (const Entry &e : entries)
        body += e.first.toUtf8() + '=' + encodeValue(e.second) + doc.eol;

    const QByteArray &data = doc.data;
    const Span s = findSection(doc, section);
    QByteArray out;
    if (s.header < 0) {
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
        const Line &h = doc.lines[size_t(s.header)];
        const qsizetype rest = keep < qsizetype(doc.lines.size()) ? doc.lines[size_t(keep)].start : data.size();
        out = data.left(h.next);
        out.reserve(h.next + body.size() + (data.size() - rest) + 2);
        if (!body.isEmpty())
            endLastLine(out, doc);
        out += body;
        out += QByteArrayView(data).sliced(rest);
    }
    return store(t, data, out);
}

bool IniFile::canHoldKey(const QString &key)
{
    if (hasBreakOrNul(key) || key.contains(u'=') || !QStringView(key).isValidUtf16())
        return false;
    const QString k = text::trimBlanks(key);
    return k.isEmpty() || (k.front() != u'[' && k.front() != u';' && k.front() != u'#');
}

bool IniFile::canHoldValue(const QString &value)
{
    return !hasBreakOrNul(value) && QStringView(value).isValidUtf16();
}
