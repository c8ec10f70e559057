// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/text/Log.h"
#include "platform/text/Text.h"
#include "tests/support/LogCapture.h"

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
    void trimBlanks_data();
    void trimBlanks();
    void hexDigit_data();
    void hexDigit();
    void decodeUtf8KeepsLeadingFeff();
    void decodeTextFile_data();
    void decodeTextFile();
    void logSilentUntilSwitchedOn();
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
    QTest::newRow("case ignored") << "Camera"
                                  << "cAMERA" << 0;
    QTest::newRow("non-ASCII case ignored") << u"Ärger"_qs << u"ärger"_qs << 0;
    QTest::newRow("accent counts") << u"e"_qs << u"é"_qs << -1;
    QTest::newRow("ordered") << "a=0"
                             << "A=2" << -1;
    QTest::newRow("whole line") << "b=1"
                                << "A=2" << 1;
    QTest::newRow("empty first") << ""
                                 << "a" << -1;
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
    QTest::newRow("rtsp") << "rtsp://admin:secret@127.0.0.5/live"
                          << "rtsp://admin:***@127.0.0.5/live";
    QTest::newRow("no password") << "rtsp://admin@127.0.0.5/live"
                                 << "rtsp://admin@127.0.0.5/live";
    QTest::newRow("no user") << "http://host:8080/a@b"
                             << "http://host:8080/a@b";
    QTest::newRow("@ in password") << "http://u:p@ss@host/x"
                                   << "http://u:***@host/x";
    QTest::newRow("not a URL") << "/media/clip.mp4"
                               << "/media/clip.mp4";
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

void TestText::trimBlanks_data()
{
    QTest::addColumn<QString>("in");
    QTest::addColumn<QString>("out");
    QTest::newRow("spaces and tabs") << " \t a b \t "
                                     << "a b";
    QTest::newRow("nothing to trim") << "a \tb"
                                     << "a \tb";
    QTest::newRow("only blanks") << " \t "
                                 << "";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("line breaks are no blanks") << "\n a \r"
                                               << "\n a \r";
    QTest::newRow("no-break space is no blank") << u"\u00a0a "_qs << u"\u00a0a"_qs;
}

void TestText::trimBlanks()
{
    QFETCH(QString, in);
    QFETCH(QString, out);
    QCOMPARE(text::trimBlanks(in), out);
    QCOMPARE(text::trimBlanks(QStringView(in)).toString(), out);
    const QByteArray utf8 = in.toUtf8();
    QCOMPARE(text::trimBlanks(QByteArrayView(utf8)).toByteArray(), out.toUtf8());
}

void TestText::hexDigit_data()
{
    QTest::addColumn<QString>("digit");
    QTest::addColumn<int>("value");
    QTest::newRow("0") << "0" << 0;
    QTest::newRow("9") << "9" << 9;
    QTest::newRow("a") << "a" << 10;
    QTest::newRow("f") << "f" << 15;
    QTest::newRow("A") << "A" << 10;
    QTest::newRow("F") << "F" << 15;
    QTest::newRow("g") << "g" << -1;
    QTest::newRow("G") << "G" << -1;
    QTest::newRow("/") << "/" << -1;
    QTest::newRow(":") << ":" << -1;
    QTest::newRow("@") << "@" << -1;
    QTest::newRow("`") << "`" << -1;
    QTest::newRow("full-width 1") << u"\uff11"_qs << -1;
}

void TestText::hexDigit()
{
    QFETCH(QString, digit);
    QFETCH(int, value);
    QCOMPARE(text::hexDigit(digit.at(0).unicode()), value);
}

void TestText::decodeUtf8KeepsLeadingFeff()
{
    QCOMPARE(text::decodeUtf8("\xef\xbb\xbfx"), u"\ufeffx"_qs);
    QCOMPARE(text::decodeUtf8("G\xc3\xbc\xff"), u"Gü\ufffd"_qs);
    QCOMPARE(text::decodeUtf8(QByteArrayView()), QString());
}

