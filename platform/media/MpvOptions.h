#pragma once

#include <span>
#include <vector>

// Every libmpv option Quadview sets, each with its reason beside it in
// MpvOptions.cpp: the ones set once before libmpv starts and the ones of
// each open, which depend on the kind of stream. No Qt and no libmpv in
// here, so that the benchmarks' plain player (bench/bare_mpv.cpp) reads the
// same table.
namespace media {

struct Option {
    const char *name;
    const char *value; // as libmpv reads it from text
};

// The kinds of stream whose opens get different options. Which kind an
// address is, stream/ decides (stream::StreamKind); the pane's player maps
// its kind to one of these.
enum class StreamKind {
    Buffered, // files, HLS/DASH: the cache and the stream's own pace
    Network,  // HTTP until it shows itself live: as Buffered, probing less
    Live,     // arrives in real time (RTSP, RTMP, SRT, UDP/RTP): no backlog
    // A live stream whose picture came after its sound when it was opened
    // as Live (an RTMP server that sends a newcomer the picture only from
    // the next keyframe): the open waits until it has seen both.
    LiveLatePicture,
};

// Set before libmpv starts, in this order; the same for every pane (the
// initial mute aside, which is each pane's own).
std::span<const Option> startOptions();

// How an RTSP address carries its RTP: NotRtsp for every other address;
// Auto tries TCP, then UDP, then UDP multicast in one open; the others are
// what the address forces.
enum class RtspTransport { NotRtsp, Auto, Tcp, Udp, Multicast };

// The options loadfile gets for one open; they hold for that file only.
// An RTSP address also gets FFmpeg's socket timeout, which libmpv's own
// network timeout misses, and its transports. Every kind lists the same
// names, so that whatever the player changes while a stream plays goes
// back to these values when it ends.
std::vector<Option> openOptions(StreamKind kind, RtspTransport rtsp = RtspTransport::NotRtsp);

// How a live stream's picture is shown, as properties: at its own pace
// (paced: a source that sends in clumps), or as soon as each frame is
// decoded, timed by the sound if it has none (the Live values) and on a
// clock of its own if it has.
std::vector<Option> displayOptions(bool paced, bool sound);

// What a Buffered open changes, as properties, once it shows itself live
// (an HTTP MPEG-TS, FLV or MJPEG stream): the Live values of the open
// options that still count once the stream is open.
std::vector<Option> liveOptionsAfterOpen();

} // namespace media
