// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/registry/FileRegistryStore.h"
#include "tests/support/Files.h"
#include "tests/support/LogCapture.h"
#include "tests/support/MemoryRegistryStore.h"
#include "tests/support/StoredValues.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <type_traits>
#include <unistd.h>
#include <vector>

// Checks a registry store kept as a text file in the Registry Editor's export format, and an
// in-memory store that answers through the same interface. A file case either writes through one
// store and reads the result with a second one, or plants bytes on disk and opens a store on them.
// Opening a store already loads the file, repairs or moves aside what is damaged and sets the
// recovery notice, so a log capture has to exist before the store does. The cases share one
// temporary folder, and a running counter gives their paths separate subfolders.
static_assert(!std::is_copy_constructible_v<FileRegistryStore> && !std::is_copy_assignable_v<FileRegistryStore>);
// Checked by the compiler, so making either store copyable stops this test from building instead
// of failing a case at run time.
static_assert(!std::is_copy_constructible_v<MemoryRegistryStore> && !std::is_copy_assignable_v<MemoryRegistryStore>);

namespace {

// Relative to HKEY_CURRENT_USER: the paths given to a store never name the hive, which appears
// only in the file's headers.
const QString kConfig = QStringLiteral("Software\\Quadview\\Config");

// Takes the length explicitly because much of the data holds zero bytes. QByteArray built from the
// bare literal "a\0b\0" would end at the first zero and hold one byte, where bytes("a\0b\0", 4)
// holds four.
QByteArray bytes(const char *s, qsizetype n)
{
    return QByteArray(s, n);
}

using support::readFile;
using support::sz;
using support::writeFile;

// Finds the files set aside by recovery, sorted by name and empty when there are none. These are
// bare file names, so callers join them to the folder again before reading one.
QStringList corruptCopies(const QString &dir)
{
    return QDir(dir).entryList({QStringLiteral("user.reg.corrupt-*")}, QDir::Files, QDir::Name);
}

// Lets one test body run against both stores. The path is ignored for the memory store, which
// therefore starts empty and leaves nothing on disk to inspect.
std::unique_ptr<RegistryStore> makeStore(bool file, const QString &path)
{
    if (file)
        return std::make_unique<FileRegistryStore>(path);
    return std::make_unique<MemoryRegistryStore>();
}

} // namespace

// Qt Test calls each private slot as a test, and runs a slot with a matching _data slot once for
// each row of that table. One object serves the whole run, so the members below carry over from
// row to row and from case to case.
class TestRegistry : public QObject {
    Q_OBJECT

private slots:
    void roundTrip_data();
    void roundTrip();
    void writtenText();
    void wrapsLongHex();
    void readsEditorExport_data();
    void readsEditorExport();
    void keysAndParents();
    void hiveKeyAfterItsKeys();
    void caseInsensitive_data();
    void caseInsensitive();
    void rejectsUnkeepableNames_data();
    void rejectsUnkeepableNames();
    void corruptFile_data();
    void corruptFile();
    void damagedLines_data();
    void damagedLines();
    void leftoversRemovedAtStart();
    void corruptFoundOnWrite();
    void permissions();
    void writesThroughSymlink();
    void cannotWrite_data();
    void cannotWrite();
    void readOnlyFolder();
    void keepsOtherWritersValues();
    void waitsForTheLock();
    void concurrentProcesses();
    void defaultPath_data();
    void defaultPath();
    void memoryDenyKey();
    void memoryFailGetValue();

private:
    // Deleted with its contents when the test object goes. Cases that use a fixed name in it, such
    // as "perm" or "dotfiles", rely on no other case using the same name.
    QTemporaryDir m_tmp;
    // Raised before use, so the first path lies in case1, and never reset. Without it the rows of
    // a table would find the files that earlier rows left behind.
    int m_case = 0;
    // A fresh file path in its own folder for each call.
    QString freshPath() { return m_tmp.filePath(QStringLiteral("case%1/quadview/user.reg").arg(++m_case)); }
};

// Besides ordinary values, the rows hold data that does not fit its type, such as a dword of three
// bytes or a text without its terminator. The store has to hand back exactly those bytes instead
// of mending them.
void TestRegistry::roundTrip_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<uint>("type");
    QTest::addColumn<QByteArray>("data");

    // Each byte is i * 7 cut to eight bits, so byte 37 (259) becomes 3. As 7 is odd, the first 256
    // bytes take each byte value once; the other 44 start the pattern again.
    QByteArray longBlob;
    for (int i = 0; i < 300; ++i)
        longBlob.append(char(i * 7));

    QTest::newRow("sz") << "Title" << uint(reg::REG_SZ) << sz("hello");
    QTest::newRow("sz quotes and backslashes")
        << "Q" << uint(reg::REG_SZ) << sz(QStringLiteral("say \"hi\" \\ C:\\dir\\ \\\""));
    QTest::newRow("sz non-ASCII") << "N" << uint(reg::REG_SZ) << sz(QStringLiteral("Grüße – 日本 \U0001F600"));
    QTest::newRow("sz empty text") << "E" << uint(reg::REG_SZ) << sz(QString());
    // In a text this character is content. It must not be dropped as a byte order mark when the
    // data is decoded.
    QTest::newRow("sz starting with U+FEFF") << "F" << uint(reg::REG_SZ) << sz(QStringLiteral("\uFEFFtext"));
    // The file is read line by line, so a text with line breaks cannot stand between quotes. It
    // has to take the hex form, as the "Lines" value in writtenText shows.
    QTest::newRow("sz line breaks") << "L" << uint(reg::REG_SZ) << sz(QStringLiteral("a\nb\r\nc\r"));
    // Not the same as the empty text above: that one still has its terminating zero, this one has
    // no bytes at all, and the two must stay distinct in the file.
    QTest::newRow("sz zero length") << "Z" << uint(reg::REG_SZ) << QByteArray();
    QTest::newRow("sz embedded zero") << "Z" << uint(reg::REG_SZ) << bytes("a\0b\0", 4);
    QTest::newRow("sz no terminator") << "T" << uint(reg::REG_SZ) << QByteArray("abc");
    // Three ways to be invalid UTF-8: a byte that never occurs in it, a lead byte followed by "(",
    // and an encoded surrogate (ed b2 80 is U+DC80). Any lossy conversion to text on the way would
    // change these bytes.
    QTest::newRow("sz not UTF-8") << "U" << uint(reg::REG_SZ) << bytes("\xff\xc3(\xed\xb2\x80 ok\0", 10);
    QTest::newRow("expand_sz unexpanded")
        << "Path" << uint(reg::REG_EXPAND_SZ) << sz(QStringLiteral("%PATH%;%HOME%\\bin"));
    QTest::newRow("expand_sz zero length") << "P" << uint(reg::REG_EXPAND_SZ) << QByteArray();
    QTest::newRow("expand_sz odd bytes") << "P" << uint(reg::REG_EXPAND_SZ) << QByteArray("\xc3");
    QTest::newRow("multi_sz") << "M" << uint(reg::REG_MULTI_SZ) << bytes("one\0zwei\xc3\xa4\0\0", 12);
    QTest::newRow("multi_sz zero length") << "M" << uint(reg::REG_MULTI_SZ) << QByteArray();
    // Little-endian: 2c 01 00 00 is 0x0000012c, or 300, which the file shows as dword:0000012c.
    QTest::newRow("dword") << "Count" << uint(reg::REG_DWORD) << bytes("\x2c\x01\0\0", 4);
    // This is 0x800000ff, with the top bit set, so handling the number as signed at some point
    // would show here.
    QTest::newRow("dword high bit") << "D" << uint(reg::REG_DWORD) << bytes("\xff\0\0\x80", 4);
    // The dword: form always stands for four bytes, so three bytes, or none as in the next row,
    // need another form to keep their length.
    QTest::newRow("dword of three bytes") << "D" << uint(reg::REG_DWORD) << bytes("\1\2\3", 3);
    QTest::newRow("dword zero length") << "D" << uint(reg::REG_DWORD) << QByteArray();
    QTest::newRow("binary") << "B" << uint(reg::REG_BINARY) << bytes("\x01\x00\xff", 3);
    QTest::newRow("binary long") << "B" << uint(reg::REG_BINARY) << longBlob;
    QTest::newRow("binary zero length") << "B" << uint(reg::REG_BINARY) << QByteArray();
    QTest::newRow("none") << "X" << uint(reg::REG_NONE) << QByteArray("\x01");
    QTest::newRow("qword") << "Q" << 11u << bytes("\1\2\3\4\5\6\7\x88", 8);
    QTest::newRow("unknown type") << "U" << 0x12345678u << bytes("\0\x7f", 2);
    // The largest type number 32 bits can hold, combined with no data, so the type is all there is
    // to keep.
    QTest::newRow("unknown type zero length") << "U" << 0xffffffffu << QByteArray();
    // An empty name means the key's default value, which the file writes as @ instead of a quoted
    // name.
    QTest::newRow("default value") << "" << uint(reg::REG_SZ) << sz(QStringLiteral("default"));
    QTest::newRow("default value binary") << "" << uint(reg::REG_BINARY) << QByteArray("\x05");
    QTest::newRow("name with quotes and backslashes")
        << "a \"b\" \\c\\" << uint(reg::REG_DWORD) << bytes("\1\0\0\0", 4);
    QTest::newRow("non-ASCII name") << "Größe ✓" << uint(reg::REG_SZ) << sz(QStringLiteral("x"));
    // In the file this name starts with a quote, so the reader must not take its line for a key
    // header because of the bracket inside.
    QTest::newRow("name like a header") << "[HKEY_CURRENT_USER\\X]" << uint(reg::REG_SZ) << sz("y");
}

