// SPDX-License-Identifier: GPL-2.0-or-later
// onvif::Camera against the test camera on 127.0.0.1: reading it through
// Media2 and Media1, with WS-Security and HTTP Digest, on a clock hours
// off; the failures in words; PTZ calls in order. Answers no camera gives
// (a web page, a huge or endless answer, silence) come from small servers
// of the test's own.
#include "onvif/Camera.h"

#include "../support/LogCapture.h"
#include "../support/OnvifCamera.h"

#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// Runs onvif::Camera against servers that the tests start on loopback addresses, and judges it
// from both ends. On the client's side, signal spies catch the reading, the failure text or the
// word that there is no PTZ; on the server's side, the recorded calls show what was asked, in
// which order and with what result. The small servers and the forwarder live in the test's own
// thread, so they answer only while a waiting macro or qWaitFor runs the event loop. A server must
// therefore be started before its URL is taken, and must outlive the wait.
Q_DECLARE_METATYPE(onvif::CameraReading)

namespace {

// Every call is over in 5 s; the bounds leave room for a slow machine.
constexpr int kWaitMs = 30000;
// The login is full of characters that mean something elsewhere: & and < have to be escaped inside
// XML, while @, : and / divide the parts of a URL. A client that pasted it raw into either would
// not get its login across intact.
const QString kUser = QStringLiteral("view&er");
const QString kPassword = QStringLiteral("p@ss:w/rd%<1>");
// The main stream comes first and the sub stream second; reads() expects them back as profiles 0
// and 1 in that order.
const QString kMain = QStringLiteral("rtsp://127.0.0.1:8554/quadview-main");
const QString kSub = QStringLiteral("rtsp://127.0.0.1:8554/quadview-sub");

// The well-behaved camera that the tests start from. A test changes only the fields it is about,
// so a difference in outcome can be put down to that change.
support::OnvifCamera::Options options()
{
    return support::OnvifCamera::Options::withLogin(kUser, kPassword, kMain, kSub);
}

// The operations the camera carried out, in order.
QStringList done(const support::OnvifCamera &camera)
{
    // Calls the camera refused stay in calls() with another result, such as a Digest challenge or
    // a fault. Leaving them out here lets a test compare the plain sequence and count the refusals
    // separately.
    QStringList out;
    for (const support::OnvifCall &call : camera.calls()) {
        if (call.result == u"ok")
            out.append(call.operation);
    }
    return out;
}

// Keeps only the PTZ operations out of done(), still in order. The calls that look up services and
// profiles before a first PTZ call would otherwise stand in the middle of the sequences being
// compared.
QStringList ptzDone(const support::OnvifCamera &camera)
{
    static const QStringList ptz{"ContinuousMove", "Stop", "GetPresets", "GotoPreset", "SetPreset"};
    QStringList out;
    for (const QString &op : done(camera)) {
        if (ptz.contains(op))
            out.append(op);
    }
    return out;
}

// An HTTP server that answers every request the same way.
class OwnServer final : public QObject {
public:
    // The values travel through int columns of the test data and are cast back. They count up from
    // 0, which leaves the negative numbers free for the cases in failsInWords() that use a bare
    // socket.
    enum class Answer { Page, NotFound, HugeWithLength, HugeEndless, Trickle };

    // Listening on port 0 lets the system pick a free port, so url() is of use only once the
    // constructor has run. The inner loop takes whatever connections are waiting and ends when
    // nextPendingConnection() gives null.
    explicit OwnServer(Answer answer) : m_answer(answer)
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection())
                serve(socket);
        });
        m_server.listen(QHostAddress::LocalHost, 0);
    }

    QUrl url() const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1/onvif/device_service").arg(m_server.serverPort()));
    }
    bool clientLeft() const { return m_left; }
    // Counts the body bytes of the two huge answers only; headers and the other kinds of answer
    // leave it at 0.
    qint64 sent() const { return m_sent; }

    // 64 × 1,048,576 = 67,108,864 bytes. The cast comes before the shift so that the arithmetic is
    // done in 64 bits.
    static constexpr qint64 kHuge = qint64(64) << 20;

