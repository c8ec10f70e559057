// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/inifile/IniFile.h"
#include "tests/support/Files.h"
#include "tests/support/LogCapture.h"

#include <QtTest>

#include <cerrno>
#include <cstring>
#include <type_traits>

#include <sys/stat.h>
#include <unistd.h>

using Entries = QList<IniFile::Entry>;

// IniFile must stay neither copyable nor copy assignable; the build stops here if either becomes
// possible.
static_assert(!std::is_copy_constructible_v<IniFile> && !std::is_copy_assignable_v<IniFile>);

namespace {

using support::readFile;
using support::writeFile;

// Describes the file at the end of any symbolic link, because stat follows links. When the call
// fails the inode comes back as 0 and the other fields stay zero. Tests compare inodes taken
// before and after a write to tell a replaced file from one rewritten in place.
struct stat statOf(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        st.st_ino = 0;
    return st;
}

// Permission bits do not stop root.
bool isRoot()
{
    // The effective user counts here, since that is the identity permission checks go by.
    return ::geteuid() == 0;
}

// Shared starting content. It has lines before the first header, a comment, a line without "=", a
// blank line between sections, and "[A]" repeating "[a]" in another case, so a lookup of either
// name must land on the first. Many expected results are cut from this text or spell out its
// remains, so a changed line here has to be changed there too.
const QByteArray kLayout =
    "; top comment\n"
    "stray line before sections\n"
    "early=key\n"
    "[a]\n"
    "; comment in a\n"
    "k1 = v1\n"
    "junk\n"
    "k2=v2\n"
    "\n"
    "[b]\n"
    "x=1\n"
    "[A]\n"
    "k1=dup\n";

} // namespace

// Drives IniFile against real files in a temporary folder. QtTest runs each private slot as a
// test, except that init() runs before every test and every data row, and a slot ending in _data
// fills the table for the slot of the same name. Most tests write raw bytes, act through an
// IniFile on that path, then compare the bytes on disk as well as what reads back, so both the
// format and the untouched lines are checked. The later ones look at mode, inode, links and
// leftover files.
class TestIniFile : public QObject {
    Q_OBJECT
private slots:
    void init();

    void parse_data();
    void parse();
    void missingFileReadsEmpty();

    void edits_data();
    void edits();
    void valueRoundTrip_data();
    void valueRoundTrip();
    void canHold_data();
    void canHold();
    void refusedWritesLeaveFileAsItWas();

    void newFileIsPrivate();
    void keepsModeAndReplacesAtomically();
    void followsSymlinks();
    void failureLeavesNothingBehind();
    void readOnlyFileStays();
    void lockedFolderRewritesInPlace();

    void hundredThousandKeys();

private:
    // Only builds a name inside the current temporary folder and creates nothing. The name may
    // hold a subfolder, as in "real/target.ini".
    QString path(const QString &name = QStringLiteral("test.ini")) const { return m_dir->filePath(name); }
    // Owns the folder of the running test; destroying the object deletes the folder with its
    // content.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestIniFile::init()
{
    // The new folder is made before the assignment destroys the old one, so no row sees files from
    // the row before.
    m_dir = std::make_unique<QTemporaryDir>();
    // A failure here makes QtTest skip the test function that would follow.
    QVERIFY(m_dir->isValid());
}

// The section column is the name asked for, which may differ in case from the one in the content.
// The expected entries are in file order with the spelling found in the file.
void TestIniFile::parse_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("section");
    QTest::addColumn<Entries>("expected");

