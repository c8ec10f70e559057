// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "stream/StreamTypes.h"

#include <QList>
#include <QString>

// Why an open failed, in a few plain words, from what libmpv and FFmpeg said
// about it. Knows nothing of libmpv: the player hands in the end-file error
// and the log lines of that open as text.
namespace stream {

// How soon a failed open may be tried again.
enum class RetryClass {
    Ordinary,
    Auth, // refused credentials: trying often may lock the account
};

// One log line of libmpv: its prefix ("ffmpeg", "ffmpeg/demuxer", "lavf",
// "stream"), its level and its text.
struct LogLine {
    QString prefix;
    LogLevel level = LogLevel::Warn;
    QString text;
};

// What ended an open that failed.
enum class FailureCause {
    Engine,      // libmpv refused the load or ended it with an error
    NoStream,    // no address to open
    Unsupported, // an address of a kind the player does not open
    NoAnswer,    // nothing came in time: libmpv never ended it
    Stalled,     // a playing stream sent nothing more
};

// What is known of one failed open.
struct FailureReport {
    FailureCause cause = FailureCause::Engine;
    QString endError;             // libmpv's end-file error, or why the player gave up
    QList<LogLine> log;           // the open's log lines, in order
    qint64 elapsedMs = -1;        // from the load to the failure; -1 unknown
    qint64 networkTimeoutMs = -1; // libmpv's network-timeout; -1 unknown
    QString address;              // as it was opened (ResolvedAddress::target)
    QString scheme;               // of the address opened ("rtsp"); empty: a file
    bool hasLogin = false;        // the address carried user information ("admin:pw@")
    // The RTSP transport the address asked for ("#transport=multicast").
    RtspTransport rtsp = RtspTransport::NotRtsp;
};

struct FailureReason {
    QString shortText; // fits a 160-pixel pane in its first words
    QString detail;    // the library's own words behind it
    RetryClass retry = RetryClass::Ordinary;

    bool operator==(const FailureReason &) const = default;
};

// A failed open as the player tells it: what ended it, why in short and how
// soon to retry, and the whole message ("Cannot play <address>: why"),
// every password removed.
struct Failure {
    FailureCause cause = FailureCause::Engine;
    FailureReason reason;
    QString message;

    // What a line the size of a pane says: the short reason, or the whole
    // message when none is known.
    QString inShort() const { return reason.shortText.isEmpty() ? message : reason.shortText; }

    bool operator==(const Failure &) const = default;
};

FailureReason classifyFailure(const FailureReport &report);

// FFmpeg's only word of an HTTP redirect, a trace line the reasons read too
// ("http: header='Location: /login'").
bool isRedirect(const LogLine &line);

// libmpv's demuxer gave up on a stream's read errors ("...treating it as
// fatal error"): the end of file that follows is a failure, not an end.
bool demuxerGaveUp(const LogLine &line);

// "<short>: <detail>" for a tooltip, with every password removed.
QString failureMessage(const FailureReason &reason);

} // namespace stream
