#include "stream/MediaAddress.h"

#include <QDir>
#include <QTest>
#include <QUrl>

class TestMediaAddress : public QObject {
    Q_OBJECT
private slots:
    void trimDescription_data();
    void trimDescription();
    void scheme_data();
    void scheme();
    void resolve_data();
    void resolve();
    void plainPathsBecomeFileUrls_data();
    void plainPathsBecomeFileUrls();
};

void TestMediaAddress::trimDescription_data()
{
    QTest::addColumn<QString>("in");
    QTest::addColumn<QString>("out");
    QTest::newRow("clean") << "loading failed"
                           << "loading failed";
    QTest::newRow("full stop") << "loading failed."
                               << "loading failed";
    QTest::newRow("mixed tail") << "No such file.. \r\n\t\x01"
                                << "No such file";
    QTest::newRow("inner kept") << "a. b\nc."
                                << "a. b\nc";
    QTest::newRow("only junk") << " .\n"
                               << "";
    QTest::newRow("empty") << ""
                           << "";
}

void TestMediaAddress::trimDescription()
{
    QFETCH(QString, in);
    QFETCH(QString, out);
    QCOMPARE(stream::trimDescription(in), out);
}

void TestMediaAddress::scheme_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("scheme");
    QTest::newRow("http") << "http://h/x"
                          << "http";
    QTest::newRow("upper case") << "RTSP://cam/1"
                                << "rtsp";
    QTest::newRow("plus dot dash") << "a+b.c-d://x"
                                   << "a+b.c-d";
    QTest::newRow("no slashes") << "mailto:x"
                                << "mailto";
    QTest::newRow("drive letter style") << "C:\\clips\\a.mp4"
                                        << "c";
    QTest::newRow("absolute path with colon") << "/a:b"
                                              << "";
    QTest::newRow("relative path with colon") << "dir/a:b"
                                              << "";
    QTest::newRow("leading digit") << "1ab:c"
                                   << "";
    QTest::newRow("plain name") << "clip.mp4"
                                << "";
    QTest::newRow("non-ascii") << "vidéo:x"
                               << "";
}

void TestMediaAddress::scheme()
{
    QFETCH(QString, address);
    QFETCH(QString, scheme);
    QCOMPARE(stream::addressScheme(address), scheme);
}

void TestMediaAddress::resolve_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("error");
    QTest::addColumn<bool>("rtsp");
    QTest::newRow("http") << "http://u:p@h:8080/x?y=1"
                          << "http://u:p@h:8080/x?y=1"
                          << "" << false;
    QTest::newRow("blanks trimmed") << "  https://h/x \n"
                                    << "https://h/x"
                                    << "" << false;
    QTest::newRow("rtsp") << "rtsp://cam/stream"
                          << "rtsp://cam/stream"
                          << "" << true;
    QTest::newRow("rtsps upper") << "RTSPS://cam/s"
                                 << "RTSPS://cam/s"
                                 << "" << true;
    for (const char *ok : {"rtmp", "rtmps", "rtp", "udp", "srt", "mms", "mmsh", "mmst", "file"}) {
        const QString url = QString::fromLatin1(ok) + "://h/x";
        QTest::newRow(ok) << url << url << "" << false;
    }
    QTest::newRow("empty") << ""
                           << ""
                           << "No stream to open" << false;
    QTest::newRow("blank") << "  "
                           << ""
                           << "No stream to open" << false;
    QTest::newRow("av") << "av://lavfi:color"
                        << ""
                        << "Unsupported address scheme \"av\"" << false;
    QTest::newRow("lavf") << "lavf://x"
                          << ""
                          << "Unsupported address scheme \"lavf\"" << false;
    QTest::newRow("edl") << "edl://%3%a.mp4"
                         << ""
                         << "Unsupported address scheme \"edl\"" << false;
    QTest::newRow("fd") << "fd://0"
                        << ""
                        << "Unsupported address scheme \"fd\"" << false;
    QTest::newRow("memory") << "memory://abc"
                            << ""
                            << "Unsupported address scheme \"memory\"" << false;
    QTest::newRow("ytdl") << "ytdl://x"
                          << ""
                          << "Unsupported address scheme \"ytdl\"" << false;
    QTest::newRow("appending") << "appending:///x"
                               << ""
                               << "Unsupported address scheme \"appending\"" << false;
    QTest::newRow("drive letter") << "C:\\a.mp4"
                                  << ""
                                  << "Unsupported address scheme \"c\"" << false;
}

void TestMediaAddress::resolve()
{
    QFETCH(QString, address);
    QFETCH(QString, target);
    QFETCH(QString, error);
    QFETCH(bool, rtsp);
    const stream::ResolvedAddress r = stream::resolveAddress(address);
    QCOMPARE(r.target, target);
    QCOMPARE(r.error, error);
    QCOMPARE(r.rtsp, rtsp);
}

void TestMediaAddress::plainPathsBecomeFileUrls_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("path");
    QTest::newRow("absolute") << "/tmp/clip.mp4"
                              << "/tmp/clip.mp4";
    QTest::newRow("colon") << "/a:b"
                           << "/a:b";
    QTest::newRow("protocol-looking") << "/tmp/av://x"
                                      << "/tmp/av:/x";
    QTest::newRow("space and hash") << "/tmp/a b#1.ts"
                                    << "/tmp/a b#1.ts";
    QTest::newRow("relative") << "sub/a.ts" << QDir::current().absoluteFilePath("sub/a.ts");
}

void TestMediaAddress::plainPathsBecomeFileUrls()
{
    QFETCH(QString, address);
    QFETCH(QString, path);
    const stream::ResolvedAddress r = stream::resolveAddress(address);
    QVERIFY(r.error.isEmpty());
    QVERIFY2(r.target.startsWith("file:///"), qPrintable(r.target));
    QVERIFY(!r.target.contains(' '));
    QCOMPARE(QUrl(r.target).toLocalFile(), path);
}

QTEST_GUILESS_MAIN(TestMediaAddress)
#include "tst_mediaaddress.moc"