    // Blanks go from the outside only: "k 2" and "v 2" keep the one in the middle.
    QTest::newRow("blanks around names and values")
        << QByteArray("[ \ts \t]\n  k1 \t=  v1 \t\n\tk 2=v 2\n") << "s" << Entries{{"k1", "v1"}, {"k 2", "v 2"}};
    // Just one outer pair goes, and only after the blanks around the value: ""x"" reads as "x"
    // with its quotes, and " p " keeps its inner blanks. A value that is a single quote character
    // is no pair and stays.
    QTest::newRow("one pair of matching quotes removed")
        << QByteArray("[s]\na=\"x\"\nb='y'\nc=\"\"\nd=\"\nf=\"\"x\"\"\ng= \" p \" \nh='\ni=\"a\"b\"\n") << "s"
        << Entries{{"a", "x"},     {"b", "y"},   {"c", ""},  {"d", "\""},
                   {"f", "\"x\""}, {"g", " p "}, {"h", "'"}, {"i", "a\"b"}};
    QTest::newRow("mismatched quotes kept") << QByteArray("[s]\na=\"x'\nb='x\"\nc=\"x\nd=x\"\n") << "s"
                                            << Entries{{"a", "\"x'"}, {"b", "'x\""}, {"c", "\"x"}, {"d", "x\""}};
    QTest::newRow("comments") << QByteArray("[s]\n;a=1\nc=3\n\t;d=4\n") << "s" << Entries{{"c", "3"}};
    // Only ";" starts a comment: "#2 Garage" is a name like any other.
    QTest::newRow("hash starts a name") << QByteArray("[s]\n#2 Garage=u\n  # b=2\n") << "s"
                                        << Entries{{"#2 Garage", "u"}, {"# b", "2"}};
    // The CR belongs to the line break, so it must not end up in a value or a section name.
    QTest::newRow("CRLF") << QByteArray("[s]\r\na=1\r\nb = 2 \r\n\r\n[t]\r\nc=3\r\n") << "s"
                          << Entries{{"a", "1"}, {"b", "2"}};
    QTest::newRow("keys before any section ignored") << QByteArray("x=1\n[s]\ny=2\n") << "s" << Entries{{"y", "2"}};
    // Keys ahead of the first header do not form a section with an empty name; only a real "[]"
    // header does that, as the row for it shows.
    QTest::newRow("keys before any section are in no section") << QByteArray("x=1\n[s]\ny=2\n") << "" << Entries{};
    QTest::newRow("empty key listed, later keys kept")
        << QByteArray("[s]\na=1\n=x\nb=2\n") << "s" << Entries{{"a", "1"}, {"", "x"}, {"b", "2"}};
    QTest::newRow("empty section name") << QByteArray("[]\na=1\n[s]\nb=2\n") << "" << Entries{{"a", "1"}};
    QTest::newRow("section looked up without case") << QByteArray("[Sect]\nKey=1\n") << "sECT" << Entries{{"Key", "1"}};
    // Ignoring case has to work beyond ASCII: "äRGER" must match "Ärger".
    QTest::newRow("non-ASCII section without case") << QByteArray("[Ärger]\nÖl=ü\n") << "äRGER" << Entries{{"Öl", "ü"}};
    // k=1, K=2 and k=3 are one key. It is listed once, at its first place, with the value 1.
    QTest::newRow("duplicate keys: first spelling and value")
        << QByteArray("[s]\nk=1\nK=2\nj=4\nk=3\n") << "s" << Entries{{"k", "1"}, {"j", "4"}};
    // The later [S] is not merged into [s]: neither its new key c nor its a=9 shows up.
    QTest::newRow("duplicate sections: first wins")
        << QByteArray("[s]\na=1\n[t]\nb=2\n[S]\nc=3\na=9\n") << "s" << Entries{{"a", "1"}};
    QTest::newRow("unknown and blank lines ignored")
        << QByteArray("[s]\njunk\n\n  \na=1\n") << "s" << Entries{{"a", "1"}};
    QTest::newRow("no final line break") << QByteArray("[s]\na=1") << "s" << Entries{{"a", "1"}};
    QTest::newRow("text after the bracket") << QByteArray("[s] ; note\na=1\n") << "s" << Entries{{"a", "1"}};
    // The name then runs to the end of the line and is trimmed, so "[s " opens section s.
    QTest::newRow("header without a closing bracket") << QByteArray("[s \na=1\n") << "s" << Entries{{"a", "1"}};
    // The line splits at the first "=", and a ";" further along is plain text.
    QTest::newRow("value holds = and ;") << QByteArray("[s]\na=b=c ;d\n") << "s" << Entries{{"a", "b=c ;d"}};
    // Read as the Windows-1252 a program on Windows wrote.
    QTest::newRow("bytes that are not UTF-8")
        << QByteArray("[s]\nk\xC3=v\xE2\x82\n") << "s"
        << Entries{{QString("k") + QChar(0xC3), QString("v") + QChar(0xE2) + QChar(0x201A)}};
    // The mark has to be taken off before parsing, or the first line would not begin with "[" and
    // the section would be lost.
    QTest::newRow("byte order mark") << QByteArray("\xEF\xBB\xBF[s]\na=1\n") << "s" << Entries{{"a", "1"}};
    // The mark does not settle the encoding: a lone E9 byte is not valid UTF-8, so the text is
    // still read as Windows-1252 while the mark itself is dropped.
    QTest::newRow("byte order mark before Windows-1252")
        << QByteArray("\xEF\xBB\xBF[s]\nCaf\xE9=1\n") << "s" << Entries{{u"Café"_qs, "1"}};
    QTest::newRow("missing section") << QByteArray("[s]\na=1\n") << "t" << Entries{};
}

