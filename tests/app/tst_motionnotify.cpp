// SPDX-License-Identifier: GPL-2.0-or-later
// Motion told on the desktop: the window on the scripted players (and once
// on the real one), its notifications sent over a private session bus to
// the recording service.
#include "app/MainWindow.h"
#include "pane/MpvPlayer.h"
#include "platform/registry/FileRegistryStore.h"
#include "platform/ui/ErrorBox.h"
#include "tests/support/Clips.h"
#include "tests/support/FakePlayer.h"
#include "tests/support/Files.h"
#include "tests/support/ManualTimer.h"
#include "tests/support/NotificationService.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QtTest>

namespace {

constexpr int kLong = 60000;

// Door and Yard ask to be told, Garage does not; the panes show Door,
// Yard, Garage and Door again.
const QByteArray kChannels =
    "[CHANNELS]\nDoor=rtsp://admin:pw@door/sub\nYard=http://yard/cam\n"
    "Garage=file:///media/garage.mp4\n"
    "[MOTION]\nDoor=normal,notify\nYard=high,notify\nGarage=high\n";

} // namespace

class TestMotionNotify : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void toldWhileNobodyLooks_data();
    void toldWhileNobodyLooks();
    void clickBringsTheWindowBack();
    void nothingWithoutService();
    void realPictureIsTold();

private:
    // The window on these players (the scripted ones when none are given).
    MainWindow *start(PlayerFactory *players = nullptr);
    // The summaries the service was sent, up to a notification of the
    // test's own sent now: once that one is there, every one the window
    // sent before it is too.
    QStringList summaries();
    // Another program's window is the active one.
    void lookAway();
    void look();

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<FileRegistryStore> m_store;
    std::unique_ptr<FakePlayerFactory> m_factory;
    std::unique_ptr<support::NotificationService> m_service;
    std::unique_ptr<MainWindow> m_main;
    std::unique_ptr<QWidget> m_other;
    ManualTimer *m_clock = nullptr;
    QStringList m_errors;
};

void TestMotionNotify::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_store = std::make_unique<FileRegistryStore>(m_dir->filePath("quadview/user.reg"));
    m_factory = std::make_unique<FakePlayerFactory>();
    m_service = std::make_unique<support::NotificationService>();
    m_errors.clear();
    ui::setErrorSink([this](const QString &m) { m_errors << m; });
    QVERIFY(support::writeFile(m_dir->filePath("quadview.ini"), kChannels));
}

void TestMotionNotify::cleanup()
{
    m_main.reset();
    m_other.reset();
    m_service.reset();
    ui::setErrorSink({});
}

MainWindow *TestMotionNotify::start(PlayerFactory *players)
{
    m_main = std::make_unique<MainWindow>(*m_store, m_dir->filePath("quadview.ini"), players ? *players : *m_factory);
    auto clock = std::make_unique<ManualTimer>();
    m_clock = clock.get();
    m_main->tellMotionThrough(
        std::make_unique<DesktopNotifier>(QDBusConnection::sessionBus(), "Quadview", "org.example.Quadview"),
        std::move(clock));
    const QStringList channels{"Door", "Yard", "Garage", "Door"};
    for (int i = 0; i < 4; ++i)
        m_main->pane(i)->setChannel(channels[i]);
    m_main->show();
    look();
    return m_main.get();
}

void TestMotionNotify::look()
{
    m_main->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_main.get()));
}

void TestMotionNotify::lookAway()
{
    if (!m_other) {
        m_other = std::make_unique<QWidget>();
        m_other->setWindowTitle("another program");
        m_other->resize(200, 100);
    }
    m_other->show();
    m_other->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_other.get()));
    QVERIFY(!m_main->isWatched());
}

QStringList TestMotionNotify::summaries()
{
    DesktopNotifier marker(QDBusConnection::sessionBus(), "marker", "marker");
    marker.notify("marker");
    QStringList out;
    const auto said = [&] {
        out.clear();
        for (const QJsonObject &call : m_service->calls())
            out << call.value("summary").toString();
        return out.contains("marker");
    };
    [&] { QTRY_VERIFY_WITH_TIMEOUT(said(), kLong); }();
    out.removeAll("marker");
    return out;
}

void TestMotionNotify::toldWhileNobodyLooks_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("told");
    QTest::newRow("looking elsewhere") << QStringList{"away", "motion 1"} << QStringList{"Motion on Door"};
    QTest::newRow("minimised") << QStringList{"minimise", "motion 2"} << QStringList{"Motion on Yard"};
    QTest::newRow("looking") << QStringList{"motion 1", "motion 2"} << QStringList{};
    QTest::newRow("looking at the wall") << QStringList{"wall", "motion 1", "away", "motion 2"}
                                         << QStringList{"Motion on Yard"};
    QTest::newRow("looking, then elsewhere")
        << QStringList{"motion 1", "away", "motion 2", "look", "motion 1"} << QStringList{"Motion on Yard"};
    QTest::newRow("a channel that does not ask")
        << QStringList{"away", "motion 3", "motion 2"} << QStringList{"Motion on Yard"};
    QTest::newRow("once a minute a channel")
        << QStringList{"away",     "motion 1", "motion 4", "motion 2", "later 59",
                       "motion 1", "later 1",  "motion 4", "motion 2"}
        << QStringList{"Motion on Door", "Motion on Yard", "Motion on Door", "Motion on Yard"};
    QTest::newRow("each start, not each frame of it")
        << QStringList{"away", "moving 1", "later 90", "moving 1"} << QStringList{"Motion on Door"};
}

