// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/file/FileLock.h"
#include "platform/inifile/IniFile.h"
#include "platform/registry/FileRegistryStore.h"
#include "platform/text/AppError.h"
#include "platform/text/Text.h"
#include "settings/Settings.h"
#include "tests/support/Files.h"
#include "tests/support/LogCapture.h"
#include "tests/support/MemoryRegistryStore.h"
#include "tests/support/ReadOnlyFolder.h"
#include "tests/support/StoredValues.h"

#include <QRandomGenerator>
#include <QtTest>

#include <functional>
#include <map>
#include <type_traits>

#include <unistd.h>

// Checked at compile time: if Settings becomes copyable, by construction or by assignment, this
// file no longer builds.
static_assert(!std::is_copy_constructible_v<Settings> && !std::is_copy_assignable_v<Settings>);

namespace {

// Holds the values that belong to no pane. Pane values lie in the sibling keys Cam1 to Cam4,
// numbered one higher than the pane index used in code.
const QString kConfigKey = QStringLiteral("Software\\Quadview\\Config");

using support::sz;

// A value stored as another program (or an older version) left it.
void seed(MemoryRegistryStore &store, const QString &key, const QString &name, quint32 type, const QByteArray &data)
{
    // A failing QVERIFY returns only from seed(). The calling test is marked as failed but still
    // runs on, without the value.
    QVERIFY(store.createKey(key));
    QVERIFY(store.setValue(key, name, type, data));
}

// Gives the message of the AppError that f throws, or a null string if it throws nothing. A null
// QString equals an empty one, so tests can compare with "" to demand success. Exceptions of other
// types pass through to the caller.
QString errorOf(const std::function<void()> &f)
{
    try {
        f();
    } catch (const AppError &e) {
        return e.message();
    }
    return QString();
}

// A key of the table, whatever its type, read and written as a QVariant.
struct AnyKey {
    // The pane is passed for every key, so that one signature fits all. For the keys under Config
    // the keys() test passes 0.
    std::function<QVariant(const Settings &, int)> read;
    std::function<void(Settings &, const QVariant &, int)> write;
};

// Both lambdas hold the key by reference, so it must outlive the AnyKey. The static members of
// Settings do; a temporary key would leave the reference dangling.
template <class T> AnyKey anyKey(const Settings::Key<T> &key)
{
    // fromValue records T as the type of the variant, which lets keys() check that a key reads as
    // bool, int or QString and not merely as an equal value.
    return {[&key](const Settings &s, int pane) { return QVariant::fromValue(s.value(key, pane)); },
            [&key](Settings &s, const QVariant &v, int pane) { s.setValue(key, v.value<T>(), pane); }};
}

// Maps the name under which a value is stored to its key; the two can differ, as "Align" and
// Settings::grid do. keys() looks names up with at(), which throws for an unknown one, so a row
// for a new name needs an entry here too.
const std::map<QString, AnyKey> &everyKey()
{
    static const std::map<QString, AnyKey> keys{{"AlwaysOnTop", anyKey(Settings::alwaysOnTop)},
                                                {"Mute", anyKey(Settings::mute)},
                                                {"Align", anyKey(Settings::grid)},
                                                {"Zoom", anyKey(Settings::zoom)},
                                                {"Audio", anyKey(Settings::audio)},
                                                {"Left", anyKey(Settings::left)},
                                                {"Top", anyKey(Settings::top)},
                                                {"On", anyKey(Settings::paneOn)},
                                                {"Channel", anyKey(Settings::paneChannel)}};
    return keys;
}

} // namespace

class TestSettings : public QObject {
    Q_OBJECT
private slots:
    void keys_data();
    void keys();
    void integerText_data();
    void integerText();
    void booleans_data();
    void booleans();
    void valueTypes_data();
    void valueTypes();
    void expandSzUnexpanded();
    void deniedSubkey();
    void rootKeyUnavailable();
    void firstRunCreatesKeyAndDefaults();
    void profileNames_data();
    void profileNames();
    void unusableSettingsFileReportedOnce();
    void writesStoreText();
    void channelFilePath_data();
    void channelFilePath();
    void channelFileChoice_data();
    void channelFileChoice();
    void settingsFolderNotWritableReported();
    void loadChannels();
    void saveChannels_data();
    void saveChannels();
    void channelWritesTakeTurns_data();
    void channelWritesTakeTurns();
    void saveKeepsOtherSections();
    void saveKeepsOtherLinesInPlace_data();
    void saveKeepsOtherLinesInPlace();
    void windows1252Letters();
    void passwordsMakeTheFilePrivate_data();
    void passwordsMakeTheFilePrivate();
    void leftoversOfTheChannelFile();
    void addressSections_data();
    void addressSections();
    void motionSection();
    void saveLeavesOutWhatTheFileCannotHold();
    void saveFailureReportsPath();
    void roundTripProperty();
    void manyChannels();
};

// Each row goes from stored text to typed value and back to text. When the stored text is
// unusable, the written text shows what replaces it once the value is saved again.
void TestSettings::keys_data()
{
    QTest::addColumn<QString>("section"); // under Software\\Quadview
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("stored");  // null: no such value
    QTest::addColumn<QVariant>("value");  // read, with its type
    QTest::addColumn<QString>("written"); // the text that value is stored as
    // Null, not merely empty: keys() tests isNull() to decide whether to store a value at all.
    const QString none;
    auto row = [&](const char *title, const QString &section, const QString &name, const QString &stored,
                   const QVariant &value,
                   const QString &written) { QTest::newRow(title) << section << name << stored << value << written; };
    // The default of every key.
    row("AlwaysOnTop default", "Config", "AlwaysOnTop", none, false, "0");
    row("Mute default", "Config", "Mute", none, false, "0");
    row("Align default", "Config", "Align", none, false, "0");
    row("Zoom default", "Config", "Zoom", none, 100, "100");
    // The stored number counts panes from 1 and the value read counts from 0, so the default pane
    // 0 is written as "1".
    row("Audio default: the first pane", "Config", "Audio", none, 0, "1");
    row("Left default", "Config", "Left", none, 0, "0");
    row("Top default", "Config", "Top", none, 0, "0");
    row("On default", "Cam1", "On", none, false, "0");
    row("Channel default", "Cam1", "Channel", none, QString(), "");
    // Stored values, and how bad ones are mended.
    row("AlwaysOnTop set", "Config", "AlwaysOnTop", "1", true, "1");
    // Mute takes any number other than 0 as true, while Align below is true only if its low byte
    // is 1.
    row("Mute: any number but 0", "Config", "Mute", "-7", true, "1");
    row("Mute: no number", "Config", "Mute", "yes", false, "0");
    row("Align 1", "Config", "Align", "1", true, "1");
    // 257 is 0x101, whose low byte is 1, so it reads as true and is written back as plain "1".
    row("Align: only the low byte counts", "Config", "Align", "257", true, "1");
    row("Align 2 is no grid", "Config", "Align", "2", false, "0");
    row("Zoom set", "Config", "Zoom", "150", 150, "150");
    row("Zoom: no number", "Config", "Zoom", "big", 100, "100");
    // The stored range is 1 to 4, read as 0 to 3. Numbers outside it, such as 0 and 5 in the next
    // rows, fall back to the first pane instead of to the nearest one.
    row("Audio 4: the last pane", "Config", "Audio", "4", 3, "4");
    row("Audio 0", "Config", "Audio", "0", 0, "1");
    row("Audio 5", "Config", "Audio", "5", 0, "1");
    row("Audio: no number", "Config", "Audio", "two", 0, "1");
    row("Left negative", "Config", "Left", "-20", -20, "-20");
    // Exponent notation is not a number here: "1e3" gives the default 0, neither 1 nor 1000.
    row("Top: no number", "Config", "Top", "1e3", 0, "0");
    row("On, third pane", "Cam3", "On", "1", true, "1");
    row("On: no number", "Cam3", "On", "on", false, "0");
    row("Channel, last pane", "Cam4", "Channel", "Door", QString("Door"), "Door");
}