// Checks that the three ways of reading agree on one content: the whole section, the list of its
// keys, and each key looked up alone.
void TestIniFile::parse()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, section);
    QFETCH(Entries, expected);
    QVERIFY(writeFile(path(), content));
    const IniFile ini(path());

    // List comparison covers the order too, so entries must come back as they stand in the file.
    QCOMPARE(ini.readSection(section), expected);
    QStringList keys;
    for (const auto &e : expected)
        keys << e.first;
    QCOMPARE(ini.keys(section), keys);
    for (const auto &e : expected) {
        // The default is a text no row uses as a value, which keeps a key that was not found apart
        // from one with an empty value.
        QCOMPARE(ini.readString(section, e.first, "<none>"), e.second);
        // Both names are folded at once: the row that asks for "sECT" is looked up here as "SECT"
        // and "KEY".
        QCOMPARE(ini.readString(section.toUpper(), e.first.toUpper(), "<none>"), e.second);
    }
    QCOMPARE(ini.readString(section, "no such key", "<none>"), QString("<none>"));
}

void TestIniFile::missingFileReadsEmpty()
{
    IniFile ini(path());
    QVERIFY(ini.readSection("s").isEmpty());
    QVERIFY(ini.keys("s").isEmpty());
    QCOMPARE(ini.readString("s", "a", "def"), QString("def"));
    // Erasing what is not there counts as done, and it must not create the file.
    QVERIFY(ini.eraseSection("s"));
    QVERIFY(!QFile::exists(path()));

    // Nothing is kept between calls.
    QVERIFY(writeFile(path(), "[s]\na=1\n"));
    QCOMPARE(ini.readString("s", "a", "def"), QString("1"));
    QVERIFY(writeFile(path(), "[s]\na=2\n"));
    // The same object has to see the second content, so a cached first read would fail here.
    QCOMPARE(ini.readString("s", "a", "def"), QString("2"));
}

