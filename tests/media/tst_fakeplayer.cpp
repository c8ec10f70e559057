// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/text/AppError.h"
#include "tests/support/FakePlayer.h"

#include <QSignalSpy>
#include <QTest>

// The fake backs other folders' tests; this checks only what they rely on.
class TestFakePlayer : public QObject {
    Q_OBJECT
private slots:
    void recordsCallsAndRaisesEvents();
    void factoryFailsAtTheKthCreation();
};

void TestFakePlayer::recordsCallsAndRaisesEvents()
{
    FakePlayer player(nullptr, true);
    QCOMPARE(player.initialMute, 1);
    QStringList events;
    QObject::connect(&player, &MediaPlayer::failed,
                     [&](MediaPlayer *, const stream::Failure &f) { events << "error:" + f.message; });
    QObject::connect(&player, &MediaPlayer::ended, [&](MediaPlayer *) { events << "eos"; });
    QObject::connect(&player, &MediaPlayer::playbackStarted, [&](MediaPlayer *) { events << "started"; });

    player.open("http://a:b@h/x");
    player.setMute(false);
    player.setEnableContextMenu(false);
    player.setStatusText("Reconnecting in 4 s");
    player.state = stream::PlayState::Playing;
    QCOMPARE(player.playState(), stream::PlayState::Playing);
    player.cancel();
    player.stop();
    QCOMPARE(player.calls, QStringList({"open:http://a:b@h/x", "Mute=false", "EnableContextMenu=false",
                                        "status:Reconnecting in 4 s", "playState", "cancel", "stop"}));

    const stream::FailureReason auth{"Wrong password", "http: HTTP error 401 Unauthorized", stream::RetryClass::Auth};
    QObject::connect(&player, &MediaPlayer::failed, [&](MediaPlayer *, const stream::Failure &f) {
        events << "reason:" + f.reason.shortText;
        QCOMPARE(f.reason, auth);
    });
    player.raisePlaybackStarted();
    player.raiseError("Cannot play http://a:b@h/x", auth);
    player.raiseEnded();
    QCOMPARE(events, QStringList({"started", "error:Cannot play http://a@h/x", "reason:Wrong password", "eos"}));
    player.setStatusText("Reconnecting to rtsp://a:b@h/x");
    QCOMPARE(player.statusLine, QString("Reconnecting to rtsp://a@h/x"));

    player.failing = true;
    QVERIFY_THROWS_EXCEPTION(AppError, player.open("x"));
    QVERIFY_THROWS_EXCEPTION(AppError, player.cancel());
    QVERIFY_THROWS_EXCEPTION(AppError, player.stop());
    QCOMPARE(player.calls.mid(8), QStringList({"open:x", "cancel", "stop"}));
}

void TestFakePlayer::factoryFailsAtTheKthCreation()
{
    FakePlayerFactory factory;
    factory.failAt(2, "No player here");
    std::unique_ptr<MediaPlayer> first(factory.create(nullptr, false));
    try {
        factory.create(nullptr, true);
        QFAIL("the second creation should fail");
    } catch (const AppError &e) {
        QCOMPARE(e.message(), QString("No player here"));
    }
    std::unique_ptr<MediaPlayer> third(factory.create(nullptr, true));
    QCOMPARE(factory.players.size(), 2);
    QCOMPARE(factory.players.at(0).data(), first.get());
    QCOMPARE(factory.players.at(1)->initialMute, 1);
    first.reset();
    QVERIFY(factory.players.at(0).isNull());
}

QTEST_MAIN(TestFakePlayer)
#include "tst_fakeplayer.moc"