// Each key reads its stored text into a typed value, mending what it cannot
// use, and stores that value back as text.
void TestSettings::keys()
{
    QFETCH(QString, section);
    QFETCH(QString, name);
    QFETCH(QString, stored);
    QFETCH(QVariant, value);
    QFETCH(QString, written);
    const QString key = "Software\\Quadview\\" + section;
    // "Cam3" leaves "3" after mid(3) and becomes pane index 2. Sections without a pane use 0.
    const int pane = section.startsWith("Cam") ? section.mid(3).toInt() - 1 : 0;
    MemoryRegistryStore store;
    // Without a stored text not even the key is created, so the default rows start from an empty
    // store.
    if (!stored.isNull())
        seed(store, key, name, reg::REG_SZ, sz(stored));
    Settings profile(store, QString());
    const AnyKey &any = everyKey().at(name);
    const QVariant read = any.read(profile, pane);
    // The types are compared first because QVariant can call numbers of different types equal,
    // such as true and 1.
    QCOMPARE(read.metaType(), value.metaType());
    QCOMPARE(read, value);
    // Writes back what was read, not what was stored, so a mended value replaces the bad text:
    // Audio "5" reads as 0 and is stored as "1".
    any.write(profile, read, pane);
    QCOMPARE(support::storedText(store, key, name), written);
    // The text just written must read as the same value, which catches a write and a read that
    // disagree on form, such as counting from 0 in one and from 1 in the other.
    QCOMPARE(any.read(profile, pane), value);
}

// Zoom shows how integer text is parsed, because its default of 100 stands out: the rows that
// expect 100 hold text that is refused. No row's text spells 100 itself, so a refusal cannot be
// mistaken for a parsed number.
void TestSettings::integerText_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("zoom");
    QTest::newRow("junk") << "abc" << 100;
    // Blanks are accepted before a number but not after it.
    QTest::newRow("trailing space") << "150 " << 100;
    // A minus sign works before decimal digits only; followed by a hexadecimal prefix it makes the
    // text invalid.
    QTest::newRow("sign before hex") << "-$96" << 100;
    QTest::newRow("empty") << "" << 100;
    QTest::newRow("leading spaces") << "   150" << 150;
    QTest::newRow("plus") << "+150" << 150;
    // The number is returned as parsed, with no lower limit on the zoom.
    QTest::newRow("minus") << "-150" << -150;
    // The prefixes $, 0x, 0X, x and X all mark hexadecimal: 96 is 9 * 16 + 6 = 150.
    QTest::newRow("dollar") << "$96" << 150;
    QTest::newRow("0x") << "0x96" << 150;
    QTest::newRow("0X") << "0X96" << 150;
    QTest::newRow("x") << "x96" << 150;
    QTest::newRow("X lower digits") << "Xff" << 255;
    QTest::newRow("max") << "2147483647" << 2147483647;
    // 2147483648 does not fit in an int, so the literal is negated as long long and only then
    // narrowed.
    QTest::newRow("min") << "-2147483648" << int(-2147483648LL);
    QTest::newRow("above max") << "2147483648" << 100;
    QTest::newRow("below min") << "-2147483649" << 100;
    // Hexadecimal text may fill all 32 bits and is then taken as signed, giving -1, while decimal
    // text must stay within the signed range.
    QTest::newRow("all ones") << "$FFFFFFFF" << -1;
    // Length is judged without leading zeros: these twelve digits amount to 0x96, whereas the nine
    // significant digits of the next row need more than 32 bits.
    QTest::newRow("leading zeros do not count") << "$000000000096" << 150;
    QTest::newRow("nine digits") << "$100000000" << 100;
    QTest::newRow("prefix alone") << "0x" << 100;
    QTest::newRow("sign alone") << "-" << 100;
    QTest::newRow("tab is no space") << "\t150" << 100;
    QTest::newRow("zero") << "0" << 0;
}

void TestSettings::integerText()
{
    QFETCH(QString, stored);
    QFETCH(int, zoom);
    MemoryRegistryStore store;
    seed(store, kConfigKey, "Zoom", reg::REG_SZ, sz(stored));
    Settings profile(store, QString());
    QCOMPARE(profile.value(Settings::zoom), zoom);
}

// The text must be a number, and any but 0 is true. The word "true" is not a number, so it gives
// the default, false.
void TestSettings::booleans_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("value");
    QTest::newRow("1") << "1" << true;
    QTest::newRow("0") << "0" << false;
    QTest::newRow("2") << "2" << true;
    QTest::newRow("-1") << "-1" << true;
    QTest::newRow("text true") << "true" << false;
}

void TestSettings::booleans()
{
    QFETCH(QString, stored);
    QFETCH(bool, value);
    MemoryRegistryStore store;
    seed(store, kConfigKey, "Mute", reg::REG_SZ, sz(stored));
    // The same text goes to a value of pane 1, stored under Cam2, so that a program-wide and a
    // per-pane boolean are held to the same rule.
    seed(store, "Software\\Quadview\\Cam2", "On", reg::REG_SZ, sz(stored));
    Settings profile(store, QString());
    QCOMPARE(profile.value(Settings::mute), value);
    QCOMPARE(profile.value(Settings::paneOn, 1), value);
}

// The zoom column counts only where no error is expected; the 0 in the error rows is a filler that
// is never compared.
void TestSettings::valueTypes_data()
{
    QTest::addColumn<quint32>("type");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("zoom");
    // The four bytes are 150 in little-endian order. Even a usable number is refused if it is not
    // stored as text.
    QTest::newRow("dword") << quint32(reg::REG_DWORD) << QByteArray("\x96\0\0\0", 4) << "Invalid data type for 'Zoom'"
                           << 0;
    QTest::newRow("binary") << quint32(reg::REG_BINARY) << QByteArray("150") << "Invalid data type for 'Zoom'" << 0;
    // A value without data counts as missing, whatever its type, so it gives the default instead
    // of the type error.
    QTest::newRow("empty dword") << quint32(reg::REG_DWORD) << QByteArray() << "" << 100;
    QTest::newRow("empty binary") << quint32(reg::REG_BINARY) << QByteArray() << "" << 100;
    QTest::newRow("empty sz") << quint32(reg::REG_SZ) << QByteArray() << "" << 100;
    QTest::newRow("expand sz") << quint32(reg::REG_EXPAND_SZ) << sz("200") << "" << 200;
}

