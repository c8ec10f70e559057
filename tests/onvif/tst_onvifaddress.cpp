// SPDX-License-Identifier: GPL-2.0-or-later
// What a typed camera address becomes, and the channel a reading becomes.
#include "onvif/Camera.h"
#include "onvif/Discovery.h"

#include <QTest>
#include <QUrl>

class TestOnvifAddress : public QObject {
    Q_OBJECT
private slots:
    void deviceAddress_data();
    void deviceAddress();
    void channelFor_data();
    void channelFor();
    void loginReachesTheCamera_data();
    void loginReachesTheCamera();
};

void TestOnvifAddress::deviceAddress_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("device"); // empty: no address

    QTest::newRow("host") << "192.168.1.20"
                          << "http://192.168.1.20/onvif/device_service";
    QTest::newRow("name") << "cam.local"
                          << "http://cam.local/onvif/device_service";
    QTest::newRow("host and port") << " 192.168.1.20:8080 "
                                   << "http://192.168.1.20:8080/onvif/device_service";
    QTest::newRow("IPv6 host and port") << "[fe80::1]:8000"
                                        << "http://[fe80::1]:8000/onvif/device_service";
    QTest::newRow("device URL kept") << "http://10.0.0.5:2020/onvif/device_service"
                                     << "http://10.0.0.5:2020/onvif/device_service";
    QTest::newRow("own path kept") << "https://cam/onvif/Device"
                                   << "https://cam/onvif/Device";
    QTest::newRow("URL without path") << "HTTP://cam:81/"
                                      << "http://cam:81/onvif/device_service";
    QTest::newRow("empty") << "   "
                           << "";
    QTest::newRow("blank inside") << "cam 1"
                                  << "";
    QTest::newRow("other scheme") << "rtsp://cam/stream"
                                  << "";
    QTest::newRow("port out of range") << "cam:70000"
                                       << "";
    QTest::newRow("port not a number") << "cam:http"
                                       << "";
    QTest::newRow("path without scheme") << "cam/onvif"
                                         << "";
    QTest::newRow("no host") << "http:///onvif/device_service"
                             << "";
    QTest::newRow("fragment") << "http://cam/onvif/device_service#top"
                              << "";
    QTest::newRow("too long once encoded") << "http://cam/" + QString(400, u'é') << "";
}

void TestOnvifAddress::deviceAddress()
{
    QFETCH(QString, typed);
    QFETCH(QString, device);
    const std::optional<QUrl> url = onvif::deviceAddress(typed);
    QCOMPARE(url.has_value(), !device.isEmpty());
    if (url)
        QCOMPARE(url->toString(), device);
}

namespace {

onvif::Profile profile(const QString &token, QSize size, const QString &uri)
{
    onvif::Profile p;
    p.token = token;
    p.resolution = size;
    p.streamUri = uri;
    return p;
}

} // namespace