// Writes the value with one store, lets that store go, and reads it with a second, so the later
// checks see only what the file kept. The neighbouring value shows that an awkward name or content
// does not spill over into the entry beside it.
void TestRegistry::roundTrip()
{
    QFETCH(QString, name);
    QFETCH(uint, type);
    QFETCH(QByteArray, data);
    const QString path = freshPath();
    {
        FileRegistryStore store(path);
        QVERIFY(store.createKey(kConfig));
        QVERIFY(store.setString(kConfig, QStringLiteral("Other"), QStringLiteral("neighbour")));
        QVERIFY(store.setValue(kConfig, name, type, data));
        QCOMPARE(store.getValue(kConfig, name), data);
    }
    FileRegistryStore reread(path);
    // An empty notice means the store accepted its own output as undamaged; a value it could not
    // parse again would be reported here.
    QCOMPARE(reread.takeRecoveryNotice(), QString());
    const auto info = reread.queryValue(kConfig, name);
    QVERIFY(info);
    QCOMPARE(info->type, type);
    // The size counts stored bytes, including the terminating zero of a text.
    QCOMPARE(info->size, uint(data.size()));
    QCOMPARE(reread.getValue(kConfig, name), data);
    QCOMPARE(reread.getValue(kConfig, QStringLiteral("Other")), sz(QStringLiteral("neighbour")));
}

// Pins the exact bytes of the file. The values are set in a different order from the one expected,
// so this also fixes the sorting: the default value first, then the rest by name.
void TestRegistry::writtenText()
{
    const QString path = freshPath();
    FileRegistryStore store(path);
    QVERIFY(store.createKey(kConfig));
    QVERIFY(store.createKey(QStringLiteral("Software\\Quadview\\Empty")));
    QVERIFY(store.setString(kConfig, QStringLiteral("Say"), QStringLiteral("a \"q\" \\ b")));
    QVERIFY(store.setValue(kConfig, QStringLiteral("Count"), reg::REG_DWORD, bytes("\x2c\x01\0\0", 4)));
    QVERIFY(store.setValue(kConfig, QStringLiteral("Path"), reg::REG_EXPAND_SZ, sz(QStringLiteral("%PATH%"))));
    QVERIFY(store.setValue(kConfig, QStringLiteral("Lines"), reg::REG_SZ, sz(QStringLiteral("a\nb"))));
    QVERIFY(store.setValue(kConfig, QStringLiteral("Raw"), reg::REG_BINARY, bytes("\x01\x0a", 2)));
    // The type number is written in hexadecimal, so type 11 appears as hex(b).
    QVERIFY(store.setValue(kConfig, QStringLiteral("Q"), 11, bytes("\1\0\0\0\0\0\0\0", 8)));
    QVERIFY(store.setString(kConfig, QString(), QStringLiteral("default")));

    // Texts in hex form are written as UTF-16LE although the store's data is UTF-8: "%PATH%" with
    // its zero is 7 characters and so 14 bytes. Binary data goes out as it is. Parents get headers
    // of their own, and so does the key without values, which would otherwise be lost on the next
    // load.
    const QByteArray expected =
        "Windows Registry Editor Version 5.00\n"
        "\n"
        "[HKEY_CURRENT_USER\\Software]\n"
        "\n"
        "[HKEY_CURRENT_USER\\Software\\Quadview]\n"
        "\n"
        "[HKEY_CURRENT_USER\\Software\\Quadview\\Config]\n"
        "@=\"default\"\n"
        "\"Count\"=dword:0000012c\n"
        "\"Lines\"=hex(1):61,00,0a,00,62,00,00,00\n"
        "\"Path\"=hex(2):25,00,50,00,41,00,54,00,48,00,25,00,00,00\n"
        "\"Q\"=hex(b):01,00,00,00,00,00,00,00\n"
        "\"Raw\"=hex:01,0a\n"
        "\"Say\"=\"a \\\"q\\\" \\\\ b\"\n"
        "\n"
        "[HKEY_CURRENT_USER\\Software\\Quadview\\Empty]\n"
        "\n";
    QCOMPARE(readFile(path), expected);
}

// Joins the wrapped lines again by hand and compares them with the plain hex, so the wrapping is
// checked separately from the store's own reader.
void TestRegistry::wrapsLongHex()
{
    const QString path = freshPath();
    QByteArray blob;
    for (int i = 0; i < 100; ++i)
        blob.append(char(i));
    {
        FileRegistryStore store(path);
        QVERIFY(store.createKey(kConfig));
        QVERIFY(store.setValue(kConfig, QStringLiteral("Blob"), reg::REG_BINARY, blob));
    }
    const QList<QByteArray> lines = readFile(path).split('\n');
    // indexOf gives -1 when the header is missing, which the + 1 turns into 0; the next check
    // catches that case.
    const qsizetype first = lines.indexOf(QByteArray("[HKEY_CURRENT_USER\\Software\\Quadview\\Config]")) + 1;
    QVERIFY(first > 0);
    QVERIFY(lines[first].startsWith("\"Blob\"=hex:00,01,02,"));
    QByteArray hex;
    qsizetype i = first;
    // Runs until a line does not end in a backslash. Each line may have 80 characters at most,
    // counting the indentation and the backslash.
    for (;; ++i) {
        const QByteArray &line = lines[i];
        QVERIFY2(line.size() <= 80, line.constData());
        if (i > first)
            QVERIFY2(line.startsWith("  ") && !line.startsWith("   "), line.constData());
        // 11 is the length of "Blob"=hex: with its quotes, and 2 is the indentation of a
        // continuation line.
        hex += line.mid(i == first ? 11 : 2);
        if (!line.endsWith('\\'))
            break;
        QVERIFY2(line.endsWith(",\\"), line.constData());
        // Removes only the backslash. The comma before it stays, as it separates this line's last
        // byte from the next line's first.
        hex.chop(1);
    }
    QVERIFY(i >= first + 3); // 300 characters of hex need four lines
    QCOMPARE(hex, blob.toHex(','));
    FileRegistryStore reread(path);
    QCOMPARE(reread.getValue(kConfig, QStringLiteral("Blob")), blob);
}

