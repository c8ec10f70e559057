// SPDX-License-Identifier: GPL-2.0-or-later
#include "stream/MediaAddress.h"

#include "platform/text/Text.h"

#include <QDir>
#include <QTest>
#include <QUrl>

Q_DECLARE_METATYPE(stream::RtspTransport)
Q_DECLARE_METATYPE(stream::StreamKind)

class TestMediaAddress : public QObject {
    Q_OBJECT
private slots:
    void trimDescription_data();
    void trimDescription();
    void scheme_data();
    void scheme();
    void resolve_data();
    void resolve();
    void kindOfAddress_data();
    void kindOfAddress();
    void rtspTransportTail_data();
    void rtspTransportTail();
    void plainPathsBecomeFileUrls_data();
    void plainPathsBecomeFileUrls();
    void passwordsAsTyped_data();
    void passwordsAsTyped();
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
    // No file has a name with a NUL in it.
    QTest::newRow("NUL in a path") << QString::fromUtf8("a\0b", 3) << ""
                                   << "Not a file name anything can have" << false;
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
    QCOMPARE(r.rtsp != stream::RtspTransport::NotRtsp, rtsp);
}

// What an address is, by its scheme and path, before it is opened.
void TestMediaAddress::kindOfAddress_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<stream::StreamKind>("kind");
    using stream::StreamKind;
    QTest::newRow("rtsp") << "rtsp://cam/stream" << StreamKind::Live;
    QTest::newRow("rtsps") << "rtsps://cam/stream" << StreamKind::Live;
    QTest::newRow("rtmp") << "rtmp://host/app/key" << StreamKind::Live;
    QTest::newRow("srt") << "srt://host:9000" << StreamKind::Live;
    QTest::newRow("udp") << "udp://239.0.0.1:1234" << StreamKind::Live;
    QTest::newRow("rtp") << "rtp://239.0.0.1:5004" << StreamKind::Live;
    QTest::newRow("http ts") << "http://cam/live.ts" << StreamKind::Network;
    QTest::newRow("http mjpeg") << "http://cam/axis-cgi/mjpg/video.cgi?res=1" << StreamKind::Network;
    QTest::newRow("https mp4") << "https://host/clip.mp4" << StreamKind::Network;
    QTest::newRow("hls") << "http://host/live/index.m3u8" << StreamKind::Hls;
    QTest::newRow("hls query") << "https://host/index.m3u8?token=a.ts" << StreamKind::Hls;
    QTest::newRow("hls upper case") << "HTTP://HOST/INDEX.M3U8" << StreamKind::Hls;
    QTest::newRow("dash") << "https://host/manifest.mpd" << StreamKind::Hls;
    QTest::newRow("mms") << "mms://host/stream" << StreamKind::Network;
    QTest::newRow("file") << "file:///tmp/a%20b.mp4" << StreamKind::File;
    QTest::newRow("file named like hls") << "file:///tmp/list.m3u8" << StreamKind::File;
    QTest::newRow("sdp file") << "file:///tmp/cam.SDP" << StreamKind::Live;
    QTest::newRow("sdp over http") << "http://127.0.0.1/cam.sdp" << StreamKind::Live;
    QTest::newRow("sdp in a query only") << "http://127.0.0.1/get?f=cam.sdp" << StreamKind::Network;
    QTest::newRow("plain path") << "/tmp/cam.sdp" << StreamKind::Live;
}

void TestMediaAddress::kindOfAddress()
{
    QFETCH(QString, target);
    QFETCH(stream::StreamKind, kind);
    QCOMPARE(stream::kindOfAddress(target), kind);
    // Resolved, an address carries the kind of what is opened.
    QCOMPARE(stream::resolveAddress(target).kind, kind);
}