private:
    void serve(QTcpSocket *socket)
    {
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_left = true;
            socket->deleteLater();
        });
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
            // A request may arrive in several pieces, so they are gathered until the blank line
            // that ends the header is seen.
            m_request += socket->readAll();
            const qsizetype end = m_request.indexOf("\r\n\r\n");
            // The answer goes out as soon as the header is complete, perhaps before the request's
            // body has come. The flag keeps those later bytes from setting off a second answer.
            if (end < 0 || m_answered)
                return;
            m_answered = true;
            answer(socket);
        });
    }

    void answer(QTcpSocket *socket)
    {
        switch (m_answer) {
        case Answer::Page:
            // The length has to match the body: 27 characters here, 9 for the 404 below. With a
            // larger number the client would go on waiting for the rest, and the test would show a
            // timeout instead of a page that is not ONVIF.
            socket->write(
                "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 27\r\n\r\n"
                "<html><p>Welcome</p></html>");
            break;
        case Answer::NotFound: socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n\r\nNot found"); break;
        case Answer::HugeWithLength:
        case Answer::HugeEndless: {
            // With a Content-Length the client can refuse on the header alone. Without one, the
            // body ends only when the connection closes, so the client has to count what it reads.
            // Both must end in the same failure.
            socket->write(m_answer == Answer::HugeWithLength
                              ? "HTTP/1.1 200 OK\r\nContent-Type: application/soap+xml\r\nContent-Length: "
                                    + QByteArray::number(kHuge) + "\r\n\r\n"
                              : QByteArray("HTTP/1.1 200 OK\r\nContent-Type: application/soap+xml\r\n"
                                           "Connection: close\r\n\r\n"));
            // Written as the client takes it, so that what was sent when
            // it left shows how much it read.
            const auto more = [this, socket] {
                // Nothing is added while earlier bytes are still waiting, so at most one chunk is
                // queued at a time. Writing also ends at kHuge, or once the client is gone.
                if (socket->bytesToWrite() > 0 || m_sent >= kHuge || socket->state() != QTcpSocket::ConnectedState)
                    return;
                const QByteArray chunk(qsizetype(64) << 10, ' ');
                // One chunk is 64 KiB, so 1024 of them would make up the whole 64 MiB.
                m_sent += socket->write(chunk);
            };
            connect(socket, &QTcpSocket::bytesWritten, this, more);
            // If the header is still in the write buffer this call returns at once, and the
            // bytesWritten signal for the header starts the body.
            more();
            break;
        }
        case Answer::Trickle: {
            // 100,000 bytes are promised and one comes every 200 ms, which would take over five
            // hours. Because bytes keep arriving, a limit on silence alone would not end the call;
            // only a limit on its whole duration does.
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/soap+xml\r\nContent-Length: 100000\r\n\r\n<");
            // The timer is the socket's child, so it stops when the socket is deleted and never
            // writes to one that is gone.
            auto *timer = new QTimer(socket);
            connect(timer, &QTimer::timeout, socket, [socket] { socket->write(" "); });
            timer->start(200);
            break;
        }
        }
    }

    Answer m_answer;
    QTcpServer m_server;
    QByteArray m_request;
    bool m_answered = false;
    bool m_left = false;
    qint64 m_sent = 0;
};

// A TLS server with a certificate of its own making, which no client
// trusts: the camera with a self-signed certificate.
class SelfSignedServer final : public QTcpServer {
public:
    // Has openssl write a key and a certificate into the temporary directory, loads both into
    // memory, and only then listens on a free port. It blocks until openssl is done, and has to
    // return true before serverPort() is of use.
    bool start(QString *why)
    {
        QProcess openssl;
        // openssl reports its errors on stderr; merging the channels brings them into the
        // readAll() that fills in the reason.
        openssl.setProcessChannelMode(QProcess::MergedChannels);
        openssl.start(QStringLiteral("openssl"),
                      {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj", "/CN=127.0.0.1",
                       "-keyout", m_dir.filePath("key.pem"), "-out", m_dir.filePath("cert.pem")});
        // This also catches an openssl that could not be started, since waitForFinished() returns
        // false then as well.
        if (!openssl.waitForFinished(kWaitMs) || openssl.exitCode() != 0) {
            *why = QStringLiteral("openssl made no certificate: ") + QString::fromUtf8(openssl.readAll());
            return false;
        }
        QFile key(m_dir.filePath("key.pem"));
        QFile cert(m_dir.filePath("cert.pem"));
        if (!key.open(QIODevice::ReadOnly) || !cert.open(QIODevice::ReadOnly)) {
            *why = QStringLiteral("the certificate cannot be read");
            return false;
        }
        // The -nodes option above left the key without a passphrase, so it can be read here
        // without giving one.
        m_key = QSslKey(key.readAll(), QSsl::Rsa);
        m_certificate = QSslCertificate(cert.readAll());
        return listen(QHostAddress::LocalHost, 0);
    }
    // Tells a refused certificate from a connection that never got as far as TLS; the failure text
    // alone would not prove the difference.
    bool handshakeTried() const { return m_tried; }

protected:
    // Takes the raw descriptor over instead of letting QTcpServer make a plain socket. Nothing is
    // queued for nextPendingConnection(), so the server, as parent, owns the socket. Key and
    // certificate have to be set before encryption starts, because the handshake presents them.
    void incomingConnection(qintptr descriptor) override
    {
        auto *socket = new QSslSocket(this);
        socket->setSocketDescriptor(descriptor);
        socket->setPrivateKey(m_key);
        socket->setLocalCertificate(m_certificate);
        m_tried = true;
        socket->startServerEncryption();
    }

private:
    // The directory and the key file in it are removed when the server is destroyed.
    QTemporaryDir m_dir;
    QSslKey m_key;
    QSslCertificate m_certificate;
    bool m_tried = false;
};