void TestSettings::valueTypes()
{
    QFETCH(quint32, type);
    QFETCH(QByteArray, data);
    QFETCH(QString, error);
    QFETCH(int, zoom);
    MemoryRegistryStore store;
    seed(store, kConfigKey, "Zoom", type, data);
    Settings profile(store, QString());
    // Stays 0 if the read throws, so it is compared only in the rows that expect success.
    int read = 0;
    QCOMPARE(errorOf([&] { read = profile.value(Settings::zoom); }), error);
    if (error.isEmpty())
        QCOMPARE(read, zoom);

    // With the fetch made to fail, the dword and binary rows must report that failure too and not
    // their type, so the data is fetched before the type is judged. Only values that hold data are
    // expected to fail.
    store.failGetValue(kConfigKey, "Zoom");
    if (!data.isEmpty())
        QCOMPARE(errorOf([&] { profile.value(Settings::zoom); }), QString("Failed to get data for 'Zoom'"));
}

// The text comes back with %HOME% in it: expandable strings are read like plain ones, with no
// environment lookup.
void TestSettings::expandSzUnexpanded()
{
    MemoryRegistryStore store;
    seed(store, "Software\\Quadview\\Cam1", "Channel", reg::REG_EXPAND_SZ, sz("%HOME%\\cam"));
    Settings profile(store, QString());
    QCOMPARE(profile.value(Settings::paneChannel, 0), QString("%HOME%\\cam"));
}

void TestSettings::deniedSubkey()
{
    MemoryRegistryStore store;
    seed(store, "Software\\Quadview\\Cam1", "On", reg::REG_SZ, sz("1"));
    seed(store, "Software\\Quadview\\Cam1", "Channel", reg::REG_SZ, sz("Door"));
    // Denied only after seeding, so the key holds "1" and "Door" and the defaults below show that
    // it could not be read.
    store.denyKey("Software\\Quadview\\Cam1");
    Settings profile(store, QString());
    QCOMPARE(profile.value(Settings::paneOn, 0), false);
    QCOMPARE(profile.value(Settings::paneChannel, 0), QString());
    // Reading a denied key quietly gives defaults, but writing to it must throw, so that a lost
    // change is noticed. The message names the subkey alone, not its full path.
    QCOMPARE(errorOf([&] { profile.setValue(Settings::paneOn, true, 0); }), QString("Failed to create key Cam1"));
    // Other keys are unaffected.
    profile.setValue(Settings::paneOn, true, 1);
    QCOMPARE(profile.value(Settings::paneOn, 1), true);
}

void TestSettings::rootKeyUnavailable()
{
    // Without Software\Quadview the subkeys are taken from the hive itself.
    MemoryRegistryStore store;
    // The value itself is never read; seeding it makes sure the root key exists before access to
    // it is denied.
    seed(store, "Software\\Quadview", "x", reg::REG_SZ, sz("1"));
    store.denyKey("Software\\Quadview");
    seed(store, "Config", "Zoom", reg::REG_SZ, sz("150"));
    Settings profile(store, QString());
    QCOMPARE(profile.value(Settings::zoom), 150);
    profile.setValue(Settings::audio, 2); // the third pane
    // Pane index 2 is stored as "3" under the bare Config key. If the value is missing, value_or
    // gives an empty array, and the comparison fails with a readable message.
    QCOMPARE(store.getValue("Config", "Audio").value_or(QByteArray()), sz("3"));
}

void TestSettings::firstRunCreatesKeyAndDefaults()
{
    QTemporaryDir dir;
    // The quadview folder does not exist yet, so the store has to make it before it can save
    // anything.
    const QString regFile = dir.filePath("quadview/user.reg");
    {
        // The inner scope destroys the store and the Settings before the file is opened again, so
        // the check at the end sees only what reached the disk.
        FileRegistryStore store(regFile);
        Settings profile(store, dir.filePath("quadview.ini"));
        QCOMPARE(profile.value(Settings::alwaysOnTop), false);
        QCOMPARE(profile.value(Settings::mute), false);
        QCOMPARE(profile.value(Settings::grid), false);
        QCOMPARE(profile.value(Settings::zoom), 100);
        QCOMPARE(profile.value(Settings::audio), 0);
        QCOMPARE(profile.value(Settings::left), 0);
        QCOMPARE(profile.value(Settings::top), 0);
        for (int pane = 0; pane < 4; ++pane) {
            QCOMPARE(profile.value(Settings::paneOn, pane), false);
            QCOMPARE(profile.value(Settings::paneChannel, pane), QString());
        }
        // The list starts with an entry so that an empty result proves loadChannels clears it,
        // even though quadview.ini does not exist.
        ChannelList list = ChannelList::fromLines({"stale=1"});
        profile.loadChannels(list);
        QVERIFY(list.isEmpty());
    }
    FileRegistryStore reopened(regFile);
    // No setValue was called, so the key must have been created just by opening and reading the
    // settings.
    QVERIFY(reopened.openKey("Software\\Quadview"));
}

void TestSettings::profileNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("allowed");
    for (const QString &name :
         {u"left"_qs, u"Left monitor"_qs, u"2"_qs, u"hall/door"_qs, u"Küche"_qs, u" spaced "_qs, u"x=y"_qs,
          u"\"quoted\""_qs, u";not a comment"_qs, u"@"_qs, u"-"_qs, u"Config"_qs, u"HKEY_LOCAL_MACHINE"_qs})
        QTest::newRow(qPrintable("'" + name + "'")) << name << true;
    // What would end the key's part of the path or its header line.
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("a backslash") << u"a\\b"_qs << false;
    QTest::newRow("a backslash alone") << u"\\"_qs << false;
    QTest::newRow("a closing bracket") << u"a]"_qs << false;
    QTest::newRow("an opening bracket") << u"[a"_qs << false;
    QTest::newRow("a line break") << u"a\nb"_qs << false;
    QTest::newRow("a carriage return") << u"a\rb"_qs << false;
    QTest::newRow("a tab") << u"a\tb"_qs << false;
    QTest::newRow("a zero") << QString(QChar(0)) + u"x"_qs << false;
    QTest::newRow("DEL") << u"a\x7f"_qs << false;
    QTest::newRow("a C1 control") << u"a\u0085"_qs << false;
}

// A name that is allowed keeps its profile's values under its own key,
// read back from the file by a fresh store without any damage; the
// default profile's values stay as they are.
void TestSettings::profileNames()
{
    QFETCH(QString, name);
    QFETCH(bool, allowed);
    QCOMPARE(settings::isProfileName(name), allowed);
    if (!allowed)
        return;
    QTemporaryDir dir;
    const QString regFile = dir.filePath("quadview/user.reg");
    {
        FileRegistryStore store(regFile);
        Settings(store, QString()).setValue(Settings::zoom, 75);
        Settings profile(store, QString(), name);
        QCOMPARE(profile.value(Settings::zoom), 100);
        profile.setValue(Settings::zoom, 150);
        profile.setValue(Settings::paneChannel, u"Door"_qs, 2);
    }
    FileRegistryStore store(regFile);
    QCOMPARE(store.takeRecoveryNotice(), QString());
    const QString key = "Software\\Quadview\\Profiles\\" + name;
    QCOMPARE(support::storedText(store, key + "\\Config", "Zoom"), u"150"_qs);
    QCOMPARE(support::storedText(store, key + "\\Cam3", "Channel"), u"Door"_qs);
    QCOMPARE(Settings(store, QString(), name).value(Settings::zoom), 150);
    QCOMPARE(Settings(store, QString()).value(Settings::zoom), 75);
    QCOMPARE(support::storedText(store, "Software\\Quadview\\Cam3", "Channel"), u"<none>"_qs);
}