// The after column is the complete file, which makes each row also prove that unrelated lines kept
// their bytes. Erase rows ignore the entries.
void TestIniFile::edits_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("op");
    QTest::addColumn<QString>("section");
    QTest::addColumn<Entries>("entries"); // one entry for "write"
    QTest::addColumn<QByteArray>("after");

    // Returns a changed copy of the shared layout. Only the first occurrence is replaced, so the
    // fragment has to be long enough to hit the intended place; the assertion catches one that no
    // longer occurs.
    auto layoutWith = [](const char *from, const char *to) {
        QByteArray b = kLayout;
        const qsizetype at = b.indexOf(from);
        Q_ASSERT(at >= 0);
        return b.replace(at, qsizetype(strlen(from)), to);
    };

    // Everything up to and including "=" stays, even the blank before it and the file's own
    // spelling: writing K1 turns "k1 = v1" into "k1 =new". The k1 under the later [A] is left
    // alone.
    QTest::newRow("write existing key in place")
        << kLayout << "write"
        << "A" << Entries{{"K1", "new"}} << layoutWith("k1 = v1\n", "k1 =new\n");
    // The new line goes before the trailing blank line, so the gap ahead of [b] survives.
    QTest::newRow("write new key after the last line of the section")
        << kLayout << "write"
        << "a" << Entries{{"k3", "3"}} << layoutWith("k2=v2\n\n", "k2=v2\nk3=3\n\n");
    QTest::newRow("write new key into the last section")
        << kLayout << "write"
        << "b" << Entries{{"y", "2"}} << layoutWith("x=1\n", "x=1\ny=2\n");
    QTest::newRow("write creates the section at the end") << kLayout << "write"
                                                          << "c" << Entries{{"z", "1"}} << kLayout + "[c]\nz=1\n";
    // X matches x and the value is already 1, so not even the key's spelling changes.
    QTest::newRow("write same value leaves the file") << kLayout << "write"
                                                      << "b" << Entries{{"X", "1"}} << kLayout;
    QTest::newRow("write empty key") << kLayout << "write"
                                     << "b" << Entries{{"", "e"}} << layoutWith("x=1\n", "x=1\n=e\n");
    // An added line takes the line break the file already uses.
    QTest::newRow("write keeps CRLF") << QByteArray("; c\r\n[s]\r\na=1\r\n\r\n[t]\r\nb=2\r\n") << "write"
                                      << "s" << Entries{{"c", "3"}}
                                      << QByteArray("; c\r\n[s]\r\na=1\r\nc=3\r\n\r\n[t]\r\nb=2\r\n");
    // The old last line first gets the break it lacked; otherwise the result would be "a=1b=2".
    QTest::newRow("write after a last line with no line break")
        << QByteArray("[s]\na=1") << "write"
        << "s" << Entries{{"b", "2"}} << QByteArray("[s]\na=1\nb=2\n");
    // With nothing but blank lines in the section, the header itself is the last line to write
    // after.
    QTest::newRow("write into a section of blank lines")
        << QByteArray("[s]\n\n[t]\nb=1\n") << "write"
        << "s" << Entries{{"a", "1"}} << QByteArray("[s]\na=1\n\n[t]\nb=1\n");
    QTest::newRow("write into an empty file") << QByteArray() << "write"
                                              << "s" << Entries{{"a", "1"}} << QByteArray("[s]\na=1\n");

    // The section reaches up to the next header, so its comments, its unknown lines and its
    // trailing blank line go too. The later [A] stays.
    QTest::newRow("erase section with its body")
        << kLayout << "erase"
        << "A" << Entries{} << layoutWith("[a]\n; comment in a\nk1 = v1\njunk\nk2=v2\n\n", "");
    QTest::newRow("erase the middle section") << kLayout << "erase"
                                              << "b" << Entries{} << layoutWith("[b]\nx=1\n", "");
    QTest::newRow("erase missing section") << kLayout << "erase"
                                           << "zz" << Entries{} << kLayout;
    // The mark belongs to the file, not to the first section, although that section starts right
    // behind it.
    QTest::newRow("erase keeps the byte order mark") << QByteArray("\xEF\xBB\xBF[s]\na=1\n[t]\nb=2\n") << "erase"
                                                     << "s" << Entries{} << QByteArray("\xEF\xBB\xBF[t]\nb=2\n");

    // Only key lines are dropped; the comment and "junk" stay and the new keys follow them. The
    // value " 2" is written in quotes to keep its blank.
    QTest::newRow("replace body, trailing blank line kept")
        << kLayout << "replace"
        << "a" << Entries{{"n1", "1"}, {"n2", " 2"}}
        << layoutWith("; comment in a\nk1 = v1\njunk\nk2=v2\n", "; comment in a\njunk\nn1=1\nn2=\" 2\"\n");
    QTest::newRow("replace with nothing leaves the header and other lines")
        << kLayout << "replace"
        << "a" << Entries{} << layoutWith("; comment in a\nk1 = v1\njunk\nk2=v2\n", "; comment in a\njunk\n");
    QTest::newRow("replace missing section appends it")
        << kLayout << "replace"
        << "new" << Entries{{"p", "1"}, {"", "2"}} << kLayout + "[new]\np=1\n=2\n";
    // Unlike erase, this adds a bare header, so the section exists afterwards even with no
    // entries.
    QTest::newRow("replace missing section, empty") << kLayout << "replace"
                                                    << "new" << Entries{} << kLayout + "[new]\n";
    // A last line with no line break keeps its text.
    QTest::newRow("replace keeps a last comment with no line break")
        << QByteArray("[s]\r\nk=1\r\n;last\r") << "replace"
        << "s" << Entries{{"k", "1"}, {"m", "2"}} << QByteArray("[s]\r\nk=1\r\n;last\r\nm=2\r\n");
    // Both CRs are text here because no LF follows them, so a plain LF is added behind them. k is
    // in the old and the new list and keeps its line above x; only m is added at the end.
    QTest::newRow("replace keeps a CR a last line's text ends in")
        << QByteArray("[s]\nk=1\nx\r\r") << "replace"
        << "s" << Entries{{"k", "1"}, {"m", "2"}} << QByteArray("[s]\nk=1\nx\r\r\nm=2\n");
    // The header must be ended before a key can follow, with the CRLF taken from the line above.
    QTest::newRow("replace header at the end with no line break")
        << QByteArray("x\r\n[s]") << "replace"
        << "s" << Entries{{"a", "1"}} << QByteArray("x\r\n[s]\r\na=1\r\n");
}

// Any op other than "write" or "erase" is run as a replace. Each call must report success, also in
// the rows where the file stays the same.
void TestIniFile::edits()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, op);
    QFETCH(QString, section);
    QFETCH(Entries, entries);
    QFETCH(QByteArray, after);
    QVERIFY(writeFile(path(), before));
    IniFile ini(path());

    if (op == "write")
        QVERIFY(ini.writeString(section, entries.at(0).first, entries.at(0).second));
    else if (op == "erase")
        QVERIFY(ini.eraseSection(section));
    else
        QVERIFY(ini.replaceSection(section, entries));
    QCOMPARE(readFile(path()), after);
}