// A port forwarded to a camera elsewhere, as a router does: the camera
// names its services at its own address, which the client cannot reach.
class Forwarder final : public QObject {
public:
    // Pairs each client connection with one of its own to the camera and copies bytes both ways
    // without changing them. The addresses inside the camera's answers therefore reach the client
    // just as the camera wrote them.
    Forwarder(const QString &host, quint16 port)
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this, host, port] {
            while (QTcpSocket *in = m_server.nextPendingConnection()) {
                // As a child of the client's socket, the camera's side is deleted along with it.
                auto *out = new QTcpSocket(in);
                connect(in, &QTcpSocket::readyRead, out, [this, in, out] {
                    const QByteArray bytes = in->readAll();
                    // One kept-alive connection may carry several calls, so request lines are
                    // counted, not connections.
                    m_requests += bytes.count("POST /onvif/");
                    // Bytes that arrive before the camera's side has connected wait in its write
                    // buffer.
                    out->write(bytes);
                });
                connect(out, &QTcpSocket::readyRead, in, [in, out] { in->write(out->readAll()); });
                // disconnectFromHost() sends what is still buffered before it closes, so the end
                // of the camera's answer is not cut off.
                connect(out, &QTcpSocket::disconnected, in, &QTcpSocket::disconnectFromHost);
                connect(in, &QTcpSocket::disconnected, in, &QObject::deleteLater);
                out->connectToHost(host, port);
            }
        });
        m_server.listen(QHostAddress::LocalHost, 0);
    }
    QUrl deviceUrl() const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1/onvif/device_service").arg(m_server.serverPort()));
    }
    qsizetype requests() const { return m_requests; }

private:
    QTcpServer m_server;
    qsizetype m_requests = 0;
};

// The result of one read(): the reading or the failure.
struct Outcome {
    std::optional<onvif::CameraReading> reading;
    QString failure;
};

// Runs one read() on a Camera that lives only for this call. The spies are attached before read(),
// so no signal can slip past them. The wait runs the event loop, which also lets the test's own
// servers answer, and ends at the first signal of either kind.
Outcome readCamera(const QUrl &device, const QString &user, const QString &password)
{
    onvif::Camera camera(device, user, password);
    QSignalSpy done(&camera, &onvif::Camera::readingDone);
    QSignalSpy failed(&camera, &onvif::Camera::failed);
    camera.read();
    Outcome outcome;
    if (!QTest::qWaitFor([&] { return done.count() + failed.count() > 0; }, kWaitMs)) {
        // The text is in brackets so that it cannot match a reason some test expects; a silent
        // Camera shows up as a plain mismatch.
        outcome.failure = QStringLiteral("(neither done nor failed)");
        return outcome;
    }
    if (!done.isEmpty())
        outcome.reading = done.first().first().value<onvif::CameraReading>();
    else
        outcome.failure = failed.first().first().toString();
    // Exactly one answer to one read().
    if (done.count() + failed.count() != 1)
        outcome.failure = QStringLiteral("(%1 readings and %2 failures)").arg(done.count()).arg(failed.count());
    return outcome;
}

} // namespace

// Qt Test finds the tests as private slots, and a slot ending in _data supplies the rows for the
// one it is named after. Each test builds its own server and Camera, so none depends on what an
// earlier one left behind.
class TestOnvifCamera : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void reads_data();
    void reads();
    void wrongPassword_data();
    void wrongPassword();
    void failsInWords_data();
    void failsInWords();
    void cameraFailsInWords_data();
    void cameraFailsInWords();
    void servicesOnTheHostNamed();
    void untrustedCertificate();
    void readWhilePtzPrepares();
    void answerTooLarge_data();
    void answerTooLarge();
    void moveThenStop();
    void stopOvertakingItsMove();
    void presets();
    void ptzFailsInWords();
    void noPtz();
};

void TestOnvifCamera::initTestCase()
{
    // QSignalSpy stores signal arguments as QVariant and needs the type known at run time before
    // it attaches to readingDone.
    qRegisterMetaType<onvif::CameraReading>();
}

