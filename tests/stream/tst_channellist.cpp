// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/text/AppError.h"
#include "stream/ChannelList.h"

#include <QtTest>

#include <algorithm>
#include <array>

// Checks a list of channels held as "name=URL" lines: reading and looking up lines, editing by
// index, naming new channels, and merging two edits of one base. Names are compared without regard
// to case, and many rows pin down what follows when a name is listed twice or renamed. Each _data
// slot fills a table, and the slot it is named after runs once per row on values built afresh, so
// no state passes between rows. The merge test writes its lists as tagged lines, which two helpers
// turn into lists and back.
class TestChannelList : public QObject {
    Q_OBJECT
private slots:
    // Qt Test finds a data slot by the test's name plus "_data", so the two must be renamed
    // together or QFETCH finds no columns.
    void lookup_data();
    void lookup();
    void nameOfLine();
    void indexChecked();
    void ownSettingsFollowTheirChannels_data();
    void ownSettingsFollowTheirChannels();
    void motionSettings_data();
    void motionSettings();
    void newChannelNames_data();
    void newChannelNames();
    void namesFromADevice_data();
    void namesFromADevice();
    void mergeOfTwoEdits_data();
    void mergeOfTwoEdits();
};

void TestChannelList::lookup_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("url");
    const QStringList cams{"Door=rtsp://door/live", "yard=http://yard/a=b", "Door=http://second", "NoEquals",
                           "=http://empty-name"};
    QTest::newRow("exact") << cams << "Door"
                           << "rtsp://door/live";
    QTest::newRow("case ignored, first of duplicates") << cams << "DOOR"
                                                       << "rtsp://door/live";
    QTest::newRow("URL keeps later =") << cams << "Yard"
                                       << "http://yard/a=b";
    QTest::newRow("missing") << cams << "garage"
                             << "";
    QTest::newRow("line without = never matches") << cams << "NoEquals"
                                                  << "";
    QTest::newRow("empty name finds the line starting with =") << cams << ""
                                                               << "http://empty-name";
    // Here "b" is the only line with an empty name, and having no URL it does not count as a
    // match.
    QTest::newRow("empty name, no such line") << QStringList{"a=1", "b"} << ""
                                              << "";
}

void TestChannelList::lookup()
{
    QFETCH(QStringList, lines);
    QFETCH(QString, name);
    QFETCH(QString, url);
    QCOMPARE(ChannelList::fromLines(lines).urlOf(name), url);
}

// Pins down how one line splits into a name and an optional URL. The optional tells a line without
// "=" (no URL at all) from "=" alone (a URL that is there but empty).
void TestChannelList::nameOfLine()
{
    const Channel split = Channel::fromLine("a=b=c");
    QCOMPARE(split.name, QString("a"));
    QCOMPARE(split.url, std::optional<QString>("b=c"));
    // Joining the parts again must give the line that was read, or a list would change merely by
    // being loaded and written.
    QCOMPARE(split.line(), QString("a=b=c"));
    const Channel plain = Channel::fromLine("plain");
    QCOMPARE(plain.name, QString());
    QVERIFY(!plain.url);
    QCOMPARE(Channel::fromLine("=").url, std::optional<QString>(""));
    // What the user types becomes what the channel file reads back.
    const Channel typed = Channel::typed("a=b", "u");
    // "a=b" with the URL "u" makes the line "a=b=u", which splits at the first "=" into "a" and
    // "b=u". A name holding "=" therefore does not survive.
    QCOMPARE(typed.name, QString("a"));
    QCOMPARE(typed.url, std::optional<QString>("b=u"));
}

void TestChannelList::indexChecked()
{
    ChannelList list = ChannelList::fromLines({"a=1"});
    try {
        list.remove(-1);
        // Reached only if remove(-1) does not throw; QFAIL then records the failure and leaves the
        // test.
        QFAIL("no error");
    } catch (const AppError &e) {
        QCOMPARE(e.message(), QString("List index out of bounds (-1)"));
    }
    // The refused removal must leave the list as it was; the replace and add below rely on that
    // one entry at index 0.
    QCOMPARE(list.count(), 1);
    list.replace(0, Channel{"b", "2"});
    list.add(Channel{"c", "3"});
    QCOMPARE(list.lines(), QStringList({"b=2", "c=3"}));
}

