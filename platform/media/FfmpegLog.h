// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "platform/text/Text.h"
#include "stream/StreamTypes.h"

#include <QByteArray>
#include <QString>

#include <functional>

// FFmpeg's warnings and errors, each handed to the libmpv core whose open
// it concerns.
//
// libmpv passes FFmpeg's log to the first core of a process only: in a
// window of four panes the other three would never hear why their camera
// failed ("HTTP error 404", "method DESCRIBE failed: 401"), and the first
// would hear their reasons as its own. So FFmpeg's log callback is taken
// over, and each line goes to the cores whose current address it names:
// the address of the demuxer or HTTP connection that logged it, or the one
// written in the line ("Connection to tcp://host:port failed"). A line that
// names no address goes to a core only when it is the only one. Of the
// lines below a warning only one kind is passed on: HTTP's Location header
// at trace level, FFmpeg's only word of a redirect.
namespace media {

// One line as libmpv would have tagged it: prefix "ffmpeg", "ffmpeg/demuxer",
// "ffmpeg/audio" or "ffmpeg/video", and the text after the logging
// component's name ("http: HTTP error 404 Not Found").
struct FfmpegLine {
    QString prefix;
    stream::LogLevel level = stream::LogLevel::Warn; // fatal, error or warn; trace for a redirect
    QString text;
};

// The address written in a line of text: the first URL in it, or the host
// of "Failed to resolve hostname NAME:".
// (Only a host and port there: a connection layer's address says nothing
// of the stream's path.)
text::UrlPlace textAddress(const QString &text);
// Whether a line that speaks of `line` concerns the open of `address`.
bool concerns(const text::UrlPlace &line, const text::UrlPlace &address);

class FfmpegLog {
public:
    using Deliver = std::function<void(FfmpegLine &&line)>;

    // Takes FFmpeg's log callback; again after each new libmpv core, which
    // may have put its own in place.
    static void install();
    // Sends the lines that concern the open of `address` to `deliver` from
    // now on, in place of what `receiver` was given before. Lines come on
    // FFmpeg's threads.
    static void listen(const void *receiver, const text::UrlPlace &address, Deliver deliver);
    // After this returns, `receiver`'s deliver is not running and will not
    // be called again.
    static void stopListening(const void *receiver);
};

} // namespace media
