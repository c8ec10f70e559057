// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// The words the stream logic and the libmpv wrapper share, each defined
// once. No Qt and no libmpv in here: the wrapper's option table, which the
// benchmarks' plain player reads too, names its stream kinds with them.
#include <string_view>

namespace stream {

// What an address is, as far as it tells before it is opened.
enum class StreamKind {
    File,    // local file, or a network file with its own pace (cache on)
    Hls,     // HLS/DASH playlists: segments, cache on
    Live,    // a stream that arrives in real time (RTSP, RTMP, SRT, UDP/RTP, an SDP file)
    Network, // HTTP whose kind shows only once it is open (MPEG-TS, FLV and
             // MJPEG are live, anything else a file)
};

// How an RTSP stream carries its pictures: NotRtsp for every other address;
// Auto tries TCP, then UDP, then UDP multicast in one open; the others are
// what the address forces.
enum class RtspTransport { NotRtsp, Auto, Tcp, Udp, Multicast };

// How the engine ended a playlist entry.
enum class EndReason {
    Eof,      // played to its end
    Stop,     // stopped or replaced by a request
    Quit,     // the engine is going
    Error,    // failed to open or to play
    Redirect, // a playlist: its entries were put in its place
};

// The level of a log line of libmpv's or FFmpeg's (FFmpeg's panic counts as
// fatal), most severe first.
enum class LogLevel { Fatal, Error, Warn, Info, Verbose, Debug, Trace };

// Whether a line of this level may say why an open failed.
constexpr bool isComplaint(LogLevel level)
{
    return level <= LogLevel::Warn;
}

// The names libmpv gives its levels ("fatal", "error", "warn", "info", "v",
// "debug", "trace"), as its log and the captured failures write them.
constexpr const char *nameOf(LogLevel level)
{
    switch (level) {
    case LogLevel::Fatal: return "fatal";
    case LogLevel::Error: return "error";
    case LogLevel::Warn: return "warn";
    case LogLevel::Info: return "info";
    case LogLevel::Verbose: return "v";
    case LogLevel::Debug: return "debug";
    case LogLevel::Trace: return "trace";
    }
    return "";
}

// The level of a name nameOf() gives; unknown names count as Trace, which
// says nothing about a failure.
constexpr LogLevel levelNamed(std::string_view name)
{
    for (LogLevel level : {LogLevel::Fatal, LogLevel::Error, LogLevel::Warn, LogLevel::Info, LogLevel::Verbose,
                           LogLevel::Debug, LogLevel::Trace})
        if (name == nameOf(level))
            return level;
    return LogLevel::Trace;
}

constexpr const char *nameOf(EndReason reason)
{
    switch (reason) {
    case EndReason::Eof: return "Eof";
    case EndReason::Stop: return "Stop";
    case EndReason::Quit: return "Quit";
    case EndReason::Error: return "Error";
    case EndReason::Redirect: return "Redirect";
    }
    return "";
}

} // namespace stream