namespace {

// Every setting of one kind as "name=value".
QStringList extraLines(const ChannelList &list, ChannelList::Extra extra)
{
    QStringList out;
    for (const Channel &c : list.extras(extra))
        out << c.line();
    return out;
}

// Sets the same value for every kind of a channel's own settings.
void setEvery(ChannelList &list, const QString &name, const QString &value)
{
    // Motion goes through setExtra because the tests pass values such as "d", which is no motion
    // level. setMotion takes a parsed setting, while setExtra keeps the text as given.
    list.setCloseUp(name, value);
    list.setExtra(ChannelList::Extra::Motion, name, value);
    list.setOnvif(name, value);
}

} // namespace

// The one expected list in each row serves the three kinds of settings alike, despite the column's
// name. Entries come in the order of the channels, spelled as the list spells them, with one entry
// for a name listed twice.
void TestChannelList::ownSettingsFollowTheirChannels_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QStringList>("closeUps");
    // Door and Yard have close-up addresses; Door is listed twice.
    QTest::newRow("set for a listed name, any case") << "set garage" << QStringList{"Door=d", "Yard=y", "Garage=g"};
    // A setting needs a channel to belong to; for an unlisted name the call leaves nothing behind.
    QTest::newRow("set for a name not listed") << "set Gate" << QStringList{"Door=d", "Yard=y"};
    QTest::newRow("set empty removes") << "clear yard" << QStringList{"Door=d"};
    QTest::newRow("rename takes it along") << "rename Yard" << QStringList{"Door=d", "Court=y"};
    // Yard becomes another Door, and Door already has "d". That value stays and Yard's "y" is
    // dropped.
    QTest::newRow("rename onto a name with its own keeps that") << "rename Yard to Door" << QStringList{"Door=d"};
    // Court takes a copy of "d", while the "door" at the end of the list still needs it. The
    // remaining entry is now spelled "door" and moves behind Yard, following that channel's place.
    QTest::newRow("rename of one of two keeps it for both")
        << "rename first Door" << QStringList{"Court=d", "Yard=y", "door=d"};
    QTest::newRow("case only keeps it") << "recase Yard" << QStringList{"Door=d", "YARD=y"};
    QTest::newRow("remove drops it") << "remove Yard" << QStringList{"Door=d"};
    // The setting belongs to the name, not to one line, so it lives on until the last channel of
    // that name goes.
    QTest::newRow("remove one of two keeps it") << "remove first Door" << QStringList{"Yard=y", "door=d"};
    QTest::newRow("remove both drops it") << "remove both Doors" << QStringList{"Yard=y"};
    // fromLines brings only names and URLs, so the settings are carried over from the old list by
    // withExtrasOf. "door" now comes first and gives the shared entry its spelling.
    QTest::newRow("another order keeps them") << "reverse" << QStringList{"door=d", "Yard=y"};
    QTest::newRow("clear") << "clear" << QStringList{};
}