// The encoding words are matched by hand in readsEditorExport. A word it does not know ends in the
// plain UTF-8 branch without a complaint, so a new row needs its branch there too.
void TestRegistry::readsEditorExport_data()
{
    QTest::addColumn<QString>("encoding");
    QTest::addColumn<bool>("crlf");
    QTest::newRow("UTF-16LE with BOM, CRLF") << "utf16" << true;
    QTest::newRow("UTF-8, CRLF") << "utf8" << true;
    QTest::newRow("UTF-8 with BOM, LF") << "utf8bom" << false;
    // Written by a program on Windows in its ANSI code page.
    QTest::newRow("Windows-1252, CRLF") << "ansi" << true;
    // Here the mark at the start promises UTF-8, but the text breaks the promise: ü is the single
    // byte fc. The reader has to go by the content and still get the ü right.
    QTest::newRow("Windows-1252 after a UTF-8 BOM, LF") << "ansibom" << false;
}

// One text carries what an export may hold and the store itself does not write: comments, capital
// hex digits, CRLF, other encodings. It is planted, read and then written again by an ordinary
// change.
void TestRegistry::readsEditorExport()
{
    QFETCH(QString, encoding);
    QFETCH(bool, crlf);
    QString text = QStringLiteral(
        "Windows Registry Editor Version 5.00\n"
        "\n"
        "; exported from the test machine\n"
        "[HKEY_CURRENT_USER\\Software\\Quadview\\Config]\n"
        "@=\"Voreinstellung ü\"\n"
        "\"Folder\"=\"C:\\\\Program Files\\\\Quadview\"\n"
        "\"Count\"=dword:0000000A\n"
        "  ; an indented comment\n"
        "\"Expand\"=hex(2):25,00,55,00,53,00,45,00,52,00,50,00,52,00,4f,00,46,00,49,00,4c,\\\n"
        "  00,45,00,25,00,5c,00,71,00,76,00,00,00\n"
        "\"Multi\"=hex(7):61,00,00,00,e4,00,00,00,00,00\n"
        "\"Blob\"=hex:de,ad,\\\n"
        "  be,ef\n"
        "\"Nothing\"=hex:\n"
        "\n"
        "[HKEY_LOCAL_MACHINE\\Software\\Other]\n"
        "\"Kept\"=\"yes\"\n"
        "\n");
    // Done before encoding, so that in UTF-16 the added carriage return takes two bytes like the
    // other characters.
    if (crlf)
        text.replace(u'\n', QStringLiteral("\r\n"));
    QByteArray file;
    if (encoding == u"utf16") {
        file = QByteArray("\xff\xfe");
        QStringEncoder encoder(QStringEncoder::Utf16LE);
        file += encoder.encode(text);
    } else if (encoding.startsWith(u"ansi")) {
        // Latin-1 and Windows-1252 differ only in the bytes 80 to 9f, which this text does not
        // use, so toLatin1 gives the right bytes for both rows.
        file = (encoding == u"ansibom" ? QByteArray("\xef\xbb\xbf") : QByteArray()) + text.toLatin1();
    } else {
        file = (encoding == u"utf8bom" ? QByteArray("\xef\xbb\xbf") : QByteArray()) + text.toUtf8();
    }
    const QString path = freshPath();
    // The folder does not exist yet, and the planted file needs it before a store has written
    // anything.
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QVERIFY(writeFile(path, file));

    FileRegistryStore store(path);
    QCOMPARE(store.takeRecoveryNotice(), QString());
    QCOMPARE(store.getValue(kConfig, QString()), sz(QStringLiteral("Voreinstellung ü")));
    QCOMPARE(store.getValue(kConfig, QStringLiteral("Folder")), sz(QStringLiteral("C:\\Program Files\\Quadview")));
    QCOMPARE(store.queryValue(kConfig, QStringLiteral("Count"))->type, reg::REG_DWORD);
    // dword:0000000A is 10, handed out as four bytes with the lowest first.
    QCOMPARE(store.getValue(kConfig, QStringLiteral("Count")), bytes("\x0a\0\0\0", 4));
    QCOMPARE(store.queryValue(kConfig, QStringLiteral("Expand"))->type, reg::REG_EXPAND_SZ);
    QCOMPARE(store.getValue(kConfig, QStringLiteral("Expand")), sz(QStringLiteral("%USERPROFILE%\\qv")));
    // The file holds e4,00 (UTF-16LE) for ä; the store hands out its UTF-8 form c3 a4. Each string
    // keeps its zero and the list its closing one, which makes 6 bytes.
    QCOMPARE(store.getValue(kConfig, QStringLiteral("Multi")), bytes("a\0\xc3\xa4\0\0", 6));
    QCOMPARE(store.getValue(kConfig, QStringLiteral("Blob")), QByteArray("\xde\xad\xbe\xef"));
    QCOMPARE(store.getValue(kConfig, QStringLiteral("Nothing")), QByteArray());
    // A value without data still exists and has a type; hex: without a number in brackets is
    // binary.
    QCOMPARE(store.queryValue(kConfig, QStringLiteral("Nothing"))->type, reg::REG_BINARY);
    QVERIFY(store.openKey(QStringLiteral("Software\\Quadview")));
    QVERIFY(!store.openKey(QStringLiteral("Software\\Other"))); // another hive

    // A write rewrites it as UTF-8 with LF and keeps the other hive's key.
    QVERIFY(store.setString(kConfig, QStringLiteral("New"), QStringLiteral("n")));
    const QByteArray written = readFile(path);
    QVERIFY(written.startsWith("Windows Registry Editor Version 5.00\n\n"));
    QVERIFY(!written.contains('\r'));
    QVERIFY(written.contains("\n[HKEY_LOCAL_MACHINE\\Software\\Other]\n\"Kept\"=\"yes\"\n"));
    FileRegistryStore reread(path);
    QCOMPARE(reread.getValue(kConfig, QStringLiteral("Expand")), sz(QStringLiteral("%USERPROFILE%\\qv")));
    QCOMPARE(reread.getValue(kConfig, QStringLiteral("New")), sz(QStringLiteral("n")));
    QCOMPARE(reread.getValue(kConfig, QStringLiteral("Blob")), QByteArray("\xde\xad\xbe\xef"));
}

// A value can be set only under a key that exists, while createKey makes the missing parents as
// well. A second store then confirms from the file what the first one answered from memory.
void TestRegistry::keysAndParents()
{
    const QString path = freshPath();
    FileRegistryStore store(path);
    // The empty path stands for the hive, which can be opened even when there is no file yet.
    QVERIFY(store.openKey(QString())); // the hive itself
    QVERIFY(!store.openKey(kConfig));
    QVERIFY(!store.setString(kConfig, QStringLiteral("V"), QStringLiteral("x")));
    QVERIFY(!QFileInfo::exists(path)); // a failed write leaves no file
    QVERIFY(store.createKey(kConfig));
    QVERIFY(store.openKey(QStringLiteral("Software")));
    QVERIFY(store.openKey(QStringLiteral("Software\\Quadview")));
    QVERIFY(store.createKey(kConfig)); // opens it again
    QVERIFY(store.setString(QString(), QStringLiteral("AtRoot"), QStringLiteral("r")));

    FileRegistryStore reread(path);
    QVERIFY(reread.openKey(QStringLiteral("Software\\Quadview")));
    QVERIFY(reread.openKey(kConfig));
    QVERIFY(!reread.openKey(kConfig + QStringLiteral("\\Sub")));
    QCOMPARE(reread.getValue(QString(), QStringLiteral("AtRoot")), sz(QStringLiteral("r")));
    // The setString that failed before the key existed must not come back once the key has been
    // made.
    QVERIFY(!reread.queryValue(kConfig, QStringLiteral("V")));
    QVERIFY(!reread.getValue(kConfig, QStringLiteral("V")));
}

