// SPDX-License-Identifier: GPL-2.0-or-later
// The test camera's HTTP Digest logins as a real HTTP client makes them:
// curl answers the camera's challenge itself, so a camera that computed the
// digest its own way would fail here. Then the misbehaviours the client's
// error paths are tested on, as curl meets them.
#include "../support/OnvifCamera.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

constexpr int kClientMs = 60000;
const QString kUser = QStringLiteral("viewer");
const QString kPassword = QStringLiteral("Gr3en:&<door> \"x\"");

struct Answer {
    int curlExit = -1; // 28: curl gave up waiting
    int status = -1;   // HTTP status, -1 when none came
    QByteArray body;   // what came back
    QByteArray header; // response headers, for the challenge
    QString error;
};

// POSTs one SOAP 1.2 body to the camera with curl; `login` is "user:password"
// for HTTP Digest, empty for none; `soapHeader` goes in the envelope's Header.
Answer post(const QUrl &url, const QString &login, const QByteArray &operation, int maxSeconds = 30,
            const QByteArray &soapHeader = QByteArray())
{
    Answer answer;
    QTemporaryDir dir;
    QFile request(dir.filePath("request.xml"));
    if (!request.open(QIODevice::WriteOnly)) {
        answer.error = request.errorString();
        return answer;
    }
    request.write(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
        "<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\""
        " xmlns:tds=\"http://www.onvif.org/ver10/device/wsdl\"><s:Header>"
        + soapHeader + "</s:Header><s:Body>" + operation + "</s:Body></s:Envelope>");
    request.close();
    QStringList args{"--silent",      "--show-error",
                     "--max-time",    QString::number(maxSeconds),
                     "--header",      "Content-Type: application/soap+xml; charset=utf-8",
                     "--data-binary", "@" + request.fileName(),
                     "--dump-header", dir.filePath("header.txt"),
                     "--output",      dir.filePath("body.xml"),
                     "--write-out",   "%{http_code}"};
    if (!login.isEmpty())
        args << "--digest"
             << "--user" << login;
    args << url.toString();
    QProcess curl;
    curl.start(QStringLiteral("curl"), args);
    if (!curl.waitForFinished(kClientMs) || curl.exitStatus() != QProcess::NormalExit) {
        answer.error = QStringLiteral("curl did not end");
        return answer;
    }
    answer.curlExit = curl.exitCode();
    answer.error = QString::fromUtf8(curl.readAllStandardError());
    if (answer.curlExit != 0)
        return answer;
    answer.status = QString::fromUtf8(curl.readAllStandardOutput()).toInt();
    QFile body(dir.filePath("body.xml"));
    if (body.open(QIODevice::ReadOnly))
        answer.body = body.readAll();
    QFile header(dir.filePath("header.txt"));
    if (header.open(QIODevice::ReadOnly))
        answer.header = header.readAll();
    return answer;
}

// A WS-Security UsernameToken made here, not by a client under test, so that
// the camera's refusals can be shown: a stale Created, a plain password.
QByteArray tokenHeader(const QString &user, const QString &password, const QDateTime &created, bool asText)
{
    const QByteArray nonce = QByteArray::number(created.toMSecsSinceEpoch()) + "-nonce";
    const QByteArray stamp = created.toUTC().toString(Qt::ISODateWithMs).toUtf8();
    const QByteArray digest =
        QCryptographicHash::hash(nonce + stamp + password.toUtf8(), QCryptographicHash::Sha1).toBase64();
    const QByteArray profile = "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-username-token-profile-1.0";
    return "<wsse:Security "
           "xmlns:wsse=\"http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-secext-1.0.xsd\""
           " xmlns:wsu=\"http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-utility-1.0.xsd\">"
           "<wsse:UsernameToken><wsse:Username>"
           + user.toHtmlEscaped().toUtf8() + "</wsse:Username><wsse:Password Type=\"" + profile
           + (asText ? "#PasswordText\">" + password.toHtmlEscaped().toUtf8() : "#PasswordDigest\">" + digest)
           + "</wsse:Password><wsse:Nonce>" + nonce.toBase64() + "</wsse:Nonce><wsu:Created>" + stamp
           + "</wsu:Created></wsse:UsernameToken></wsse:Security>";
}

} // namespace

class TestTestCamera final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void digestLogin_data();
    void digestLogin();
    void usernameToken_data();
    void usernameToken();
    void misbehavesOnPurpose_data();
    void misbehavesOnPurpose();
};