void TestOnvifCamera::reads_data()
{
    QTest::addColumn<bool>("media1Only");
    QTest::addColumn<bool>("digest");
    QTest::addColumn<int>("clockOffset");
    QTest::addColumn<QStringList>("unsupported");
    QTest::addColumn<QStringList>("asked"); // the calls the camera answered, in order

    // GetStreamUri stands twice because it is asked once for each of the two profiles.
    const QStringList asked{"GetSystemDateAndTime", "GetServices",  "GetDeviceInformation",
                            "GetProfiles",          "GetStreamUri", "GetStreamUri"};
    QTest::newRow("Media2") << false << false << 0 << QStringList{} << asked;
    QTest::newRow("Media1 only") << true << false << 0 << QStringList{} << asked;
    // The login is stamped by the camera's clock, not ours.
    QTest::newRow("clock two hours ahead") << false << false << 7200 << QStringList{} << asked;
    // 86,400 seconds are 24 hours. With the row above, the offset is tried in both directions, and
    // with both media services.
    QTest::newRow("clock a day behind") << true << false << -86400 << QStringList{} << asked;
    // The list is the same as without Digest: the challenged call was refused, so done() drops it.
    // The camera records seven calls here, of which six are carried out.
    QTest::newRow("HTTP Digest") << false << true << 0 << QStringList{} << asked;
    // An older camera: its capabilities name Media1 and PTZ only.
    QTest::newRow("no GetServices") << true << false << 0 << QStringList{"GetServices"}
                                    << QStringList{"GetSystemDateAndTime", "GetCapabilities", "GetDeviceInformation",
                                                   "GetProfiles",          "GetStreamUri",    "GetStreamUri"};
}

// Each row changes how the camera is reached, yet the reading has to come out the same; only the
// media2 flag, the service path and the calls made may differ.
void TestOnvifCamera::reads()
{
    QFETCH(bool, media1Only);
    QFETCH(bool, digest);
    QFETCH(int, clockOffset);
    support::OnvifCamera::Options o = options();
    o.media1Only = media1Only;
    o.digest = digest;
    o.clockOffsetSeconds = clockOffset;
    QFETCH(QStringList, unsupported);
    o.unsupported = unsupported;
    support::OnvifCamera camera(o);
    QString why;
    QVERIFY2(camera.start(&why), qPrintable(why));
    support::LogCapture log(QStringLiteral("*.debug=true"));

    const Outcome outcome = readCamera(camera.deviceUrl(), kUser, kPassword);
    QVERIFY2(outcome.reading, qPrintable(outcome.failure));
    const onvif::CameraReading &r = *outcome.reading;
    QCOMPARE(r.media2, !media1Only);
    QVERIFY(r.hasPtz);
    QVERIFY(!r.manufacturer.isEmpty());
    QVERIFY(!r.model.isEmpty());
    QCOMPARE(r.serial, QStringLiteral("QV-0001"));
    QCOMPARE(r.profiles.size(), 2);
    QCOMPARE(r.profiles[0].token, QStringLiteral("main"));
    QCOMPARE(r.profiles[0].encoding, QStringLiteral("H264"));
    QCOMPARE(r.profiles[0].resolution, QSize(1280, 720));
    QCOMPARE(r.profiles[0].frameRate, 25.0);
    QCOMPARE(r.profiles[0].streamUri, kMain);
    QCOMPARE(r.profiles[1].token, QStringLiteral("sub"));
    QCOMPARE(r.profiles[1].resolution, QSize(320, 180));
    QCOMPARE(r.profiles[1].streamUri, kSub);

    QTEST(done(camera), "asked");
    // Checks that the stream addresses were asked of the service the row calls for. A client that
    // fell back to Media1 could still return the right addresses.
    const QString media = media1Only ? QStringLiteral("/onvif/media_service") : QStringLiteral("/onvif/media2_service");
    for (const support::OnvifCall &call : camera.calls(QStringLiteral("GetStreamUri")))
        QCOMPARE(call.service, media);
    // Digest is answered once, at the first call that needs a login; the
    // challenge then serves every later call.
    QCOMPARE(camera.calls().size(), done(camera).size() + (digest ? 1 : 0) + unsupported.size());
    // Every call is logged, and no line holds the password.
    QCOMPARE(log.matching(QStringLiteral("quadview.onvif"), {QStringLiteral("GetStreamUri to")}).size(), 2);
    for (const QString &line : log.lines())
        QVERIFY2(!line.contains(kPassword), qPrintable(line));
}

void TestOnvifCamera::wrongPassword_data()
{
    QTest::addColumn<bool>("digest");
    QTest::newRow("WS-Security") << false;
    QTest::newRow("HTTP Digest") << true;
}

