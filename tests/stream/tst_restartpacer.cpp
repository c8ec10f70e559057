// SPDX-License-Identifier: GPL-2.0-or-later
// Restart pacing on the hand-moved clock: when each automatic start comes
// after a run of failures of each retry class.
#include "stream/RestartPacer.h"
#include "tests/support/ManualTimer.h"

#include <QSignalSpy>
#include <QTest>

using stream::RetryClass;

class TestRestartPacer final : public QObject {
    Q_OBJECT
private slots:
    void waitsBetweenFailedStarts_data();
    void waitsBetweenFailedStarts();
    void authWaitCountsDown();
};

void TestRestartPacer::waitsBetweenFailedStarts_data()
{
    // Each failure comes 100 ms after its start ("a" for refused credentials,
    // "o" for any other failure); waits are from one start to the next.
    QTest::addColumn<QString>("failures");
    QTest::addColumn<QList<qint64>>("waits");
    QTest::newRow("doubling, capped well under 10 s")
        << QStringLiteral("oooooooo") << QList<qint64>{1000, 2000, 4000, 5000, 5000, 5000, 5000, 5000};
    QTest::newRow("wrong password waits 30 s each time") << QStringLiteral("aaa") << QList<qint64>{30100, 30100, 30100};
    QTest::newRow("wrong password between others")
        << QStringLiteral("ooaoo") << QList<qint64>{1000, 2000, 30100, 5000, 5000};
}

void TestRestartPacer::waitsBetweenFailedStarts()
{
    QFETCH(QString, failures);
    QFETCH(QList<qint64>, waits);
    auto owned = std::make_unique<ManualTimer>();
    ManualTimer *clock = owned.get();
    RestartPacer pacer(std::move(owned));
    QSignalSpy due(&pacer, &RestartPacer::restartDue);

    pacer.started();
    qint64 started = clock->nowMs();
    for (qsizetype i = 0; i < failures.size(); ++i) {
        clock->advance(100);
        const RetryClass retry = failures.at(i) == u'a' ? RetryClass::Auth : RetryClass::Ordinary;
        QCOMPARE(pacer.restartWanted(retry), RestartPacer::Later);
        clock->advanceTo(started + waits.at(i) - 1);
        QCOMPARE(due.size(), int(i)); // not yet
        clock->advance(1);
        QCOMPARE(due.size(), int(i + 1));
        pacer.started();
        started = clock->nowMs();
    }
}

// The 30 s are told second by second, as any other wait.
void TestRestartPacer::authWaitCountsDown()
{
    auto owned = std::make_unique<ManualTimer>();
    ManualTimer *clock = owned.get();
    RestartPacer pacer(std::move(owned));
    QSignalSpy countdown(&pacer, &RestartPacer::countdown);
    QSignalSpy due(&pacer, &RestartPacer::restartDue);
    pacer.started();
    clock->advance(100);
    pacer.restartWanted(RetryClass::Auth);
    clock->advance(RestartPacer::kAuthRestartMs);
    QCOMPARE(due.size(), 1);
    QList<qint64> told;
    for (const QList<QVariant> &args : countdown)
        told.append(args.at(0).toLongLong());
    QList<qint64> expected;
    for (qint64 s = 30; s >= 1; --s)
        expected.append(s);
    QCOMPARE(told, expected);
}

QTEST_GUILESS_MAIN(TestRestartPacer)
#include "tst_restartpacer.moc"