void TestChannelList::ownSettingsFollowTheirChannels()
{
    QFETCH(QString, change);
    QFETCH(QStringList, closeUps);
    // The edits below go by index: 0 is Door, 1 Yard, 2 Garage, 3 door.
    ChannelList list = ChannelList::fromLines({"Door=1", "Yard=2", "Garage=3", "door=4"});
    // A close-up address, a motion setting and a camera address follow alike.
    setEvery(list, "DOOR", "d");
    setEvery(list, "Yard", "y");
    // Stored under "DOOR" and read back as "door", so setting and reading both ignore case.
    QCOMPARE(list.closeUpOf("door"), QString("d"));
    QCOMPARE(list.extraOf(ChannelList::Extra::Motion, "door"), QString("d"));
    QCOMPARE(list.onvifOf("door"), QString("d"));
    // The row's text picks the edit. A text with no branch here would leave the list unchanged, so
    // a new row needs its own branch.
    if (change == "set garage")
        setEvery(list, "garage", "g");
    else if (change == "set Gate")
        setEvery(list, "Gate", "g");
    else if (change == "clear yard")
        setEvery(list, "yard", "");
    else if (change == "rename Yard")
        list.replace(1, Channel{"Court", "2"});
    else if (change == "rename Yard to Door")
        list.replace(1, Channel{"Door", "2"});
    else if (change == "rename first Door")
        list.replace(0, Channel{"Court", "1"});
    else if (change == "recase Yard")
        list.replace(1, Channel{"YARD", "2"});
    else if (change == "remove Yard")
        list.remove(1);
    else if (change == "remove first Door")
        list.remove(0);
    else if (change == "remove both Doors") {
        // The higher index goes first. Removing 0 first would move "door" to index 2 and put index
        // 3 out of bounds.
        list.remove(3);
        list.remove(0);
    } else if (change == "reverse")
        list = ChannelList::fromLines({"door=4", "Garage=3", "Yard=2", "Door=1"}).withExtrasOf(list);
    else if (change == "clear")
        list.clear();
    QCOMPARE(extraLines(list, ChannelList::Extra::CloseUp), closeUps);
    QCOMPARE(extraLines(list, ChannelList::Extra::Motion), closeUps);
    QCOMPARE(extraLines(list, ChannelList::Extra::Onvif), closeUps);
}

void TestChannelList::motionSettings_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("read");
    // The level is kept as an int, which Qt can carry in a table as it is; the test casts the
    // parsed level to match.
    QTest::addColumn<int>("level");
    QTest::addColumn<bool>("notify");
    QTest::addColumn<QString>("written");
    QTest::newRow("off") << "off" << true << int(stream::MotionLevel::Off) << false << "off";
    QTest::newRow("low") << "low" << true << int(stream::MotionLevel::Low) << false << "low";
    QTest::newRow("normal") << "normal" << true << int(stream::MotionLevel::Normal) << false << "normal";
    QTest::newRow("high, told") << "high,notify" << true << int(stream::MotionLevel::High) << true << "high,notify";
    QTest::newRow("normal, told") << "normal,notify" << true << int(stream::MotionLevel::Normal) << true
                                  << "normal,notify";
    // Telling is independent of the level: "notify" is kept even with "off". Reading ignores case,
    // writing uses small letters.
    QTest::newRow("off, told") << "OFF,notify" << true << int(stream::MotionLevel::Off) << true << "off,notify";
    QTest::newRow("case and blanks") << " High , Notify " << true << int(stream::MotionLevel::High) << true
                                     << "high,notify";
    // In rows that cannot be read, the level, notify and written columns are only fillers; the
    // test does not compare them.
    QTest::newRow("unknown level") << "medium" << false << 0 << false << "";
    QTest::newRow("unknown word") << "low,loud" << false << 0 << false << "";
    // Repeating a valid word is refused too: a setting has a level and at most one more part.
    QTest::newRow("three parts") << "low,notify,notify" << false << 0 << false << "";
    QTest::newRow("empty") << "" << false << 0 << false << "";
}