void TestOnvifAddress::channelFor_data()
{
    QTest::addColumn<QString>("manufacturer");
    QTest::addColumn<QString>("model");
    QTest::addColumn<QList<onvif::Profile>>("profiles");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("grid");
    QTest::addColumn<QString>("closeUp");
    QTest::addColumn<QString>("device");

    const QList<onvif::Profile> two{profile("main", {1920, 1080}, "rtsp://10.0.0.5/main"),
                                    profile("sub", {640, 360}, "rtsp://10.0.0.5/sub")};
    QTest::newRow("two profiles, largest first") << "Acme"
                                                 << "D1" << two << "admin"
                                                 << "secret"
                                                 << "Acme D1"
                                                 << "rtsp://admin:secret@10.0.0.5/sub"
                                                 << "rtsp://admin:secret@10.0.0.5/main"
                                                 << "http://admin:secret@10.0.0.5/onvif/device_service";
    QTest::newRow("one profile, no close-up")
        << "Acme"
        << "Acme D2" << QList<onvif::Profile>{profile("only", {1280, 720}, "rtsp://10.0.0.5:554/live?ch=1")} << "admin"
        << "pw"
        << "Acme D2"
        << "rtsp://admin:pw@10.0.0.5:554/live?ch=1"
        << ""
        << "http://admin:pw@10.0.0.5/onvif/device_service";
    QTest::newRow("login encoded") << ""
                                   << "" << two << "us er"
                                   << "p@ss:w/rd%"
                                   << "10.0.0.5"
                                   << "rtsp://us%20er:p%40ss%3Aw%2Frd%25@10.0.0.5/sub"
                                   << "rtsp://us%20er:p%40ss%3Aw%2Frd%25@10.0.0.5/main"
                                   << "http://us%20er:p%40ss%3Aw%2Frd%25@10.0.0.5/onvif/device_service";
    QTest::newRow("camera's own login replaced")
        << "Acme"
        << "" << QList<onvif::Profile>{profile("a", {640, 480}, "rtsp://old:x@10.0.0.5/a")} << "admin"
        << "new"
        << "Acme"
        << "rtsp://admin:new@10.0.0.5/a"
        << ""
        << "http://admin:new@10.0.0.5/onvif/device_service";
    QTest::newRow("no login") << "Acme"
                              << "D1" << two << ""
                              << ""
                              << "Acme D1"
                              << "rtsp://10.0.0.5/sub"
                              << "rtsp://10.0.0.5/main"
                              << "http://10.0.0.5/onvif/device_service";
}

void TestOnvifAddress::channelFor()
{
    QFETCH(QString, manufacturer);
    QFETCH(QString, model);
    QFETCH(QList<onvif::Profile>, profiles);
    QFETCH(QString, user);
    QFETCH(QString, password);
    onvif::CameraReading reading;
    reading.manufacturer = manufacturer;
    reading.model = model;
    reading.profiles = profiles;
    const onvif::CameraChannel channel =
        onvif::channelFor(reading, QUrl("http://10.0.0.5/onvif/device_service"), user, password);
    QTEST(channel.name, "name");
    QTEST(channel.grid, "grid");
    QTEST(channel.closeUp, "closeUp");
    QTEST(channel.device, "device");
}

void TestOnvifAddress::loginReachesTheCamera_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::newRow("plain") << "admin"
                           << "Secret1";
    QTest::newRow("at") << "admin"
                        << "a@b";
    QTest::newRow("colon") << "ad:min"
                           << "a:b";
    QTest::newRow("slash") << "admin"
                           << "a/b/";
    QTest::newRow("percent") << "admin"
                             << "100%25";
    QTest::newRow("all and more") << "user@site"
                                  << "@:/%?#[] é";
}

// What any URL reader takes from the addresses is the login as typed.
void TestOnvifAddress::loginReachesTheCamera()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    onvif::CameraReading reading;
    reading.profiles = {profile("main", {1920, 1080}, "rtsp://10.0.0.5/main"),
                        profile("sub", {640, 360}, "rtsp://10.0.0.5/sub")};
    const onvif::CameraChannel channel =
        onvif::channelFor(reading, QUrl("http://10.0.0.5:8000/onvif/device_service"), user, password);
    for (const QString &address : {channel.grid, channel.closeUp, channel.device}) {
        const QUrl url(address, QUrl::StrictMode);
        QVERIFY2(url.isValid(), qPrintable(url.errorString()));
        QCOMPARE(url.userName(), user);
        QCOMPARE(url.password(), password);
        QCOMPARE(url.host(), QStringLiteral("10.0.0.5"));
    }
    QCOMPARE(QUrl(channel.grid).path(), QStringLiteral("/sub"));
    QCOMPARE(QUrl(channel.device).port(), 8000);
}

QTEST_GUILESS_MAIN(TestOnvifAddress)
#include "tst_onvifaddress.moc"