void TestSettings::unusableSettingsFileReportedOnce()
{
    QTemporaryDir dir;
    const QString regFile = dir.filePath("quadview/user.reg");
    // A folder at the path of the file makes reading fail for every user, root included, which
    // removing permissions would not do.
    QVERIFY(QDir().mkpath(regFile)); // a folder in its place
    FileRegistryStore store(regFile);
    Settings profile(store, dir.filePath("quadview.ini"));
    const QString notice = profile.takeRecoveryNotice();
    QVERIFY2(notice.startsWith("The settings file " + regFile + " cannot be read (Is a directory)"),
             qPrintable(notice));
    // Taking the notice also clears it, so a second call gives nothing and the user is told once.
    QCOMPARE(profile.takeRecoveryNotice(), QString());
    // The program goes on with the defaults.
    QCOMPARE(profile.value(Settings::zoom), 100);
    QCOMPARE(profile.value(Settings::audio), 0);
    QCOMPARE(profile.value(Settings::paneOn, 0), false);
    // Reads go on with defaults, but a change that cannot be stored throws instead of being
    // dropped.
    QCOMPARE(errorOf([&] { profile.setValue(Settings::zoom, 150); }), QString("Failed to create key Config"));
    // The unreadable thing at the path must be left as it was, not moved away or replaced by a new
    // file.
    QVERIFY(QFileInfo(regFile).isDir());
}

void TestSettings::writesStoreText()
{
    QTemporaryDir dir;
    const QString regFile = dir.filePath("user.reg");
    {
        // Everything is written in this scope and read through a second store below, so the values
        // must survive being saved as text and parsed again.
        FileRegistryStore store(regFile);
        Settings p(store, QString());
        p.setValue(Settings::alwaysOnTop, true);
        p.setValue(Settings::mute, false);
        p.setValue(Settings::grid, true);
        p.setValue(Settings::zoom, 150);
        p.setValue(Settings::audio, 2);
        p.setValue(Settings::left, -20);
        p.setValue(Settings::top, 40);
        p.setValue(Settings::paneOn, true, 3);
        // Combines a non-ASCII letter with quotation marks, which the file format has to encode
        // and escape. Pane 3 lands in Cam4.
        p.setValue(Settings::paneChannel, u"Tür \"hinten\""_qs, 3);
    }
    FileRegistryStore store(regFile);
    QCOMPARE(store.getValue(kConfigKey, "Left").value_or(QByteArray()), sz("-20"));
    // Booleans are stored as text as well, which is the form the reading side demands.
    QCOMPARE(store.queryValue(kConfigKey, "AlwaysOnTop")->type, quint32(reg::REG_SZ));
    QCOMPARE(store.getValue(kConfigKey, "AlwaysOnTop").value_or(QByteArray()), sz("1"));
    QCOMPARE(store.getValue(kConfigKey, "Align").value_or(QByteArray()), sz("1"));
    QCOMPARE(store.getValue(kConfigKey, "Audio").value_or(QByteArray()), sz("3"));
    QCOMPARE(store.getValue("Software\\Quadview\\Cam4", "On").value_or(QByteArray()), sz("1"));
    Settings p(store, QString());
    QCOMPARE(p.value(Settings::alwaysOnTop), true);
    QCOMPARE(p.value(Settings::mute), false);
    QCOMPARE(p.value(Settings::grid), true);
    QCOMPARE(p.value(Settings::zoom), 150);
    QCOMPARE(p.value(Settings::audio), 2);
    QCOMPARE(p.value(Settings::left), -20);
    QCOMPARE(p.value(Settings::top), 40);
    QCOMPARE(p.value(Settings::paneOn, 3), true);
    QCOMPARE(p.value(Settings::paneChannel, 3), u"Tür \"hinten\""_qs);
}

// Only what follows the last dot of the file name is replaced. A dot in a folder name must not
// count, or "/opt/qv-1.0/quadview" would be cut to "/opt/qv-1.ini".
void TestSettings::channelFilePath_data()
{
    QTest::addColumn<QString>("exe");
    QTest::addColumn<QString>("ini");
    QTest::newRow("no extension") << "/opt/qv/build/quadview"
                                  << "/opt/qv/build/quadview.ini";
    QTest::newRow("extension replaced") << "/opt/qv/quadview.bin"
                                        << "/opt/qv/quadview.ini";
    QTest::newRow("last dot only") << "/opt/qv/quad.view.x"
                                   << "/opt/qv/quad.view.ini";
    QTest::newRow("dot in folder") << "/opt/qv-1.0/quadview"
                                   << "/opt/qv-1.0/quadview.ini";
}

void TestSettings::channelFilePath()
{
    QFETCH(QString, exe);
    QFETCH(QString, ini);
    QCOMPARE(settings::channelFileFor(exe), ini);
}

void TestSettings::channelFileChoice_data()
{
    QTest::addColumn<bool>("readOnly");     // the program's folder refuses new files
    QTest::addColumn<QString>("place");     // "": a build; "prefix", "relocated": installed; "foreign": not ours
    QTest::addColumn<QByteArray>("beside"); // quadview.ini beside the program; null: none
    QTest::addColumn<QByteArray>("own");    // quadview.ini in the configuration folder; null: none
    QTest::addColumn<bool>("chosenBeside");
    QTest::addColumn<QByteArray>("ownAfter");
    QTest::addColumn<QString>("why"); // what the log gives as the reason

    const QByteArray list = "[CHANNELS]\nDoor=rtsp://door/live\n";
    const QByteArray mine = "[CHANNELS]\nMine=http://mine\n";
    const QString writable = "its folder is writable";
    const QString readOnly = "is not writable";
    const QString installed = "is installed under";
    QTest::newRow("writable folder") << false << "" << QByteArray() << QByteArray() << true << QByteArray() << writable;
    QTest::newRow("writable folder, lists in both places") << false << "" << list << mine << true << mine << writable;
    QTest::newRow("read-only folder, no list")
        << true << "" << QByteArray() << QByteArray() << false << QByteArray() << readOnly;
    QTest::newRow("read-only folder, first start copies the list beside")
        << true << "" << list << QByteArray() << false << list << readOnly;
    QTest::newRow("read-only folder, the user's own list stays")
        << true << "" << list << mine << false << mine << readOnly;
    // Installed: never beside it, even for a user (root) who may write there.
    QTest::newRow("under the install prefix, no list")
        << false << "prefix" << QByteArray() << QByteArray() << false << QByteArray() << installed;
    QTest::newRow("under the install prefix, the list beside is copied")
        << false << "prefix" << list << QByteArray() << false << list << installed;
    QTest::newRow("installed elsewhere, beside its desktop entry")
        << false << "relocated" << QByteArray() << QByteArray() << false << QByteArray() << installed;
    QTest::newRow("a folder of another user's")
        << false << "foreign" << list << QByteArray() << false << list << "is not the user's";
}

