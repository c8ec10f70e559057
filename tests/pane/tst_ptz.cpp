// SPDX-License-Identifier: GPL-2.0-or-later
// Steering a camera from the full-screen pane, on the test camera
// (tests/support/onvif_camera.py) and the scripted player: what the keys
// ask of the camera, in what order, and what the window says when it
// cannot steer.
#include "onvif/Camera.h"
#include "pane/Pane.h"
#include "pane/PtzKeys.h"
#include "platform/ui/ErrorBox.h"
#include "platform/ui/FullScreen.h"
#include "tests/support/FakePlayer.h"
#include "tests/support/ManualTimer.h"
#include "tests/support/OnvifCamera.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

const QString kUser = QStringLiteral("operator");
// Characters that must be percent-encoded in an address.
const QString kPassword = QStringLiteral("p@ss:w/rd");
const QStringList kPtzOperations{"ContinuousMove", "Stop", "GotoPreset", "SetPreset"};
// Generous: the camera is a Python program on a slow shared machine.
constexpr int kWaitMs = 15000;

// "op" or "op pan tilt zoom" or "op preset": what a test compares.
QString described(const support::OnvifCall &call)
{
    if (call.operation == u"ContinuousMove") {
        return QStringLiteral("ContinuousMove %1 %2 %3 %4")
            .arg(call.fields.value("pan").toDouble())
            .arg(call.fields.value("tilt").toDouble())
            .arg(call.fields.value("zoom").toDouble())
            .arg(call.fields.value("timeout").toString());
    }
    if (call.operation == u"GotoPreset")
        return "GotoPreset " + call.preset;
    if (call.operation == u"SetPreset")
        return QStringLiteral("SetPreset %1 named '%2'").arg(call.preset, call.fields.value("presetName").toString());
    return call.operation;
}

// The camera ended stopped: after its first Stop in `calls` (PTZ calls
// only) nothing but a second Stop, with before it the move that was on its
// way at the release (the camera client follows such a move with another
// Stop); and no more than that one move after the release, when the camera
// had taken `movesBefore`. Empty when so, else what went wrong.
QString endedStopped(const QStringList &calls, qsizetype movesBefore)
{
    const qsizetype first = calls.indexOf("Stop");
    if (first < 0)
        return "no Stop in " + calls.join(", ");
    const QStringList after = calls.mid(first);
    const qsizetype stops = after.count("Stop");
    if (after.last() != u"Stop" || stops > 2 || after.size() - stops > stops - 1)
        return "after the first Stop: " + after.join(", ");
    qsizetype moves = 0;
    for (const QString &call : calls)
        moves += call.startsWith("ContinuousMove ") ? 1 : 0;
    if (moves - movesBefore > 1)
        return QStringLiteral("%1 moves after the release").arg(moves - movesBefore);
    return {};
}

} // namespace

class TestPtz : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void heldKeysMoveUntilLetGo_data();
    void heldKeysMoveUntilLetGo();
    void aKeyThatRepeatsIsHeld();
    void stopsWhenTheKeysGoElsewhere_data();
    void stopsWhenTheKeysGoElsewhere();
    void presets_data();
    void presets();
    void saysWhyItCannotSteer_data();
    void saysWhyItCannotSteer();

private:
    // The test camera, started; ends the test function when it cannot be.
    bool startCamera(const QStringList &flags = {});
    // Its device address with this login, as the channel file holds it.
    QString device(const QString &password = kPassword) const;
    // A pane on the scripted player, full screen on the channel "Cam",
    // whose camera (when `onvif` is not empty) is there.
    bool openFullScreen(const QString &onvif);
    FakePlayer *fake() const { return m_factory.players.last(); }
    // A key pressed or let go where the full-screen window's keys go, at a
    // time of its own unless given one.
    void key(QEvent::Type type, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, bool repeat = false,
             quint64 time = 0);
    // The PTZ calls the camera took, described; without the markers.
    QStringList ptzCalls() const;
    qsizetype moves() const;
    // A GotoPreset to the second preset asked by a camera client of the
    // test's own, once the camera took it: what the pane asked before it
    // has arrived by then.
    bool marker();

    FakePlayerFactory m_factory;
    std::unique_ptr<support::OnvifCamera> m_camera;
    std::unique_ptr<Pane> m_pane;
    qsizetype m_markers = 0;
    quint64 m_time = 0;
    QPointer<ui::FullScreenWindow> m_full;
    QStringList m_errors;
};

