// SPDX-License-Identifier: GPL-2.0-or-later
// The INI reader: any bytes as the channel file; what section CHANNELS holds
// must be written back by replaceSection so that it reads the same, the
// section's comments and other lines must stay in it, and the bytes around
// the section must stay as they were (a file that is not UTF-8 turned into
// UTF-8 whole, a byte-order mark kept).

#include "fuzz/FuzzSupport.h"
#include "platform/inifile/IniFile.h"
#include "platform/text/Text.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace {

const QString kSection = QStringLiteral("CHANNELS");

struct RawLine {
    qsizetype start = 0;
    qsizetype next = 0;
    bool header = false;
    QString name; // of a section header
};

// The lines as a Windows-style reader sees them: LF ends a line, a CR before
// it is no part of the text, a line whose first non-blank is "[" starts a
// section named by the text up to "]".
QList<RawLine> rawLines(const QByteArray &b)
{
    QList<RawLine> out;
    const qsizetype bom = b.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    for (qsizetype pos = 0; pos < b.size();) {
        RawLine l;
        l.start = pos;
        qsizetype end = b.indexOf('\n', pos);
        l.next = end < 0 ? b.size() : end + 1;
        if (end < 0)
            end = b.size();
        qsizetype t = pos == 0 ? bom : pos;
        if (end > t && b[end - 1] == '\r')
            --end;
        while (t < end && text::isBlank(b[t]))
            ++t;
        if (t < end && b[t] == '[') {
            l.header = true;
            qsizetype close = b.indexOf(']', t + 1);
            if (close < 0 || close > end)
                close = end;
            qsizetype from = t + 1;
            while (from < close && text::isBlank(b[from]))
                ++from;
            while (close > from && text::isBlank(b[close - 1]))
                --close;
            l.name = text::decodeUtf8(b.mid(from, close - from));
        }
        out.append(l);
        pos = l.next;
    }
    return out;
}

void show(const char *what, const QByteArray &text)
{
    std::fprintf(stderr, "---- %s ----\n%s\n", what, text.toPercentEncoding(" \n\"[]=;#").constData());
}

// The section's lines that are no entry: comments and lines without "=",
// blank ones aside, in file order.
QList<QByteArray> otherLines(const QByteArray &b, const QList<RawLine> &lines, qsizetype header, qsizetype following)
{
    QList<QByteArray> out;
    if (header < 0)
        return out;
    const qsizetype end = following < 0 ? lines.size() : following;
    for (qsizetype i = header + 1; i < end; ++i) {
        QByteArray text = b.mid(lines[i].start, lines[i].next - lines[i].start);
        if (text.endsWith('\n'))
            text.chop(1);
        if (text.endsWith('\r'))
            text.chop(1);
        const QByteArrayView t = text::trimBlanks(QByteArrayView(text));
        if (!t.isEmpty() && (t.front() == ';' || !t.contains('=')))
            out.append(text);
    }
    return out;
}

bool writable(const IniFile::Entry &e)
{
    return IniFile::canHoldKey(e.first) && IniFile::canHoldValue(e.second);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString path = fuzz::scratchDir() + QStringLiteral("/channels.ini");
    fuzz::writeFile(path, bytes);
    IniFile ini(path);

    const QList<IniFile::Entry> entries = ini.readSection(kSection);
    const QStringList keys = ini.keys(kSection);
    FUZZ_CHECK(keys.size() == entries.size(), "keys and readSection agree");
    const QString missing = QStringLiteral("\x01missing");
    for (qsizetype i = 0; i < entries.size(); ++i) {
        FUZZ_CHECK(keys[i] == entries[i].first, "keys and readSection agree");
        // Each is a full read of the file: a few suffice.
        if (i < 16 && ini.readString(kSection, entries[i].first, missing) != entries[i].second) {
            std::fprintf(stderr, "key %lld: %s\n", (long long)i,
                         entries[i].first.toUtf8().toPercentEncoding().constData());
            FUZZ_CHECK(false, "readString gives the value readSection gives");
        }
    }
    FUZZ_CHECK(fuzz::readFile(path) == bytes, "reading leaves the file alone");

    // Where the section starts and what follows it, in the text as written.
    // A byte-order mark before Windows-1252 text stays a mark.
    const qsizetype mark = bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    const QByteArray utf8 =
        text::isUtf8(bytes) ? bytes
                            : bytes.first(mark) + text::decodeWindows1252(QByteArrayView(bytes).sliced(mark)).toUtf8();
    const QList<RawLine> lines = rawLines(utf8);
    qsizetype header = -1;
    qsizetype following = -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (!lines[i].header)
            continue;
        if (header >= 0) {
            following = i;
            break;
        }
        if (text::sameText(lines[i].name, kSection))
            header = i;
    }
    FUZZ_CHECK(header >= 0 || entries.isEmpty(), "entries only from a section");

    QList<IniFile::Entry> kept;
    for (const IniFile::Entry &e : entries) {
        if (writable(e))
            kept.append(e);
    }
    FUZZ_CHECK(ini.replaceSection(kSection, kept), "replaceSection");
    const QByteArray after = fuzz::readFile(path);
    const QList<IniFile::Entry> reread = ini.readSection(kSection);
    if (reread != kept) {
        show("before", bytes);
        show("after", after);
        FUZZ_CHECK(false, "the section reads back as written");
    }
    bool around = true;
    if (header < 0) {
        around = after.startsWith(utf8);
    } else {
        around = after.startsWith(utf8.left(lines[header].next));
        if (following >= 0)
            around = around && after.endsWith(utf8.mid(lines[following].start));
    }
    if (!around) {
        show("before", bytes);
        show("after", after);
        FUZZ_CHECK(false, "the bytes around the section stay");
    }

    if (header >= 0) {
        const QList<RawLine> afterLines = rawLines(after);
        qsizetype next = -1;
        for (qsizetype i = header + 1; i < afterLines.size() && next < 0; ++i) {
            if (afterLines[i].header)
                next = i;
        }
        QList<QByteArray> was = otherLines(utf8, lines, header, following);
        QList<QByteArray> now = otherLines(after, afterLines, header, next);
        std::sort(was.begin(), was.end());
        std::sort(now.begin(), now.end());
        if (was != now) {
            show("before", bytes);
            show("after", after);
            FUZZ_CHECK(false, "the section's comments and other lines stay");
        }
    }

    // The same entries again change nothing.
    FUZZ_CHECK(ini.replaceSection(kSection, kept), "replaceSection again");
    if (fuzz::readFile(path) != after) {
        show("once", after);
        show("twice", fuzz::readFile(path));
        FUZZ_CHECK(false, "replacing with the same entries keeps the file");
    }

    // One value changed in place.
    if (!kept.isEmpty()) {
        const QString value = QStringLiteral(" v\"'=x ");
        FUZZ_CHECK(ini.writeString(kSection, kept.first().first, value), "writeString");
        QList<IniFile::Entry> expected = kept;
        expected.first().second = value;
        if (ini.readSection(kSection) != expected) {
            show("before", after);
            show("after", fuzz::readFile(path));
            FUZZ_CHECK(false, "writeString changes the one value");
        }
    }
    return 0;
}
