// SPDX-License-Identifier: GPL-2.0-or-later
// What a pane relies on from its player, held against both players the
// panes are tested with: the libmpv player on real clips and servers on
// 127.0.0.1, and the scripted double the pane tests use, so that the
// double cannot drift from the real thing.
#include "pane/MpvPlayer.h"
#include "platform/media/MpvView.h"
#include "tests/support/Clips.h"
#include "tests/support/FakePlayer.h"
#include "tests/support/MpvInspector.h"

#include <QMap>
#include <QPointer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

// Real playback is slow to start on a busy machine: wait long, assert order.
constexpr int kLong = 30000;

// One player and what it told, in order: "started", "eos", "error".
class Rig {
public:
    virtual ~Rig() = default;
    MediaPlayer &player() const { return *m_player; }
    std::unique_ptr<MediaPlayer> takePlayer() { return std::move(m_player); }

    // Opens a clip of a second, or of several, a source that never
    // answers, or a port nobody listens on (with a password in the address).
    virtual void openShort() = 0;
    virtual void openLong() = 0;
    virtual void openSilent() = 0;
    virtual void openRefused() = 0;
    // Until the open plays, ends or fails; false when it did not.
    virtual bool plays() = 0;
    virtual bool ends() = 0;
    virtual bool fails() = 0;
    // The answer to a snapshot asked for while a picture is up.
    virtual bool answersSnapshot(quint64 request) = 0;
    // The status line the picture draws.
    virtual QString drawnStatus() const = 0;

    QStringList events;
    QList<stream::Failure> failures;
    QList<std::pair<quint64, QImage>> snapshots;

protected:
    void attach(std::unique_ptr<MediaPlayer> player)
    {
        m_player = std::move(player);
        QObject::connect(m_player.get(), &MediaPlayer::playbackStarted, [this] { events << "started"; });
        QObject::connect(m_player.get(), &MediaPlayer::ended, [this] { events << "eos"; });
        QObject::connect(m_player.get(), &MediaPlayer::failed, [this](MediaPlayer *, const stream::Failure &failure) {
            events << "error";
            failures << failure;
        });
        QObject::connect(m_player.get(), &MediaPlayer::snapshotTaken,
                         [this](MediaPlayer *, quint64 request, const QImage &image, const QString &) {
                             snapshots.append({request, image});
                         });
    }
    // Until one more of these has been told than was waited for before.
    bool waitFor(const QString &event)
    {
        qsizetype &waited = m_waited[event];
        if (!QTest::qWaitFor([&] { return events.count(event) > waited; }, kLong))
            return false;
        ++waited;
        return true;
    }

private:
    std::unique_ptr<MediaPlayer> m_player;
    QMap<QString, qsizetype> m_waited;
};

class MpvRig final : public Rig {
public:
    // `connections`: how many the silent server has taken so far.
    MpvRig(const QTemporaryDir &clips, quint16 silentPort, quint16 refusedPort, std::function<size_t()> connections)
        : m_clips(clips), m_silent(silentPort), m_refused(refusedPort), m_connections(std::move(connections))
    {
        attach(std::make_unique<MpvPlayer>(nullptr, true));
        player().picture()->resize(160, 120);
        player().picture()->show();
    }
    void openShort() override { player().open(m_clips.filePath("short.mp4")); }
    void openLong() override { player().open(m_clips.filePath("long.ts")); }
    // Once the server has the connection: the player waits for an answer.
    void openSilent() override
    {
        const size_t before = m_connections();
        player().open(QStringLiteral("http://127.0.0.1:%1/cam.ts").arg(m_silent));
        QVERIFY(QTest::qWaitFor([&] { return m_connections() > before; }, kLong));
    }
    void openRefused() override
    {
        player().open(QStringLiteral("http://user:secret@127.0.0.1:%1/cam.ts").arg(m_refused));
    }
    bool plays() override { return waitFor("started"); }
    bool ends() override { return waitFor("eos"); }
    bool fails() override { return waitFor("error"); }
    bool answersSnapshot(quint64 request) override
    {
        // Both answers of two quick requests may come in one pass of the
        // event loop: any answer to this one counts, not only the last.
        return QTest::qWaitFor(
            [&] {
                return std::any_of(snapshots.cbegin(), snapshots.cend(),
                                   [request](const auto &answer) { return answer.first == request; });
            },
            kLong);
    }
    QString drawnStatus() const override { return static_cast<MpvPlayer &>(player()).view()->statusText(); }

private:
    const QTemporaryDir &m_clips;
    quint16 m_silent;
    quint16 m_refused;
    std::function<size_t()> m_connections;
};