void TestPtz::init()
{
    m_markers = 0;
    m_errors.clear();
    ui::setErrorSink([this](const QString &m) { m_errors << m; });
}

void TestPtz::cleanup()
{
    m_pane.reset();
    m_camera.reset();
    ui::setErrorSink({});
}

bool TestPtz::startCamera(const QStringList &flags)
{
    support::OnvifCamera::Options options;
    options.user = kUser;
    options.password = kPassword;
    options.noPtz = flags.contains("--no-ptz");
    m_camera = std::make_unique<support::OnvifCamera>(options);
    QString why;
    if (!m_camera->start(&why)) {
        qWarning("the test camera did not start: %s", qPrintable(why));
        return false;
    }
    return true;
}

QString TestPtz::device(const QString &password) const
{
    QUrl url = m_camera->deviceUrl();
    url.setUserName(kUser, QUrl::DecodedMode);
    url.setPassword(password, QUrl::DecodedMode);
    return url.toString(QUrl::FullyEncoded);
}

bool TestPtz::openFullScreen(const QString &onvif)
{
    m_pane = std::make_unique<Pane>(nullptr, "pane1", m_factory, false, std::make_unique<ManualTimer>());
    ChannelList channels = ChannelList::fromLines({"Cam=rtsp://127.0.0.1:9/cam", "Other=rtsp://127.0.0.1:9/other"});
    channels.setOnvif("Cam", onvif);
    m_pane->setChannels(channels);
    m_pane->setChannel("Cam");
    m_pane->setOn(true);
    m_pane->show();
    fake()->pictureUp = true;
    m_pane->openFullScreen();
    m_full = m_pane->findChild<ui::FullScreenWindow *>();
    if (!m_full)
        return false;
    // Activation comes in from the window system.
    return QTest::qWaitFor([this] { return QGuiApplication::focusWindow() == m_full->windowHandle(); }, kWaitMs);
}

void TestPtz::key(QEvent::Type type, int key, Qt::KeyboardModifiers modifiers, bool repeat, quint64 time)
{
    QWidget *to = QApplication::focusWidget() ? QApplication::focusWidget() : m_full.data();
    QKeyEvent event(type, key, modifiers, QString(), repeat);
    event.setTimestamp(time ? time : ++m_time);
    QApplication::sendEvent(to, &event);
}

QStringList TestPtz::ptzCalls() const
{
    QStringList out;
    qsizetype markers = m_markers;
    // The markers are the last GotoPresets to the second preset.
    const QList<support::OnvifCall> calls = m_camera->calls();
    for (auto call = calls.crbegin(); call != calls.crend(); ++call) {
        if (!kPtzOperations.contains(call->operation))
            continue;
        const QString seen = described(*call);
        if (markers > 0 && seen == u"GotoPreset Preset_Yard")
            --markers;
        else
            out.prepend(seen);
    }
    return out;
}

qsizetype TestPtz::moves() const
{
    return m_camera->calls("ContinuousMove").size();
}

bool TestPtz::marker()
{
    onvif::Camera own(m_camera->deviceUrl(), kUser, kPassword);
    const qsizetype before = m_camera->calls("GotoPreset").size();
    own.goToPreset(1);
    if (!QTest::qWaitFor([&] { return m_camera->calls("GotoPreset").size() > before; }, kWaitMs))
        return false;
    ++m_markers;
    return true;
}