// A channel that asks is told by its name, never its address, when motion
// starts in a pane while nobody looks at the window, once a minute at most
// for each channel.
void TestMotionNotify::toldWhileNobodyLooks()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, told);
    QString why;
    QVERIFY2(m_service->start(&why), qPrintable(why));
    MainWindow *w = start();
    for (const QString &step : steps) {
        const QString what = step.section(' ', 0, 0);
        const int n = step.section(' ', 1).toInt();
        if (what == "away") {
            lookAway();
        } else if (what == "look") {
            look();
        } else if (what == "wall") {
            w->showWall();
            auto *wall = w->findChild<WallWindow *>();
            QVERIFY(wall);
            wall->activateWindow();
            // Not qWaitForWindowActive: the wall counts as active with the
            // window it belongs to.
            QTRY_COMPARE(QApplication::activeWindow(), wall);
            QVERIFY(w->isWatched());
        } else if (what == "minimise") {
            w->showMinimized();
            QTRY_VERIFY(w->isMinimized());
        } else if (what == "later") {
            m_clock->advance(qint64(n) * 1000);
        } else {
            // "moving": the pane's player says again that it sees motion.
            FakePlayer *player = m_factory->players.at(n - 1);
            player->raiseMotion(true);
            if (what == "motion")
                player->raiseMotion(false);
        }
        QVERIFY2(!QTest::currentTestFailed(), qPrintable(step));
    }
    QCOMPARE(summaries(), told);
    for (const QJsonObject &call : m_service->calls())
        QVERIFY(!call.value("summary").toString().contains("pw"));
    QVERIFY(m_errors.isEmpty());
}

// A click on the notification brings the window back, raised and active.
void TestMotionNotify::clickBringsTheWindowBack()
{
    QString why;
    QVERIFY2(m_service->start(&why), qPrintable(why));
    MainWindow *w = start();
    w->showMinimized();
    QTRY_VERIFY(w->isMinimized());
    lookAway();
    m_factory->players.at(1)->raiseMotion(true);
    QTRY_COMPARE_WITH_TIMEOUT(m_service->calls().size(), 1, kLong);
    QVERIFY(!w->isActiveWindow());
    QVERIFY(m_service->invoke(uint(m_service->calls().first().value("id").toInt()), "default"));
    QTRY_VERIFY_WITH_TIMEOUT(w->isActiveWindow(), kLong);
    QVERIFY(!w->isMinimized());
    QVERIFY(m_errors.isEmpty());
}

// No notification service: motion is still marked, nothing is said and
// nothing fails; a service that comes later hears only what comes after.
void TestMotionNotify::nothingWithoutService()
{
    MainWindow *w = start();
    lookAway();
    m_factory->players.at(0)->raiseMotion(true);
    QCOMPARE(w->pane(0)->status().text().left(6), QString("Motion"));
    // The bus deals with one connection's messages in order: once it has
    // answered this, it has turned the notification away.
    QVERIFY(!QDBusConnection::sessionBus()
                 .interface()
                 ->isServiceRegistered(QStringLiteral("org.freedesktop.Notifications"))
                 .value());
    QString why;
    QVERIFY2(m_service->start(&why), qPrintable(why));
    m_factory->players.at(1)->raiseMotion(true);
    QCOMPARE(summaries(), QStringList{"Motion on Yard"});
    QVERIFY(m_errors.isEmpty());
}

// The whole way on the real player: a box that comes into a clip's picture
// while another program's window is active is told by its channel's name.
void TestMotionNotify::realPictureIsTold()
{
    QString why;
    const QString clip = m_dir->filePath("box.ts");
    // The tests' noisy grey scene, a box coming in at 1.5 s.
    const QString scene =
        "color=c=gray:s=160x120:r=25,noise=alls=12:allf=t[bg];"
        "color=c=white:s=24x24:r=25[box];"
        "[bg][box]overlay=x='if(gte(t,1.5),(t-1.5)*40,-60)':y=40[out0]";
    QVERIFY2(support::makeClip(clip,
                               {"-f", "lavfi", "-i", scene, "-t", "4", "-c:v", "libx264", "-preset", "ultrafast",
                                "-pix_fmt", "yuv420p"},
                               &why),
             qPrintable(why));
    QVERIFY(support::writeFile(m_dir->filePath("quadview.ini"),
                               "[CHANNELS]\nFront door=" + clip.toUtf8() + "\n[MOTION]\nFront door=normal,notify\n"));
    QVERIFY2(m_service->start(&why), qPrintable(why));
    MpvPlayerFactory players;
    MainWindow *w = start(&players);
    lookAway();
    w->pane(0)->setChannel("Front door");
    QSignalSpy moving(w->pane(0)->player(), &MediaPlayer::motionChanged);
    w->pane(0)->setOn(true);
    QTRY_VERIFY_WITH_TIMEOUT(!m_service->calls().isEmpty(), kLong);
    QVERIFY(!moving.isEmpty() && moving.first().at(1).toBool());
    QCOMPARE(summaries(), QStringList{"Motion on Front door"});
    QVERIFY(m_errors.isEmpty());
}

QTEST_MAIN(TestMotionNotify)
#include "tst_motionnotify.moc"
