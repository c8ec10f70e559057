#include "platform/text/AppError.h"
#include "stream/ChannelList.h"

#include <QtTest>

class TestChannelList : public QObject {
    Q_OBJECT
private slots:
    void lookup_data();
    void lookup();
    void nameOfLine();
    void indexChecked();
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

void TestChannelList::nameOfLine()
{
    const Channel split = Channel::fromLine("a=b=c");
    QCOMPARE(split.name, QString("a"));
    QCOMPARE(split.url, std::optional<QString>("b=c"));
    QCOMPARE(split.line(), QString("a=b=c"));
    const Channel plain = Channel::fromLine("plain");
    QCOMPARE(plain.name, QString());
    QVERIFY(!plain.url);
    QCOMPARE(Channel::fromLine("=").url, std::optional<QString>(""));
    // What the user types becomes what the channel file reads back.
    const Channel typed = Channel::typed("a=b", "u");
    QCOMPARE(typed.name, QString("a"));
    QCOMPARE(typed.url, std::optional<QString>("b=u"));
}

void TestChannelList::indexChecked()
{
    ChannelList list = ChannelList::fromLines({"a=1"});
    try {
        list.remove(-1);
        QFAIL("no error");
    } catch (const AppError &e) {
        QCOMPARE(e.message(), QString("List index out of bounds (-1)"));
    }
    QCOMPARE(list.count(), 1);
    list.replace(0, Channel{"b", "2"});
    list.add(Channel{"c", "3"});
    QCOMPARE(list.lines(), QStringList({"b=2", "c=3"}));
}

QTEST_GUILESS_MAIN(TestChannelList)
#include "tst_channellist.moc"