// Reading strips outer blanks and one matching pair of quotes, so a value that would lose
// something that way is written inside an extra pair of double quotes. The line column holds the
// exact text expected in the file.
void TestIniFile::valueRoundTrip_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("line");

    QTest::newRow("plain") << "plain value" << QByteArray("k=plain value");
    QTest::newRow("empty") << "" << QByteArray("k=");
    QTest::newRow("leading blank") << " lead" << QByteArray("k=\" lead\"");
    QTest::newRow("trailing tab") << "trail\t" << QByteArray("k=\"trail\t\"");
    QTest::newRow("only blanks") << "  " << QByteArray("k=\"  \"");
    QTest::newRow("double quoted") << "\"x\"" << QByteArray("k=\"\"x\"\"");
    // Written bare, 'x' would read back as x. Wrapped in double quotes, only those are removed and
    // the single ones stay.
    QTest::newRow("single quoted") << "'x'" << QByteArray("k=\"'x'\"");
    QTest::newRow("two double quotes") << "\"\"" << QByteArray("k=\"\"\"\"");
    QTest::newRow("two single quotes") << "''" << QByteArray("k=\"''\"");
    // One quote character is not a pair, so it needs no protection.
    QTest::newRow("one double quote") << "\"" << QByteArray("k=\"");
    QTest::newRow("one single quote") << "'" << QByteArray("k='");
    QTest::newRow("mismatched quotes") << "\"x'" << QByteArray("k=\"x'");
    QTest::newRow("quotes and blanks") << " \"x\" " << QByteArray("k=\" \"x\" \"");
    // No quotes needed: these characters mean something at the start of a line, not after "=".
    QTest::newRow("looks like a comment") << "; # [s]" << QByteArray("k=; # [s]");
    QTest::newRow("non-ASCII") << "ünï €" << QByteArray("k=ünï €");
    // The same three bytes are a byte order mark at the start of a file, but inside a value they
    // must be kept.
    QTest::newRow("starts with U+FEFF") << QString(QChar(0xFEFF)) + "x" << QByteArray("k=\xEF\xBB\xBFx");
}

void TestIniFile::valueRoundTrip()
{
    QFETCH(QString, value);
    QFETCH(QByteArray, line);
    IniFile ini(path());

    QVERIFY(ini.writeString("s", "k", value));
    // The file did not exist, so this one key and its header are all of it.
    QCOMPARE(readFile(path()), "[s]\n" + line + "\n");
    QCOMPARE(ini.readString("s", "k", "<none>"), value);

    // Replaced in place, then through a whole section.
    QVERIFY(ini.writeString("s", "k", "other"));
    // The first write created the line; this one has to replace the value of an existing line.
    QVERIFY(ini.writeString("s", "k", value));
    QCOMPARE(ini.readString("s", "k", "<none>"), value);
    // The second entry shows that the value before it did not disturb the following line.
    QVERIFY(ini.replaceSection("t", {{"a", value}, {"b", "after"}}));
    QCOMPARE(ini.readSection("t"), (Entries{{"a", value}, {"b", "after"}}));
}

// A key is refused if its line would read as something else: with "=" inside it, or with "[" or
// ";" as its first character after blanks. A value has no such limits. LF, CR, NUL and an unpaired
// surrogate are refused for both.
void TestIniFile::canHold_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("key");
    QTest::addColumn<bool>("value");

    QTest::newRow("plain") << "name" << true << true;
    QTest::newRow("empty") << "" << true << true;
    // Accepted as a key although its outer blanks are lost on reading; as a value they survive
    // through quoting.
    QTest::newRow("outer blanks") << " name " << true << true;
    QTest::newRow("equals") << "a=b" << false << true;
    QTest::newRow("section opener") << "[a]" << false << true;
    QTest::newRow("section opener after blanks") << " \t[a" << false << true;
    QTest::newRow("semicolon first") << ";a" << false << true;
    QTest::newRow("hash after blank") << " #a" << true << true;
    QTest::newRow("markers inside") << "a[;#]" << true << true;
    QTest::newRow("LF") << "a\nb" << false << false;
    QTest::newRow("CR") << "a\rb" << false << false;
    QTest::newRow("NUL") << QString("a") + QChar(0) + "b" << false << false;
    // Half of a surrogate pair has no UTF-8 form, so it could not be read back.
    QTest::newRow("lone surrogate") << QString(QChar(0xD800)) << false << false;
    QTest::newRow("quotes") << "\"a\"" << true << true;
    QTest::newRow("starts with U+FEFF") << QString(QChar(0xFEFF)) + "a" << true << true;
}