void TestSettings::channelFileChoice()
{
    QFETCH(bool, readOnly);
    QFETCH(QString, place);
    QFETCH(QByteArray, beside);
    QFETCH(QByteArray, own);
    QFETCH(bool, chosenBeside);
    QFETCH(QByteArray, ownAfter);
    QFETCH(QString, why);
    QTemporaryDir dir;
    const QString programFolder = dir.filePath("opt/quadview/bin");
    const QString exe = programFolder + "/quadview";
    const QString configFolder = dir.filePath("home/.config/quadview");
    QVERIFY(QDir().mkpath(programFolder));
    settings::InstallLayout layout{"/nowhere/quadview", "org.example.Quadview.desktop"};
    if (place == "prefix")
        layout.prefix = dir.filePath("opt/quadview");
    if (place == "relocated") {
        QVERIFY(QDir().mkpath(dir.filePath("opt/quadview/share/applications")));
        QVERIFY(support::writeFile(dir.filePath("opt/quadview/share/applications/org.example.Quadview.desktop"), ""));
    }
    if (place == "foreign") {
        if (::geteuid() != 0)
            QSKIP("only root can give a folder to another user here");
        QCOMPARE(::chown(QFile::encodeName(programFolder).constData(), 65534, 65534), 0);
    }
    QVERIFY(QDir().mkpath(dir.filePath("home")));
    if (!beside.isNull())
        QVERIFY(support::writeFile(programFolder + "/quadview.ini", beside));
    if (!own.isNull()) {
        QVERIFY(QDir().mkpath(configFolder));
        QVERIFY(support::writeFile(configFolder + "/quadview.ini", own));
    }

    QString chosen;
    QString log;
    if (readOnly) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_LOGGING_RULES", "quadview.store.debug=true");
        const support::ReadOnlyRun run =
            support::runWithReadOnlyFolder(programFolder, STORE_PROBE, {"channel", exe, configFolder}, env);
        if (!run.ran)
            QSKIP(qPrintable("no folder here refuses writes to this user: " + run.how));
        QVERIFY2(run.exitCode == 0, run.err.constData());
        chosen = QString::fromLocal8Bit(run.out);
        log = QString::fromLocal8Bit(run.err);
    } else {
        support::LogCapture capture;
        chosen = settings::chooseChannelFile(exe, configFolder, layout);
        log = capture.lines().join('\n');
    }

    if (chosenBeside) {
        QCOMPARE(chosen, programFolder + "/quadview.ini");
        QVERIFY2(log.contains("beside the program: " + why), qPrintable(log));
        // The try leaves nothing behind.
        QCOMPARE(QDir(programFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 beside.isNull() ? QStringList() : QStringList{"quadview.ini"});
    } else {
        QCOMPARE(chosen, configFolder + "/quadview.ini");
        QVERIFY2(log.contains("the program's folder " + programFolder + " " + why), qPrintable(log));
        if (own.isNull()) { // made here, with each missing parent
            QCOMPARE(support::fileMode(configFolder), 0700);
            QCOMPARE(support::fileMode(dir.filePath("home/.config")), 0700);
        }
        if (!beside.isNull() && own.isNull())
            QVERIFY2(log.contains("starts as a copy of"), qPrintable(log));
    }
    if (ownAfter.isNull()) {
        QVERIFY(!QFileInfo::exists(configFolder + "/quadview.ini"));
    } else {
        QCOMPARE(support::readFile(configFolder + "/quadview.ini"), ownAfter);
        if (own.isNull())
            QCOMPARE(support::fileMode(configFolder + "/quadview.ini"), 0600);
    }
    if (!beside.isNull())
        QCOMPARE(support::readFile(programFolder + "/quadview.ini"), beside);
    if (chosenBeside && own.isNull())
        QVERIFY(!QFileInfo::exists(dir.filePath("home/.config")));
}

void TestSettings::settingsFolderNotWritableReported()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("quadview");
    const QString regFile = folder + "/user.reg";
    QVERIFY(QDir().mkpath(folder));
    // The file is valid and readable, so the notice can only come from the folder refusing writes.
    QVERIFY(support::writeFile(regFile,
                               "Windows Registry Editor Version 5.00\n\n"
                               "[HKEY_CURRENT_USER\\Software\\Quadview\\Config]\n\"Zoom\"=\"150\"\n"));
    const support::ReadOnlyRun run = support::runWithReadOnlyFolder(folder, STORE_PROBE, {"notice", regFile});
    if (!run.ran)
        QSKIP(qPrintable("no folder here refuses writes to this user: " + run.how));
    QVERIFY2(run.exitCode == 0, run.err.constData());
    const QString notice = QString::fromLocal8Bit(run.out);
    QVERIFY2(notice.startsWith("The settings file " + regFile + " cannot be written ("), qPrintable(notice));
    QVERIFY2(notice.endsWith("); changes to the settings will not be saved."), qPrintable(notice));
    // The system's reason depends on how the folder was closed: a read-only mount reports the file
    // system, other means report missing permission.
    QVERIFY2(notice.contains(run.how == "read-only bind mount" ? "Read-only file system" : "Permission denied"),
             qPrintable(notice + " / " + run.how));
}

void TestSettings::loadChannels()
{
    QTemporaryDir dir;
    const QString ini = dir.filePath("q.ini");
    // Far longer than a usual address, to show that a long value is not cut off when read.
    const QString longUrl = "http://host/" + QString(5000, 'x');
    // "A" is in another section and "Gone" has an empty URL, so both are left out, while an entry
    // with an empty name is kept. The last line loses the blanks around its name and value and
    // splits at the first "=", so its URL still contains "a=b".
    QVERIFY(support::writeFile(ini, "[Other]\nA=zzz\n[CHANNELS]\nDoor=rtsp://door\nGone=\n=http://empty-name\nLong="
                                        + longUrl.toUtf8() + "\nyard = http://yard/a=b \n"));
    MemoryRegistryStore store;
    Settings profile(store, ini);
    ChannelList list;
    profile.loadChannels(list);
    QCOMPARE(list.lines(),
             QStringList({"Door=rtsp://door", "=http://empty-name", "Long=" + longUrl, "yard=http://yard/a=b"}));

    Settings missing(store, dir.filePath("none.ini"));
    // The list is still full from the load above. A missing file must empty it without an error.
    missing.loadChannels(list);
    QVERIFY(list.isEmpty());
}

void TestSettings::saveChannels_data()
{
    QTest::addColumn<QStringList>("saved");
    QTest::addColumn<QStringList>("loaded");
    // "a" is the same name as "A" with letter case aside, so the first spelling, URL and position
    // stay and "a=2" is lost.
    QTest::newRow("case duplicates collapse to the first URL")
        << QStringList{"A=1", "a=2", "b=3"} << QStringList{"A=1", "b=3"};
    QTest::newRow("empty URL dropped at load") << QStringList{"a=", "b=2"} << QStringList{"b=2"};
    // The line splits at the first "=", into name "a" and URL "b=u", which join to the same text
    // again.
    QTest::newRow("= in name splits") << QStringList{"a=b=u"} << QStringList{"a=b=u"};
    QTest::newRow("empty name kept with later lines")
        << QStringList{"=x", "b=2", "c=3"} << QStringList{"=x", "b=2", "c=3"};
    // "plain" has no "=" and counts as an entry with an empty name and no URL, so the later "=x"
    // supplies the URL for it.
    QTest::newRow("line without = takes the empty name's URL")
        << QStringList{"plain", "=x", "b=2"} << QStringList{"=x", "b=2"};
    // Loading trims blanks around a plain value, as loadChannels() shows, so saving has to write
    // these URLs in a form that keeps their blanks and quotes.
    QTest::newRow("quotes and blanks survive")
        << QStringList{"q=\"quoted\"", "s= padded ", "t='x'"} << QStringList{"q=\"quoted\"", "s= padded ", "t='x'"};
    QTest::newRow("blanks around names trimmed") << QStringList{" cam =1"} << QStringList{"cam=1"};
    QTest::newRow("# starts a name, not a comment")
        << QStringList{"#2 Garage=u", " # b=2"} << QStringList{"#2 Garage=u", "# b=2"};
}