// The double is told what happens; what it does with the calls and events
// is its own.
class FakeRig final : public Rig {
public:
    FakeRig() { attach(std::make_unique<FakePlayer>(nullptr, true)); }
    FakePlayer &fake() const { return static_cast<FakePlayer &>(player()); }
    void openShort() override { player().open(QStringLiteral("file:///clips/short.mp4")); }
    void openLong() override { player().open(QStringLiteral("file:///clips/long.ts")); }
    void openSilent() override { player().open(QStringLiteral("http://127.0.0.1:1/cam.ts")); }
    void openRefused() override { player().open(QStringLiteral("http://user:secret@127.0.0.1:2/cam.ts")); }
    bool plays() override
    {
        fake().pictureUp = true;
        fake().raisePlaybackStarted();
        return true;
    }
    bool ends() override
    {
        fake().raiseEnded();
        return true;
    }
    bool fails() override
    {
        fake().raiseError(QStringLiteral("Cannot play http://user:secret@127.0.0.1:2/cam.ts: Connection refused"),
                          {QStringLiteral("Refused"), QStringLiteral("Connection refused"), {}});
        return true;
    }
    bool answersSnapshot(quint64 request) override
    {
        QImage frame(160, 120, QImage::Format_RGB32);
        frame.fill(Qt::red);
        fake().raiseSnapshot(request, frame);
        return true;
    }
    QString drawnStatus() const override { return fake().statusLine; }
};

} // namespace

class TestPlayerContract : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void playsThenEnds_data() { players(); }
    void playsThenEnds();
    void cancelLetsGoOfWhatDoesNotPlay_data() { players(); }
    void cancelLetsGoOfWhatDoesNotPlay();
    void cancelKeepsAPlayingStreamAndStopIsQuiet_data() { players(); }
    void cancelKeepsAPlayingStreamAndStopIsQuiet();
    void failureSaysWhyWithoutThePassword_data() { players(); }
    void failureSaysWhyWithoutThePassword();
    void statusLineIsOnlyDrawn_data() { players(); }
    void statusLineIsOnlyDrawn();
    void snapshotAnswersItsRequest_data() { players(); }
    void snapshotAnswersItsRequest();
    void pictureGoesWithThePlayer_data() { players(); }
    void pictureGoesWithThePlayer();

private:
    static void players();
    std::unique_ptr<Rig> rig();

    QTemporaryDir m_clips;
    QTcpServer m_silent; // takes connections and never answers
    std::vector<std::unique_ptr<QTcpSocket>> m_held;
    quint16 m_refusedPort = 0;
};

void TestPlayerContract::players()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("libmpv") << QStringLiteral("libmpv");
    QTest::newRow("double") << QStringLiteral("double");
}

std::unique_ptr<Rig> TestPlayerContract::rig()
{
    QFETCH(QString, kind);
    if (kind == QLatin1String("double"))
        return std::make_unique<FakeRig>();
    return std::make_unique<MpvRig>(m_clips, m_silent.serverPort(), m_refusedPort, [this] { return m_held.size(); });
}