void TestIniFile::canHold()
{
    QFETCH(QString, text);
    QFETCH(bool, key);
    QFETCH(bool, value);
    QCOMPARE(IniFile::canHoldKey(text), key);
    QCOMPARE(IniFile::canHoldValue(text), value);

    // Whatever is accepted reads back (keys come back trimmed).
    IniFile ini(path());
    // The write must give the same verdict as the static check, so callers can ask first and rely
    // on the answer.
    QCOMPARE(ini.writeString("s", text, "v"), key);
    if (key)
        QCOMPARE(ini.keys("s"), QStringList{text.trimmed()});
    QCOMPARE(ini.writeString("s", "k", text), value);
    if (value)
        QCOMPARE(ini.readString("s", "k", "<none>"), text);
}

// A refused call must not touch the file at all, which is why content, inode and folder listing
// are compared.
void TestIniFile::refusedWritesLeaveFileAsItWas()
{
    QVERIFY(writeFile(path(), kLayout));
    IniFile ini(path());
    const auto before = statOf(path());

    QVERIFY(!ini.writeString("a", "bad=key", "v"));
    QVERIFY(!ini.writeString("a", "k1", "two\nlines"));
    // A "]" would end the header early: "[a]b]" reads as section a.
    QVERIFY(!ini.writeString("a]b", "k", "v"));
    QVERIFY(!ini.writeString("new\nsection", "k", "v"));
    // One bad entry refuses the whole list; the good one before it must not be written.
    QVERIFY(!ini.replaceSection("a", {{"good", "1"}, {";bad", "2"}}));
    QVERIFY(!ini.replaceSection("a", {{"good", "1"}, {"k", QString("nul") + QChar(0)}}));
    // The section name is checked even when there are no entries to write.
    QVERIFY(!ini.replaceSection("b]", {}));

    QCOMPARE(readFile(path()), kLayout);
    QCOMPARE(statOf(path()).st_ino, before.st_ino);
    // Hidden files are listed as well, so a leftover temporary file would show.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList{"test.ini"});
}

void TestIniFile::newFileIsPrivate()
{
    // With the mask cleared, the mode seen below is the one IniFile asked for and not one the
    // process narrowed.
    const mode_t old = ::umask(0);
    IniFile ini(path());
    // The result is kept and checked only after the mask is restored: a failing QVERIFY returns at
    // once and would leave the mask at 0 for the tests that follow.
    const bool ok = ini.replaceSection("s", {{"a", "1"}});
    ::umask(old);
    QVERIFY(ok);
    QCOMPARE(readFile(path()), QByteArray("[s]\na=1\n"));
    // 07777 cuts off the file type bits that st_mode also carries.
    QCOMPARE(statOf(path()).st_mode & 07777, mode_t(0600));

    QVERIFY(QFile::remove(path()));
    // The other call that can create a file must end in the same mode, now under the normal mask.
    QVERIFY(ini.writeString("s", "a", "1"));
    QCOMPARE(statOf(path()).st_mode & 07777, mode_t(0600));
}

void TestIniFile::keepsModeAndReplacesAtomically()
{
    QVERIFY(writeFile(path(), kLayout));
    // 0640 differs from the 0600 a new file gets, so a mode that was not carried over is noticed.
    QVERIFY(::chmod(QFile::encodeName(path()).constData(), 0640) == 0);
    const auto before = statOf(path());
    IniFile ini(path());

    QVERIFY(ini.replaceSection("b", {{"x", "2"}}));
    const auto after = statOf(path());
    QCOMPARE(after.st_mode & 07777, mode_t(0640));
    QCOMPARE(after.st_uid, before.st_uid);
    QCOMPARE(after.st_gid, before.st_gid);
    // A new file took the old one's place: readers never see half of it.
    QVERIFY(after.st_ino != before.st_ino);
    QCOMPARE(ini.readString("b", "x", "<none>"), QString("2"));
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList{"test.ini"});

    QVERIFY(ini.writeString("b", "x", "3"));
    // Further replacements must keep the mode too, not just the first.
    QVERIFY(ini.eraseSection("a"));
    QCOMPARE(statOf(path()).st_mode & 07777, mode_t(0640));
    QCOMPARE(readFile(path()), QByteArray("; top comment\nstray line before sections\nearly=key\n"
                                          "[b]\nx=3\n[A]\nk1=dup\n"));
}

