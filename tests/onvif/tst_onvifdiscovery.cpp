// SPDX-License-Identifier: GPL-2.0-or-later
// onvif::Discovery: the test camera found by a probe to its own port on
// 127.0.0.1, and by multicast inside a network namespace of the test's
// own; answers no camera sends from a responder of the test's.
#include "onvif/Discovery.h"

#include "onvif/Soap.h"

#include "../support/NetNamespace.h"
#include "../support/OnvifCamera.h"

#include <QNetworkDatagram>
#include <QSignalSpy>
#include <QTest>
#include <QUdpSocket>

// Runs a discovery from start to finish against answerers on the test's own machine and compares
// the cameras it reports. Each finding case sets up an answerer, then a Discovery, and hands that
// to probe(), which turns its signals into a list. The unicast and multicast cases check that list
// against the test camera's own URL and name, while siftsAnswers() replies from a bare socket with
// datagrams built by match(). The metatype declared here lets a FoundCamera travel in a QVariant,
// which is how QSignalSpy keeps signal arguments.
Q_DECLARE_METATYPE(onvif::FoundCamera)

namespace {

// Upper limit on the wait for finished(). It has to stay well above kProbeMs, the time handed to
// start(), or probe() gives up before the run is over.
constexpr int kWaitMs = 30000;
constexpr int kProbeMs = 3000;

// Returns the cameras in the order they were reported. A run that does not finish in time gives an
// empty list, so callers see it as a wrong count.
QList<onvif::FoundCamera> probe(onvif::Discovery &discovery)
{
    // Both spies are attached before start(), so a signal emitted early is not lost.
    QSignalSpy found(&discovery, &onvif::Discovery::found);
    QSignalSpy finished(&discovery, &onvif::Discovery::finished);
    discovery.start(kProbeMs);
    QList<onvif::FoundCamera> cameras;
    // Waiting here spins the event loop, which also delivers readyRead to the responder in
    // siftsAnswers(), as it lives in this same thread.
    if (!QTest::qWaitFor([&] { return !finished.isEmpty(); }, kWaitMs))
        return cameras;
    for (const QList<QVariant> &args : std::as_const(found))
        cameras.append(args.first().value<onvif::FoundCamera>());
    return cameras;
}

// Nothing is escaped: the name goes into a scope URI, so callers percent-encode it, and
// "Camera%20A" is expected back as "Camera A". Another discoveryNs keeps the element names but
// moves them to a foreign namespace.
QByteArray match(const QByteArray &endpoint, const QByteArray &address, const QByteArray &name,
                 const QByteArray &discoveryNs = "http://schemas.xmlsoap.org/ws/2005/04/discovery")
{
    return "<?xml version=\"1.0\"?><e:Envelope xmlns:e=\"http://www.w3.org/2003/05/soap-envelope\" "
           "xmlns:a=\"http://schemas.xmlsoap.org/ws/2004/08/addressing\" xmlns:d=\""
           + discoveryNs + "\"><e:Body><d:ProbeMatches><d:ProbeMatch><a:EndpointReference><a:Address>" + endpoint
           + "</a:Address></a:EndpointReference><d:Scopes>onvif://www.onvif.org/name/" + name + "</d:Scopes><d:XAddrs>"
           + address + "</d:XAddrs></d:ProbeMatch></d:ProbeMatches></e:Body></e:Envelope>";
}

} // namespace

class TestOnvifDiscovery : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void findsByUnicast_data();
    void findsByUnicast();
    void siftsAnswers();
    void findsByMulticast();
};

void TestOnvifDiscovery::initTestCase()
{
    // Done before the cases run, so the type is known by the time a spy records it.
    qRegisterMetaType<onvif::FoundCamera>();
}

void TestOnvifDiscovery::findsByUnicast_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("hardware");
    QTest::newRow("plain") << "Quadview TestCam"
                           << "TestCam-1";
    // Space, ampersand, slash, percent sign and a non-ASCII letter would each upset the scope
    // list, the XML or the decoding if sent as they are.
    QTest::newRow("encoded in its scopes") << "Hall & Door/2 100%"
                                           << "Kamera Zoom Über";
}

