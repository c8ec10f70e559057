#include "stream/OpenTracker.h"

#include <QMetaEnum>
#include <QTest>

using stream::OpenTracker;
using stream::Outcome;
using stream::PlayerEvent;

namespace {

const QString kUrl = QStringLiteral("http://user:pw@cam/live");

// Feeds one step to the tracker and says what the pane would hear:
//   open | reply:E | refuse | start:E | loaded | restart | frame | progress
//   eof:E | error:E | stop:E | redirect:E:first:count | detail:text_with_blanks_as_underscores
//   cache:F | pause:F | video:F | image:F | audio:F | drained | at:T | tick:T
//   state (the play state, to check it along the way)
//   picture ("picture" or "no picture": whether a frame of video is up)
// E is an entry id (-1: not named), F 0 or 1, T the clock in ms.
QString step(OpenTracker &tracker, qint64 &now, const QString &s)
{
    const QStringList w = s.split(':');
    const QString verb = w.at(0);
    auto event = [&](PlayerEvent::Kind kind) {
        PlayerEvent e;
        e.kind = kind;
        e.now = now;
        if (w.size() > 1)
            e.entry = w.at(1).toLongLong();
        if (w.size() > 1 && kind != PlayerEvent::StartFile && kind != PlayerEvent::EndFile)
            e.flag = w.at(1) == QLatin1String("1");
        return e;
    };
    Outcome out;
    if (verb == "open") {
        tracker.opened(kUrl, now);
    } else if (verb == "reply") {
        out = tracker.loadReplied(true, QString(), w.at(1).toLongLong());
    } else if (verb == "refuse") {
        out = tracker.loadReplied(false, QStringLiteral("invalid parameter"), -1);
    } else if (verb == "start") {
        out = tracker.feed(event(PlayerEvent::StartFile));
    } else if (verb == "loaded") {
        out = tracker.feed(event(PlayerEvent::FileLoaded));
    } else if (verb == "restart") {
        out = tracker.feed(event(PlayerEvent::PlaybackRestart));
    } else if (verb == "frame") {
        out = tracker.feed(event(PlayerEvent::Frame));
    } else if (verb == "progress") {
        out = tracker.feed(event(PlayerEvent::Progress));
    } else if (verb == "eof" || verb == "error" || verb == "stop" || verb == "redirect") {
        PlayerEvent e = event(PlayerEvent::EndFile);
        e.reason = verb == "eof"     ? PlayerEvent::Eof
                   : verb == "error" ? PlayerEvent::Error
                   : verb == "stop"  ? PlayerEvent::Stop
                                     : PlayerEvent::Redirect;
        e.text = QStringLiteral("unrecognized file format");
        if (verb == "redirect") {
            e.insertId = w.at(2).toLongLong();
            e.insertCount = w.at(3).toInt();
        }
        out = tracker.feed(e);
    } else if (verb == "detail") {
        PlayerEvent e = event(PlayerEvent::Detail);
        e.text = w.mid(1).join(QLatin1Char(':')).replace(QLatin1Char('_'), QLatin1Char(' ')) + QStringLiteral(".\n");
        out = tracker.feed(e);
    } else if (verb == "cache") {
        out = tracker.feed(event(PlayerEvent::PausedForCache));
    } else if (verb == "pause") {
        out = tracker.feed(event(PlayerEvent::Pause));
    } else if (verb == "video") {
        out = tracker.feed(event(PlayerEvent::VideoTrack));
    } else if (verb == "image") {
        out = tracker.feed(event(PlayerEvent::ImageTrack));
    } else if (verb == "audio") {
        out = tracker.feed(event(PlayerEvent::AudioTrack));
    } else if (verb == "drained") {
        out = tracker.drained();
    } else if (verb == "at") {
        now = w.at(1).toLongLong();
    } else if (verb == "tick") {
        now = w.at(1).toLongLong();
        out = tracker.feed(event(PlayerEvent::Tick));
    } else if (verb == "picture") {
        return tracker.showsVideo() ? QStringLiteral("picture") : QStringLiteral("no picture");
    } else if (verb == "state") {
        return QString::fromLatin1(QMetaEnum::fromType<stream::PlayState>().valueToKey(int(tracker.playState())));
    } else {
        qFatal("unknown step %s", qPrintable(s));
    }
    QString heard;
    switch (out.kind) {
    case Outcome::Nothing: break;
    case Outcome::Played: heard = QStringLiteral("played"); break;
    case Outcome::Ended: heard = QStringLiteral("ended"); break;
    case Outcome::Failed: heard = QStringLiteral("failed=") + out.message; break;
    }
    if (out.stopPlayback)
        heard += heard.isEmpty() ? QStringLiteral("stop") : QStringLiteral("+stop");
    return heard;
}

} // namespace

class TestOpenTracker : public QObject {
    Q_OBJECT
private slots:
    void sequences_data();
    void sequences();
};