void TestOnvifCamera::wrongPassword()
{
    QFETCH(bool, digest);
    support::OnvifCamera::Options o = options();
    o.digest = digest;
    support::OnvifCamera camera(o);
    QString why;
    QVERIFY2(camera.start(&why), qPrintable(why));
    support::LogCapture log(QStringLiteral("*.debug=true"));

    // The real password is the tail of the wrong one. The log is searched for the whole string
    // that was sent.
    const QString wrong = QStringLiteral("not-%1").arg(kPassword);
    const Outcome outcome = readCamera(camera.deviceUrl(), kUser, wrong);
    QVERIFY(!outcome.reading);
    QCOMPARE(outcome.failure, QStringLiteral("Wrong password"));
    // Nothing past the first call that needs the login.
    QCOMPARE(done(camera), QStringList{"GetSystemDateAndTime"});
    // With Digest the first GetServices draws the challenge and the second carries the wrong
    // answer. With WS-Security the login is in the first one already. In neither case may the
    // client try again.
    QCOMPARE(camera.calls(QStringLiteral("GetServices")).size(), digest ? 2 : 1);
    // Exactly one line: the failure is logged once, not again at each level it passes through.
    QCOMPARE(log.matching(QStringLiteral("quadview.onvif"), {QStringLiteral("failed: Wrong password")}).size(), 1);
    for (const QString &line : log.lines())
        QVERIFY2(!line.contains(wrong), qPrintable(line));
}

void TestOnvifCamera::failsInWords_data()
{
    QTest::addColumn<int>("server"); // an OwnServer::Answer, or -1: nothing that answers
    QTest::addColumn<QString>("reason");

    QTest::newRow("a web page") << int(OwnServer::Answer::Page) << "Not an ONVIF camera";
    QTest::newRow("no such service") << int(OwnServer::Answer::NotFound) << "Not an ONVIF camera";
    QTest::newRow("an answer that never ends") << int(OwnServer::Answer::Trickle) << "No answer";
    QTest::newRow("connection refused") << -1 << "No answer";
    QTest::newRow("never accepted") << -2 << "No answer";
}

// The rows differ in how the far end lets the client down: a wrong answer, an endless one, a
// refused connection, or one that opens and stays silent.
void TestOnvifCamera::failsInWords()
{
    QFETCH(int, server);
    QUrl device;
    // Declared out here so that the server lives until the reading is over.
    std::unique_ptr<OwnServer> own;
    int fd = -1;
    if (server >= 0) {
        own = std::make_unique<OwnServer>(OwnServer::Answer(server));
        device = own->url();
    } else {
        // A port of our own that refuses (bound, not listening) or takes
        // connections into a backlog nobody accepts from.
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        QVERIFY(fd >= 0);
        sockaddr_in address{};
        // The port stays 0 from the zeroed struct, so bind() picks a free one and getsockname()
        // below reports which.
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        QCOMPARE(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
        // A bound socket that does not listen refuses connections, which is the -1 row. For -2 the
        // kernel completes the connection by itself, and the client's request is never read.
        if (server == -2)
            QCOMPARE(::listen(fd, 8), 0);
        socklen_t length = sizeof address;
        QCOMPARE(::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length), 0);
        device = QUrl(QStringLiteral("http://127.0.0.1:%1/onvif/device_service").arg(ntohs(address.sin_port)));
    }
    const Outcome outcome = readCamera(device, kUser, kPassword);
    // Closed only after the outcome is in. Until then the bound socket keeps the port, so no other
    // program can take it and answer.
    if (fd >= 0)
        ::close(fd);
    QVERIFY(!outcome.reading);
    QTEST(outcome.failure, "reason");
}

// The test camera misbehaving on purpose, one call at a time.
void TestOnvifCamera::cameraFailsInWords_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("how"); // fault, stall, oversize, not-onvif
    QTest::addColumn<QString>("reason");

    // In the fault rows the reason is both the text the camera is told to send and the text
    // expected back, so the camera's own words have to come through unchanged.
    QTest::newRow("its own fault") << "GetProfiles"
                                   << "fault"
                                   << "Profiles are being changed";
    QTest::newRow("device information refused") << "GetDeviceInformation"
                                                << "fault"
                                                << "Busy, try again";
    QTest::newRow("a call never answered") << "GetProfiles"
                                           << "stall"
                                           << "No answer";
    QTest::newRow("an answer too large") << "GetStreamUri"
                                         << "oversize"
                                         << "The camera's answer is too large";
    // No single operation is at fault here; the empty name also makes the test leave out its last
    // check.
    QTest::newRow("a web server") << ""
                                  << "not-onvif"
                                  << "Not an ONVIF camera";
}