// Loads a file in which the hive's own section comes last and in small letters, and writes it
// twice. The first write settles the spelling and the order, the second must change nothing but
// the value that was set.
void TestRegistry::hiveKeyAfterItsKeys()
{
    // The hive's own key after keys below it, spelled otherwise.
    const QString path = freshPath();
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QVERIFY(writeFile(path,
                      "Windows Registry Editor Version 5.00\n\n"
                      "[HKEY_CURRENT_USER\\Software\\Quadview\\Config]\n\"Name\"=\"x\"\n\n"
                      "[hkey_current_user]\n@=\"hive\"\n\n"));
    {
        FileRegistryStore store(path);
        QVERIFY(store.setString(kConfig, QStringLiteral("A"), QStringLiteral("1")));
    }
    const QByteArray once = readFile(path);
    QVERIFY2(once.contains("\n[HKEY_CURRENT_USER]\n@=\"hive\"\n\n"), once.constData());
    QVERIFY2(once.contains("\n[HKEY_CURRENT_USER\\Software\\Quadview\\Config]\n\"A\"=\"1\"\n\"Name\"=\"x\"\n"),
             once.constData());
    // Read and written again, every key keeps its spelling.
    {
        FileRegistryStore store(path);
        QVERIFY(store.setString(kConfig, QStringLiteral("A"), QStringLiteral("2")));
    }
    // Compares the whole file, with the changed value swapped in a copy of the first output, so
    // any drift from one write to the next shows up.
    QCOMPARE(readFile(path), QByteArray(once).replace("\"A\"=\"1\"", "\"A\"=\"2\""));
}

void TestRegistry::caseInsensitive_data()
{
    QTest::addColumn<bool>("file");
    QTest::newRow("file") << true;
    QTest::newRow("memory") << false;
}

// Runs on both stores so that the memory store finds names by the same rules as the file store.
void TestRegistry::caseInsensitive()
{
    QFETCH(bool, file);
    const QString path = freshPath();
    auto store = makeStore(file, path);
    // The Ä is there on purpose: folding only the letters A to Z would treat Äpfel and äPFEL as
    // two keys.
    QVERIFY(store->createKey(QStringLiteral("Software\\Äpfel")));
    QVERIFY(store->createKey(QStringLiteral("SOFTWARE\\äPFEL\\Config")));
    QVERIFY(store->openKey(QStringLiteral("software\\ÄPFEL\\CONFIG")));
    QVERIFY(store->setString(QStringLiteral("software\\äpfel\\config"), QStringLiteral("Volume"), QStringLiteral("1")));
    QVERIFY(store->setString(QStringLiteral("SOFTWARE\\ÄPFEL\\CONFIG"), QStringLiteral("VOLUME"), QStringLiteral("2")));
    QCOMPARE(store->getValue(QStringLiteral("Software\\Äpfel\\Config"), QStringLiteral("volume")),
             sz(QStringLiteral("2")));
    // The value "2" is one character and its terminating zero, so 2 bytes.
    QCOMPARE(store->queryValue(QStringLiteral("Software\\Äpfel\\Config"), QStringLiteral("vOlUmE"))->size, 2u);
    // A name that merely begins with a stored one must not match.
    QVERIFY(!store->getValue(QStringLiteral("Software\\Äpfel\\Config"), QStringLiteral("Volumes")));
    if (!file)
        return;
    // One key and one value in the file, each spelled as first given.
    const QByteArray text = readFile(path);
    QCOMPARE(text.count("Config]"), 1);
    QVERIFY(text.contains("[HKEY_CURRENT_USER\\Software\\Äpfel\\Config]\n\"Volume\"=\"2\"\n\n"));
    FileRegistryStore reread(path);
    QCOMPARE(reread.getValue(QStringLiteral("SOFTWARE\\ÄPFEL\\CONFIG"), QStringLiteral("VOLUME")),
             sz(QStringLiteral("2")));
}

void TestRegistry::rejectsUnkeepableNames_data()
{
    QTest::addColumn<bool>("file");
    QTest::newRow("file") << true;
    QTest::newRow("memory") << false;
}

// Paths with an empty part (a doubled, leading or trailing backslash) or a line break are refused
// for creating and for opening alike, in both stores, instead of being tidied into some other key.
void TestRegistry::rejectsUnkeepableNames()
{
    QFETCH(bool, file);
    const QString path = freshPath();
    auto store = makeStore(file, path);
    QVERIFY(store->createKey(kConfig));
    for (const QString &bad : {QStringLiteral("Software\\\\Quadview"), QStringLiteral("\\Software"),
                               QStringLiteral("Software\\"), QStringLiteral("Soft\nware")}) {
        QVERIFY2(!store->createKey(bad), qPrintable(bad));
        QVERIFY2(!store->openKey(bad), qPrintable(bad));
    }
    // Data with line breaks can fall back on hex, but a name is always written as quoted text on
    // one line, so such a name has to be refused.
    QVERIFY(!store->setString(kConfig, QStringLiteral("two\nlines"), QStringLiteral("x")));
    QVERIFY(!store->setString(kConfig, QStringLiteral("cr\r"), QStringLiteral("x")));
    QVERIFY(!store->queryValue(kConfig, QStringLiteral("two\nlines")));
    if (file)
        QVERIFY(!readFile(path).contains("lines"));
}

void TestRegistry::corruptFile_data()
{
    QTest::addColumn<QByteArray>("content");
    // 131 is odd, so the 512 bytes hold each byte value exactly twice, control characters and
    // zeros included; they begin 07, 8a.
    QByteArray junk;
    for (int i = 0; i < 512; ++i)
        junk.append(char((i * 131 + 7) & 0xff));
    const QByteArray good =
        "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Quadview\\Config]\n"
        "\"Name\"=\"x\"\n";
    QTest::newRow("binary junk") << junk;
    QTest::newRow("empty file") << QByteArray();
    // Apart from its first line this file is sound. It shows that the header alone decides, and
    // that readable values under a wrong one are not picked up.
    QTest::newRow("wrong first line") << QByteArray(good).replace("5.00", "4.00");
    QTest::newRow("REGEDIT4") << QByteArray(good).replace("Windows Registry Editor Version 5.00", "REGEDIT4");
}

// Opening moves the file away, says so once and starts with no keys. The next write then begins a
// new file and leaves the copy untouched.
void TestRegistry::corruptFile()
{
    // Not an export at all: nothing in it can be read.
    QFETCH(QByteArray, content);
    const QString path = freshPath();
    const QString dir = QFileInfo(path).path();
    QVERIFY(QDir().mkpath(dir));
    QVERIFY(writeFile(path, content));

    // Has to come before the store, whose constructor already reads the file and logs the damage.
    support::LogCapture log;
    FileRegistryStore store(path);
    QVERIFY(!QFileInfo::exists(path));
    const QStringList copies = corruptCopies(dir);
    QCOMPARE(copies.size(), 1);
    // Eight digits, a hyphen and six digits, with nothing after them: the first copy in a folder
    // gets no further suffix.
    QVERIFY2(QRegularExpression(QStringLiteral("^user\\.reg\\.corrupt-\\d{8}-\\d{6}$")).match(copies[0]).hasMatch(),
             qPrintable(copies[0]));
    const QString moved = QDir(dir).filePath(copies[0]);
    QCOMPARE(readFile(moved), content);
    QCOMPARE(store.takeRecoveryNotice(),
             QStringLiteral("The settings file %1 could not be read and was moved to %2; the settings "
                            "start from their defaults.")
                 .arg(path, moved));
    // Taking the notice clears it, so the same message is not shown twice.
    QCOMPARE(store.takeRecoveryNotice(), QString());
    // The log says the same and what was wrong.
    QCOMPARE(log.matching("quadview.store", {path, "was moved to " + moved, "Damage found: line 1"}).size(), 1);
    QVERIFY(!store.openKey(kConfig));

    QVERIFY(store.createKey(kConfig));
    QVERIFY(store.setString(kConfig, QStringLiteral("Name"), QStringLiteral("fresh")));
    QVERIFY(readFile(path).startsWith("Windows Registry Editor Version 5.00\n\n"));
    QCOMPARE(readFile(moved), content);
    FileRegistryStore reread(path);
    QCOMPARE(reread.takeRecoveryNotice(), QString());
    QCOMPARE(reread.getValue(kConfig, QStringLiteral("Name")), sz(QStringLiteral("fresh")));
    QCOMPARE(corruptCopies(dir).size(), 1);
}