void TestChannelList::motionSettings()
{
    QFETCH(QString, text);
    QFETCH(bool, read);
    QFETCH(int, level);
    QFETCH(bool, notify);
    QFETCH(QString, written);
    const std::optional<stream::MotionSetting> setting = stream::MotionSetting::fromText(text);
    QCOMPARE(setting.has_value(), read);
    // An unread setting is an empty optional, which must not be dereferenced.
    if (read) {
        QCOMPARE(int(setting->level), level);
        QCOMPARE(setting->notify, notify);
        QCOMPARE(setting->text(), written);
    }
    // What a channel reads from its line: the default where it is no
    // setting, the line kept as it was until another is set.
    ChannelList list = ChannelList::fromLines({"Door=1"});
    list.setExtra(ChannelList::Extra::Motion, "Door", text);
    // Text such as "medium" gives the default setting here, yet the next check still finds
    // "medium" stored: reading does not rewrite the line.
    QCOMPARE(list.motionOf("door"), setting.value_or(stream::MotionSetting()));
    QCOMPARE(list.extraOf(ChannelList::Extra::Motion, "Door"), text);
    // The default is no line at all.
    list.setMotion("Door", {});
    QCOMPARE(list.extraOf(ChannelList::Extra::Motion, "Door"), QString());
    list.setMotion("Door", {stream::MotionLevel::Low, true});
    QCOMPARE(list.extraOf(ChannelList::Extra::Motion, "Door"), QString("low,notify"));
    // Set, it is written as it reads, but for the default ("normal", not
    // told), which is no line.
    if (read) {
        // The list holds "low,notify" at this point, so the "normal" row also shows that setting
        // the default takes away a line that was there.
        list.setMotion("Door", *setting);
        QCOMPARE(list.extraOf(ChannelList::Extra::Motion, "Door"),
                 *setting == stream::MotionSetting() ? QString() : written);
    }
}

void TestChannelList::newChannelNames_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("wanted");
    QTest::addColumn<QString>("problem");
    QTest::addColumn<QString>("free");
    const QStringList doors{"Door=1", "Door 2=2", "Yard=3"};
    QTest::newRow("free") << doors << "Gate"
                          << ""
                          << "Gate";
    QTest::newRow("taken") << doors << "Yard"
                           << "There is a channel named \"Yard\" already."
                           << "Yard 2";
    // Blanks at the ends are cut before comparing, and both the message and the suggestion keep
    // the letters as typed: " yard " gives "yard 2", not "Yard 2".
    QTest::newRow("taken, in other letters and blanks") << doors << " yard "
                                                        << "There is a channel named \"yard\" already."
                                                        << "yard 2";
    // Numbering starts at 2 and skips what is taken: "Door" and "Door 2" exist, so "Door 3" is
    // next.
    QTest::newRow("taken, and its next too") << doors << "Door"
                                             << "There is a channel named \"Door\" already."
                                             << "Door 3";
    QTest::newRow("nothing typed") << doors << "  "
                                   << "Type a name for the channel."
                                   << "";
    // freeName only steers clear of taken names. It gives "a=b" back unchanged although
    // nameProblem refuses it.
    QTest::newRow("with =") << doors << "a=b"
                            << "A channel name cannot hold \"=\"."
                            << "a=b";
    QTest::newRow("empty list") << QStringList{} << "Door"
                                << ""
                                << "Door";
}

// A new channel's name is one no channel has; the next free one is found
// by numbering.
void TestChannelList::newChannelNames()
{
    QFETCH(QStringList, lines);
    QFETCH(QString, wanted);
    QFETCH(QString, problem);
    QFETCH(QString, free);
    const ChannelList list = ChannelList::fromLines(lines);
    QCOMPARE(list.nameProblem(wanted), problem);
    QCOMPARE(list.freeName(wanted), free);
    // A suggested name must pass the check itself. The two cases that numbering cannot mend, an
    // empty name and one with "=", are left out.
    if (!free.contains(u'=') && !free.isEmpty())
        QCOMPARE(list.nameProblem(free), QString());
}

void TestChannelList::namesFromADevice_data()
{
    QTest::addColumn<QString>("said");
    QTest::addColumn<QString>("name");
    QTest::newRow("plain") << "Front door"
                           << "Front door";
    QTest::newRow("blanks round and inside") << "  Front \t door "
                                             << "Front door";
    QTest::newRow("line breaks") << "Front\r\ndoor\n"
                                 << "Front door";
    // A "=" would end the name early when the line is read back, so it becomes a blank.
    QTest::newRow("=") << "cam=1"
                       << "cam 1";
    // The literal is in two pieces because "b" is a hex digit: written together, "\x01b" would be
    // read as one escape. The control character inside becomes a blank, the one at the end is
    // dropped.
    QTest::newRow("control characters") << QString(
        "a\x01"
        "b\x7f") << "a b";
    QTest::newRow("nothing") << ""
                             << "";
}