void TestOnvifCamera::cameraFailsInWords()
{
    QFETCH(QString, operation);
    QFETCH(QString, how);
    QFETCH(QString, reason);
    support::OnvifCamera::Options o = options();
    if (how == u"fault")
        o.faults.insert(operation, reason);
    else if (how == u"stall")
        o.stall.append(operation);
    else if (how == u"oversize")
        o.oversize.append(operation);
    else
        o.notOnvif = true;
    support::OnvifCamera camera(o);
    QString why;
    QVERIFY2(camera.start(&why), qPrintable(why));
    const Outcome outcome = readCamera(camera.deviceUrl(), kUser, kPassword);
    QVERIFY(!outcome.reading);
    QCOMPARE(outcome.failure, reason);
    // Guards against a camera that carried the call out after all, which would mean the failure
    // came from somewhere else.
    if (!operation.isEmpty())
        QVERIFY(!done(camera).contains(operation));
}

// A camera that names its services on another host is asked on the host
// the user named: behind a router, the services are reachable only there,
// and the login goes nowhere else.
void TestOnvifCamera::servicesOnTheHostNamed()
{
    support::OnvifCamera::Options o = options();
    o.host = QStringLiteral("127.0.0.2");
    support::OnvifCamera camera(o);
    QString why;
    QVERIFY2(camera.start(&why), qPrintable(why));
    Forwarder router(camera.host(), camera.httpPort());
    const Outcome outcome = readCamera(router.deviceUrl(), kUser, kPassword);
    QVERIFY2(outcome.reading, qPrintable(outcome.failure));
    QCOMPARE(outcome.reading->profiles.size(), 2);
    QVERIFY(done(camera).contains(QStringLiteral("GetStreamUri")));
    // Every call the camera took came through the router.
    QCOMPARE(router.requests(), camera.calls().size());
}

void TestOnvifCamera::untrustedCertificate()
{
    // TLS support in Qt and the openssl program depend on the machine, so without them the test is
    // skipped, not failed.
    if (!QSslSocket::supportsSsl())
        QSKIP("Qt has no TLS here");
    if (QStandardPaths::findExecutable(QStringLiteral("openssl")).isEmpty())
        QSKIP("openssl is not installed (bash scripts/deps.sh test)");
    SelfSignedServer server;
    QString why;
    QVERIFY2(server.start(&why), qPrintable(why));
    const QUrl device(QStringLiteral("https://127.0.0.1:%1/onvif/device_service").arg(server.serverPort()));
    const Outcome outcome = readCamera(device, kUser, kPassword);
    QVERIFY(!outcome.reading);
    QCOMPARE(outcome.failure, QStringLiteral("The camera's certificate is not trusted"));
    // The handshake was begun, so the failure above comes from the certificate and not from a port
    // that did not answer.
    QVERIFY(server.handshakeTried());
}

// read() while the steps for a first PTZ call run: the reading is whole,
// and the move goes out.
void TestOnvifCamera::readWhilePtzPrepares()
{
    support::OnvifCamera camera(options());
    QString why;
    QVERIFY2(camera.start(&why), qPrintable(why));
    onvif::Camera onvifCamera(camera.deviceUrl(), kUser, kPassword);
    QSignalSpy readings(&onvifCamera, &onvif::Camera::readingDone);
    // move() on a fresh Camera first has to find the PTZ service and a profile. read() follows
    // before the event loop runs again, so the two overlap.
    onvifCamera.move(0.5, 0, 0, 2);
    onvifCamera.read();
    QTRY_COMPARE_WITH_TIMEOUT(readings.count(), 1, kWaitMs);
    const auto reading = readings.first().first().value<onvif::CameraReading>();
    QCOMPARE(reading.serial, QStringLiteral("QV-0001"));
    QCOMPARE(reading.profiles.size(), 2);
    QCOMPARE(reading.profiles[1].streamUri, kSub);
    // A second GetDeviceInformation would mean that the overlap made the reading's steps run
    // twice.
    QCOMPARE(done(camera).count(QStringLiteral("GetDeviceInformation")), 1);
    // The move went out before the reading's calls, on a connection of its own.
    QTRY_COMPARE_WITH_TIMEOUT(ptzDone(camera), QStringList{"ContinuousMove"}, kWaitMs);
}

void TestOnvifCamera::answerTooLarge_data()
{
    QTest::addColumn<int>("server");
    QTest::newRow("said in advance") << int(OwnServer::Answer::HugeWithLength);
    QTest::newRow("found while reading") << int(OwnServer::Answer::HugeEndless);
}

void TestOnvifCamera::answerTooLarge()
{
    QFETCH(int, server);
    OwnServer own{OwnServer::Answer(server)};
    const Outcome outcome = readCamera(own.url(), kUser, kPassword);
    QVERIFY(!outcome.reading);
    QCOMPARE(outcome.failure, QStringLiteral("The camera's answer is too large"));
    // The reply was dropped, not read to its end.
    QTRY_VERIFY_WITH_TIMEOUT(own.clientLeft(), kWaitMs);
    // Half is 32 MiB. sent() counts bytes as they are handed to the socket, so it runs ahead of
    // what the client has read; the wide margin allows for what sits in buffers between them.
    QVERIFY2(own.sent() < OwnServer::kHuge / 2, qPrintable(QString::number(own.sent())));
}