void TestOnvifDiscovery::findsByUnicast()
{
    QFETCH(QString, name);
    QFETCH(QString, hardware);
    support::OnvifCamera::Options options;
    // The camera has a login, but Discovery is given none: finding a camera must work without it.
    options.user = QStringLiteral("viewer");
    options.password = QStringLiteral("unused-here");
    options.name = name;
    options.hardware = hardware;
    support::OnvifCamera camera(options);
    QString why;
    QVERIFY2(camera.start(&why), qPrintable(why));

    onvif::Discovery discovery;
    discovery.setTarget(QHostAddress::LocalHost, camera.probePort());
    const QList<onvif::FoundCamera> found = probe(discovery);
    // Reported once, though every probe is answered.
    QCOMPARE(found.size(), 1);
    QCOMPARE(found[0].device, camera.deviceUrl());
    QCOMPARE(found[0].name, name);
    QCOMPARE(found[0].hardware, hardware);
    const QList<support::OnvifCall> probes = camera.calls(QStringLiteral("Probe"));
    // Without this check the loop below would pass on an empty list.
    QVERIFY(!probes.isEmpty());
    for (const support::OnvifCall &call : probes)
        QVERIFY(call.fields.value("matched").toBool());
}

// What a network also carries: answers that are not ProbeMatches, too
// large, repeated, or a camera with no address to reach it by.
void TestOnvifDiscovery::siftsAnswers()
{
    QUdpSocket responder;
    QVERIFY(responder.bind(QHostAddress::LocalHost, 0));
    QByteArray probeSeen;
    connect(&responder, &QUdpSocket::readyRead, this, [&] {
        // Drained to the end, because readyRead is not emitted again while a datagram is left
        // unread.
        while (responder.hasPendingDatagrams()) {
            const QNetworkDatagram d = responder.receiveDatagram();
            probeSeen = d.data();
            const auto answer = [&](const QByteArray &bytes) { responder.writeDatagram(d.makeReply(bytes)); };
            answer("\x00\x01 not xml at all");
            answer(match("urn:uuid:foreign", "http://127.0.0.1:1/onvif/device_service", "Foreign", "urn:other"));
            // Still fits in one UDP datagram, so it does arrive and has to be dropped by its size.
            answer(match("urn:uuid:huge", "http://127.0.0.1:2/onvif/device_service", "Huge" + QByteArray(40000, 'x')));
            answer(match("urn:uuid:none", "ftp://127.0.0.1/", "No%20address"));
            // Camera A answers twice with the same endpoint and address, yet the list compared
            // below holds it once.
            answer(match("urn:uuid:a", "http://127.0.0.1:8001/onvif/device_service", "Camera%20A"));
            answer(match("urn:uuid:a", "http://127.0.0.1:8001/onvif/device_service", "Camera%20A"));
            answer(match("urn:uuid:b", "http://127.0.0.1:8002/onvif/device_service", "Camera%20B"));
        }
    });
    onvif::Discovery discovery;
    discovery.setTarget(QHostAddress::LocalHost, responder.localPort());
    const QList<onvif::FoundCamera> found = probe(discovery);

    const std::optional<onvif::Element> sent = onvif::parseXml(probeSeen);
    QVERIFY(sent);
    QVERIFY(onvif::soap::readAnswer(probeSeen).body.name == u"Probe");
    QVERIFY(probeSeen.contains("dn:NetworkVideoTransmitter"));
    QStringList names;
    for (const onvif::FoundCamera &c : found)
        names << c.name + u' ' + c.device.toString();
    // The order counts too: A was answered before B.
    QCOMPARE(names, (QStringList{"Camera A http://127.0.0.1:8001/onvif/device_service",
                                 "Camera B http://127.0.0.1:8002/onvif/device_service"}));
}

// The probe as it goes out on a network: to 239.255.255.250:3702 from every
// interface. Only inside a namespace that has loopback alone.
void TestOnvifDiscovery::findsByMulticast()
{
    // On false the rest of the case must not run in this process.
    if (!support::carryOnInNetNamespace())
        return;
    support::OnvifCamera::Options options;
    options.user = QStringLiteral("viewer");
    options.password = QStringLiteral("unused-here");
    options.probeGroup = true;
    support::OnvifCamera camera(options);
    QString why;
    QVERIFY2(camera.start(&why), qPrintable(why));

    onvif::Discovery discovery;
    // No setTarget() here, so the probe goes to Discovery's default destination.
    const QList<onvif::FoundCamera> found = probe(discovery);
    QCOMPARE(found.size(), 1);
    QCOMPARE(found[0].device, camera.deviceUrl());
    QCOMPARE(found[0].name, QStringLiteral("Quadview TestCam"));
}

QTEST_GUILESS_MAIN(TestOnvifDiscovery)
#include "tst_onvifdiscovery.moc"