void TestText::decodeTextFile_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("encoding");
    QTest::addColumn<QString>("text");
    const int utf8 = int(text::Encoding::Utf8);
    const int utf16 = int(text::Encoding::Utf16Le);
    const int ansi = int(text::Encoding::Windows1252);
    QTest::newRow("UTF-8") << QByteArray("a\xc3\xa4\n") << utf8 << u"aä\n"_qs;
    QTest::newRow("UTF-8, mark dropped") << QByteArray(
        "\xef\xbb\xbf"
        "a") << utf8 << "a";
    QTest::newRow("UTF-16LE with mark") << QByteArray(
        "\xff\xfe"
        "a\0\xe4\0",
        6) << utf16 << u"aä"_qs;
    QTest::newRow("UTF-16LE surrogate pair") << QByteArray("\xff\xfe\x3d\xd8\x00\xde", 6) << utf16 << u"\U0001F600"_qs;
    // Kept for the reader to judge, never replaced.
    QTest::newRow("UTF-16LE lone surrogate") << QByteArray(
        "\xff\xfe\x00\xd8"
        "a\0",
        6) << utf16 << QString(QChar(0xd800)) + u'a';
    QTest::newRow("UTF-16LE odd last byte") << QByteArray(
        "\xff\xfe"
        "a\0b",
        5) << utf16 << QString(u'a') + QChar(0xdc62);
    // A list written by a program on Windows in its ANSI code page.
    QTest::newRow("Windows-1252") << QByteArray("Caf\xe9=rtsp://h/\x80\x9f") << ansi << u"Café=rtsp://h/€Ÿ"_qs;
    QTest::newRow("Windows-1252 undefined bytes")
        << QByteArray("\x81\x8d\x8f\x90\x9d") << ansi << u"\u0081\u008d\u008f\u0090\u009d"_qs;
    QTest::newRow("overlong UTF-8 is not UTF-8") << QByteArray("\xc0\xaf") << ansi << u"À¯"_qs;
    QTest::newRow("encoded surrogate is not UTF-8") << QByteArray("\xed\xa0\x80") << ansi << u"í\u00a0€"_qs;
    QTest::newRow("mark before what is not UTF-8") << QByteArray(
        "\xef\xbb\xbf"
        "Caf\xe9") << ansi << u"Café"_qs;
    QTest::newRow("UTF-8 cut in a letter") << QByteArray("a\xc3") << ansi << u"aÃ"_qs;
    QTest::newRow("empty") << QByteArray() << utf8 << "";
}

void TestText::decodeTextFile()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, encoding);
    QFETCH(QString, text);
    const text::DecodedText got = text::decodeTextFile(bytes);
    QCOMPARE(int(got.encoding), encoding);
    QCOMPARE(got.text, text);
    QVERIFY(!got.text.contains(QChar(0xfffd)));
    QCOMPARE(text::isUtf8(bytes), encoding == int(text::Encoding::Utf8));
}

void TestText::logSilentUntilSwitchedOn()
{
    if (qEnvironmentVariableIsSet("QT_LOGGING_RULES"))
        QSKIP("QT_LOGGING_RULES is set for this run");
    QCOMPARE(lcStore().categoryName(), "quadview.store");
    QCOMPARE(lcMedia().categoryName(), "quadview.media");
    QCOMPARE(lcPane().categoryName(), "quadview.pane");
    {
        support::LogCapture log{QString()}; // records, switches nothing on
        for (const QLoggingCategory *c : {&lcStore(), &lcMedia(), &lcPane()}) {
            QVERIFY2(!c->isDebugEnabled(), c->categoryName());
            QVERIFY2(!c->isInfoEnabled(), c->categoryName());
        }
        qCDebug(lcStore) << "store";
        qCDebug(lcMedia) << "media";
        qCDebug(lcPane) << "pane";
        QCOMPARE(log.lines(), QStringList());
    }
    {
        support::LogCapture log(QStringLiteral("quadview.store.debug=true"));
        qCDebug(lcStore) << "store";
        qCDebug(lcMedia) << "media";
        QCOMPARE(log.lines(), QStringList{"quadview.store: store"});
    }
}

QTEST_GUILESS_MAIN(TestText)
#include "tst_text.moc"
