// SPDX-License-Identifier: GPL-2.0-or-later
// The test camera as a real client sees it: Debian's onvif-util finds it by
// WS-Discovery, logs in with WS-Security and reads its stream addresses.
// onvif-util reaches a camera only through a multicast probe, so each case
// runs again inside a network namespace of its own, where the probe stays on
// loopback.
#include "../support/NetNamespace.h"
#include "../support/OnvifCamera.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

namespace {

constexpr int kClientMs = 60000;
const QString kUser = QStringLiteral("viewer");
const QString kPassword = QStringLiteral("Gr3en:&<door>");
const QString kMain = QStringLiteral("rtsp://127.0.0.1:8554/quadview-main");
const QString kSub = QStringLiteral("rtsp://127.0.0.1:8554/quadview-sub");

struct Session {
    int exitCode = -1;
    QString output;
};

// One onvif-util session: its arguments, then commands on stdin.
Session onvifUtil(const QStringList &args, const QByteArray &commands)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    // The camera keeps UTC; the client's own zone is not what is tested.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TZ"), QStringLiteral("UTC"));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral("onvif-util"), args);
    Session session;
    if (!process.waitForStarted(kClientMs)) {
        session.output = process.errorString();
        return session;
    }
    process.write(commands);
    process.closeWriteChannel();
    if (!process.waitForFinished(kClientMs)) {
        process.kill();
        process.waitForFinished(10000);
    }
    session.output = QString::fromUtf8(process.readAll());
    session.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return session;
}

// The camera every case starts from: its login and stream addresses, and the
// discovery group joined, as onvif-util finds cameras only by multicast.
support::OnvifCamera::Options cameraOptions()
{
    support::OnvifCamera::Options options = support::OnvifCamera::Options::withLogin(kUser, kPassword, kMain, kSub);
    options.probeGroup = true;
    return options;
}

} // namespace

class TestOnvifUtil final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void readsStreamAddress_data();
    void readsStreamAddress();
    void readsSettings_data();
    void readsSettings();
    void wrongPasswordFails();
    void findsCamera();
};

void TestOnvifUtil::initTestCase()
{
    if (QStandardPaths::findExecutable(QStringLiteral("onvif-util")).isEmpty())
        QSKIP("onvif-util (Debian's onvif-tools) is not installed");
}

void TestOnvifUtil::readsStreamAddress_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("clockOffset");
    QTest::addColumn<QString>("profile");
    QTest::addColumn<QString>("expected");

    QTest::newRow("first profile") << "get rtsp" << 0 << "main" << kMain;
    QTest::newRow("second profile") << "get rtsp 1" << 0 << "sub" << kSub;
    // The client reads the camera's clock first and stamps its login by it.
    QTest::newRow("clock two hours ahead") << "get rtsp 1" << 7200 << "sub" << kSub;
    QTest::newRow("clock a day behind") << "get rtsp" << -86400 << "main" << kMain;
}

void TestOnvifUtil::readsStreamAddress()
{
    if (!support::carryOnInNetNamespace())
        return;
    QFETCH(QString, command);
    QFETCH(int, clockOffset);
    QFETCH(QString, profile);
    QFETCH(QString, expected);

    support::OnvifCamera::Options options = cameraOptions();
    options.clockOffsetSeconds = clockOffset;
    support::OnvifCamera camera(options);
    QString why;
    QVERIFY2(camera.start(&why), qPrintable(why));

    const Session session = onvifUtil({"-u", kUser, "-p", kPassword, camera.host()}, command.toUtf8() + "\nquit\n");
    QVERIFY2(session.output.contains("successfully connected to host"), qPrintable(session.output));
    QVERIFY2(session.output.contains("name:   Quadview TestCam TestCam-1"), qPrintable(session.output));
    QVERIFY2(session.output.contains("serial: QV-0001"), qPrintable(session.output));
    QVERIFY2(session.output.split('\n').contains("  " + expected), qPrintable(session.output));

    const QList<support::OnvifCall> asked = camera.calls(QStringLiteral("GetStreamUri"));
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked.first().profile, profile);
    QCOMPARE(asked.first().auth, QStringLiteral("ok"));
    QVERIFY(!camera.logText().contains(kPassword.toUtf8()));
}