// Writing through a link must change the file at its end and leave every link in the chain a link.
// Replacing the name that was given would turn "link" into a regular file and leave the target
// old.
void TestIniFile::followsSymlinks()
{
    QVERIFY(QDir(m_dir->path()).mkdir("real"));
    QVERIFY(writeFile(path("real/target.ini"), "[s]\na=1\n"));
    // link -> hop -> real/target.ini, both relative
    QVERIFY(QFile::link("real/target.ini", path("hop")));
    QVERIFY(QFile::link("hop", path("link")));

    IniFile ini(path("link"));
    QVERIFY(ini.replaceSection("s", {{"a", "2"}}));
    QCOMPARE(readFile(path("real/target.ini")), QByteArray("[s]\na=2\n"));
    // symLinkTarget gives the direct target only, so "hop" shows that the chain was not shortened.
    QCOMPARE(QFileInfo(path("link")).symLinkTarget(), path("hop"));
    QVERIFY(QFileInfo(path("link")).isSymLink());
    QVERIFY(QFileInfo(path("hop")).isSymLink());
    // No temporary file may remain in the target's own folder either.
    QCOMPARE(QDir(path("real")).entryList(QDir::Files | QDir::Hidden), QStringList{"target.ini"});

    // A link to a file not there yet makes the file.
    QVERIFY(QFile::link("real/later.ini", path("dangling")));
    IniFile later(path("dangling"));
    QVERIFY(later.writeString("s", "k", "v"));
    QVERIFY(QFileInfo(path("dangling")).isSymLink());
    // The file is created where the link points, not in place of the link, and with the private
    // mode of any new file.
    QCOMPARE(readFile(path("real/later.ini")), QByteArray("[s]\nk=v\n"));
    QCOMPARE(statOf(path("real/later.ini")).st_mode & 07777, mode_t(0600));
}

void TestIniFile::failureLeavesNothingBehind()
{
    support::LogCapture log;
    // Each failure is logged with the file and why.
    const auto logged = [&](const QString &file, int error) {
        // Filtering by file keeps the counts of the cases below apart, and the system's error text
        // ties each entry to the expected cause.
        return log.matching("quadview.store", {file, "not written", std::strerror(error)}).size();
    };

    // The folder is a regular file: nothing can be made there.
    QVERIFY(writeFile(path("notadir"), "plain"));
    IniFile inFile(path("notadir/test.ini"));
    QVERIFY(!inFile.replaceSection("s", {{"a", "1"}}));
    QVERIFY(!inFile.writeString("s", "a", "1"));
    // Erase fails here although it succeeds on a file that is merely absent: a path through a
    // regular file is an error, not an empty file.
    QVERIFY(!inFile.eraseSection("s"));
    QCOMPARE(readFile(path("notadir")), QByteArray("plain"));
    // Three failed calls, three log entries.
    QCOMPARE(logged(path("notadir/test.ini"), ENOTDIR), 3);

    // The folder does not exist.
    IniFile nowhere(path("missing/test.ini"));
    QVERIFY(!nowhere.writeString("s", "a", "1"));
    // The absent folder must not be created on the way.
    QVERIFY(!QFileInfo::exists(path("missing")));
    QCOMPARE(logged(path("missing/test.ini"), ENOENT), 1);

    // The name is a folder, not a file.
    QVERIFY(QDir(m_dir->path()).mkdir("dir.ini"));
    IniFile dir(path("dir.ini"));
    QVERIFY(!dir.writeString("s", "a", "1"));
    QVERIFY(QFileInfo(path("dir.ini")).isDir());
    QCOMPARE(logged(path("dir.ini"), EISDIR), 1);

    // A symbolic link loop.
    QVERIFY(QFile::link("loop2", path("loop1")));
    // Each link names the other, so following them never reaches a file and the system gives
    // ELOOP.
    QVERIFY(QFile::link("loop1", path("loop2")));
    IniFile loop(path("loop1"));
    QVERIFY(!loop.writeString("s", "a", "1"));
    QCOMPARE(logged(path("loop1"), ELOOP), 1);

    // QDir::System is needed because Qt lists links that lead nowhere under it. The folder dir.ini
    // is left out, since only files are asked for.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
             (QStringList{"loop1", "loop2", "notadir"}));
}