// Each row damages the same small file in one way and lists the values that must survive, with the
// damage text the notice has to quote. Line numbers count from 1 and name the line where a value
// starts, even when the break is in its continuation.
void TestRegistry::damagedLines_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("kept"); // "Key\\Name=text" as read afterwards
    QTest::addColumn<QString>("damage");
    // Lines: 3 Config, 4 Zoom, 5 Name, 6-7 Blob, 8 Left, 10 Cam1, 11 Channel.
    const QByteArray good =
        "Windows Registry Editor Version 5.00\n\n"
        "[HKEY_CURRENT_USER\\Software\\Quadview\\Config]\n"
        "\"Zoom\"=\"150\"\n"
        "\"Name\"=\"a long enough text\"\n"
        "\"Blob\"=hex:01,02,\\\n  03,04\n"
        "\"Left\"=\"12\"\n\n"
        "[HKEY_CURRENT_USER\\Software\\Quadview\\Cam1]\n"
        "\"Channel\"=\"Door\"\n";
    const QStringList all{"Config=Zoom=150", "Config=Name=a long enough text", "Config=Blob=\x01\x02\x03\x04",
                          "Config=Left=12", "Cam1=Channel=Door"};
    // Gives the list above without the entries at these positions: without({2}) leaves out the
    // Blob and keeps the other four.
    const auto without = [&](std::initializer_list<int> gone) {
        QStringList out;
        for (int i = 0; i < all.size(); ++i) {
            if (std::find(gone.begin(), gone.end(), i) == gone.end())
                out << all[i];
        }
        return out;
    };
    // Cutting also loses what follows, so only Zoom is left, not everything but the broken value.
    QTest::newRow("cut in a text") << good.left(good.indexOf("long")) << QStringList{all[0]}
                                   << "line 5: broken value data";
    // The continuation line is there but holds only its indentation, so the list ends in a comma
    // and counts as broken data. In the next row there is no line at all after the backslash,
    // which is reported as a value cut short.
    QTest::newRow("cut in a hex list") << good.left(good.indexOf("03,04")) << QStringList{all[0], all[1]}
                                       << "line 6: broken value data";
    QTest::newRow("cut in a continued value")
        << good.left(good.indexOf("\n  03")) << QStringList{all[0], all[1]} << "line 6: value cut short";
    QTest::newRow("value before any key")
        << QByteArray(good).replace("[HKEY_CURRENT_USER\\Software\\Quadview\\Config]",
                                    "\"Stray\"=\"x\"\n[HKEY_CURRENT_USER\\Software\\Quadview\\Config]")
        << all << "line 3: value before any key";
    QTest::newRow("broken hex list") << QByteArray(good).replace("01,02", "01,2x") << without({2})
                                     << "line 6: broken value data";
    // The reader wants all eight digits: 12c is not taken as short for 0000012c.
    QTest::newRow("short dword") << QByteArray(good).replace("\"12\"", "dword:12c") << without({3})
                                 << "line 8: broken value data";
    QTest::newRow("unquoted name") << QByteArray(good).replace("\"Name\"", "Name") << without({1})
                                   << "line 5: broken value name";
    QTest::newRow("junk line") << QByteArray(good).replace("\"Name\"", "\x01\x02 junk\n\"Name\"") << all
                               << "line 5: broken value name";
    QTest::newRow("zero character") << QByteArray(good).replace("long", QByteArray("lo\0ng", 5)) << without({1})
                                    << "line 5: not text";
    // In an import file "Left"=- asks for the value's removal. The store only holds values, so it
    // reports the line and drops it.
    QTest::newRow("value deletion") << QByteArray(good).replace("\"12\"", "-") << without({3})
                                    << "line 8: value deletions are not kept";
    // Channel stands under a header that was not accepted. It must be skipped and counted, not
    // added to Config, the last key that was read.
    QTest::newRow("key deletion") << QByteArray(good).replace("[HKEY_CURRENT_USER\\Software\\Quadview\\Cam1]",
                                                              "[-HKEY_CURRENT_USER\\Software\\Quadview\\Cam1]")
                                  << without({4}) << "line 10: key deletions are not kept (1 value under it skipped)";
    QTest::newRow("not under a hive") << QByteArray(good).replace("[HKEY_CURRENT_USER\\Software\\Quadview\\Cam1]",
                                                                  "[Software\\Quadview\\Cam1]")
                                      << without({4}) << "line 10: broken key path (1 value under it skipped)";
    // The notice describes only the first damaged line and counts the others.
    QTest::newRow("two damaged lines") << QByteArray(good).replace("01,02", "01,2x").replace("\"12\"", "-")
                                       << without({2, 3}) << "line 6: broken value data, and 1 more damaged line";
    // UTF-16 with a high surrogate and no low one after it, in a key name.
    QString lone = QString::fromUtf8(good);
    lone.replace(QStringLiteral("Config]"), QStringLiteral("Con") + QChar(0xd800) + QStringLiteral("fig]"));
    QByteArray utf16("\xff\xfe");
    // Writes each code unit by hand, low byte first, so the lone d800 lands in the file as 00 d8.
    for (const QChar ch : lone) {
        utf16.append(char(ch.unicode() & 0xff));
        utf16.append(char(ch.unicode() >> 8));
    }
    QTest::newRow("UTF-16 lone surrogate")
        << utf16 << QStringList{all[4]} << "line 3: not text (4 values under it skipped)";
}

void TestRegistry::damagedLines()
{
    // What can be read is kept; the file as it was is copied aside, and the
    // file written again without what could not be read.
    QFETCH(QByteArray, content);
    QFETCH(QStringList, kept);
    QFETCH(QString, damage);
    const QString path = freshPath();
    const QString dir = QFileInfo(path).path();
    QVERIFY(QDir().mkpath(dir));
    QVERIFY(writeFile(path, content));

    // Returns nothing when the store holds exactly the expected values, else what it did hold, so
    // that a failing comparison prints it. It asks only for the names listed here: a row that
    // brings in a new name has to add it, or its survival goes unnoticed.
    const auto readsAsKept = [&](RegistryStore &store) {
        QStringList read;
        for (const QString &key : {QStringLiteral("Config"), QStringLiteral("Cam1")}) {
            for (const char *name : {"Zoom", "Name", "Blob", "Left", "Channel", "Stray"}) {
                const QString text = support::storedText(store, "Software\\Quadview\\" + key, name);
                if (text != "<none>")
                    read << key + u'=' + name + u'=' + text;
            }
        }
        // The values are collected in the order of the name list, not in the order of the row, so
        // both sides are sorted before they are compared.
        std::sort(read.begin(), read.end());
        QStringList want = kept;
        std::sort(want.begin(), want.end());
        return read == want ? QString() : read.join(u'|');
    };
    support::LogCapture log;
    FileRegistryStore store(path);
    const QStringList copies = corruptCopies(dir);
    QCOMPARE(copies.size(), 1);
    const QString copy = QDir(dir).filePath(copies[0]);
    QCOMPARE(readFile(copy), content);
    QCOMPARE(store.takeRecoveryNotice(),
             QStringLiteral("Part of the settings file %1 could not be read (%2) and was left out; every other "
                            "setting was kept. The file as it was is kept as %3.")
                 .arg(path, damage, copy));
    QCOMPARE(readsAsKept(store), QString());
    // Repaired: read again, it is whole, and a write finds nothing to copy.
    FileRegistryStore again(path);
    // Nothing has been written through the first store, so a load without a notice shows that
    // opening the damaged file already repaired it on disk.
    QCOMPARE(again.takeRecoveryNotice(), QString());
    QCOMPARE(readsAsKept(again), QString());
    QVERIFY(again.createKey("Software\\Quadview\\Config"));
    QVERIFY(again.setString("Software\\Quadview\\Config", "Top", "3"));
    QCOMPARE(corruptCopies(dir).size(), 1);
    QCOMPARE(support::fileMode(path), 0600);
}