void TestTestCamera::initTestCase()
{
    if (QStandardPaths::findExecutable(QStringLiteral("curl")).isEmpty())
        QSKIP("curl is not installed");
}

void TestTestCamera::digestLogin_data()
{
    QTest::addColumn<QString>("login");
    QTest::addColumn<QByteArray>("operation");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("answer"); // in the body, or in the challenge for a 401
    QTest::addColumn<QString>("auth");      // as the camera logged it

    const QByteArray information = "<tds:GetDeviceInformation/>";
    QTest::newRow("right password") << kUser + ':' + kPassword << information << 200
                                    << QByteArray("<tds:Manufacturer>Quadview Test</tds:Manufacturer>") << "ok";
    QTest::newRow("wrong password") << kUser + ":Gr3en:&<gate>" << information << 401
                                    << QByteArray("WWW-Authenticate: Digest realm=") << "refused";
    QTest::newRow("wrong user") << "admin:" + kPassword << information << 401
                                << QByteArray("WWW-Authenticate: Digest realm=") << "refused";
    QTest::newRow("no login") << QString() << information << 401 << QByteArray("qop=\"auth\"") << "none";
    QTest::newRow("operation it lacks") << kUser + ':' + kPassword << QByteArray("<tds:Reboot/>") << 500
                                        << QByteArray(
                                               "<env:Value>env:Receiver</env:Value><env:Subcode>"
                                               "<env:Value>ter:ActionNotSupported</env:Value>")
                                        << "ok";
    // The camera's clock is read before any login.
    QTest::newRow("clock without login") << QString() << QByteArray("<tds:GetSystemDateAndTime/>") << 200
                                         << QByteArray("<tt:UTCDateTime>") << "free";
}

void TestTestCamera::digestLogin()
{
    QFETCH(QString, login);
    QFETCH(QByteArray, operation);
    QFETCH(int, status);
    QFETCH(QByteArray, answer);
    QFETCH(QString, auth);

    support::OnvifCamera::Options options;
    options.user = kUser;
    options.password = kPassword;
    options.digest = true;
    support::OnvifCamera camera(options);
    QString why;
    QVERIFY2(camera.start(&why), qPrintable(why));

    const Answer got = post(camera.deviceUrl(), login, operation);
    QVERIFY2(got.curlExit == 0, qPrintable(got.error));
    QCOMPARE(got.status, status);
    QVERIFY2((status == 401 ? got.header : got.body).contains(answer), (got.header + got.body).constData());

    // curl asks once without a login to be challenged: the last call is its answer.
    const QList<support::OnvifCall> calls = camera.calls();
    QVERIFY(!calls.isEmpty());
    QCOMPARE(calls.last().auth, auth);
    QVERIFY(!camera.logText().contains(kPassword.toUtf8()));
}

void TestTestCamera::usernameToken_data()
{
    QTest::addColumn<int>("clockOffset");   // the camera's clock, seconds off
    QTest::addColumn<int>("createdOffset"); // the token's Created, seconds off
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("asText");
    QTest::addColumn<QString>("auth"); // as the camera logged it

    QTest::newRow("right") << 0 << 0 << kPassword << false << "ok";
    QTest::newRow("on the camera's clock") << 10800 << 10800 << kPassword << false << "ok";
    QTest::newRow("four minutes off") << 0 << -240 << kPassword << false << "ok";
    QTest::newRow("camera hours ahead") << 10800 << 0 << kPassword << false << "stale";
    QTest::newRow("ten minutes old") << 0 << -600 << kPassword << false << "stale";
    QTest::newRow("wrong password") << 0 << 0 << "Gr3en:&<gate>" << false << "refused";
    QTest::newRow("password as text") << 0 << 0 << kPassword << true << "refused";
}