void TestOnvifCamera::moveThenStop()
{
    support::OnvifCamera camera(options());
    QString why;
    QVERIFY2(camera.start(&why), qPrintable(why));
    // No read() first: the PTZ profile is found on the first call.
    onvif::Camera onvifCamera(camera.deviceUrl(), kUser, kPassword);
    QSignalSpy failed(&onvifCamera, &onvif::Camera::failed);
    onvifCamera.move(0.5, -0.25, 0, 2);
    // Waiting for each move to arrive before making the next fixes their order. Calls in flight
    // together could reach the camera either way round.
    QTRY_COMPARE_WITH_TIMEOUT(ptzDone(camera), QStringList{"ContinuousMove"}, kWaitMs);
    onvifCamera.move(0, 0, -0.5, 2);
    // The extra parentheses are for the preprocessor, which would take the comma inside the braces
    // as one between macro arguments.
    QTRY_COMPARE_WITH_TIMEOUT(ptzDone(camera), (QStringList{"ContinuousMove", "ContinuousMove"}), kWaitMs);
    onvifCamera.stop();
    // A second Stop follows when the last move's answer was still on its way.
    QTRY_COMPARE_WITH_TIMEOUT(ptzDone(camera).mid(0, 3), (QStringList{"ContinuousMove", "ContinuousMove", "Stop"}),
                              kWaitMs);
    QVERIFY(ptzDone(camera).mid(3).size() <= 1);
    // Whatever comes after the first Stop may only be another Stop; a move there would leave the
    // camera running.
    QVERIFY(ptzDone(camera).mid(3).count(QStringLiteral("ContinuousMove")) == 0);
    // The condition keeps first() away from an empty list, since the message may be evaluated even
    // when the check passes.
    QVERIFY2(failed.isEmpty(), qPrintable(failed.isEmpty() ? QString() : failed.first().first().toString()));

    const QList<support::OnvifCall> moves = camera.calls(QStringLiteral("ContinuousMove"));
    QCOMPARE(moves[0].profile, QStringLiteral("main"));
    QCOMPARE(moves[0].fields.value("pan").toDouble(), 0.5);
    QCOMPARE(moves[0].fields.value("tilt").toDouble(), -0.25);
    // The 2 given to move() is in seconds and goes out as an ISO 8601 duration.
    QCOMPARE(moves[0].fields.value("timeout").toString(), QStringLiteral("PT2S"));
    QCOMPARE(moves[1].fields.value("zoom").toDouble(), -0.5);
    const support::OnvifCall stop = camera.calls(QStringLiteral("Stop")).first();
    QCOMPARE(stop.profile, QStringLiteral("main"));
    // The last move was zoom only, but the Stop has to name both pan/tilt and zoom, because the
    // move before it turned the camera.
    QCOMPARE(stop.fields.value("panTilt").toBool(), true);
    QCOMPARE(stop.fields.value("zoomStop").toBool(), true);
}

// A Stop sent while its move is on its way may reach the camera first; the
// camera still ends stopped.
void TestOnvifCamera::stopOvertakingItsMove()
{
    support::OnvifCamera camera(options());
    QString why;
    QVERIFY2(camera.start(&why), qPrintable(why));
    onvif::Camera onvifCamera(camera.deviceUrl(), kUser, kPassword);
    QSignalSpy read(&onvifCamera, &onvif::Camera::readingDone);
    // With the reading done first, the PTZ service and profile are known, so the move and the Stop
    // can go out without calls before them.
    onvifCamera.read();
    QTRY_COMPARE_WITH_TIMEOUT(read.count(), 1, kWaitMs);

    onvifCamera.move(-0.5, 0, 0, 2);
    // Called before the event loop runs again, so the move cannot have been answered yet.
    onvifCamera.stop();
    // One Stop goes out at once and another after the move's answer. If the camera sees Stop,
    // ContinuousMove, Stop, the second one ends the movement that the first came too early for.
    QTRY_COMPARE_WITH_TIMEOUT(camera.calls(QStringLiteral("Stop")).size(), 2, kWaitMs);
    QCOMPARE(camera.calls(QStringLiteral("ContinuousMove")).size(), 1);
    QCOMPARE(ptzDone(camera).last(), QStringLiteral("Stop"));
}

