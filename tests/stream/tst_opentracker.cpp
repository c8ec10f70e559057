// SPDX-License-Identifier: GPL-2.0-or-later
#include "stream/OpenTracker.h"

#include <QMetaEnum>
#include <QTest>

using stream::OpenTracker;
using stream::Outcome;
using stream::PlayerEvent;

namespace {

const QString kUrl = QStringLiteral("http://user:pw@cam/live");

// Feeds one step to the tracker and says what the pane would hear:
//   open | open:ADDRESS | reply:E | refuse | badaddress | start:E | loaded | restart | frame | progress
//   eof:E | error:E | stop:E | redirect:E:first:count
//   log:prefix:level:text_with_blanks_as_underscores | detail:text (log:ffmpeg:warn:text)
//   own:prefix:level:text (a log line known to be of the open under way)
//   cache:F | pause:F | video:F | image:F | audio:F | drained | at:T | tick:T
//   nettimeout:T (the engine's network timeout)
//   state (the play state, to check it along the way)
//   picture ("picture" or "no picture": whether a frame of video is up)
//   reason (the short reason of the last failure heard, and ",auth" for the
//   retry class of refused credentials)
// E is an entry id (-1: not named), F 0 or 1, T the clock in ms.
QString step(OpenTracker &tracker, qint64 &now, stream::FailureReason &last, const QString &s)
{
    // Every colon splits, also those inside an address or a log text, so the steps that carry such
    // text join the rest again.
    const QStringList w = s.split(':');
    const QString verb = w.at(0);
    // Builds an event at the present clock. The one field after the verb is read as an entry id
    // and, for most kinds, as a flag too; a step without a field leaves both at their defaults.
    auto event = [&](PlayerEvent::Kind kind) {
        PlayerEvent e;
        e.kind = kind;
        e.now = now;
        if (w.size() > 1)
            e.entry = w.at(1).toLongLong();
        // A start or an end has an entry id in this field, so the 1 of "eof:1" must not be taken
        // for a flag.
        if (w.size() > 1 && kind != PlayerEvent::StartFile && kind != PlayerEvent::EndFile)
            e.flag = w.at(1) == QLatin1String("1");
        return e;
    };
    // Steps that only set something, such as open, at or nettimeout, leave this as it is, and the
    // pane hears nothing.
    Outcome out;
    if (verb == "open") {
        const QString url = w.size() > 1 ? w.mid(1).join(QLatin1Char(':')) : kUrl;
        tracker.opened(url, stream::resolveAddress(url), now);
    } else if (verb == "reply") {
        // "reply:-1" is a load that was accepted without naming its entry; the tracker then has to
        // learn the id from the start event.
        out = tracker.loadReplied(true, QString(), w.at(1).toLongLong());
    } else if (verb == "refuse") {
        out = tracker.loadReplied(false, QStringLiteral("invalid parameter"), -1);
    } else if (verb == "badaddress") {
        // Goes to refused() without a call of opened(), as an address that cannot be used never
        // gets as far as a load.
        out = tracker.refused(kUrl, stream::resolveAddress(QStringLiteral("av://cam/live")));
    } else if (verb == "noaddress") {
        out = tracker.refused(QString(), stream::resolveAddress(QString()));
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
        e.reason = verb == "eof"     ? stream::EndReason::Eof
                   : verb == "error" ? stream::EndReason::Error
                   : verb == "stop"  ? stream::EndReason::Stop
                                     : stream::EndReason::Redirect;
        // Set for every kind of end, but the rows expect to hear it for errors only.
        e.text = QStringLiteral("unrecognized file format");
        if (verb == "redirect") {
            // "redirect:1:2:2" puts two entries, beginning with id 2, in place of entry 1. Both
            // fields must be there, as at() does not allow a missing one.
            e.insertId = w.at(2).toLongLong();
            e.insertCount = w.at(3).toInt();
        }
        out = tracker.feed(e);
    } else if (verb == "detail" || verb == "log" || verb == "own") {
        PlayerEvent e;
        e.kind = PlayerEvent::Log;
        e.now = now;
        const bool detail = verb == "detail";
        e.prefix = detail ? QStringLiteral("ffmpeg") : w.value(1);
        e.level = detail ? stream::LogLevel::Warn : stream::levelNamed(w.value(2).toStdString());
        // Blanks separate the steps, so a text is written with underscores, and none survives into
        // the event. For example "log:ffmpeg:warn:http:_HTTP_error_404_Not_Found" gives the text
        // "http: HTTP error 404 Not Found".
        e.text = w.mid(detail ? 1 : 3).join(QLatin1Char(':')).replace(QLatin1Char('_'), QLatin1Char(' '));
        // The full stop is there to be dropped: the message expected for such a line ends in "Not
        // Found)" without it.
        if (detail)
            e.text += QStringLiteral(".");
        // Set for "own" only. A plain "log" line has to be placed by when it comes, between the
        // starts and ends of entries.
        e.ofThisOpen = verb == "own";
        out = tracker.feed(e);
    } else if (verb == "nettimeout") {
        tracker.setNetworkTimeoutMs(w.at(1).toLongLong());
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
        // Moves the clock without telling the tracker; the next event carries the new time. "tick"
        // moves it and feeds a Tick as well, which is where the rows expect time limits to be
        // noticed.
        now = w.at(1).toLongLong();
    } else if (verb == "tick") {
        now = w.at(1).toLongLong();
        out = tracker.feed(event(PlayerEvent::Tick));
    } else if (verb == "picture") {
        // This step and the two below only read, and return at once, so they can stand between any
        // two events without changing what follows.
        return tracker.showsVideo() ? QStringLiteral("picture") : QStringLiteral("no picture");
    } else if (verb == "reason") {
        // Speaks of the failure kept in `last`, not of the tracker, so it must come after the step
        // that failed.
        return QStringLiteral("reason=") + last.shortText
               + (last.retry == stream::RetryClass::Auth ? QStringLiteral(",auth") : QString());
    } else if (verb == "state") {
        return QString::fromLatin1(QMetaEnum::fromType<stream::PlayState>().valueToKey(int(tracker.playState())));
    } else {
        // Ends the whole run, so that a misspelt verb cannot pass as a step that was not heard.
        qFatal("unknown step %s", qPrintable(s));
    }
    QString heard;
    switch (out.kind) {
    case Outcome::Nothing: break;
    case Outcome::Played: heard = QStringLiteral("played"); break;
    case Outcome::Ended: heard = QStringLiteral("ended"); break;
    case Outcome::Failed:
        heard = QStringLiteral("failed=") + out.failure.message;
        // Kept for a later "reason" step; other outcomes leave the earlier reason in place.
        last = out.failure.reason;
        break;
    }
    // The wish to stop the player is apart from the kind of outcome: it comes alone as "stop" or
    // after a failure as "+stop".
    if (out.stopPlayback)
        heard += heard.isEmpty() ? QStringLiteral("stop") : QStringLiteral("+stop");
    return heard;
}

} // namespace