// The login every call but the clock needs; refused with a SOAP fault
// ter:NotAuthorized and HTTP 400, as cameras without HTTP Digest answer.
void TestTestCamera::usernameToken()
{
    QFETCH(int, clockOffset);
    QFETCH(int, createdOffset);
    QFETCH(QString, password);
    QFETCH(bool, asText);
    QFETCH(QString, auth);

    support::OnvifCamera::Options options;
    options.user = kUser;
    options.password = kPassword;
    options.clockOffsetSeconds = clockOffset;
    support::OnvifCamera camera(options);
    QString why;
    QVERIFY2(camera.start(&why), qPrintable(why));

    const QDateTime created = QDateTime::currentDateTimeUtc().addSecs(createdOffset);
    const Answer got = post(camera.deviceUrl(), QString(), "<tds:GetDeviceInformation/>", 30,
                            tokenHeader(kUser, password, created, asText));
    QVERIFY2(got.curlExit == 0, qPrintable(got.error));
    if (auth == "ok") {
        QCOMPARE(got.status, 200);
        QVERIFY2(got.body.contains("<tds:Model>TestCam 1</tds:Model>"), got.body.constData());
    } else {
        QCOMPARE(got.status, 400);
        QVERIFY2(got.body.contains("<env:Value>env:Sender</env:Value><env:Subcode><env:Value>ter:NotAuthorized"),
                 got.body.constData());
    }
    const QList<support::OnvifCall> calls = camera.calls(QStringLiteral("GetDeviceInformation"));
    QCOMPARE(calls.size(), 1);
    QCOMPARE(calls.first().auth, auth);
    QVERIFY(!camera.logText().contains(kPassword.toUtf8()));
}

void TestTestCamera::misbehavesOnPurpose_data()
{
    QTest::addColumn<QString>("how"); // "fault", "unsupported", "stall", "oversize", "not-onvif"
    QTest::addColumn<int>("status");  // -1: no answer at all
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("result"); // as the camera logged it

    QTest::newRow("fault") << "fault" << 500
                           << QByteArray(
                                  "<env:Value>ter:Action</env:Value></env:Subcode></env:Code><env:Reason>"
                                  "<env:Text xml:lang=\"en\">Lens &amp; motor busy</env:Text>")
                           << "fault";
    QTest::newRow("unsupported") << "unsupported" << 500 << QByteArray("<env:Value>ter:ActionNotSupported</env:Value>")
                                 << "fault";
    QTest::newRow("stall") << "stall" << -1 << QByteArray() << "stalled";
    QTest::newRow("oversize") << "oversize" << 200 << QByteArray("<tds:Manufacturer>Quadview Test</tds:Manufacturer>")
                              << "oversize";
    QTest::newRow("not onvif") << "not-onvif" << 404 << QByteArray("<html>") << "not-onvif";
}

// What a client's error paths are tested on: each misbehaviour touches only
// the operation it is given, after the login.
void TestTestCamera::misbehavesOnPurpose()
{
    QFETCH(QString, how);
    QFETCH(int, status);
    QFETCH(QByteArray, answer);
    QFETCH(QString, result);

    const QString operation = QStringLiteral("GetDeviceInformation");
    support::OnvifCamera::Options options;
    options.user = kUser;
    options.password = kPassword;
    options.digest = true; // so that curl can log in
    if (how == "fault")
        options.faults.insert(operation, QStringLiteral("Lens & motor busy"));
    else if (how == "unsupported")
        options.unsupported << operation;
    else if (how == "stall")
        options.stall << operation;
    else if (how == "oversize")
        options.oversize << operation;
    else
        options.notOnvif = true;
    support::OnvifCamera camera(options);
    QString why;
    QVERIFY2(camera.start(&why), qPrintable(why));
    const QString login = kUser + ':' + kPassword;

    // A stalled call is given up by curl after a moment; the others answer at once.
    const Answer got = post(camera.deviceUrl(), login, "<tds:GetDeviceInformation/>", how == "stall" ? 2 : 30);
    if (status == -1) {
        QCOMPARE(got.curlExit, 28);
    } else {
        QVERIFY2(got.curlExit == 0, qPrintable(got.error));
        QCOMPARE(got.status, status);
        QVERIFY2(got.body.contains(answer), got.body.left(2000).constData());
    }
    if (how == "oversize")
        QVERIFY(got.body.size() > qsizetype(2) * 1024 * 1024);
    QTRY_VERIFY_WITH_TIMEOUT(!camera.calls().isEmpty() && camera.calls().last().result == result, 10000);

    // Other operations are left alone.
    if (how != "not-onvif") {
        const Answer other = post(camera.deviceUrl(), login, "<tds:GetScopes/>");
        QVERIFY2(other.curlExit == 0, qPrintable(other.error));
        QCOMPARE(other.status, 200);
        QVERIFY(other.body.contains("onvif://www.onvif.org/name/Quadview%20TestCam"));
    }
}

QTEST_GUILESS_MAIN(TestTestCamera)
#include "tst_testcamera.moc"