void TestSettings::saveChannels()
{
    QFETCH(QStringList, saved);
    QFETCH(QStringList, loaded);
    QTemporaryDir dir;
    MemoryRegistryStore store;
    Settings profile(store, dir.filePath("q.ini"));
    profile.saveChannels(ChannelList::fromLines(saved));
    ChannelList list;
    profile.loadChannels(list);
    QCOMPARE(list.lines(), loaded);
}

void TestSettings::saveKeepsOtherSections()
{
    QTemporaryDir dir;
    const QString ini = dir.filePath("q.ini");
    // The comment, the blank line and the sections on both sides must come through unchanged; only
    // the contents of [CHANNELS] are replaced, which is why "old" has to vanish.
    QVERIFY(support::writeFile(ini, "; my cameras\n[Before]\nx=1\n\n[CHANNELS]\nold=1\n[After]\ny=2\n"));
    MemoryRegistryStore store;
    Settings profile(store, ini);
    profile.saveChannels(ChannelList::fromLines(QStringList{"new=2"}));
    const QByteArray bytes = support::readFile(ini);
    QVERIFY(bytes.startsWith("; my cameras\n[Before]\nx=1\n\n[CHANNELS]\n"));
    QVERIFY(bytes.contains("new=2"));
    QVERIFY(!bytes.contains("old=1"));
    QVERIFY(bytes.contains("[After]\ny=2\n"));
}

void TestSettings::saveKeepsOtherLinesInPlace_data()
{
    // The file, the list as the editor leaves it, and the file after OK.
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QStringList>("edited");
    QTest::addColumn<QByteArray>("after");
    const QByteArray file =
        "[CHANNELS]\n; my cameras\nDoor = rtsp://door\n;Garage=rtsp://garage\nYard=http://yard\n"
        "not a channel\n\nHall=http://hall\n; the end\n\n[Other]\nx=1\n";
    const QStringList all{"Door=rtsp://door", "Yard=http://yard", "Hall=http://hall"};
    QTest::newRow("unchanged, byte for byte") << file << all << file;
    QTest::newRow("a channel removed") << file << QStringList{all[0], all[2]}
                                       << QByteArray(
                                              "[CHANNELS]\n; my cameras\nDoor = rtsp://door\n;Garage=rtsp://"
                                              "garage\nnot a channel\n\nHall=http://hall\n; the end\n\n"
                                              "[Other]\nx=1\n");
    QTest::newRow("sorted") << file << QStringList{all[2], all[0], all[1]}
                            << QByteArray(
                                   "[CHANNELS]\n; my cameras\nHall=http://hall\n; the end\nDoor = rtsp://door\n"
                                   ";Garage=rtsp://garage\nYard=http://yard\nnot a channel\n\n\n[Other]\nx=1\n");
    QTest::newRow("renamed, same URL") << file << QStringList{"Front=rtsp://door", all[1], all[2]}
                                       << QByteArray(file).replace("Door = rtsp://door", "Front=rtsp://door");
    QTest::newRow("URL edited") << file << QStringList{all[0], "Yard=http://yard/2", all[2]}
                                << QByteArray(file).replace("Yard=http://yard", "Yard=http://yard/2");
    QTest::newRow("added at the end") << file << all + QStringList{"Gate=http://gate"}
                                      << QByteArray(file).replace("; the end\n", "; the end\nGate=http://gate\n");
    QTest::newRow("all removed") << file << QStringList{}
                                 << QByteArray(
                                        "[CHANNELS]\n; my cameras\n;Garage=rtsp://garage\nnot a channel\n\n"
                                        "; the end\n\n[Other]\nx=1\n");
    QTest::newRow("second line of a name goes, its comment stays")
        << QByteArray("[CHANNELS]\nA=1\na=2\n; about a\nB=3\n") << QStringList{"A=1", "B=3"}
        << QByteArray("[CHANNELS]\nA=1\n; about a\nB=3\n");
    QTest::newRow("CRLF") << QByteArray("[CHANNELS]\r\n;c\r\nA=1\r\n") << QStringList{"A=1", "B=2"}
                          << QByteArray("[CHANNELS]\r\n;c\r\nA=1\r\nB=2\r\n");
}

void TestSettings::saveKeepsOtherLinesInPlace()
{
    QFETCH(QByteArray, before);
    QFETCH(QStringList, edited);
    QFETCH(QByteArray, after);
    QTemporaryDir dir;
    const QString ini = dir.filePath("q.ini");
    QVERIFY(support::writeFile(ini, before));
    MemoryRegistryStore store;
    Settings profile(store, ini);
    ChannelList list;
    profile.loadChannels(list);
    profile.saveChannels(ChannelList::fromLines(edited));
    QCOMPARE(support::readFile(ini), after);
    profile.loadChannels(list);
    QCOMPARE(list.lines(), edited);
}

void TestSettings::windows1252Letters()
{
    // A list written on Windows in its ANSI code page: read with its letters,
    // written back as UTF-8 with the same letters, never U+FFFD.
    QTemporaryDir dir;
    const QString ini = dir.filePath("q.ini");
    QVERIFY(support::writeFile(ini,
                               "[CHANNELS]\r\nCaf\xe9=rtsp://h/caf\xe9\r\n;Gar\xe7"
                               "age\r\n[CLOSE-UP]\r\n"
                               "Caf\xe9=rtsp://h/\x80\r\n[Other]\r\nna\xefve=1\r\n"));
    MemoryRegistryStore store;
    Settings profile(store, ini);
    ChannelList list;
    profile.loadChannels(list);
    QCOMPARE(list.lines(), QStringList{u"Café=rtsp://h/café"_qs});
    QCOMPARE(list.closeUpOf(u"Café"_qs), u"rtsp://h/€"_qs);
    profile.saveChannels(list);
    QCOMPARE(support::readFile(ini),
             u"[CHANNELS]\r\nCafé=rtsp://h/café\r\n;Garçage\r\n[CLOSE-UP]\r\n"
             u"Café=rtsp://h/€\r\n[Other]\r\nnaïve=1\r\n"_qs.toUtf8());
    ChannelList back;
    profile.loadChannels(back);
    QCOMPARE(back, list);
}