void TestPtz::heldKeysMoveUntilLetGo_data()
{
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<QString>("move");
    QTest::newRow("left") << QList<int>{Qt::Key_Left} << "ContinuousMove -0.5 0 0 PT2S";
    QTest::newRow("right") << QList<int>{Qt::Key_Right} << "ContinuousMove 0.5 0 0 PT2S";
    QTest::newRow("up") << QList<int>{Qt::Key_Up} << "ContinuousMove 0 0.5 0 PT2S";
    QTest::newRow("down") << QList<int>{Qt::Key_Down} << "ContinuousMove 0 -0.5 0 PT2S";
    QTest::newRow("page up: the lens zooms in") << QList<int>{Qt::Key_PageUp} << "ContinuousMove 0 0 0.5 PT2S";
    QTest::newRow("page down: out") << QList<int>{Qt::Key_PageDown} << "ContinuousMove 0 0 -0.5 PT2S";
    QTest::newRow("left and up together") << QList<int>{Qt::Key_Left, Qt::Key_Up} << "ContinuousMove -0.5 0.5 0 PT2S";
}

// A held key moves the camera, asked again while it is held (the window
// system's repeats neither stop nor restart it), and a Stop follows its
// release, after which nothing moves the camera (endedStopped: one Stop,
// or two when a move was still on its way).
void TestPtz::heldKeysMoveUntilLetGo()
{
    QFETCH(QList<int>, keys);
    QFETCH(QString, move);
    QVERIFY(startCamera());
    QVERIFY(openFullScreen(device()));
    for (int k : keys)
        key(QEvent::KeyPress, k);
    QTRY_VERIFY_WITH_TIMEOUT(ptzCalls().contains(move), kWaitMs);
    for (int i = 0; i < 3; ++i) {
        key(QEvent::KeyRelease, keys.first(), Qt::NoModifier, true);
        key(QEvent::KeyPress, keys.first(), Qt::NoModifier, true);
    }
    // Repeats Qt did not tell as such: a release and a press of one time.
    for (int i = 0; i < 3; ++i) {
        const quint64 time = ++m_time;
        key(QEvent::KeyRelease, keys.first(), Qt::NoModifier, false, time);
        key(QEvent::KeyPress, keys.first(), Qt::NoModifier, false, time);
    }
    // Asked again, a second later.
    QTRY_VERIFY_WITH_TIMEOUT(ptzCalls().count(move) >= 2, kWaitMs);
    QVERIFY(!ptzCalls().contains("Stop"));
    auto *ptz = m_pane->findChild<PtzKeys *>();
    QVERIFY(ptz);
    QVERIFY(ptz->isMoving());

    const qsizetype movesBefore = moves();
    for (int k : keys)
        key(QEvent::KeyRelease, k);
    QTRY_VERIFY_WITH_TIMEOUT(!ptz->isMoving(), kWaitMs);
    QVERIFY(marker());
    QTRY_COMPARE_WITH_TIMEOUT(endedStopped(ptzCalls(), movesBefore), QString(), kWaitMs);
    // Before it only moves: the keys held and, for two, the one left held.
    const QStringList calls = ptzCalls();
    for (const QString &call : calls.first(calls.indexOf("Stop")))
        QVERIFY2(call.startsWith("ContinuousMove ") && call.endsWith(" PT2S"), qPrintable(call));
    QVERIFY(m_errors.isEmpty());
}