// An RTSP address may force its transport with an exact tail, taken off
// before the address goes out; a "#" anywhere else stays where it is.
void TestMediaAddress::rtspTransportTail_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("target");
    QTest::addColumn<stream::RtspTransport>("transport");
    using T = stream::RtspTransport;
    const QString cam = "rtsp://127.0.0.1:8554/cam";
    QTest::newRow("none") << cam << cam << T::Auto;
    QTest::newRow("tcp") << cam + "#transport=tcp" << cam << T::Tcp;
    QTest::newRow("udp") << cam + "#transport=udp" << cam << T::Udp;
    QTest::newRow("multicast") << "rtsps://127.0.0.1/cam#transport=multicast"
                               << "rtsps://127.0.0.1/cam" << T::Multicast;
    QTest::newRow("blanks around") << "  " + cam + "#transport=udp  " << cam << T::Udp;
    QTest::newRow("with a # in the password") << "rtsp://admin:p@ss#1@127.0.0.1/cam#transport=udp"
                                              << "rtsp://admin:p%40ss%231@127.0.0.1/cam" << T::Udp;
    QTest::newRow("a password that looks like the tail") << "rtsp://admin:x#transport=udp@127.0.0.1/cam"
                                                         << "rtsp://admin:x%23transport=udp@127.0.0.1/cam" << T::Auto;
    QTest::newRow("not exactly the tail") << cam + "#transport=UDP" << cam + "#transport=UDP" << T::Auto;
    QTest::newRow("unknown transport") << cam + "#transport=http" << cam + "#transport=http" << T::Auto;
    QTest::newRow("not rtsp") << "http://127.0.0.1/cam#transport=udp"
                              << "http://127.0.0.1/cam#transport=udp" << T::NotRtsp;
}

