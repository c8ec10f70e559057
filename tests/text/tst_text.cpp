#include "platform/text/Text.h"

#include <QtTest>

#include <climits>

class TestText : public QObject {
    Q_OBJECT
private slots:
    void mulDiv_data();
    void mulDiv();
    void compare_data();
    void compare();
    void maskPassword_data();
    void maskPassword();
    void stripPasswords();
};

void TestText::mulDiv_data()
{
    QTest::addColumn<int>("a");
    QTest::addColumn<int>("b");
    QTest::addColumn<int>("c");
    QTest::addColumn<int>("expected");
    QTest::newRow("pane width 75%") << 160 << 75 << 100 << 120;
    QTest::newRow("player height 75%") << 112 << 75 << 100 << 84;
    QTest::newRow("player height 150%") << 112 << 150 << 100 << 168;
    QTest::newRow("half rounds up") << 1 << 1 << 2 << 1;
    QTest::newRow("negative half away from zero") << -1 << 1 << 2 << -1;
    QTest::newRow("below half rounds down") << 4 << 1 << 10 << 0;
    QTest::newRow("negative divisor") << 5 << 3 << -2 << -8;
    QTest::newRow("64-bit intermediate") << 2000000000 << 3 << 4 << 1500000000;
    QTest::newRow("zero divisor") << 5 << 3 << 0 << -1;
    QTest::newRow("overflow") << INT_MAX << 2 << 1 << -1;
    QTest::newRow("int min fits") << INT_MIN << 1 << 1 << INT_MIN;
}

void TestText::mulDiv()
{
    QFETCH(int, a);
    QFETCH(int, b);
    QFETCH(int, c);
    QFETCH(int, expected);
    QCOMPARE(text::mulDiv(a, b, c), expected);
}

void TestText::compare_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("sign");
    QTest::newRow("case ignored") << "Camera" << "cAMERA" << 0;
    QTest::newRow("non-ASCII case ignored") << u"Ärger"_qs << u"ärger"_qs << 0;
    QTest::newRow("accent counts") << u"e"_qs << u"é"_qs << -1;
    QTest::newRow("ordered") << "a=0" << "A=2" << -1;
    QTest::newRow("whole line") << "b=1" << "A=2" << 1;
    QTest::newRow("empty first") << "" << "a" << -1;
}

void TestText::compare()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, sign);
    const int r = text::compareText(a, b);
    QCOMPARE((r > 0) - (r < 0), sign);
    QCOMPARE(text::sameText(a, b), sign == 0);
    // The sort key orders exactly as the comparison does.
    const int k = text::sortKey(a).compare(text::sortKey(b));
    QCOMPARE((k > 0) - (k < 0), sign);
}

void TestText::maskPassword_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("masked");
    QTest::newRow("rtsp") << "rtsp://admin:secret@10.0.0.5/live" << "rtsp://admin:***@10.0.0.5/live";
    QTest::newRow("no password") << "rtsp://admin@10.0.0.5/live" << "rtsp://admin@10.0.0.5/live";
    QTest::newRow("no user") << "http://host:8080/a@b" << "http://host:8080/a@b";
    QTest::newRow("@ in password") << "http://u:p@ss@host/x" << "http://u:***@host/x";
    QTest::newRow("not a URL") << "/media/clip.mp4" << "/media/clip.mp4";
}

void TestText::maskPassword()
{
    QFETCH(QString, url);
    QFETCH(QString, masked);
    QCOMPARE(text::maskPassword(url), masked);
}

void TestText::stripPasswords()
{
    const QString msg = text::stripPasswords("Cannot open 'rtsp://admin:hunter2@cam/live' (refused)");
    QCOMPARE(msg, QString("Cannot open 'rtsp://admin@cam/live' (refused)"));
}

QTEST_GUILESS_MAIN(TestText)
#include "tst_text.moc"