// A release whose press came too late to be told as a repeat stopped the
// camera; the repeats that follow say the key is held, and it moves again.
void TestPtz::aKeyThatRepeatsIsHeld()
{
    const QString move = "ContinuousMove 0 -0.5 0 PT2S";
    QVERIFY(startCamera());
    QVERIFY(openFullScreen(device()));
    key(QEvent::KeyPress, Qt::Key_Down);
    QTRY_VERIFY_WITH_TIMEOUT(ptzCalls().contains(move), kWaitMs);
    key(QEvent::KeyRelease, Qt::Key_Down);
    auto *ptz = m_pane->findChild<PtzKeys *>();
    QVERIFY(ptz);
    QTRY_VERIFY_WITH_TIMEOUT(!ptz->isMoving(), kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(ptzCalls().value(ptzCalls().size() - 1), QString("Stop"), kWaitMs);
    const qsizetype before = ptzCalls().size();

    key(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier, true);
    QVERIFY(ptz->isMoving());
    QTRY_VERIFY_WITH_TIMEOUT(ptzCalls().mid(before).contains(move), kWaitMs);
    const qsizetype movesBefore = ptzCalls().mid(before).count(move);
    key(QEvent::KeyRelease, Qt::Key_Down, Qt::NoModifier, true);
    key(QEvent::KeyRelease, Qt::Key_Down);
    QTRY_VERIFY_WITH_TIMEOUT(!ptz->isMoving(), kWaitMs);
    QVERIFY(marker());
    // A second Stop of the first release may come late, as its move's
    // answer did; what the repeat started is behind it.
    const auto again = [&] {
        QStringList calls = ptzCalls().mid(before);
        while (!calls.isEmpty() && calls.first() == u"Stop")
            calls.removeFirst();
        return calls;
    };
    QTRY_COMPARE_WITH_TIMEOUT(endedStopped(again(), movesBefore), QString(), kWaitMs);
    QVERIFY(m_errors.isEmpty());
}

void TestPtz::stopsWhenTheKeysGoElsewhere_data()
{
    QTest::addColumn<QString>("what");
    QTest::newRow("another window is active") << "activate";
    QTest::newRow("Escape leaves the full screen") << "escape";
    QTest::newRow("the pane is switched off") << "off";
    QTest::newRow("another channel is chosen") << "channel";
    QTest::newRow("the picture's menu opens") << "menu";
}

// Once the window no longer hears the key's release, the camera stops at
// once, and nothing asks it to move again.
void TestPtz::stopsWhenTheKeysGoElsewhere()
{
    QFETCH(QString, what);
    QVERIFY(startCamera());
    QVERIFY(openFullScreen(device()));
    key(QEvent::KeyPress, Qt::Key_Right);
    QTRY_VERIFY_WITH_TIMEOUT(ptzCalls().contains("ContinuousMove 0.5 0 0 PT2S"), kWaitMs);
    QPointer<PtzKeys> ptz = m_pane->findChild<PtzKeys *>();
    QVERIFY(ptz);

    const qsizetype movesBefore = moves();
    QWidget other;
    if (what == "activate") {
        other.show();
        other.activateWindow();
        QTRY_VERIFY_WITH_TIMEOUT(!m_full->isActiveWindow(), kWaitMs);
        QVERIFY(m_pane->isFullScreenOpen());
    } else if (what == "escape") {
        QTest::keyClick(m_full, Qt::Key_Escape);
        QVERIFY(!m_pane->isFullScreenOpen());
    } else if (what == "off") {
        m_pane->setOn(false);
        QVERIFY(!m_pane->isFullScreenOpen());
    } else if (what == "channel") {
        m_pane->setChannel("Other");
        QVERIFY(m_pane->isFullScreenOpen());
    } else {
        emit fake()->contextMenuRequested(fake(), QPoint(5, 5));
        QVERIFY(m_pane->isFullScreenOpen());
    }
    QVERIFY(ptz);
    QVERIFY(!ptz->isMoving());
    QVERIFY(marker());
    QTRY_COMPARE_WITH_TIMEOUT(endedStopped(ptzCalls(), movesBefore), QString(), kWaitMs);
    for (QMenu *menu : m_pane->findChildren<QMenu *>())
        menu->close();
    QVERIFY(m_errors.isEmpty());
}

void TestPtz::presets_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<QString>("call");
    // The camera starts with two presets, Preset_Door and Preset_Yard.
    QTest::newRow("1: the first preset") << int(Qt::Key_1) << Qt::KeyboardModifiers() << "GotoPreset Preset_Door";
    QTest::newRow("2: the second") << int(Qt::Key_2) << Qt::KeyboardModifiers() << "GotoPreset Preset_Yard";
    QTest::newRow("2 on the keypad") << int(Qt::Key_2) << Qt::KeyboardModifiers(Qt::KeypadModifier)
                                     << "GotoPreset Preset_Yard";
    QTest::newRow("Ctrl+2: stored over the second")
        << int(Qt::Key_2) << Qt::KeyboardModifiers(Qt::ControlModifier) << "SetPreset Preset_Yard named ''";
    QTest::newRow("Ctrl+3: a new one, named 3")
        << int(Qt::Key_3) << Qt::KeyboardModifiers(Qt::ControlModifier) << "SetPreset Preset_New1 named '3'";
}