void TestRegistry::leftoversRemovedAtStart()
{
    // What a write killed half way left is gone at the next start; what is
    // no such leftover, or is still being written, stays.
    const QString path = freshPath();
    const QString dir = QFileInfo(path).path();
    QVERIFY(QDir().mkpath(dir));
    {
        FileRegistryStore store(path);
        QVERIFY(store.createKey(kConfig));
        QVERIFY(store.setString(kConfig, QStringLiteral("V"), QStringLiteral("kept")));
    }
    // A leftover is the file's name with a dot before it and, after another dot, six letters or
    // digits. The first three names fit; the other four each miss in one way: too long, a hyphen,
    // another file's name, no leading dot.
    for (const char *name : {".user.reg.AbC123", ".user.reg.zz9QQ0", ".user.reg.Held12", ".user.reg.toolong7",
                             ".user.reg.ab-123", ".quadview.ini.AbC123", "user.reg.AbC123"})
        QVERIFY(writeFile(QDir(dir).filePath(name), "half a file"));
    // An flock belongs to the open file, not to the process, so this descriptor keeps the store
    // out although both are in the same program. It stays open until the store has been
    // constructed.
    const int held = ::open(QFile::encodeName(QDir(dir).filePath(".user.reg.Held12")).constData(), O_RDONLY);
    QVERIFY(held >= 0);
    QCOMPARE(::flock(held, LOCK_EX), 0);

    support::LogCapture log;
    FileRegistryStore store(path);
    ::close(held);
    QCOMPARE(store.takeRecoveryNotice(), QString());
    QCOMPARE(store.getValue(kConfig, QStringLiteral("V")), sz(QStringLiteral("kept")));
    QStringList left = QDir(dir).entryList(QDir::Files | QDir::Hidden);
    left.sort();
    // Only AbC123 and zz9QQ0 are gone. Held12 fits the pattern as well but is locked, which marks
    // it as still being written.
    QCOMPARE(left, QStringList({".quadview.ini.AbC123", ".user.reg.Held12", ".user.reg.ab-123", ".user.reg.toolong7",
                                "user.reg", "user.reg.AbC123", "user.reg.lock"}));
    QCOMPARE(log.matching("quadview.store", {"removed", "did not finish"}).size(), 2);
}

// The store loads the file, someone else ruins it, and the store writes. Each write reads the file
// again first, so it finds the damage, sets the file aside and drops the keys it had in memory.
void TestRegistry::corruptFoundOnWrite()
{
    const QString path = freshPath();
    const QString dir = QFileInfo(path).path();
    QVERIFY(QDir().mkpath(dir));
    QVERIFY(writeFile(path, "first junk"));
    FileRegistryStore store(path);
    // Takes the notice of the first recovery, so that the one read further down can only come from
    // the second.
    QVERIFY(store.takeRecoveryNotice().contains(path));
    QVERIFY(store.createKey(kConfig));

    // Damaged by someone else after we loaded it: found under the lock.
    QVERIFY(writeFile(path, "second junk"));
    QVERIFY(!store.setString(kConfig, QStringLiteral("V"), QStringLiteral("x"))); // its key went with it
    const QStringList copies = corruptCopies(dir);
    QCOMPARE(copies.size(), 2); // a second name even within the same second
    QStringList contents;
    for (const QString &c : copies)
        contents << QString::fromLatin1(readFile(QDir(dir).filePath(c)));
    // Sorted by content, because the names of two copies made so close together do not tell here
    // which one holds which junk.
    contents.sort();
    QCOMPARE(contents, QStringList({QStringLiteral("first junk"), QStringLiteral("second junk")}));
    const QString notice = store.takeRecoveryNotice();
    QVERIFY(notice.contains(path));
    QVERIFY(notice.contains(QDir(dir).filePath(copies[0])) || notice.contains(QDir(dir).filePath(copies[1])));
    QVERIFY(!store.openKey(kConfig));
    QVERIFY(store.createKey(kConfig));
    QVERIFY(store.setString(kConfig, QStringLiteral("V"), QStringLiteral("x")));
    QCOMPARE(FileRegistryStore(path).getValue(kConfig, QStringLiteral("V")), sz(QStringLiteral("x")));
}

// Folders must come out as 0700 and files as 0600 through the store's own doing. With the mask at
// 0 the system takes no bits away, so a mode left open by the store would show.
void TestRegistry::permissions()
{
    const QString path = m_tmp.filePath(QStringLiteral("perm/deep/quadview/user.reg"));
    const mode_t oldMask = ::umask(0);
    FileRegistryStore store(path);
    QVERIFY(!QFileInfo::exists(m_tmp.filePath(QStringLiteral("perm")))); // reading makes nothing
    // Kept in a variable: the mask holds for the whole process and must be put back before a
    // failing check can leave the function.
    const bool created = store.createKey(kConfig);
    ::umask(oldMask);
    QVERIFY(created);
    QCOMPARE(support::fileMode(m_tmp.filePath(QStringLiteral("perm"))), 0700);
    QCOMPARE(support::fileMode(m_tmp.filePath(QStringLiteral("perm/deep"))), 0700);
    QCOMPARE(support::fileMode(m_tmp.filePath(QStringLiteral("perm/deep/quadview"))), 0700);
    QCOMPARE(support::fileMode(path), 0600);
    QCOMPARE(support::fileMode(path + QStringLiteral(".lock")), 0600);

    // Opens the file to others on purpose; the next write has to bring it back to 0600.
    QVERIFY(::chmod(QFile::encodeName(path).constData(), 0644) == 0);
    QVERIFY(store.setString(kConfig, QStringLiteral("V"), QStringLiteral("x")));
    QCOMPARE(support::fileMode(path), 0600);
    // Only the file, its lock and no temporary leftovers.
    QCOMPARE(QDir(QFileInfo(path).path()).entryList(QDir::Files | QDir::Hidden),
             QStringList({QStringLiteral("user.reg"), QStringLiteral("user.reg.lock")}));
}

// Writing must go through the link to the file behind it. Replacing the linked path itself would
// leave a plain file there and the real settings out of date.
void TestRegistry::writesThroughSymlink()
{
    // A settings file kept elsewhere (a dotfiles folder) and linked in.
    const QString path = freshPath();
    const QString dir = QFileInfo(path).path();
    QVERIFY(QDir().mkpath(dir));
    QVERIFY(QDir().mkpath(m_tmp.filePath("dotfiles")));
    const QString real = m_tmp.filePath("dotfiles/user.reg");
    // A relative target is resolved from the link's own folder, two levels below the temporary
    // folder. The target does not exist yet, so the first write has to create it through a
    // dangling link.
    QVERIFY(QFile::link("../../dotfiles/user.reg", path));
    {
        FileRegistryStore store(path);
        QVERIFY(store.createKey(kConfig));
        QVERIFY(store.setString(kConfig, QStringLiteral("V"), QStringLiteral("x")));
    }
    QVERIFY(QFileInfo(path).isSymLink());
    QCOMPARE(QFileInfo(path).symLinkTarget(), real);
    QVERIFY(readFile(real).contains("\"V\"=\"x\""));
    QCOMPARE(support::fileMode(real), 0600);
    QCOMPARE(support::storedText(path, kConfig, QStringLiteral("V")), QStringLiteral("x"));
    // The listing includes hidden files, so neither a lock nor a temporary file may remain in the
    // folder the link points into.
    QCOMPARE(QDir(m_tmp.filePath("dotfiles")).entryList(QDir::Files | QDir::Hidden), QStringList{"user.reg"});
}