void TestPlayerContract::initTestCase()
{
    inspect::useCNumericLocale();
    QVERIFY(m_clips.isValid());
    const QStringList h264 = {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"};
    QString why;
    QVERIFY2(support::makeClip(m_clips.filePath("short.mp4"),
                               QStringList{"-f", "lavfi", "-i", "testsrc=s=160x120:r=10", "-t", "1"} + h264, &why),
             qPrintable(why));
    QVERIFY2(support::makeClip(m_clips.filePath("long.ts"),
                               QStringList{"-f", "lavfi", "-i", "testsrc=s=160x120:r=25", "-t", "8"} + h264, &why),
             qPrintable(why));
    QVERIFY(m_silent.listen(QHostAddress::LocalHost));
    QObject::connect(&m_silent, &QTcpServer::newConnection, [this] {
        while (QTcpSocket *socket = m_silent.nextPendingConnection())
            m_held.emplace_back(socket);
    });
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    m_refusedPort = closed.serverPort();
}

// Nothing is told from inside open(); the first frame plays it, its end
// stops it.
void TestPlayerContract::playsThenEnds()
{
    const auto r = rig();
    r->openShort();
    QVERIFY(r->events.isEmpty());
    QCOMPARE(r->player().playState(), stream::PlayState::Waiting);
    QVERIFY(!r->player().hasPicture());
    QVERIFY(r->plays());
    QCOMPARE(r->player().playState(), stream::PlayState::Playing);
    QVERIFY(r->player().hasPicture());
    QVERIFY(r->ends());
    QCOMPARE(r->events, QStringList({"started", "eos"}));
    QCOMPARE(r->player().playState(), stream::PlayState::Stopped);
    QVERIFY(!r->player().hasPicture());
}

// Cancel lets go of an open that shows nothing yet (a server that took the
// connection and never answers), and nothing more is told of it: the next
// open's news comes next.
void TestPlayerContract::cancelLetsGoOfWhatDoesNotPlay()
{
    const auto r = rig();
    r->openSilent();
    QCOMPARE(r->player().playState(), stream::PlayState::Waiting);
    r->player().cancel();
    QCOMPARE(r->player().playState(), stream::PlayState::Stopped);
    r->openShort();
    QVERIFY(r->plays());
    QVERIFY(r->ends());
    QCOMPARE(r->events, QStringList({"started", "eos"}));
}

// A playing stream stays through a cancel; a stop ends it without a word.
void TestPlayerContract::cancelKeepsAPlayingStreamAndStopIsQuiet()
{
    const auto r = rig();
    r->openLong();
    QVERIFY(r->plays());
    r->player().cancel();
    QCOMPARE(r->player().playState(), stream::PlayState::Playing);
    r->player().stop();
    QCOMPARE(r->player().playState(), stream::PlayState::Stopped);
    QVERIFY(!r->player().hasPicture());
    r->openShort();
    QVERIFY(r->plays());
    QVERIFY(r->ends());
    QCOMPARE(r->events, QStringList({"started", "started", "eos"}));
}

void TestPlayerContract::failureSaysWhyWithoutThePassword()
{
    const auto r = rig();
    r->openRefused();
    QVERIFY(r->events.isEmpty());
    QVERIFY(r->fails());
    QCOMPARE(r->events, QStringList{"error"});
    const stream::Failure &failure = r->failures.constFirst();
    QVERIFY(!failure.reason.shortText.isEmpty());
    QVERIFY2(failure.message.contains("user@127.0.0.1:"), qPrintable(failure.message));
    QVERIFY2(!failure.message.contains("secret"), qPrintable(failure.message));
    QCOMPARE(r->player().playState(), stream::PlayState::Stopped);
}

// The line over the picture is the pane's: the player draws what it is
// given, passwords removed, and says nothing there of its own.
void TestPlayerContract::statusLineIsOnlyDrawn()
{
    const auto r = rig();
    r->openRefused();
    QCOMPARE(r->drawnStatus(), QString());
    QVERIFY(r->fails());
    QCOMPARE(r->drawnStatus(), QString());
    r->player().setStatusText("Reconnecting to rtsp://user:secret@cam/1");
    QCOMPARE(r->drawnStatus(), QString("Reconnecting to rtsp://user@cam/1"));
    r->openShort();
    QVERIFY(r->plays());
    QCOMPARE(r->drawnStatus(), QString("Reconnecting to rtsp://user@cam/1"));
    r->player().setStatusText(QString());
    QCOMPARE(r->drawnStatus(), QString());
}

void TestPlayerContract::snapshotAnswersItsRequest()
{
    const auto r = rig();
    r->openLong();
    QVERIFY(r->plays());
    const quint64 first = r->player().takeSnapshot();
    const quint64 second = r->player().takeSnapshot();
    QVERIFY(first != second);
    QVERIFY(r->answersSnapshot(first));
    QVERIFY(r->answersSnapshot(second));
    QCOMPARE(r->snapshots.size(), 2);
    QCOMPARE(r->snapshots.at(0).first, first);
    QCOMPARE(r->snapshots.at(1).first, second);
    QVERIFY(!r->snapshots.at(0).second.isNull());
}

// The picture may be lent out; it goes with its player wherever it is.
void TestPlayerContract::pictureGoesWithThePlayer()
{
    auto r = rig();
    QWidget elsewhere;
    QPointer<QWidget> picture = r->player().picture();
    QVERIFY(picture);
    picture->setParent(&elsewhere);
    r->takePlayer().reset();
    QVERIFY(picture.isNull());
}

QTEST_MAIN(TestPlayerContract)
#include "tst_playercontract.moc"
