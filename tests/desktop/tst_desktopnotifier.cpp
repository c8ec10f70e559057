// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/desktop/DesktopNotifier.h"
#include "tests/support/NotificationService.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QtTest>

namespace {

constexpr int kLong = 60000;
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
// An id none of the test's notifications gets.
constexpr uint kForeignId = 1000000;

} // namespace

// Every click the service tells this process, as the notifier hears them.
class Clicks : public QObject {
    Q_OBJECT
public:
    QList<uint> ids;
public slots:
    void heard(uint id, const QString &) { ids << id; }
};

class TestDesktopNotifier : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void notificationSays();
    void clickBringsBack_data();
    void clickBringsBack();
    void nothingWithoutService_data();
    void nothingWithoutService();

private:
    std::unique_ptr<support::NotificationService> m_service;
};

void TestDesktopNotifier::init()
{
    m_service = std::make_unique<support::NotificationService>();
}

void TestDesktopNotifier::cleanup()
{
    m_service.reset();
}

// The service is told the program's name and icon, the summary, and that a
// click on it is its "default" action.
void TestDesktopNotifier::notificationSays()
{
    QString why;
    QVERIFY2(m_service->start(&why), qPrintable(why));
    DesktopNotifier notifier(QDBusConnection::sessionBus(), "Quadview", "org.example.Quadview");
    notifier.notify("Motion on Front door");
    QTRY_COMPARE_WITH_TIMEOUT(m_service->calls().size(), 1, kLong);
    const QJsonObject call = m_service->calls().first();
    QCOMPARE(call.value("app_name").toString(), QString("Quadview"));
    QCOMPARE(call.value("app_icon").toString(), QString("org.example.Quadview"));
    QCOMPARE(call.value("summary").toString(), QString("Motion on Front door"));
    QCOMPARE(call.value("body").toString(), QString());
    QCOMPARE(call.value("replaces_id").toInt(), 0);
    const QJsonArray actions = call.value("actions").toArray();
    QVERIFY(actions.size() % 2 == 0);
    QVERIFY(actions.contains(QJsonValue("default")));
    QCOMPARE(call.value("hints").toObject().value("desktop-entry").toString(), QString("org.example.Quadview"));
    QCOMPARE(call.value("timeout").toInt(), -1);
}

void TestDesktopNotifier::clickBringsBack_data()
{
    QTest::addColumn<bool>("ours");
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("closedFirst");
    QTest::addColumn<bool>("activated");
    QTest::newRow("ours, clicked") << true << "default" << false << true;
    QTest::newRow("ours, another action") << true << "other" << false << false;
    QTest::newRow("another program's") << false << "default" << false << false;
    QTest::newRow("ours, closed before") << true << "default" << true << false;
}

// Only a click on one of its own notifications, still up, brings the
// program back; the service tells every program of every click.
void TestDesktopNotifier::clickBringsBack()
{
    QFETCH(bool, ours);
    QFETCH(QString, action);
    QFETCH(bool, closedFirst);
    QFETCH(bool, activated);
    QString why;
    QVERIFY2(m_service->start(&why), qPrintable(why));
    Clicks clicks;
    QVERIFY(QDBusConnection::sessionBus().connect(QString(), kPath, kInterface, "ActionInvoked", &clicks,
                                                  SLOT(heard(uint, QString))));
    DesktopNotifier notifier(QDBusConnection::sessionBus(), "Quadview", "org.example.Quadview");
    QSignalSpy spy(&notifier, &DesktopNotifier::activated);
    notifier.notify("Motion on Yard");
    QTRY_COMPARE_WITH_TIMEOUT(m_service->calls().size(), 1, kLong);
    const uint id = ours ? uint(m_service->calls().first().value("id").toInt()) : kForeignId - 1;
    // The answer to Notify, with the id, reaches the notifier before any
    // signal the service sends after it.
    if (closedFirst)
        QVERIFY(m_service->close(id));
    QVERIFY(m_service->invoke(id, action));
    // A click on no one's notification after it: once this process has
    // heard that one, the notifier has dealt with the one before.
    QVERIFY(m_service->invoke(kForeignId, "default"));
    QTRY_VERIFY_WITH_TIMEOUT(clicks.ids.contains(kForeignId), kLong);
    QCOMPARE(spy.size(), activated ? 1 : 0);
}

void TestDesktopNotifier::nothingWithoutService_data()
{
    QTest::addColumn<bool>("bus");
    QTest::newRow("no service on the bus") << true;
    QTest::newRow("no bus") << false;
}

// Without a notification service, or without a bus at all, a notification
// goes nowhere and nothing fails; it does not turn up later either, when a
// service has come.
void TestDesktopNotifier::nothingWithoutService()
{
    QFETCH(bool, bus);
    QTemporaryDir dir;
    QDBusConnection connection = bus ? QDBusConnection::sessionBus()
                                     : QDBusConnection::connectToBus("unix:path=" + dir.filePath("no-bus"), "nobus");
    QCOMPARE(connection.isConnected(), bus);
    DesktopNotifier silent(connection, "Quadview", "org.example.Quadview");
    QSignalSpy spy(&silent, &DesktopNotifier::activated);
    silent.notify("Motion on Door");
    // The bus deals with one connection's messages in order: once it has
    // answered this, it has turned the notification away.
    QVERIFY(!QDBusConnection::sessionBus().interface()->isServiceRegistered(kInterface).value());
    QString why;
    QVERIFY2(m_service->start(&why), qPrintable(why));
    DesktopNotifier notifier(QDBusConnection::sessionBus(), "Quadview", "org.example.Quadview");
    notifier.notify("Motion on Yard");
    QTRY_COMPARE_WITH_TIMEOUT(m_service->calls().size(), 1, kLong);
    QCOMPARE(m_service->calls().first().value("summary").toString(), QString("Motion on Yard"));
    QVERIFY(spy.isEmpty());
    if (!bus)
        QDBusConnection::disconnectFromBus("nobus");
}

QTEST_GUILESS_MAIN(TestDesktopNotifier)
#include "tst_desktopnotifier.moc"