void TestRegistry::cannotWrite_data()
{
    QTest::addColumn<QString>("blocker"); // made as a file
    QTest::addColumn<QString>("file");    // relative to the blocker's folder
    QTest::addColumn<int>("error");       // the reason the notice names
    // A part of the path is a plain file, so the folders below it can be neither entered nor made.
    QTest::newRow("folder under a regular file") << "blocker"
                                                 << "blocker/quadview/user.reg" << ENOTDIR;
    // An empty blocker tells the test to make the settings path itself a folder.
    QTest::newRow("the file is a folder") << ""
                                          << "user.reg" << EISDIR;
}

// With a path that can never work, the store still opens, answers as an empty hive and refuses
// each change. What stood there before must be left as it was.
void TestRegistry::cannotWrite()
{
    QFETCH(QString, blocker);
    QFETCH(QString, file);
    QFETCH(int, error);
    const QString dir = m_tmp.filePath(QStringLiteral("nowrite%1").arg(++m_case));
    QVERIFY(QDir().mkpath(dir));
    const QString path = QDir(dir).filePath(file);
    if (blocker.isEmpty())
        QVERIFY(QDir().mkpath(path));
    else
        QVERIFY(writeFile(QDir(dir).filePath(blocker), "not a folder"));
    const QStringList before = QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);

    support::LogCapture log;
    FileRegistryStore store(path);
    // Said once, at the start, naming the file and why.
    QCOMPARE(store.takeRecoveryNotice(),
             QStringLiteral("The settings file %1 cannot be read (%2); the settings start from their defaults "
                            "and will not be saved.")
                 .arg(path, QString::fromLocal8Bit(std::strerror(error))));
    QCOMPARE(store.takeRecoveryNotice(), QString());
    QVERIFY(store.openKey(QString()));
    QVERIFY(!store.createKey(kConfig));
    // The failed createKey must not leave the key in memory either, or the program would go on
    // with settings that are not on disk.
    QVERIFY(!store.openKey(kConfig));
    QVERIFY(!store.setString(QString(), QStringLiteral("V"), QStringLiteral("x")));
    QVERIFY(!store.getValue(QString(), QStringLiteral("V")));
    // Each failed write is logged with the file and the reason.
    QCOMPARE(log.matching("quadview.store", {path, "not written", std::strerror(error)}).size(), 2);
    QStringList after = QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    after.removeOne(QStringLiteral("user.reg.lock")); // the lock may be taken before the file is found unusable
    QCOMPARE(after, before);
    if (blocker.isEmpty())
        QVERIFY(QDir(path).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
    else
        QCOMPARE(readFile(QDir(dir).filePath(blocker)), QByteArray("not a folder"));
}

// The folder can be read but takes no new files, so the old settings load as usual and only
// writing fails. The notice therefore speaks of changes that are not saved, not of defaults.
void TestRegistry::readOnlyFolder()
{
    // Root may write whatever the mode bits say, so for root the folder would not be read-only and
    // the case would prove nothing.
    if (::geteuid() == 0)
        QSKIP("permission bits do not stop root");
    const QString path = freshPath();
    {
        FileRegistryStore store(path);
        QVERIFY(store.createKey(kConfig));
        QVERIFY(store.setString(kConfig, QStringLiteral("V"), QStringLiteral("old")));
    }
    const QByteArray before = readFile(path);
    const QByteArray folder = QFile::encodeName(QFileInfo(path).path());
    QVERIFY(::chmod(folder.constData(), 0500) == 0);
    FileRegistryStore store(path);
    // The results are collected first and checked after the mode is restored. A check that failed
    // earlier would leave a folder whose contents the temporary folder's cleanup cannot delete.
    const QString notice = store.takeRecoveryNotice();
    const bool created = store.createKey(QStringLiteral("Software\\New"));
    const bool set = store.setString(kConfig, QStringLiteral("V"), QStringLiteral("new"));
    ::chmod(folder.constData(), 0700);
    QCOMPARE(notice, QStringLiteral("The settings file %1 cannot be written (%2); changes to the settings will "
                                    "not be saved.")
                         .arg(path, QString::fromLocal8Bit(std::strerror(EACCES))));
    QVERIFY(!created);
    QVERIFY(!set);
    QCOMPARE(readFile(path), before);
    // A failed write must not change the value in memory either.
    QCOMPARE(store.getValue(kConfig, QStringLiteral("V")), sz(QStringLiteral("old")));
}

// Two stores on one file take turns. Reading answers from memory, but a write first takes in what
// the file holds by then, so neither store wipes out what the other has added.
void TestRegistry::keepsOtherWritersValues()
{
    const QString path = freshPath();
    FileRegistryStore a(path);
    FileRegistryStore b(path);
    QVERIFY(a.createKey(kConfig));
    QVERIFY(a.setString(kConfig, QStringLiteral("A"), QStringLiteral("1")));
    QVERIFY(!b.openKey(kConfig)); // b answers from what it loaded
    // The key is already in the file, which b has not seen yet; creating it then counts as
    // success.
    QVERIFY(b.createKey(kConfig));
    QVERIFY(b.setString(kConfig, QStringLiteral("B"), QStringLiteral("2")));
    QCOMPARE(b.getValue(kConfig, QStringLiteral("A")), sz(QStringLiteral("1"))); // seen by its write
    // The store a has never read B. If it wrote out only its own memory, B would be missing in the
    // checks below.
    QVERIFY(a.setString(kConfig, QStringLiteral("C"), QStringLiteral("3")));
    FileRegistryStore c(path);
    QCOMPARE(c.getValue(kConfig, QStringLiteral("A")), sz(QStringLiteral("1")));
    QCOMPARE(c.getValue(kConfig, QStringLiteral("B")), sz(QStringLiteral("2")));
    QCOMPARE(c.getValue(kConfig, QStringLiteral("C")), sz(QStringLiteral("3")));
}

// Holds the store's lock from outside and shows that a write waits for it without touching the
// file, then finishes once the lock is free.
void TestRegistry::waitsForTheLock()
{
    const QString path = freshPath();
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    // Another writer holds the lock.
    const int held = ::open(QFile::encodeName(path + ".lock").constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    QVERIFY(held >= 0);
    QCOMPARE(::flock(held, LOCK_EX), 0);

    support::LogCapture log;
    FileRegistryStore store(path);
    // -1 while the write is still under way, then 1 or 0 for its outcome. It is atomic because the
    // writing thread sets it while this one reads it.
    std::atomic<int> result{-1};
    std::thread writer([&] { result = store.createKey(kConfig) ? 1 : 0; });
    // The log line is the sign that the writer has reached the lock, so no guessed delay is
    // needed.
    QTRY_VERIFY_WITH_TIMEOUT(!log.matching("quadview.store", {"waiting for the lock", path}).isEmpty(), 30000);
    // Looked at while the lock is still held, but checked only after the join: leaving the
    // function with the thread not joined would end the whole program.
    const bool waitedForUs = result == -1 && !QFileInfo::exists(path);
    ::close(held); // releases it
    writer.join();
    QVERIFY(waitedForUs);
    QCOMPARE(result.load(), 1);
    QVERIFY(FileRegistryStore(path).openKey(kConfig));
    const QStringList lines = log.lines();
    // Position of the first log line with this text, or -1 when there is none.
    const auto at = [&](const QString &what) {
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (lines[i].contains(what))
                return i;
        }
        return qsizetype(-1);
    };
    // Needed for the next check: with the waiting line absent, its -1 would be below any position
    // and the order would seem right.
    QVERIFY(at("waiting for the lock") >= 0);
    QVERIFY2(at("got the lock") > at("waiting for the lock"), qPrintable(lines.join('\n')));
}