// What a camera says of itself makes a name that a channel line can hold.
void TestChannelList::namesFromADevice()
{
    QFETCH(QString, said);
    QFETCH(QString, name);
    QCOMPARE(ChannelList::nameFrom(said), name);
    // Checks the round trip through a line: "cam 1" with "u" is read back from "cam 1=u" with its
    // name whole.
    if (!name.isEmpty())
        QCOMPARE(Channel::typed(ChannelList::nameFrom(said), "u").name, name);
}

namespace {

// The position of a tag is cast to ChannelList::Extra by both helpers below. Each kind needs a
// tag: a missing one would be an empty string, which every line starts with, and listOf would then
// take channels for settings.
const std::array<QString, ChannelList::kExtras> kExtraTags{"close-up:", "motion:", "onvif:"};

// A list written as lines: "name=URL" a channel, "close-up:name=text" (or
// "motion:", "onvif:") one of its own settings.
ChannelList listOf(const QStringList &lines)
{
    ChannelList list;
    // Settings wait here until the channels are in, since a setting for a name not yet listed
    // would be lost. The rows may thus mix the two in any order.
    QStringList extras;
    for (const QString &line : lines) {
        if (std::any_of(kExtraTags.begin(), kExtraTags.end(), [&](const QString &tag) { return line.startsWith(tag); }))
            extras << line;
        else
            list.add(Channel::fromLine(line));
    }
    for (const QString &line : extras) {
        for (int e = 0; e < ChannelList::kExtras; ++e) {
            if (line.startsWith(kExtraTags.at(e))) {
                // Without its tag the rest reads like a channel line: "close-up:B=tc" leaves
                // "B=tc", the name B and the text "tc" in the place of the URL.
                const Channel c = Channel::fromLine(line.mid(kExtraTags.at(e).size()));
                list.setExtra(ChannelList::Extra(e), c.name, c.url.value_or(QString()));
            }
        }
    }
    return list;
}

QStringList linesOf(const ChannelList &list)
{
    // Channels come first, then the settings kind by kind in the order of kExtraTags. The expected
    // lists must be written in that order, as the comparison heeds it.
    QStringList out = list.lines();
    for (int e = 0; e < ChannelList::kExtras; ++e) {
        for (const Channel &c : list.extras(ChannelList::Extra(e)))
            out << kExtraTags.at(e) + c.line();
    }
    return out;
}

} // namespace