// A digit goes to that preset in the camera's own order, with Ctrl it
// stores the position there; a held digit's repeats ask nothing more.
void TestPtz::presets()
{
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(QString, call);
    QVERIFY(startCamera());
    QVERIFY(openFullScreen(device()));
    this->key(QEvent::KeyPress, key, modifiers);
    this->key(QEvent::KeyPress, key, modifiers, true);
    this->key(QEvent::KeyPress, key, modifiers, true);
    this->key(QEvent::KeyRelease, key, modifiers);
    QTRY_VERIFY_WITH_TIMEOUT(!ptzCalls().isEmpty(), kWaitMs);
    QVERIFY(marker());
    QCOMPARE(ptzCalls(), QStringList{call});
    // Nothing was said over the picture.
    auto *note = m_full->findChild<QLabel *>("ptzNote");
    QVERIFY(!note || !note->isVisible());
    QVERIFY(m_errors.isEmpty());
}

void TestPtz::saysWhyItCannotSteer_data()
{
    QTest::addColumn<QString>("camera");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("note");
    QTest::newRow("a channel without a camera") << "none" << int(Qt::Key_Left) << "No PTZ";
    QTest::newRow("a channel without a camera, a preset") << "none" << int(Qt::Key_4) << "No PTZ";
    QTest::newRow("a camera without PTZ") << "no-ptz" << int(Qt::Key_Left) << "No PTZ";
    QTest::newRow("a camera without PTZ, a preset") << "no-ptz" << int(Qt::Key_1) << "No PTZ";
    QTest::newRow("a wrong password") << "wrong-password" << int(Qt::Key_Up) << "Wrong password";
}

// A key that cannot steer says why in the top-right corner, over the
// picture, which goes on as it was; the words go by themselves. Nothing
// moves the camera.
void TestPtz::saysWhyItCannotSteer()
{
    QFETCH(QString, camera);
    QFETCH(int, key);
    QFETCH(QString, note);
    QVERIFY(startCamera(camera == "no-ptz" ? QStringList{"--no-ptz"} : QStringList{}));
    QVERIFY(openFullScreen(camera == "none" ? QString() : device(camera == "wrong-password" ? "wrong" : kPassword)));
    // Nothing is made for a channel without a camera.
    QCOMPARE(m_pane->findChild<onvif::Camera *>() == nullptr, camera == "none");
    fake()->calls.clear();

    this->key(QEvent::KeyPress, key);
    QLabel *shown = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((shown = m_full->findChild<QLabel *>("ptzNote")) && shown->isVisible(), kWaitMs);
    QCOMPARE(shown->text(), note);
    QCOMPARE(shown->parentWidget(), m_full.data());
    QCOMPARE(shown->geometry().right(), m_full->width() - 1 - 8);
    QCOMPARE(shown->geometry().top(), 8);
    QVERIFY(!shown->geometry().intersects(m_full->findChild<QLabel *>("caption")->geometry()));
    this->key(QEvent::KeyRelease, key);
    // Asked again, it says so again.
    this->key(QEvent::KeyPress, key);
    this->key(QEvent::KeyRelease, key);
    QVERIFY(shown->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(!shown->isVisible(), kWaitMs);

    QVERIFY(fake()->calls.isEmpty());
    QCOMPARE(fake()->picture()->parentWidget(), m_full.data());
    // What reached the camera: no PTZ call at all.
    onvif::Camera own(m_camera->deviceUrl(), kUser, kPassword);
    QSignalSpy read(&own, &onvif::Camera::readingDone);
    own.read();
    QVERIFY(read.wait(kWaitMs));
    QCOMPARE(ptzCalls(), QStringList());
    QVERIFY(m_errors.isEmpty());
}

QTEST_MAIN(TestPtz)
#include "tst_ptz.moc"