void TestSettings::passwordsMakeTheFilePrivate_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QStringList>("saved");
    QTest::addColumn<int>("modeAtStart"); // after loading, of a 0644 file
    QTest::addColumn<int>("modeSaved");
    QTest::newRow("no password") << QByteArray("[CHANNELS]\nA=rtsp://cam/1\n") << QStringList{"A=rtsp://cam/2"} << 0644
                                 << 0644;
    QTest::newRow("a user but no password")
        << QByteArray("[CHANNELS]\nA=rtsp://admin@cam/1\n") << QStringList{"A=rtsp://admin@cam/2"} << 0644 << 0644;
    QTest::newRow("a password in the list") << QByteArray("[CHANNELS]\nA=rtsp://admin:S3cret!@cam/1\n")
                                            << QStringList{"A=rtsp://admin:S3cret!@cam/1"} << 0600 << 0600;
    QTest::newRow("a password typed in the editor")
        << QByteArray("[CHANNELS]\nA=rtsp://cam/1\n") << QStringList{"A=rtsp://admin:pw@cam/1"} << 0644 << 0600;
    QTest::newRow("a password in a close-up address")
        << QByteArray("[CHANNELS]\nA=rtsp://cam/1\n[CLOSE-UP]\nA=rtsp://u:p@cam/hd\n") << QStringList{"A=rtsp://cam/1"}
        << 0600 << 0644; // the close-up address goes with a list that has none
    QTest::newRow("a password in a camera address")
        << QByteArray("[CHANNELS]\nA=rtsp://cam/1\n[ONVIF]\nA=http://u:p@cam/onvif/device_service\n")
        << QStringList{"A=rtsp://cam/1"} << 0600 << 0644; // likewise
    QTest::newRow("a password in another section")
        << QByteArray("[CHANNELS]\nA=rtsp://cam/1\n[Mine]\nx=http://u:p@h/\n") << QStringList{"A=rtsp://cam/2"} << 0600
        << 0600;
}