// Each row gives a common base, two edits of it and the expected merge. Comparing each side with
// the base tells who changed what; where both did, ours wins.
void TestChannelList::mergeOfTwoEdits_data()
{
    QTest::addColumn<QStringList>("base");
    QTest::addColumn<QStringList>("ours");
    QTest::addColumn<QStringList>("theirs");
    QTest::addColumn<QStringList>("merged");
    const QStringList ab{"A=a", "B=b"};
    QTest::newRow("both add") << ab << QStringList{"A=a", "B=b", "O=o"} << QStringList{"A=a", "B=b", "T=t"}
                              << QStringList{"A=a", "B=b", "O=o", "T=t"};
    // "New" and "new" count as one name, so theirs is not added as a second channel.
    QTest::newRow("both add one name: ours wins")
        << ab << QStringList{"A=a", "B=b", "New=ours"} << QStringList{"A=a", "B=b", "new=theirs"}
        << QStringList{"A=a", "B=b", "New=ours"};
    QTest::newRow("ours removes, theirs leaves alone") << ab << QStringList{"A=a"} << ab << QStringList{"A=a"};
    // A removal by ours holds even against a change by theirs. The reverse row below differs: a
    // channel that ours changed outlives its removal by theirs.
    QTest::newRow("ours removes what theirs changed")
        << ab << QStringList{"A=a"} << QStringList{"A=a", "B=t"} << QStringList{"A=a"};
    QTest::newRow("theirs removes, ours leaves alone") << ab << ab << QStringList{"B=b"} << QStringList{"B=b"};
    QTest::newRow("theirs removes what ours changed")
        << ab << QStringList{"A=a", "B=o"} << QStringList{"A=a"} << QStringList{"A=a", "B=o"};
    QTest::newRow("ours leaves alone, theirs changes")
        << ab << ab << QStringList{"A=t", "B=b", "close-up:B=tc"} << QStringList{"A=t", "B=b", "close-up:B=tc"};
    // Theirs still says B, but its changes must land on Bee. Ours left the settings as in the
    // base, so theirs decides each: the close-up goes from "bc" to "tc", the motion line goes away
    // and the onvif line is added.
    QTest::newRow("ours renames, theirs changes its settings")
        << QStringList{"A=a", "B=b", "close-up:B=bc", "motion:B=low"}
        << QStringList{"A=a", "Bee=b", "close-up:Bee=bc", "motion:Bee=low"}
        << QStringList{"A=a", "B=b", "close-up:B=tc", "onvif:B=http://b/onvif"}
        << QStringList{"A=a", "Bee=b", "close-up:Bee=tc", "onvif:Bee=http://b/onvif"};
    QTest::newRow("ours renames, theirs changes the URL")
        << ab << QStringList{"A=a", "Bee=b"} << QStringList{"A=a", "B=t"} << QStringList{"A=a", "Bee=t"};
    // A in theirs is the channel ours now calls Ay, so it must not come back as an addition; only
    // Cam is new.
    QTest::newRow("ours renames, theirs adds")
        << ab << QStringList{"Ay=a", "B=b"}
        << QStringList{"A=a", "B=b", "Cam=rtsp://cam", "close-up:Cam=rtsp://cam/hd", "onvif:Cam=http://cam/onvif"}
        << QStringList{"Ay=a", "B=b", "Cam=rtsp://cam", "close-up:Cam=rtsp://cam/hd", "onvif:Cam=http://cam/onvif"};
    // The conflict is settled per value, not per channel. URL and close-up were changed by both
    // and stay ours, while the motion setting, touched only by theirs, is taken over.
    QTest::newRow("both change one channel: ours wins")
        << QStringList{"A=a", "close-up:A=ac"} << QStringList{"A=o", "close-up:A=oc"}
        << QStringList{"A=t", "close-up:A=tc", "motion:A=high"} << QStringList{"A=o", "close-up:A=oc", "motion:A=high"};
    // The motion line is unchanged in theirs, so its removal by ours stands, while the new URL "t"
    // still comes in.
    QTest::newRow("ours drops a setting theirs left alone")
        << QStringList{"A=a", "motion:A=high"} << QStringList{"A=a"} << QStringList{"A=t", "motion:A=high"}
        << QStringList{"A=t"};
    // The order comes from ours, the changed URL from theirs.
    QTest::newRow("ours reorders, theirs changes")
        << ab << QStringList{"B=b", "A=a"} << QStringList{"A=t", "B=b"} << QStringList{"B=b", "A=t"};
}

void TestChannelList::mergeOfTwoEdits()
{
    QFETCH(QStringList, base);
    QFETCH(QStringList, ours);
    QFETCH(QStringList, theirs);
    QFETCH(QStringList, merged);
    // The arguments are base, ours, theirs; swapping the last two would turn round who wins a
    // conflict.
    QCOMPARE(linesOf(ChannelList::merged(listOf(base), listOf(ours), listOf(theirs))), merged);
}

// Runs the tests under a QCoreApplication, so no display is needed. The class is declared in a
// .cpp file, which is why its moc output is included after it.
QTEST_GUILESS_MAIN(TestChannelList)
#include "tst_channellist.moc"