void TestMediaAddress::rtspTransportTail()
{
    QFETCH(QString, address);
    QFETCH(QString, target);
    QFETCH(stream::RtspTransport, transport);
    const stream::ResolvedAddress r = stream::resolveAddress(address);
    QCOMPARE(r.target, target);
    QCOMPARE(r.rtsp, transport);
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
    QTest::newRow("user information look-alike") << "/tmp/u:p@ss#1@h.ts"
                                                 << "/tmp/u:p@ss#1@h.ts";
    QTest::newRow("relative") << "sub/a.ts" << QDir::current().absoluteFilePath("sub/a.ts");
    // Qt would take these for one of its resources and another machine's
    // share; to Linux they are a relative path and an absolute one.
    QTest::newRow("leading colon") << ":a.mp4" << QDir::currentPath() + "/:a.mp4";
    QTest::newRow("two leading slashes") << "//srv/a.mp4"
                                         << "/srv/a.mp4";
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

// What libmpv is handed for an address as typed, what is shown of it, and
// the user name and password the camera gets from it.
void TestMediaAddress::passwordsAsTyped_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    const auto row = [](const char *title, const char *address, const char *target, const char *shown,
                        const char *user = "", const char *password = "") {
        QTest::newRow(title) << QString::fromUtf8(address) << QString::fromUtf8(target) << QString::fromUtf8(shown)
                             << QString::fromUtf8(user) << QString::fromUtf8(password);
    };
    row("plain", "rtsp://admin:secret@127.0.0.1/live", "rtsp://admin:secret@127.0.0.1/live",
        "rtsp://admin:***@127.0.0.1/live", "admin", "secret");
    row("already encoded", "rtsp://admin:p%40ss%231%2f@127.0.0.1/live", "rtsp://admin:p%40ss%231%2f@127.0.0.1/live",
        "rtsp://admin:***@127.0.0.1/live", "admin", "p@ss#1/");
    row("@", "rtsp://admin:p@ss@127.0.0.1/live", "rtsp://admin:p%40ss@127.0.0.1/live",
        "rtsp://admin:***@127.0.0.1/live", "admin", "p@ss");
    row("# then @", "rtsp://admin:p@ss#1@127.0.0.1/stream", "rtsp://admin:p%40ss%231@127.0.0.1/stream",
        "rtsp://admin:***@127.0.0.1/stream", "admin", "p@ss#1");
    row(":", "rtsp://admin:a:b@127.0.0.1/live", "rtsp://admin:a%3Ab@127.0.0.1/live", "rtsp://admin:***@127.0.0.1/live",
        "admin", "a:b");
    row("/ : and a lone %", "http://user:a/b:c%z@127.0.0.1:8080/x", "http://user:a%2Fb%3Ac%25z@127.0.0.1:8080/x",
        "http://user:***@127.0.0.1:8080/x", "user", "a/b:c%z");
    row("% before one hex digit", "http://u:50%a@127.0.0.1/x", "http://u:50%25a@127.0.0.1/x",
        "http://u:***@127.0.0.1/x", "u", "50%a");
    row("% at the end", "http://u:p%@127.0.0.1/x", "http://u:p%25@127.0.0.1/x", "http://u:***@127.0.0.1/x", "u", "p%");
    row("?", "http://u:a?b@127.0.0.1/x", "http://u:a%3Fb@127.0.0.1/x", "http://u:***@127.0.0.1/x", "u", "a?b");
    row("# and no path", "rtsp://u:a#b@127.0.0.1:554", "rtsp://u:a%23b@127.0.0.1:554", "rtsp://u:***@127.0.0.1:554",
        "u", "a#b");
    row("brackets and non-ASCII", "http://u:[a]é@127.0.0.1/x", "http://u:%5Ba%5D%C3%A9@127.0.0.1/x",
        "http://u:***@127.0.0.1/x", "u", "[a]é");
    row("sub-delimiters kept", "http://u:!$&'()*+,;=@127.0.0.1/x", "http://u:!$&'()*+,;=@127.0.0.1/x",
        "http://u:***@127.0.0.1/x", "u", "!$&'()*+,;=");
    row("@ in the user name", "http://me@home:pw@127.0.0.1/x", "http://me%40home:pw@127.0.0.1/x",
        "http://me@home:***@127.0.0.1/x", "me@home", "pw");
    row("IPv6 host", "rtsp://admin:p@ss#1@[::1]:554/live", "rtsp://admin:p%40ss%231@[::1]:554/live",
        "rtsp://admin:***@[::1]:554/live", "admin", "p@ss#1");
    row("IPv6 host, @ in the path", "http://[::1]:8080/a@b", "http://[::1]:8080/a@b", "http://[::1]:8080/a@b");
    row("no password", "rtsp://ad@min@127.0.0.1/live", "rtsp://ad%40min@127.0.0.1/live", "rtsp://ad@min@127.0.0.1/live",
        "ad@min");
    row("no user information", "rtsp://127.0.0.1:554/live", "rtsp://127.0.0.1:554/live", "rtsp://127.0.0.1:554/live");
    row("port", "http://u:p@127.0.0.1:8080/x", "http://u:p@127.0.0.1:8080/x", "http://u:***@127.0.0.1:8080/x", "u",
        "p");
    row("@ in the path after a port", "http://127.0.0.1:8080/a@b", "http://127.0.0.1:8080/a@b",
        "http://127.0.0.1:8080/a@b");
    row("@ in the query", "http://127.0.0.1/cgi?user=admin&pwd=p@ss", "http://127.0.0.1/cgi?user=admin&pwd=p@ss",
        "http://127.0.0.1/cgi?user=admin&pwd=p@ss");
    row("password and @ in the query", "http://u:p@ss@127.0.0.1/x?to=a@b", "http://u:p%40ss@127.0.0.1/x?to=a@b",
        "http://u:***@127.0.0.1/x?to=a@b", "u", "p@ss");
    row("# after the host", "rtsp://u:p@127.0.0.1:554#tail", "rtsp://u:p@127.0.0.1:554#tail",
        "rtsp://u:***@127.0.0.1:554#tail", "u", "p");
    row("empty user information", "udp://@239.0.0.1:1234", "udp://@239.0.0.1:1234", "udp://@239.0.0.1:1234");
    // A "/" after what reads as a host and port starts the path; typed as
    // %2F it is the password's.
    row("digits then / read as a port", "http://admin:1234/5@127.0.0.1/x", "http://admin:1234/5@127.0.0.1/x",
        "http://admin:1234/5@127.0.0.1/x");
    row("@ then / read as a host", "http://u:p@ss/1@127.0.0.1/x", "http://u:p@ss/1@127.0.0.1/x",
        "http://u:***@ss/1@127.0.0.1/x", "u", "p");
    row("file URL", "file:///tmp/u:p@ss#1@h.ts", "file:///tmp/u:p@ss#1@h.ts", "file:///tmp/u:p@ss#1@h.ts");
}

void TestMediaAddress::passwordsAsTyped()
{
    QFETCH(QString, address);
    QFETCH(QString, target);
    QFETCH(QString, shown);
    QFETCH(QString, user);
    QFETCH(QString, password);
    const stream::ResolvedAddress r = stream::resolveAddress(address);
    QCOMPARE(r.error, QString());
    QCOMPARE(r.target, target);
    const QUrl url(target, QUrl::StrictMode);
    QVERIFY2(url.isValid(), qPrintable(url.errorString()));
    QCOMPARE(url.userName(QUrl::FullyDecoded), user);
    QCOMPARE(url.password(QUrl::FullyDecoded), password);

    // Hidden as typed, in free text, and as libmpv quotes the address back.
    QCOMPARE(text::maskPassword(address), shown);
    const QString message = text::stripPasswords("Cannot open '" + address + "' (refused)");
    QCOMPARE(message, "Cannot open '" + QString(shown).replace(":***@", "@") + "' (refused)");
    QCOMPARE(QUrl(text::stripPasswords(target)).password(), QString());
}

QTEST_GUILESS_MAIN(TestMediaAddress)
#include "tst_mediaaddress.moc"