// Two processes each add 150 values to one key, each value with a write of its own. If one read
// the file before the other's write and saved after it, that value would be missing at the end.
void TestRegistry::concurrentProcesses()
{
    const QString path = freshPath();
    const int count = 150;
    const QStringList prefixes = {QStringLiteral("left"), QStringLiteral("right")};
    std::vector<std::unique_ptr<QProcess>> writers;
    for (const QString &prefix : prefixes) {
        auto p = std::make_unique<QProcess>();
        p->setProcessChannelMode(QProcess::ForwardedChannels);
        p->start(QStringLiteral(REGISTRY_WRITER), {path, prefix, QString::number(count)});
        QVERIFY2(p->waitForStarted(), qPrintable(p->errorString()));
        writers.push_back(std::move(p));
    }
    // The writers are already running by now and only poll for the .go file, so nobody needs the
    // folder earlier.
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QVERIFY(writeFile(path + QStringLiteral(".go"), "go")); // both start together
    for (auto &p : writers) {
        QVERIFY(p->waitForFinished(240000));
        QCOMPARE(p->exitStatus(), QProcess::NormalExit);
        // A code other than 0 tells where the writer gave up: 64 for wrong arguments, 65 when the
        // .go file never came, 1 for the key, 2 for a value.
        QCOMPARE(p->exitCode(), 0);
    }
    FileRegistryStore store(path);
    QCOMPARE(store.takeRecoveryNotice(), QString());
    // The key and the names, left-0 to right-149, have to match what registry_writer builds for
    // itself.
    const QString key = QStringLiteral("Software\\Quadview\\Shared");
    for (const QString &prefix : prefixes) {
        for (int i = 0; i < count; ++i) {
            const QString name = prefix + u'-' + QString::number(i);
            QCOMPARE(store.getValue(key, name), sz(name + QStringLiteral(" value")));
        }
    }
}

// The set column exists because an unset variable and an empty one are different states, though
// both must lead to the folder under HOME.
void TestRegistry::defaultPath_data()
{
    QTest::addColumn<bool>("set");
    QTest::addColumn<QString>("xdg");
    QTest::addColumn<QString>("expected");
    QTest::newRow("set") << true << "/x/conf"
                         << "/x/conf/quadview/user.reg";
    QTest::newRow("trailing slash") << true << "/x/conf/"
                                    << "/x/conf/quadview/user.reg";
    QTest::newRow("empty") << true << ""
                           << "/home/u/.config/quadview/user.reg";
    QTest::newRow("unset") << false << ""
                           << "/home/u/.config/quadview/user.reg";
    // A relative path is passed over as if the variable were not set, since it would depend on the
    // folder the program was started from.
    QTest::newRow("relative") << true << "conf"
                              << "/home/u/.config/quadview/user.reg";
}

void TestRegistry::defaultPath()
{
    QFETCH(bool, set);
    QFETCH(QString, xdg);
    QFETCH(QString, expected);
    const QByteArray oldHome = qgetenv("HOME");
    // qgetenv returns an empty array for an unset variable as well as for an empty one, so whether
    // it was set has to be remembered separately.
    const bool hadXdg = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
    const QByteArray oldXdg = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", "/home/u");
    if (set)
        qputenv("XDG_CONFIG_HOME", xdg.toUtf8());
    else
        qunsetenv("XDG_CONFIG_HOME");
    const QString got = FileRegistryStore::defaultPath();
    // The environment belongs to the whole process. It is put back before the comparison, because
    // a failing comparison returns at once.
    qputenv("HOME", oldHome);
    if (hadXdg)
        qputenv("XDG_CONFIG_HOME", oldXdg);
    else
        qunsetenv("XDG_CONFIG_HOME");
    QCOMPARE(got, expected);
}

// Denying a key closes that one key, not the tree under it: a subkey that already exists still
// opens, but no new one can be made inside. The denial is given in another spelling than the key
// and must hit it all the same.
void TestRegistry::memoryDenyKey()
{
    MemoryRegistryStore store;
    QVERIFY(store.createKey(kConfig + QStringLiteral("\\Sub")));
    QVERIFY(store.setString(kConfig, QStringLiteral("V"), QStringLiteral("x")));
    QVERIFY(store.setValue(kConfig, QStringLiteral("Raw"), 0x4242, QByteArray("\0\1", 2)));
    QCOMPARE(store.queryValue(kConfig, QStringLiteral("Raw"))->type, 0x4242u);

    store.denyKey(QStringLiteral("software\\QUADVIEW\\config"));
    QVERIFY(!store.openKey(kConfig));
    QVERIFY(!store.createKey(kConfig));
    QVERIFY(!store.queryValue(kConfig, QStringLiteral("V")));
    QVERIFY(!store.getValue(kConfig, QStringLiteral("V")));
    QVERIFY(!store.setString(kConfig, QStringLiteral("V"), QStringLiteral("y")));
    QVERIFY(!store.createKey(kConfig + QStringLiteral("\\New"))); // made inside the denied key
    QVERIFY(store.openKey(kConfig + QStringLiteral("\\Sub")));    // keeps its own access
    QVERIFY(store.openKey(QStringLiteral("Software\\Quadview")));
    QVERIFY(store.setString(QStringLiteral("Software\\Quadview"), QStringLiteral("V"), QStringLiteral("y")));

    // A denied key that does not exist yet cannot be made either.
    store.denyKey(QStringLiteral("Software\\Later"));
    QVERIFY(!store.createKey(QStringLiteral("Software\\Later")));
    // Making the child would mean making the denied parent on the way, so it has to fail too.
    QVERIFY(!store.createKey(QStringLiteral("Software\\Later\\Child")));
    QVERIFY(!store.openKey(QStringLiteral("Software\\Later")));
    QVERIFY(store.createKey(QStringLiteral("Software\\Other")));

    // A test can plant a notice in the memory store; it is handed out once, as in the file store.
    store.setRecoveryNotice(QStringLiteral("moved"));
    QCOMPARE(store.takeRecoveryNotice(), QStringLiteral("moved"));
    QCOMPARE(store.takeRecoveryNotice(), QString());
}

// Makes reading one value's data fail while queryValue still reports its type and size, the state
// a caller meets when a value vanishes between the two calls. Other values in the same key are not
// affected.
void TestRegistry::memoryFailGetValue()
{
    MemoryRegistryStore store;
    QVERIFY(store.createKey(kConfig));
    QVERIFY(store.setValue(kConfig, QStringLiteral("Vol"), reg::REG_DWORD, bytes("\7\0\0\0", 4)));
    QVERIFY(store.setString(kConfig, QStringLiteral("Name"), QStringLiteral("n")));
    store.failGetValue(QStringLiteral("SOFTWARE\\quadview\\Config"), QStringLiteral("vol"));
    const auto info = store.queryValue(kConfig, QStringLiteral("Vol"));
    QVERIFY(info);
    QCOMPARE(info->type, reg::REG_DWORD);
    QCOMPARE(info->size, 4u);
    QVERIFY(!store.getValue(kConfig, QStringLiteral("Vol")));
    QCOMPARE(store.getValue(kConfig, QStringLiteral("Name")), sz(QStringLiteral("n")));
}

// Runs without a window system, which none of these cases needs.
QTEST_GUILESS_MAIN(TestRegistry)
#include "tst_registry.moc"