void TestOnvifUtil::readsSettings_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("clockOffset");
    QTest::addColumn<QStringList>("expected"); // lines onvif-util prints, as patterns

    QTest::newRow("first profile") << "get profile" << 0
                                   << QStringList{"Width:      1280", "Height:     720", "Frame Rate: 25"};
    QTest::newRow("second profile") << "get profile 1" << 0
                                    << QStringList{"Width:      320", "Height:     180", "Frame Rate: 15"};
    // The camera tells its time in whole seconds, so a second either way is its own.
    QTest::newRow("clock") << "get time" << 7200
                           << QStringList{"Time Offset: 7(199|200|201) seconds", "Timezone:    UTC0"};
}

// The encoder settings in each profile and the camera's clock, as a real
// client reads them.
void TestOnvifUtil::readsSettings()
{
    if (!support::carryOnInNetNamespace())
        return;
    QFETCH(QString, command);
    QFETCH(int, clockOffset);
    QFETCH(QStringList, expected);

    support::OnvifCamera::Options options = cameraOptions();
    options.clockOffsetSeconds = clockOffset;
    support::OnvifCamera camera(options);
    QString why;
    QVERIFY2(camera.start(&why), qPrintable(why));

    const Session session = onvifUtil({"-u", kUser, "-p", kPassword, camera.host()}, command.toUtf8() + "\nquit\n");
    const QStringList lines = session.output.split('\n');
    for (const QString &pattern : expected) {
        const QRegularExpression line(QRegularExpression::anchoredPattern("  " + pattern));
        QVERIFY2(lines.indexOf(line) >= 0, qPrintable(pattern + " not in:\n" + session.output));
    }
}

void TestOnvifUtil::wrongPasswordFails()
{
    if (!support::carryOnInNetNamespace())
        return;
    support::OnvifCamera camera(cameraOptions());
    QString why;
    QVERIFY2(camera.start(&why), qPrintable(why));

    const QString wrong = QStringLiteral("Gr3en:&<gate>");
    const Session session = onvifUtil({"-u", kUser, "-p", wrong, camera.host()}, "get rtsp\nquit\n");
    QVERIFY2(session.exitCode != 0, qPrintable(session.output));
    QVERIFY2(session.output.contains("ter:NotAuthorized"), qPrintable(session.output));
    QVERIFY2(!session.output.contains(kMain), qPrintable(session.output));

    QVERIFY(camera.calls(QStringLiteral("GetStreamUri")).isEmpty());
    const QList<support::OnvifCall> information = camera.calls(QStringLiteral("GetDeviceInformation"));
    QCOMPARE(information.size(), 1);
    QCOMPARE(information.first().result, QStringLiteral("refused"));
    QCOMPARE(information.first().auth, QStringLiteral("refused"));
    QVERIFY(!camera.logText().contains(kPassword.toUtf8()));
    QVERIFY(!camera.logText().contains(wrong.toUtf8()));
}

void TestOnvifUtil::findsCamera()
{
    if (!support::carryOnInNetNamespace())
        return;
    // A name and hardware of its own, so that what is shown came from its answer.
    support::OnvifCamera::Options options = cameraOptions();
    options.name = QStringLiteral("Yard Cam");
    options.hardware = QStringLiteral("TC 9");
    support::OnvifCamera camera(options);
    QString why;
    QVERIFY2(camera.start(&why), qPrintable(why));

    const Session session = onvifUtil({"-a"}, QByteArray());
    QVERIFY2(session.exitCode == 0, qPrintable(session.output));
    QVERIFY2(session.output.contains("Found 1 cameras"), qPrintable(session.output));
    QVERIFY2(session.output.split('\n').contains("127.0.0.1 (Yard Cam TC 9)"), qPrintable(session.output));

    const QList<support::OnvifCall> probes = camera.calls(QStringLiteral("Probe"));
    QVERIFY(!probes.isEmpty());
    QVERIFY(probes.first().fields.value("matched").toBool());
}

QTEST_GUILESS_MAIN(TestOnvifUtil)
#include "tst_onvifutil.moc"