// Preset numbers count from 0 in the calls and from 1 in what a user sees: 1 is the second preset,
// 4 is stored under the name 5, and a missing 8 is reported as preset 9. Each step waits for its
// call to arrive, which makes the full sequence at the end predictable.
void TestOnvifCamera::presets()
{
    support::OnvifCamera camera(options());
    QString why;
    QVERIFY2(camera.start(&why), qPrintable(why));
    onvif::Camera onvifCamera(camera.deviceUrl(), kUser, kPassword);
    QSignalSpy failed(&onvifCamera, &onvif::Camera::failed);

    onvifCamera.goToPreset(1);
    QTRY_COMPARE_WITH_TIMEOUT(camera.calls(QStringLiteral("GotoPreset")).size(), 1, kWaitMs);
    QCOMPARE(camera.calls(QStringLiteral("GotoPreset")).first().preset, QStringLiteral("Preset_Yard"));

    onvifCamera.storePreset(0); // the first, stored again
    QTRY_COMPARE_WITH_TIMEOUT(camera.calls(QStringLiteral("SetPreset")).size(), 1, kWaitMs);
    onvifCamera.storePreset(4); // none yet: a new one, named 5
    QTRY_COMPARE_WITH_TIMEOUT(camera.calls(QStringLiteral("SetPreset")).size(), 2, kWaitMs);
    const QList<support::OnvifCall> set = camera.calls(QStringLiteral("SetPreset"));
    QCOMPARE(set[0].preset, QStringLiteral("Preset_Door"));
    QCOMPARE(set[1].fields.value("presetName").toString(), QStringLiteral("5"));
    // The fifth preset must get a token of its own; reusing one of these two would overwrite a
    // stored position.
    QVERIFY(set[1].preset != u"Preset_Door" && set[1].preset != u"Preset_Yard");

    onvifCamera.goToPreset(8);
    QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, kWaitMs);
    QCOMPARE(failed.first().first().toString(), QStringLiteral("No preset 9"));
    // The list is fetched anew before each preset call, so presets changed elsewhere are noticed.
    // The last GetPresets stands alone: the missing preset is found from the list, and no
    // GotoPreset is sent.
    QCOMPARE(ptzDone(camera), (QStringList{"GetPresets", "GotoPreset", "GetPresets", "SetPreset", "GetPresets",
                                           "SetPreset", "GetPresets"}));
    for (const support::OnvifCall &call : camera.calls()) {
        // Calls that concern no profile leave the field empty and are passed over.
        if (!call.profile.isEmpty())
            QCOMPARE(call.profile, QStringLiteral("main"));
    }
}

void TestOnvifCamera::ptzFailsInWords()
{
    support::OnvifCamera::Options o = options();
    o.faults.insert(QStringLiteral("ContinuousMove"), QStringLiteral("Motor blocked"));
    support::OnvifCamera camera(o);
    QString why;
    QVERIFY2(camera.start(&why), qPrintable(why));
    onvif::Camera onvifCamera(camera.deviceUrl(), kUser, kPassword);
    QSignalSpy failed(&onvifCamera, &onvif::Camera::failed);
    onvifCamera.move(0, 0.5, 0, 2);
    QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, kWaitMs);
    QCOMPARE(failed.first().first().toString(), QStringLiteral("Motor blocked"));
    // A failed move leaves the Stop after it going out.
    onvifCamera.stop();
    // The refused move does not show here, because ptzDone() lists only what the camera carried
    // out.
    QTRY_COMPARE_WITH_TIMEOUT(ptzDone(camera), QStringList{"Stop"}, kWaitMs);
}

// A camera without PTZ is reported by a signal of its own and not as a failure. The second request
// must bring the signal again, so a caller gets an answer to each one and not just to the first.
void TestOnvifCamera::noPtz()
{
    support::OnvifCamera::Options o = options();
    o.noPtz = true;
    support::OnvifCamera camera(o);
    QString why;
    QVERIFY2(camera.start(&why), qPrintable(why));
    onvif::Camera onvifCamera(camera.deviceUrl(), kUser, kPassword);
    QSignalSpy none(&onvifCamera, &onvif::Camera::noPtz);
    QSignalSpy failed(&onvifCamera, &onvif::Camera::failed);
    onvifCamera.move(0.5, 0, 0, 2);
    QTRY_COMPARE_WITH_TIMEOUT(none.count(), 1, kWaitMs);
    onvifCamera.goToPreset(0);
    QTRY_COMPARE_WITH_TIMEOUT(none.count(), 2, kWaitMs);
    QVERIFY(failed.isEmpty());
    QVERIFY(ptzDone(camera).isEmpty());
}

// The guiless main creates a QCoreApplication, so the tests run without a display. The .moc file
// is included because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestOnvifCamera)
#include "tst_onvifcamera.moc"