void TestOpenTracker::sequences_data()
{
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QStringList>("heard");

    const QString playing = "open reply:1 start:1 video:1 loaded restart frame";
    QTest::newRow("plays to its end")
        << "open state reply:1 start:1 video:1 loaded state restart state frame state eof:1 state"
        << QStringList{"Waiting", "Waiting", "Playing", "played", "Playing", "ended", "Stopped"};
    QTest::newRow("entry named by its start")
        << "open reply:-1 start:7 video:1 loaded restart frame eof:7" << QStringList{"played", "ended"};
    QTest::newRow("end of stream before any frame")
        << "open reply:1 start:1 video:1 loaded restart eof:1" << QStringList{"ended"};
    QTest::newRow("frame of the old file before the load")
        << "open reply:1 start:1 video:1 frame loaded restart" << QStringList{};
    QTest::newRow("playlist entries in place of the address")
        << "open reply:1 start:1 redirect:1:2:2 state start:2 video:1 loaded restart frame eof:2 start:3 loaded "
           "restart frame eof:3"
        << QStringList{"Waiting", "played", "ended"};
    QTest::newRow("empty playlist") << "open reply:1 start:1 redirect:1:5:0"
                                    << QStringList{"failed=Cannot play http://user:pw@cam/live: the playlist is empty"};
    QTest::newRow("stale end of an earlier open")
        << playing + " open reply:2 eof:1 stop:1 start:2 loaded restart frame eof:2"
        << QStringList{"played", "played", "ended"};
    QTest::newRow("stopped by someone else") << playing + " stop:1 state eof:1" << QStringList{"played", "Stopped"};
    QTest::newRow("load refused") << "open refuse state"
                                  << QStringList{"failed=Cannot play http://user:pw@cam/live: invalid parameter",
                                                 "Stopped"};
    QTest::newRow("fails while opening, with the network's word")
        << "open reply:1 start:1 error:1 detail:HTTP_error_404_Not_Found drained state"
        << QStringList{
               "failed=Cannot play http://user:pw@cam/live: unrecognized file format (HTTP error 404 Not "
               "Found)",
               "Stopped"};
    QTest::newRow("error after the load") << playing + " detail:late_warning error:1 drained"
                                          << QStringList{"played",
                                                         "failed=Cannot play http://user:pw@cam/live: unrecognized "
                                                         "file format"};
    QTest::newRow("error in a playlist stops the rest")
        << "open reply:1 start:1 redirect:1:2:2 start:2 loaded restart frame error:2 drained"
        << QStringList{"played", "stop", "failed=Cannot play http://user:pw@cam/live: unrecognized file format"};
    QTest::newRow("waiting for data") << playing + " state cache:1 state cache:0 state"
                                      << QStringList{"played", "Playing", "Waiting", "Playing"};
    QTest::newRow("stall without progress")
        << "at:1000 " + playing + " tick:10999 tick:11000 state"
        << QStringList{"played", "failed=The stream stopped sending+stop", "Stopped"};
    QTest::newRow("frames keep it alive")
        << "at:1000 " + playing + " at:9000 frame tick:18999 at:18000 progress tick:27999" << QStringList{"played"};
    QTest::newRow("waiting for data stalls too") << "at:1000 " + playing + " cache:1 tick:11000"
                                                 << QStringList{"played", "failed=The stream stopped sending+stop"};
    QTest::newRow("not loaded yet never stalls") << "open reply:1 start:1 tick:60000 tick:120000" << QStringList{};
    QTest::newRow("paused never stalls") << playing + " pause:1 tick:60000 pause:0 tick:69999" << QStringList{"played"};
    QTest::newRow("audio only") << "video:0 open reply:1 start:1 audio:1 loaded restart tick:9000 progress eof:1"
                                << QStringList{"played", "ended"};
    QTest::newRow("still image") << "open reply:1 start:1 video:1 image:1 loaded restart frame tick:60000 eof:1"
                                 << QStringList{"played", "ended"};
    QTest::newRow("still image with sound stalls") << "open reply:1 start:1 video:1 image:1 audio:1 loaded restart "
                                                      "frame tick:60000"
                                                   << QStringList{"played", "failed=The stream stopped sending+stop"};
    QTest::newRow("played once per open") << "open reply:1 start:1 redirect:1:2:2 start:2 video:1 loaded restart frame "
                                             "eof:2 start:3 loaded restart frame state"
                                          << QStringList{"played", "Playing"};
    QTest::newRow("picture from the first frame to the end")
        << "picture open reply:1 start:1 video:1 loaded restart picture frame picture cache:1 picture eof:1 picture"
        << QStringList{"no picture", "no picture", "played", "picture", "picture", "ended", "no picture"};
    QTest::newRow("no picture after an error or a stop")
        << playing + " picture error:1 picture drained " + playing + " stop:1 picture"
        << QStringList{"played",     "picture",
                       "no picture", "failed=Cannot play http://user:pw@cam/live: unrecognized file format",
                       "played",     "no picture"};
    QTest::newRow("no picture of sound alone")
        << "video:0 open reply:1 start:1 audio:1 loaded restart picture" << QStringList{"played", "no picture"};
}

void TestOpenTracker::sequences()
{
    QFETCH(QString, steps);
    QFETCH(QStringList, heard);
    OpenTracker tracker;
    qint64 now = 0;
    QStringList got;
    for (const QString &s : steps.split(' ', Qt::SkipEmptyParts)) {
        const QString h = step(tracker, now, s);
        if (!h.isEmpty())
            got << h;
    }
    QCOMPARE(got, heard);
}

QTEST_GUILESS_MAIN(TestOpenTracker)
#include "tst_opentracker.moc"
