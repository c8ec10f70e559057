// SPDX-License-Identifier: GPL-2.0-or-later
// The one-at-a-time request queue and the log inbox, without libmpv.
#include "platform/media/LogInbox.h"
#include "platform/media/RequestQueue.h"

#include <QTest>

#include <thread>
#include <vector>

using media::RequestQueue;

class TestRequestQueue : public QObject {
    Q_OBJECT
private slots:
    void oneAtATimeInOrder();
    void refusedRequestsComeBack();
    void inboxKeepsEachThreadsOrder();
    void inboxSaysARepeatOnce();
};

namespace {

// A request that notes the id it went out with, answering `rc`.
RequestQueue::Request request(std::vector<uint64_t> &sent, quint64 tag, int rc = 0)
{
    return {[&sent, rc](uint64_t id) {
                sent.push_back(id);
                return rc;
            },
            RequestQueue::Reply::Load, tag};
}

} // namespace

void TestRequestQueue::oneAtATimeInOrder()
{
    RequestQueue queue;
    std::vector<uint64_t> sent;
    QVERIFY(queue.idle());
    QCOMPARE(queue.push(request(sent, 1, 5)), 5); // out at once: libmpv's answer
    QCOMPARE(queue.push(request(sent, 2)), 0);    // waits
    QCOMPARE(queue.push(request(sent, 3)), 0);
    QCOMPARE(sent.size(), size_t(1));
    QVERIFY(!queue.idle());
    // Nothing more goes out while one is under way.
    QVERIFY(!queue.sendNext());
    QCOMPARE(sent.size(), size_t(1));
    // An answer to another id (a question's) changes nothing.
    const uint64_t question = queue.newId();
    QVERIFY(!queue.answered(question));
    QVERIFY(!queue.answered(0));

    auto done = queue.answered(sent[0]);
    QVERIFY(done);
    QCOMPARE(done->tag, quint64(1));
    QVERIFY(!queue.answered(sent[0])); // answered once
    QVERIFY(!queue.sendNext());
    QCOMPARE(sent.size(), size_t(2));
    QVERIFY(sent[1] != question && sent[1] != sent[0]);
    QCOMPARE(queue.answered(sent[1])->tag, quint64(2));
    queue.sendNext();
    QCOMPARE(queue.answered(sent[2])->tag, quint64(3));
    QVERIFY(!queue.sendNext());
    QVERIFY(queue.idle());
}

// A waiting request that libmpv refuses when it goes out is handed back
// with the refusal; the next one goes out in its place.
void TestRequestQueue::refusedRequestsComeBack()
{
    RequestQueue queue;
    std::vector<uint64_t> sent;
    QCOMPARE(queue.push(request(sent, 1)), 0);
    queue.push(request(sent, 2, -4));
    queue.push(request(sent, 3));
    queue.answered(sent[0]);
    const auto refused = queue.sendNext();
    QVERIFY(refused);
    QCOMPARE(refused->first.tag, quint64(2));
    QCOMPARE(refused->first.reply, RequestQueue::Reply::Load);
    QCOMPARE(refused->second, -4);
    QVERIFY(!queue.sendNext());
    QCOMPARE(sent.size(), size_t(3));
    QCOMPARE(queue.answered(sent[2])->tag, quint64(3));
    QVERIFY(queue.idle());
    // Refused at once: nothing is under way.
    QCOMPARE(queue.push(request(sent, 4, -1)), -1);
    QVERIFY(queue.idle());
}

void TestRequestQueue::inboxKeepsEachThreadsOrder()
{
    media::LogInbox inbox;
    constexpr int kThreads = 4;
    constexpr int kLines = 2000;
    std::vector<media::LogInbox::Line> taken;
    {
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&inbox, t] {
                for (int i = 0; i < kLines; ++i)
                    inbox.put({quint64(t), QStringLiteral("ffmpeg"), stream::LogLevel::Warn, QString::number(i)});
            });
        // Taken while they put, as the GUI thread does.
        for (int round = 0; round < 50; ++round) {
            for (auto &line : inbox.take())
                taken.push_back(std::move(line));
            std::this_thread::yield();
        }
        for (std::thread &thread : threads)
            thread.join();
    }
    for (auto &line : inbox.take())
        taken.push_back(std::move(line));
    QCOMPARE(taken.size(), size_t(kThreads * kLines));
    std::vector<int> next(kThreads, 0);
    for (const auto &line : taken) {
        QCOMPARE(line.text.toInt(), next[line.open]);
        ++next[line.open];
    }
    QVERIFY(inbox.take().empty());
}

// A reader that fails the same way on every try says so once per load;
// what it says differently, and the next load, are heard.
void TestRequestQueue::inboxSaysARepeatOnce()
{
    media::LogInbox inbox;
    const auto put = [&inbox](quint64 open, stream::LogLevel level, const char *text) {
        inbox.put({open, QStringLiteral("ffmpeg/demuxer"), level, QString::fromLatin1(text)});
    };
    for (int i = 0; i < 500; ++i) {
        put(1, stream::LogLevel::Warn, "dash: Failed to open fragment of playlist");
        put(1, stream::LogLevel::Warn, "http: HTTP error 404 Not Found");
    }
    put(1, stream::LogLevel::Error, "http: HTTP error 404 Not Found");
    put(2, stream::LogLevel::Warn, "dash: Failed to open fragment of playlist");
    QStringList heard;
    for (const auto &line : inbox.take())
        heard << QStringLiteral("%1 %2 %3").arg(line.open).arg(stream::nameOf(line.level), line.text);
    QCOMPARE(heard, QStringList({"1 warn dash: Failed to open fragment of playlist",
                                 "1 warn http: HTTP error 404 Not Found", "1 error http: HTTP error 404 Not Found",
                                 "2 warn dash: Failed to open fragment of playlist"}));
}

QTEST_APPLESS_MAIN(TestRequestQueue)
#include "tst_requestqueue.moc"
