// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "stream/StreamTypes.h"

#include <cstdint>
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

// What libmpv would otherwise look for on every start, and say on the
// terminal that it did not find: the sound servers and devices, and a GPU
// for hardware decoding.
struct Devices {
    bool pipewire = true; // a PipeWire server's socket
    bool pulse = true;    // a PulseAudio server's socket (PipeWire's too)
    bool alsa = true;     // a sound card's PCM device
    bool gpu = true;      // a GPU's render or NVIDIA device
};
// Found on this machine from its sockets and device nodes, nothing opened.
Devices devicesHere();

// Set before libmpv starts, in this order; the same for every pane (the
// initial mute aside, which is each pane's own). The sound outputs and
// hardware decoding are only those the devices can have.
std::vector<Option> startOptions(const Devices &devices = devicesHere());

// The options loadfile gets for one open of an address of this kind; they
// hold for that file only. Files, HLS/DASH and HTTP (until it shows itself
// live) keep the cache and the stream's own pace, HTTP probing less; a
// live stream keeps no backlog. latePicture: a live stream whose picture
// came after its sound when it was opened before (an RTMP server that sends
// a newcomer the picture only from the next keyframe): the open waits
// until it has seen both. An RTSP address also gets FFmpeg's socket
// timeout, which libmpv's own network timeout misses, and its transports.
// rtp: an rtp:// address (RTP without an SDP file), read as the MPEG-TS it
// carries. datagram: a udp://, rtp:// or srt:// address, probed until its picture's
// size is known. Every kind lists the same names, so that whatever the
// player changes while a stream plays goes back to these values when it
// ends.
std::vector<Option> openOptions(stream::StreamKind kind, stream::RtspTransport rtsp = stream::RtspTransport::NotRtsp,
                                bool latePicture = false, bool rtp = false, bool datagram = false);

// The seconds of a stream a pane keeps behind what it shows, and the most
// memory they may take (what every open starts with, until the stream's
// rate is known).
constexpr double kKeptSeconds = 30;
constexpr std::int64_t kMaxBackBytes = std::int64_t(32) << 20;
constexpr const char *kMaxBackBytesText = "32MiB";
// The bytes to keep behind what is shown for kKeptSeconds of a stream that
// takes this many bytes a second in the cache, at most kMaxBackBytes.
std::int64_t keptBackBytes(double bytesPerSecond);

// Whether libmpv is to open this address as RTP without an SDP file.
bool isRtpAddress(const char *target);
// Whether the address is MPEG-TS over datagrams (udp://, rtp:// or srt://).
bool isDatagramAddress(const char *target);

// How a live stream's picture is shown, as properties: at its own pace
// (paced: a source that sends in clumps), or as soon as each frame is
// decoded, timed by the sound if it has none (the Live values) and on a
// clock of its own if it has.
std::vector<Option> displayOptions(bool paced, bool sound);

// The buffer, in seconds as text, of the stand-in sound output (the one
// used where there is no sound device) for an open of this kind; the start
// options hold that of every kind but File. The output takes it when it
// opens.
const char *nullOutputBuffer(stream::StreamKind kind);

// What a Buffered open changes, as properties, once it shows itself live
// (an HTTP MPEG-TS, FLV or MJPEG stream): the Live values of the open
// options that still count once the stream is open.
std::vector<Option> liveOptionsAfterOpen();

} // namespace media