void TestSettings::passwordsMakeTheFilePrivate()
{
    QFETCH(QByteArray, before);
    QFETCH(QStringList, saved);
    QFETCH(int, modeAtStart);
    QFETCH(int, modeSaved);
    QTemporaryDir dir;
    const QString ini = dir.filePath("q.ini");
    QVERIFY(support::writeFile(ini, before));
    QVERIFY(QFile::setPermissions(ini, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    QCOMPARE(support::fileMode(ini), 0644);
    MemoryRegistryStore store;
    Settings profile(store, ini);
    ChannelList list;
    support::LogCapture log;
    profile.loadChannels(list);
    QCOMPARE(support::fileMode(ini), modeAtStart);
    QCOMPARE(log.matching("quadview.store", {ini, "holds a password", "mode 644", "readable by you alone"}).size(),
             modeAtStart == 0600 ? 1 : 0);

    QVERIFY(QFile::setPermissions(ini, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    ChannelList edited = ChannelList::fromLines(saved);
    profile.saveChannels(edited);
    QCOMPARE(support::fileMode(ini), modeSaved);
}

void TestSettings::leftoversOfTheChannelFile()
{
    // What a killed write left is removed at the next start once it is old
    // enough to be no running write's; a fresh one stays.
    QTemporaryDir dir;
    const QString ini = dir.filePath("q.ini");
    QVERIFY(support::writeFile(ini, "[CHANNELS]\nA=1\n"));
    const QString old = dir.filePath(".q.ini.Ab12Cd");
    const QString fresh = dir.filePath(".q.ini.Ef34Gh");
    QVERIFY(support::writeFile(old, "[CHANNELS]\nA="));
    QVERIFY(support::writeFile(fresh, "[CHANNELS]\nA="));
    const QDateTime longAgo = QDateTime::currentDateTime().addSecs(-3600);
    QFile oldFile(old);
    QVERIFY(oldFile.open(QIODevice::ReadWrite));
    QVERIFY(oldFile.setFileTime(longAgo, QFileDevice::FileModificationTime));
    oldFile.close();
    MemoryRegistryStore store;
    ChannelList list;
    Settings(store, ini).loadChannels(list);
    QVERIFY(!QFile::exists(old));
    QVERIFY(QFile::exists(fresh));
    QCOMPARE(list.lines(), QStringList{"A=1"});
}

void TestSettings::addressSections_data()
{
    QTest::addColumn<QString>("section");
    QTest::addColumn<int>("extra");
    QTest::newRow("close-up addresses") << "CLOSE-UP" << int(ChannelList::Extra::CloseUp);
    QTest::newRow("camera addresses") << "ONVIF" << int(ChannelList::Extra::Onvif);
}

// A channel's addresses other than its stream come only for listed
// channels, under the channel's name; saved, they follow [CHANNELS] in its
// order, in a new file made 0600.
void TestSettings::addressSections()
{
    QFETCH(QString, section);
    QFETCH(int, extra);
    QTemporaryDir dir;
    const QString ini = dir.filePath("q.ini");
    const QByteArray head = "[" + section.toUtf8() + "]\n";
    QVERIFY(support::writeFile(ini, head
                                        + "Gone=http://gone/hd\nYard=http://yard/hd\nDOOR=rtsp://door/main\n"
                                          "yard=\n[CHANNELS]\nYard=http://yard/sd\nDoor=rtsp://door/sub\n"));
    MemoryRegistryStore store;
    ChannelList list;
    Settings(store, ini).loadChannels(list);
    QCOMPARE(list.extras(ChannelList::Extra(extra)),
             QList<Channel>({{"Yard", "http://yard/hd"}, {"Door", "rtsp://door/main"}}));
    for (int e = 0; e < ChannelList::kExtras; ++e) {
        if (e != extra)
            QVERIFY(list.extras(ChannelList::Extra(e)).isEmpty());
    }

    const QString fresh = dir.filePath("fresh.ini");
    Settings(store, fresh).saveChannels(list);
    QCOMPARE(support::readFile(fresh), "[CHANNELS]\nYard=http://yard/sd\nDoor=rtsp://door/sub\n" + head
                                           + "Yard=http://yard/hd\nDoor=rtsp://door/main\n");
    QCOMPARE(support::fileMode(fresh), 0600);
    ChannelList back;
    Settings(store, fresh).loadChannels(back);
    QCOMPARE(back, list);
}

// Motion settings likewise, each line kept as written, even one that is no
// setting (it reads as the default), a comment after the line it followed;
// no line once a channel's setting is the default.
void TestSettings::motionSection()
{
    QTemporaryDir dir;
    const QString ini = dir.filePath("q.ini");
    QVERIFY(support::writeFile(ini,
                               "[CHANNELS]\nYard=http://yard/sd\nDoor=rtsp://door/sub\n"
                               "[MOTION]\nGone=low\nDOOR=high,notify\nYard=medium\n;a comment\n"));
    MemoryRegistryStore store;
    ChannelList list;
    Settings(store, ini).loadChannels(list);
    QCOMPARE(list.motionOf("Door"), (stream::MotionSetting{stream::MotionLevel::High, true}));
    QCOMPARE(list.motionOf("Yard"), stream::MotionSetting());

    list.setMotion("Door", {stream::MotionLevel::Off, false});
    Settings(store, ini).saveChannels(list);
    QCOMPARE(support::readFile(ini), QByteArray("[CHANNELS]\nYard=http://yard/sd\nDoor=rtsp://door/sub\n"
                                                "[MOTION]\nYard=medium\n;a comment\nDoor=off\n"));
    ChannelList back;
    Settings(store, ini).loadChannels(back);
    QCOMPARE(back, list);

    back.setMotion("Door", {});
    back.setExtra(ChannelList::Extra::Motion, "Yard", QString());
    Settings(store, ini).saveChannels(back);
    QVERIFY2(!support::readFile(ini).contains("Yard=medium"), support::readFile(ini).constData());
    QVERIFY2(!support::readFile(ini).contains("Door=off"), support::readFile(ini).constData());
}

void TestSettings::saveLeavesOutWhatTheFileCannotHold()
{
    QTemporaryDir dir;
    MemoryRegistryStore store;
    Settings profile(store, dir.filePath("q.ini"));
    // A line break in a name or a URL and a name starting with "[" cannot be written. "d=4" stands
    // after them to show that saving does not stop at the first bad line.
    const QStringList lines{"a=1", "bad\nname=2", "[sec]=3", "c=multi\nline", "d=4"};
    // The error names just the first channel left out, and it is thrown although the others are
    // saved, so callers must not take it to mean that nothing was written.
    QCOMPARE(errorOf([&] { profile.saveChannels(ChannelList::fromLines(lines)); }),
             QString("Channel \"bad\nname\" cannot be stored in the channel file"));
    ChannelList list;
    profile.loadChannels(list);
    QCOMPARE(list.lines(), QStringList({"a=1", "d=4"}));
}

void TestSettings::saveFailureReportsPath()
{
    QTemporaryDir dir;
    QVERIFY(support::writeFile(dir.filePath("file"), "x"));
    const QString ini = dir.filePath("file/q.ini"); // its folder is a file
    MemoryRegistryStore store;
    Settings profile(store, ini);
    QCOMPARE(errorOf([&] { profile.saveChannels(ChannelList::fromLines(QStringList{"a=1"})); }),
             "Unable to write to " + ini);
}

// What a load gives back after saving any list: lines the file cannot hold
// left out, names trimmed, one line per name (letter case aside) with the URL
// of the first line of that name that has one, empty URLs dropped.
static QStringList expectedAfterRoundTrip(const QStringList &saved)
{
    // Strips spaces and tabs only. QString::trimmed() would also take line breaks off the ends,
    // and a name that the file cannot hold would then wrongly pass the check below.
    auto trimmed = [](QString s) {
        while (!s.isEmpty() && (s.front() == u' ' || s.front() == u'\t'))
            s.remove(0, 1);
        while (!s.isEmpty() && (s.back() == u' ' || s.back() == u'\t'))
            s.chop(1);
        return s;
    };
    QStringList names, urls;
    QList<bool> hasUrl;
    for (const QString &line : saved) {
        const QString name = trimmed(Channel::fromLine(line).name);
        const QString url = Channel::fromLine(line).url.value_or(QString());
        // Lines that cannot be stored are dropped before names are compared, so they do not claim
        // a name: a refused "a" line leaves a later "a=1" in place.
        if (!IniFile::canHoldKey(name) || !IniFile::canHoldValue(url))
            continue;
        int found = -1;
        for (int i = 0; i < names.size(); ++i) {
            if (text::sameText(names[i], name)) {
                found = i;
                break;
            }
        }
        if (found < 0) {
            names << name;
            urls << url;
            // Asks for an "=", not for a non-empty URL. With "a=" and then "a=2" the first line
            // already settles the URL as empty, so the second is ignored and the name is dropped
            // at the end.
            hasUrl << line.contains(u'=');
        } else if (!hasUrl[found] && line.contains(u'=')) {
            // Only the URL is filled in; the name keeps the spelling and position of its first
            // line.
            urls[found] = url;
            hasUrl[found] = true;
        }
    }
    QStringList out;
    for (int i = 0; i < names.size(); ++i) {
        if (!urls[i].isEmpty())
            out << names[i] + u'=' + urls[i];
    }
    return out;
}

// Saves random lists and compares each load with the simple model above. All rounds share one
// file, so entries left over from an earlier round would show up as a mismatch.
void TestSettings::roundTripProperty()
{
    // Mostly characters with a meaning in the file format, plus letters in both cases so that
    // equal names come up often. The empty entry adds nothing and makes for shorter texts.
    const QStringList alphabet{"=",     "[",     "]", ";", "#", " ", "\t", "\"", "'", "\n",     "\r",
                               u"ä"_qs, u"Ä"_qs, "a", "A", "b", "B", "/",  ":",  "",  u"日"_qs, "x"};
    // The fixed seed gives the same lists on each run, so a failure can be repeated.
    QRandomGenerator rng(20261215);
    auto randomText = [&](int maxLen) {
        QString s;
        // bounded() excludes its upper limit, so the 1 is added to let the full length occur.
        const int len = int(rng.bounded(maxLen + 1));
        for (int i = 0; i < len; ++i)
            s += alphabet.at(int(rng.bounded(alphabet.size())));
        return s;
    };
    QTemporaryDir dir;
    MemoryRegistryStore store;
    Settings profile(store, dir.filePath("q.ini"));
    for (int round = 0; round < 300; ++round) {
        QStringList saved;
        const int n = int(rng.bounded(8));
        for (int i = 0; i < n; ++i)
            saved << randomText(6);
        // A refused line makes the save throw, which is expected here. The test goes on to the
        // load because the remaining lines must have been written all the same.
        try {
            profile.saveChannels(ChannelList::fromLines(saved));
        } catch (const AppError &e) {
            QVERIFY2(e.message().startsWith("Channel \""), qPrintable(e.message()));
        }
        ChannelList loaded;
        profile.loadChannels(loaded);
        QCOMPARE(loaded.lines(), expectedAfterRoundTrip(saved));
    }
}

// Also a guard on running time: comparing each name with all earlier ones would take about 5
// billion comparisons for 100000 lines.
void TestSettings::manyChannels()
{
    QTemporaryDir dir;
    MemoryRegistryStore store;
    Settings profile(store, dir.filePath("q.ini"));
    QStringList lines;
    // The names are all different but the URLs repeat after 65536 lines, so entries with the same
    // URL must not be merged. For i = 99999 the two numbers are 390 % 256 = 134 and 159.
    for (int i = 0; i < 100000; ++i)
        lines << QStringLiteral("Camera %1=rtsp://10.0.%2.%3/live").arg(i).arg(i / 256 % 256).arg(i % 256);
    profile.saveChannels(ChannelList::fromLines(lines));
    ChannelList loaded;
    profile.loadChannels(loaded);
    // The count is compared first, so lost entries show up as a plain number before the long lists
    // are compared.
    QCOMPARE(loaded.count(), 100000);
    QCOMPARE(loaded.lines(), lines);
}

// A change of the channel file (what --add-camera makes) holds the file's
// lock from its read to its write, so no other writer comes between; the
// lock is free again after it. A change that answers false writes nothing.
void TestSettings::channelWritesTakeTurns_data()
{
    QTest::addColumn<bool>("keep");
    QTest::addColumn<QByteArray>("saved");
    QTest::newRow("kept") << true << QByteArray("[CHANNELS]\nA=a\nB=b\nO=o\n");
    QTest::newRow("given up") << false << QByteArray("[CHANNELS]\nA=a\nB=b\n");
}

void TestSettings::channelWritesTakeTurns()
{
    QFETCH(bool, keep);
    QFETCH(QByteArray, saved);
    QTemporaryDir dir;
    const QString ini = dir.filePath("quadview.ini");
    const QString lock = ini + ".lock";
    QVERIFY(support::writeFile(ini, "[CHANNELS]\nA=a\nB=b\n"));
    bool busy = false;
    bool locked = false;
    const bool written = settings::changeChannelFile(ini, [&](ChannelList &now) {
        files::FileLock other;
        locked = !other.tryAcquire(lock, &busy);
        now.add(Channel::typed("O", "o"));
        return keep;
    });
    QVERIFY(locked);
    QVERIFY(busy);
    QCOMPARE(written, keep);
    QCOMPARE(support::readFile(ini), saved);
    files::FileLock after;
    QVERIFY(after.tryAcquire(lock, &busy));
}

// Runs the tests with a QCoreApplication, so no display is needed. The .moc file is included
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