void TestIniFile::readOnlyFileStays()
{
    if (isRoot())
        QSKIP("permission bits do not stop root");
    QVERIFY(writeFile(path(), kLayout));
    // The folder stays writable, so swapping in a new file would be possible. The refusal has to
    // come from the file's own mode.
    QVERIFY(::chmod(QFile::encodeName(path()).constData(), 0444) == 0);
    IniFile ini(path());
    QVERIFY(!ini.writeString("a", "k1", "new"));
    QVERIFY(!ini.replaceSection("a", {}));
    QVERIFY(!ini.eraseSection("a"));
    QCOMPARE(readFile(path()), kLayout);
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList{"test.ini"});

    // A file that cannot be read is not written either: its content is unknown.
    QVERIFY(::chmod(QFile::encodeName(path()).constData(), 0200) == 0);
    // Mode 0200 allows writing but not reading. Going ahead would mean dropping the lines that
    // could not be read.
    QVERIFY(!ini.writeString("a", "k1", "new"));
    // Reading must be allowed again before the content can be compared.
    QVERIFY(::chmod(QFile::encodeName(path()).constData(), 0600) == 0);
    QCOMPARE(readFile(path()), kLayout);
}

// With no right to create files in the folder, a new file cannot take the old one's place. The
// existing file is then rewritten, which shows in its unchanged inode.
void TestIniFile::lockedFolderRewritesInPlace()
{
    if (isRoot())
        QSKIP("permission bits do not stop root");
    QVERIFY(QDir(m_dir->path()).mkdir("locked"));
    const QString file = path("locked/test.ini");
    QVERIFY(writeFile(file, kLayout));
    QVERIFY(::chmod(QFile::encodeName(file).constData(), 0640) == 0);
    const QByteArray dir = QFile::encodeName(path("locked"));
    // Locked only now, since the file had to be created first.
    QVERIFY(::chmod(dir.constData(), 0555) == 0);
    const auto before = statOf(file);

    IniFile ini(file);
    // The results are checked after the folder is unlocked: a failing QVERIFY returns at once, and
    // the content of a folder with mode 0555 cannot be deleted.
    const bool wrote = ini.writeString("b", "x", "2");
    const bool erased = ini.eraseSection("a");
    QCOMPARE(QDir(path("locked")).entryList(QDir::Files | QDir::Hidden), QStringList{"test.ini"});
    QVERIFY(::chmod(dir.constData(), 0755) == 0);

    QVERIFY(wrote);
    QVERIFY(erased);
    const auto after = statOf(file);
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(after.st_mode & 07777, mode_t(0640));
    QCOMPARE(readFile(file), QByteArray("; top comment\nstray line before sections\nearly=key\n"
                                        "[b]\nx=2\n[A]\nk1=dup\n"));
}

// Exercises reading, duplicate detection and replacing at a size where comparing each key with all
// earlier ones would take about five billion steps.
void TestIniFile::hundredThousandKeys()
{
    constexpr int kCount = 100000;
    Entries entries;
    entries.reserve(kCount);
    QByteArray raw = "[other]\no=1\n[big]\n";
    // The list and the raw text are built side by side, so the list is exactly what the text
    // should read as.
    for (int i = 0; i < kCount; ++i) {
        entries.append({QStringLiteral("key%1").arg(i), QStringLiteral("value %1").arg(i)});
        raw += "key" + QByteArray::number(i) + "=value " + QByteArray::number(i) + '\n';
    }
    // Later spellings of keys already seen do not kCount.
    raw += "KEY7=dup\nKey99999=dup\n\n[tail]\nt=1\n";
    QVERIFY(writeFile(path(), raw));
    IniFile ini(path());

    QCOMPARE(ini.readSection("BIG"), entries);
    QCOMPARE(ini.keys("big").size(), kCount);
    // Must find key99999 with its first value, not the "dup" line further down.
    QCOMPARE(ini.readString("big", "KEY99999", "<none>"), QString("value 99999"));

    Entries replaced;
    replaced.reserve(kCount);
    // Runs from 99999 down to 0, since i is lowered after the test. The reversed order shows that
    // entries are stored as given, and the leading blank forces quotes around every value.
    for (int i = kCount; i-- > 0;)
        replaced.append({QStringLiteral("Name %1").arg(i), QStringLiteral(" v%1").arg(i)});
    QVERIFY(ini.replaceSection("big", replaced));
    QCOMPARE(ini.readSection("big"), replaced);
    QCOMPARE(ini.readString("other", "o", "<none>"), QString("1"));
    QCOMPARE(ini.readString("tail", "t", "<none>"), QString("1"));
    // i = 0 comes last, so its line ends the section, and the blank line before [tail] is still
    // there.
    QVERIFY(readFile(path()).endsWith("Name 0=\" v0\"\n\n[tail]\nt=1\n"));

    // This section does not exist yet, so the same number of keys now goes through the appending
    // path.
    QVERIFY(ini.replaceSection("fresh", entries));
    QCOMPARE(ini.readSection("fresh"), entries);
}

// Supplies main() with a core application, so no display is needed. The moc file has to be
// included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestIniFile)
#include "tst_inifile.moc"