// One table drives everything: each row is a script of steps and the list of what is heard, in
// order. A new case needs only a row, and a new kind of event also a verb in step().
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

    // Brings entry 1 to its first frame without moving the clock. Rows that begin with it hear
    // "played" first.
    const QString playing = "open reply:1 start:1 video:1 loaded restart frame";
    // The state turns to Playing at the restart, yet "played" is heard only at the first frame.
    QTest::newRow("plays to its end")
        << "open state reply:1 start:1 video:1 loaded state restart state frame state eof:1 state"
        << QStringList{"Waiting", "Waiting", "Playing", "played", "Playing", "ended", "Stopped"};
    // The reply gave no id, so the start makes 7 the entry of this open, and the end of 7 is then
    // its end.
    QTest::newRow("entry named by its start")
        << "open reply:-1 start:7 video:1 loaded restart frame eof:7" << QStringList{"played", "ended"};
    // With a video track the restart alone is not yet "played", but the end is still told.
    QTest::newRow("end of stream before any frame")
        << "open reply:1 start:1 video:1 loaded restart eof:1" << QStringList{"ended"};
    // The frame came before the load and does not count, and none follows, so nothing is heard.
    QTest::newRow("frame of the old file before the load")
        << "open reply:1 start:1 video:1 frame loaded restart" << QStringList{};
    // The end of entry 2 is silent because entry 3 is still to come; "ended" belongs to the last
    // of the two.
    QTest::newRow("playlist entries in place of the address")
        << "open reply:1 start:1 redirect:1:2:2 state start:2 video:1 loaded restart frame eof:2 start:3 loaded "
           "restart frame eof:3"
        << QStringList{"Waiting", "played", "ended"};
    // A count of 0 leaves nothing to start, so the redirect itself is the failure.
    QTest::newRow("empty playlist") << "open reply:1 start:1 redirect:1:5:0"
                                    << QStringList{"failed=Cannot play http://user@cam/live: the playlist is empty"};
    // The second open waits for entry 2, so the end and the stop of entry 1 that arrive after it
    // say nothing.
    QTest::newRow("stale end of an earlier open")
        << playing + " open reply:2 eof:1 stop:1 start:2 loaded restart frame eof:2"
        << QStringList{"played", "played", "ended"};
    // A stop sets the state but is neither an end nor a failure to the pane, and the late eof:1
    // adds nothing.
    QTest::newRow("stopped by someone else") << playing + " stop:1 state eof:1" << QStringList{"played", "Stopped"};
    QTest::newRow("load refused") << "open refuse state"
                                  << QStringList{"failed=Cannot play http://user@cam/live: invalid parameter",
                                                 "Stopped"};
    // The error itself is silent. The failure waits for "drained", so that a log line that comes
    // after the end can still go into the brackets.
    QTest::newRow("fails while opening, with the network's word")
        << "open reply:1 start:1 error:1 detail:HTTP_error_404_Not_Found drained state"
        << QStringList{
               "failed=Cannot play http://user@cam/live: unrecognized file format (HTTP error 404 Not "
               "Found)",
               "Stopped"};
    // Once the file is loaded, a line like this no longer explains the failure, and the message
    // has no brackets.
    QTest::newRow("error after the load") << playing + " detail:late_warning error:1 drained"
                                          << QStringList{"played",
                                                         "failed=Cannot play http://user@cam/live: unrecognized "
                                                         "file format"};
    // Entry 3 would start next, so the player is told to stop at once, while the failure still
    // waits for "drained".
    QTest::newRow("error in a playlist stops the rest")
        << "open reply:1 start:1 redirect:1:2:2 start:2 loaded restart frame error:2 drained"
        << QStringList{"played", "stop", "failed=Cannot play http://user@cam/live: unrecognized file format"};
    QTest::newRow("waiting for data") << playing + " state cache:1 state cache:0 state"
                                      << QStringList{"played", "Playing", "Waiting", "Playing"};
    // The last frame came at 1000. At 10999 that is 9999 ms ago and still fine; at 11000 it is
    // 10000 ms, and the stream counts as stalled.
    QTest::newRow("stall without progress")
        << "at:1000 " + playing + " tick:10999 tick:11000 state"
        << QStringList{"played", "failed=The stream stopped sending+stop", "Stopped"};
    // Frames and progress both begin the 10 s again: 18999 is 9999 ms after the frame at 9000, and
    // 27999 is 9999 ms after the progress at 18000.
    QTest::newRow("frames keep it alive")
        << "at:1000 " + playing + " at:9000 frame tick:18999 at:18000 progress tick:27999" << QStringList{"played"};
    // Waiting for the cache does not hold the count back.
    QTest::newRow("waiting for data stalls too") << "at:1000 " + playing + " cache:1 tick:11000"
                                                 << QStringList{"played", "failed=The stream stopped sending+stop"};
    // Going on begins a new count: the pause ends at 60000, so 69999 is 9999 ms in, although the
    // last frame came at 0.
    QTest::newRow("paused never stalls") << playing + " pause:1 tick:60000 pause:0 tick:69999" << QStringList{"played"};
    // Without video there is no frame to wait for, so "played" comes with the restart. Progress
    // keeps it alive after that.
    QTest::newRow("audio only") << "video:0 open reply:1 start:1 audio:1 loaded restart tick:9000 progress eof:1"
                                << QStringList{"played", "ended"};
    // A single picture sends nothing more, so a minute of silence is no stall. With sound, as in
    // the next row, more is expected and the same minute is one.
    QTest::newRow("still image") << "open reply:1 start:1 video:1 image:1 loaded restart frame tick:60000 eof:1"
                                 << QStringList{"played", "ended"};
    QTest::newRow("still image with sound stalls") << "open reply:1 start:1 video:1 image:1 audio:1 loaded restart "
                                                      "frame tick:60000"
                                                   << QStringList{"played", "failed=The stream stopped sending+stop"};
    // Entry 3 plays after entry 2 within the same open, and its first frame is not told again.
    QTest::newRow("played once per open") << "open reply:1 start:1 redirect:1:2:2 start:2 video:1 loaded restart frame "
                                             "eof:2 start:3 loaded restart frame state"
                                          << QStringList{"played", "Playing"};
    // The picture stays up while the cache fills and goes with the end, not before.
    QTest::newRow("picture from the first frame to the end")
        << "picture open reply:1 start:1 video:1 loaded restart picture frame picture cache:1 picture eof:1 picture"
        << QStringList{"no picture", "no picture", "played", "picture", "picture", "ended", "no picture"};
    // The picture is gone at the error itself, before "drained" lets the failure be heard.
    QTest::newRow("no picture after an error or a stop")
        << playing + " picture error:1 picture drained " + playing + " stop:1 picture"
        << QStringList{"played",     "picture",
                       "no picture", "failed=Cannot play http://user@cam/live: unrecognized file format",
                       "played",     "no picture"};
    QTest::newRow("no picture of sound alone")
        << "video:0 open reply:1 start:1 audio:1 loaded restart picture" << QStringList{"played", "no picture"};

    // Why, in short: from the end error and the entry's log lines.
    const QString noAnswer = "failed=Cannot play http://user@cam/live: nothing came in 15 s+stop";
    // Counted from the open at 1000: 15999 is 14999 ms and still Waiting, 16000 is the full 15 s.
    QTest::newRow("no answer while opening") << "at:1000 open reply:1 start:1 tick:15999 state tick:16000 state reason"
                                             << QStringList{"Waiting", noAnswer, "Stopped", "reason=No answer"};
    // Neither the load nor the restart is an answer; without a frame the 15 s run on, also while
    // the cache fills.
    QTest::newRow("no answer: loaded, no frame")
        << "at:1000 open reply:1 start:1 video:1 loaded restart cache:1 tick:15999 tick:16000 reason"
        << QStringList{noAnswer, "reason=No answer"};
    // The message is that of the time limit, but the short reason comes from the log line, which
    // knows more than "No answer".
    QTest::newRow("no answer: the open's own words")
        << "open reply:1 start:1 log:ffmpeg:error:tcp:_Connection_to_tcp://cam_failed:_Connection_refused tick:15000 "
           "reason"
        << QStringList{noAnswer, "reason=Refused"};
    // The frame at 15000 ends the 15 s limit, so 16000 passes. From then on the 10 s of a stall
    // count, and 24999 is 9999 ms in.
    QTest::newRow("a frame in time is an answer")
        << "at:1000 open reply:1 start:1 video:1 loaded restart at:15000 frame tick:16000 tick:24999"
        << QStringList{"played"};
    // The first open would have run out at 15000. The second, made at 14000, has until 29000.
    QTest::newRow("the next open has its own 15 s")
        << "open reply:1 start:1 at:14000 open reply:2 stop:1 start:2 tick:28999 tick:29000 reason"
        << QStringList{noAnswer, "reason=No answer"};
    // A decoder's complaint during play does not become the reason of a stall.
    QTest::newRow("stall has its reason")
        << "at:1000 " + playing + " log:ffmpeg/video:warn:h264:_error_while_decoding_MB_3_4 tick:11000 reason"
        << QStringList{"played", "failed=The stream stopped sending+stop", "reason=Stream stopped"};
    // The 401 line arrives after error:1 and still gives message, reason and retry class. The
    // general line after it does not take its place.
    QTest::newRow("RTSP words come after the end")
        << "open reply:1 start:1 error:1 log:ffmpeg/demuxer:error:rtsp:_method_DESCRIBE_failed:_401_Unauthorized "
           "log:lavf:error:avformat_open_input()_failed drained reason"
        << QStringList{
               "failed=Cannot play http://user@cam/live: unrecognized file format (rtsp: method "
               "DESCRIBE failed: 401 Unauthorized)",
               "reason=Wrong password,auth"};
    // "Failed to open" comes later than the 404 but says less, so the 404 goes into the message.
    QTest::newRow("HTTP words before the end")
        << "open reply:1 start:1 log:ffmpeg:warn:http:_HTTP_error_404_Not_Found "
           "log:stream:error:Failed_to_open_http://cam/live. error:1 drained reason"
        << QStringList{
               "failed=Cannot play http://user@cam/live: unrecognized file format (http: HTTP error 404 "
               "Not Found)",
               "reason=Not found (404)"};
    // Here message and reason part ways: after the load the brackets stay away, but the decoder's
    // line still gives the reason, with the codec's name in capitals.
    QTest::newRow("decoder words after the load")
        << "open reply:1 start:1 loaded log:ad:error:Failed_to_initialize_a_decoder_for_codec_'sonic'. error:1 drained "
           "reason"
        << QStringList{"failed=Cannot play http://user@cam/live: unrecognized file format", "reason=Can't play SONIC"};
    // Opened at 500 and ended at 10600, which is 10100 ms and past the network timeout of 10000:
    // the silence is read as no answer.
    QTest::newRow("silent end after the network timeout")
        << "nettimeout:10000 at:500 open reply:1 start:1 at:10600 log:stream:error:Failed_to_open_http://cam/live. "
           "error:1 drained reason"
        << QStringList{
               "failed=Cannot play http://user@cam/live: unrecognized file format (Failed to open "
               "http://cam/live)",
               "reason=No answer"};
    // The same lines only 100 ms after the open cannot be the timeout, so the other side closed
    // the connection.
    QTest::newRow("silent end before it")
        << "nettimeout:10000 at:500 open reply:1 start:1 at:600 log:stream:error:Failed_to_open_http://cam/live. "
           "error:1 drained reason"
        << QStringList{
               "failed=Cannot play http://user@cam/live: unrecognized file format (Failed to open "
               "http://cam/live)",
               "reason=Connection closed"};
    // The 401 was logged during entry 1. If the new open did not forget it, the reason would be a
    // wrong password.
    QTest::newRow("lines of the open before are not this one's")
        << playing + " log:ffmpeg:warn:http:_HTTP_error_401_Unauthorized open reply:2 stop:1 start:2 error:2 drained "
                     "reason"
        << QStringList{"played", "failed=Cannot play http://user@cam/live: unrecognized file format",
                       "reason=Unrecognized file format"};
    // FFmpeg's lines name their open: one may come before the open's start.
    QTest::newRow("a line of this open before its start")
        << playing
               + " open reply:2 own:ffmpeg:warn:http:_HTTP_error_404_Not_Found stop:1 start:2 error:2 drained reason"
        << QStringList{"played",
                       "failed=Cannot play http://user@cam/live: unrecognized file format (http: HTTP error 404 Not "
                       "Found)",
                       "reason=Not found (404)"};
    // Each line would give a reason of its own if it were read: two come from other layers, and
    // the one of ffmpeg is only at info level.
    QTest::newRow("only the network, demuxer and decoder layers, warnings up")
        << "open reply:1 start:1 log:cplayer:error:HTTP_error_401 log:ffmpeg:info:HTTP_error_403 "
           "log:vo:warn:HTTP_error_404 error:1 drained reason"
        << QStringList{"failed=Cannot play http://user@cam/live: unrecognized file format",
                       "reason=Unrecognized file format"};
    // The 401 is followed by as many lines as are kept, so it drops out of what the reason is read
    // from. The message still has it, so its detail does not depend on those lines.
    QTest::newRow("the last lines are kept")
        << "open reply:1 start:1 log:ffmpeg:warn:http:_HTTP_error_401_Unauthorized "
               + QStringList(OpenTracker::kMaxLogLines, "log:ffmpeg/video:warn:h264:_no_frame!").join(' ')
               + " error:1 drained reason"
        << QStringList{
               "failed=Cannot play http://user@cam/live: unrecognized file format (http: HTTP error 401 "
               "Unauthorized)",
               "reason=No frame!"};
    // What the address says of the open, which the lines do not.
    const QString askedLogin =
        " log:ffmpeg:warn:http:_HTTP_error_401_Unauthorized "
        "log:stream:error:Failed_to_open_http://cam/live. error:1 drained reason";
    // With a user in the address the same 401 reads "Wrong password"; without one it is "Needs a
    // password". Both are in the auth retry class.
    QTest::newRow("a login asked of an address without one")
        << "open:http://cam/live reply:1 start:1" + askedLogin
        << QStringList{
               "failed=Cannot play http://cam/live: unrecognized file format (http: HTTP error 401 "
               "Unauthorized)",
               "reason=Needs a password,auth"};
    // Shared by the next two rows, so that only the address can make the difference between their
    // reasons.
    const QString portTaken =
        " log:ffmpeg:error:udp:_bind_failed:_Address_already_in_use "
        "log:lavf:error:avformat_open_input()_failed error:1 drained reason";
    // The transport in the address turns a port in use into a multicast port in use.
    QTest::newRow("a forced multicast open")
        << "open:rtsp://cam/live#transport=multicast reply:1 start:1" + portTaken
        << QStringList{
               "failed=Cannot play rtsp://cam/live#transport=multicast: unrecognized file format (udp: bind "
               "failed: Address already in use)",
               "reason=Multicast port in use"};
    QTest::newRow("the same lines of an open that chose its transport")
        << "open:rtsp://cam/live reply:1 start:1" + portTaken
        << QStringList{
               "failed=Cannot play rtsp://cam/live: unrecognized file format (udp: bind failed: Address already in "
               "use)",
               "reason=Address already in use"};
    // FFmpeg's trace lines of an HTTP redirect are the only ones below a
    // warning that it tells. It follows 8 and fails the next without a word.
    const QString silentEnd = " log:stream:error:Failed_to_open_http://cam/live. error:1 drained reason";
    // The message after a silent end. The redirect rows share it, since redirects change only the
    // short reason.
    const QString closedLive =
        "failed=Cannot play http://user@cam/live: unrecognized file format (Failed to open "
        "http://cam/live)";
    QStringList chain;
    // Nine different targets, one more than are followed, so none of them looks like a loop.
    for (int i = 1; i <= 9; ++i)
        chain << QString("log:ffmpeg:trace:http:_header='Location:_/%1'").arg(i);
    QTest::newRow("redirects until FFmpeg gave up")
        << "open reply:1 start:1 " + chain.join(' ') + " log:ffmpeg:trace:http:_request:_GET_/9" + silentEnd
        << QStringList{closedLive, "reason=Too many redirects"};
    // A line the same as one before may be left out: a loop shows in one.
    QTest::newRow("a redirect back to the address")
        << "open reply:1 start:1 log:ffmpeg:trace:http:_header='Location:_/live'" + silentEnd
        << QStringList{closedLive, "reason=Too many redirects"};
    // One redirect to another port is neither a loop nor too many, and at 0 ms the timeout has not
    // passed, so the plain reason remains.
    QTest::newRow("a redirect, then a closed connection")
        << "nettimeout:10000 open reply:1 start:1 log:ffmpeg:trace:http:_header='Location:_http://cam:8080/live'"
               + silentEnd
        << QStringList{closedLive, "reason=Connection closed"};
    // The scheme of the target decides here: the redirect leaves http for a file.
    QTest::newRow("a redirect to a file")
        << "open reply:1 start:1 log:ffmpeg:trace:http:_header='Location:_file:///etc/passwd'" + silentEnd
        << QStringList{closedLive, "reason=Redirect refused"};
    // libmpv ends a stream its demuxer gave up on as if it had played out.
    const QString gaveUp =
        " log:lavf:warn:error_reading_packet:_Invalid_data_found_when_processing_input. "
        "log:lavf:error:...treating_it_as_fatal_error.";
    // The eof is not heard as "ended" because of the lines before it. The state is Stopped at
    // once, and the failure follows at "drained".
    QTest::newRow("the demuxer gave up") << playing + gaveUp + " eof:1 state drained state reason"
                                         << QStringList{"played", "Stopped",
                                                        "failed=Cannot play http://user@cam/live: the stream broke off",
                                                        "Stopped", "reason=Broken stream"};
    // The new open forgets those lines; otherwise the normal end of entry 2 would be told as a
    // broken stream.
    QTest::newRow("a give-up of the open before is not this one's")
        << playing + gaveUp + " open reply:2 stop:1 start:2 video:1 loaded restart frame eof:2"
        << QStringList{"played", "played", "ended"};
    // A refused load has no log lines to read, so the reason is the refusal's own text with a
    // capital.
    QTest::newRow("refused load") << "open refuse reason"
                                  << QStringList{"failed=Cannot play http://user@cam/live: invalid parameter",
                                                 "reason=Invalid parameter"};
    // The refusal ends the play state although entry 1 was playing and no end event came for it.
    // The message names the scheme, not the address.
    QTest::newRow("refused address") << playing + " badaddress state reason"
                                     << QStringList{"played", "failed=Unsupported address scheme \"av\"", "Stopped",
                                                    "reason=Address not supported"};
    // Comes before any open, and message and reason are the same words.
    QTest::newRow("no address") << "noaddress reason"
                                << QStringList{"failed=No stream to open", "reason=No stream to open"};
}

// Plays a row's steps in order on one tracker, with the clock and the last reason carried from
// step to step.
void TestOpenTracker::sequences()
{
    QFETCH(QString, steps);
    QFETCH(QStringList, heard);
    OpenTracker tracker;
    qint64 now = 0;
    stream::FailureReason last;
    QStringList got;
    // Rows are put together from pieces that may bring their own blanks, so empty parts are
    // skipped rather than taken for steps.
    for (const QString &s : steps.split(' ', Qt::SkipEmptyParts)) {
        const QString h = step(tracker, now, last, s);
        // Silent steps leave no trace, so the list fixes the order of what is heard but not the
        // step that caused it. Rows that care put a "state" or "picture" step in between.
        if (!h.isEmpty())
            got << h;
    }
    // Compares the whole list, so a word too many fails a row just as a missing one does.
    QCOMPARE(got, heard);
}

QTEST_GUILESS_MAIN(TestOpenTracker)
#include "tst_opentracker.moc"
