// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/media/MpvOptions.h"

#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

namespace media {

namespace {

using stream::RtspTransport;
using stream::StreamKind;

constexpr const char *kNullBufferShort = "0.02";

// Set before libmpv starts; the same for every pane.
constexpr Option kStartOptions[] = {
    // Nothing of the user's own mpv set-up changes how a pane plays: no
    // mpv.conf, and libmpv neither writes to nor reads from the terminal
    // Quadview was started from.
    {"config", "no"},
    {"terminal", "no"},
    // Frames go to the render API (MpvView draws them), not to a window of
    // libmpv's.
    {"vo", "libmpv"},
    // No youtube-dl (an address is a stream, never a web page to look
    // into), no scripts or automatic profiles, no on-screen controller or
    // messages drawn into the picture, no keys for libmpv (they belong to
    // Quadview's window).
    {"ytdl", "no"},
    {"load-scripts", "no"},
    {"load-stats-overlay", "no"},
    {"load-osd-console", "no"},
    {"load-auto-profiles", "no"},
    {"osc", "no"},
    {"osd-level", "0"},
    {"input-default-bindings", "no"},
    {"input-vo-keyboard", "no"},
    // Only outputs that several players may open at the same time: the
    // default list goes on to SDL and JACK, whose set-up is not safe from
    // two threads and crashed four panes starting together. Of these only
    // the ones this machine has (startOptions).
    {"ao", "pipewire,pulse,alsa"},
    // Without a sound device a stream still plays, on a stand-in output
    // that keeps the clock (ao-null-buffer below).
    {"audio-fallback-to-null", "yes"},
    // The name the sound server's mixer shows for the panes.
    {"audio-client-name", "Quadview"},
    // A stream that ends ends (end of file), and the core stays up, idle,
    // for the next open: the pane decides when to reopen.
    {"keep-open", "no"},
    {"idle", "yes"},
    // Hardware decoding where it is known to work, the frames copied back
    // for the software renderer; software decoding everywhere else, and
    // without a GPU not even tried (startOptions).
    {"hwdec", "auto-copy-safe"},
    // Four small panes on two cores: one decoder thread and one scaler
    // thread each, cheap scaling, no loop filter (nothing of it shows at a
    // pane's size). A 1080p60 stream still plays in real time.
    {"vd-lavc-threads", "1"},
    {"zimg-threads", "1"},
    {"profile", "sw-fast"},
    {"vd-lavc-skiploopfilter", "all"},
    // A small demuxer cache ahead per pane (four of them): enough to ride
    // out a network hiccup, little memory. What was shown stays behind it
    // (kOpenOptions), for saving the last seconds. A local file is cached
    // too (libmpv caches only network streams by itself), or the last
    // seconds of a file could never be saved.
    {"cache", "yes"},
    {"demuxer-max-bytes", "4MiB"},
    {"cache-secs", "10"},
    // What is kept behind is what the player asks for (ClipKeeper), not
    // that and whatever the cache ahead leaves unused (4 MiB more).
    {"demuxer-donate-buffer", "no"},
    // A server that stops answering fails the open after 10 s (libmpv
    // waits 60 s), and the pane retries.
    {"network-timeout", "10"},
    // RTSP's transports are FFmpeg's to choose, from what each open names
    // (kRtspOptions): libmpv's own choice would replace them.
    {"rtsp-transport", "lavf"},
    // The view renders without waiting for a frame's display time (it
    // draws on the GUI thread): libmpv hands each frame over when it is
    // due rather than up to 50 ms early.
    {"video-timing-offset", "0"},
    // Without a sound device the stand-in output keeps the clock; its
    // default 0.2 s of make-believe buffer put every stream with sound
    // 0.2 s further behind (video waits for the sound clock). 0 makes it
    // refuse to start, and the sound would not play at all. A file takes
    // more (nullOutputBuffer()).
    {"ao-null-buffer", kNullBufferShort},
};

// FFmpeg's options of an RTSP open: its socket timeout, in microseconds,
// and the transports of RTP. TCP comes first: it passes NAT and firewalls
// and loses no packets. A server that refuses it (461, a camera or VLC
// that offers UDP only) gets UDP in the same open, and multicast last.
// FFmpeg tries the transports it is given in turn; prefer_tcp puts TCP
// before UDP, its own first choice.
constexpr const char *kRtspAuto = "timeout=10000000,rtsp_transport=tcp+udp+udp_multicast,rtsp_flags=prefer_tcp";
constexpr const char *kRtspTcp = "timeout=10000000,rtsp_transport=tcp";
constexpr const char *kRtspUdp = "timeout=10000000,rtsp_transport=udp";
constexpr const char *kRtspMulticast = "timeout=10000000,rtsp_transport=udp_multicast";

const char *rtspOptions(RtspTransport transport)
{
    switch (transport) {
    case RtspTransport::NotRtsp: return nullptr;
    case RtspTransport::Auto: return kRtspAuto;
    case RtspTransport::Tcp: return kRtspTcp;
    case RtspTransport::Udp: return kRtspUdp;
    case RtspTransport::Multicast: return kRtspMulticast;
    }
    return nullptr;
}

// One option of every open: its value for each kind, and whether a
// Buffered open that shows itself live once open changes it to its Live
// value (liveOptionsAfterOpen()).
struct OpenOption {
    const char *name;
    const char *buffered;
    const char *live;
    bool afterOpen;
    bool rtsp = false;                 // an RTSP address gets rtspOptions() in place of any
    const char *latePicture = nullptr; // a live open's value for a late picture, where not the Live one
    const char *paced = nullptr;       // a live stream shown at its own pace (displayOptions())
    const char *network = nullptr;     // Network's value where it is not the Buffered one
    const char *sound = nullptr;       // a live stream with sound, where not the Live value
    const char *rtp = nullptr;         // an rtp:// address, where not the Live value
    const char *datagram = nullptr;    // a udp://, rtp:// or srt:// address, where not the Live value
};

constexpr OpenOption kOpenOptions[] = {
    // Never wait for the cache to fill: a live stream that waited would
    // stay that much behind for good (and, shown at once, it runs dry all
    // the time). Files and HLS wait, and keep their pace.
    {"cache-pause", "yes", "no", true},
    // A frame goes on screen as soon as it is decoded: no waiting for its
    // time, which only adds what arrived early. Files keep their timing.
    // So does a live source that sends in clumps: shown as they come, a
    // clump's frames would flash by at once and the picture then stand
    // still until the next.
    {"untimed", "no", "yes", true, false, nullptr, "no"},
    // Which clock the picture keeps. Without sound, libmpv honours untimed
    // only on its default ("audio"). On a clock of the picture's own
    // ("desync") it shows each frame at its time counted from the first,
    // and what was buffered when the stream started (none to three frames,
    // different on each open) stays between the network and the screen for
    // good. A live stream with sound does play the picture on its own
    // clock, so that it does not wait for sound that comes later than the
    // picture (MPEG-TS muxers bundle a third of a second of it): the player
    // sets that once the sound shows (displayOptions()). A clumpy source
    // shown at its pace keeps to one clock: out of sync, libmpv shows the
    // frames that came late back to back to catch up, a clump at once again.
    {"video-sync", "audio", "audio", true, false, nullptr, "audio", nullptr, "desync"},
    // No probing of streams the container already names (RTSP's SDP,
    // MPEG-TS's tables): seconds off the first frame. Where the container
    // names none (FLV: RTMP and HTTP-FLV, MJPEG), probing is short: the
    // first packets of a live stream are those of every stream it has.
    // Not so when an RTMP server sends a newcomer the sound at once and the
    // picture from the next keyframe, seconds later: such a stream is
    // opened again (latePicture) probing until it has seen both
    // (FFmpeg's FLV reader stops as soon as it has a picture and a sound,
    // so the 5 s are a ceiling, never waited for), without counting 20
    // frames to guess the frame rate, which a live stream plays without.
    // An HTTP address may be a file or a live stream: FFmpeg probes it as a
    // file, but for 1 s of stream rather than its default 5. FFmpeg's FLV
    // reader probes that long whenever a stream lacks sound (it cannot know
    // that none will come), and a live HTTP-FLV picture waited the 5 s.
    // MPEG-TS over UDP, RTP or SRT joined between keyframes names its picture in
    // its tables but not its size, which comes with the next keyframe: a
    // track without it cannot be saved (the Matroska writer wants it), so
    // those are probed until the picture's size is seen, within 5 s (a
    // camera's keyframe comes every 2 to 4 s). FFmpeg's TS reader stops as
    // soon as every stream it names has its parameters, at that keyframe,
    // which is the first picture anyway; only a stream its tables name that
    // never sends a packet waits the 5 s.
    {"demuxer-lavf-probe-info", "auto", "nostreams", false, false, "yes", nullptr, nullptr, nullptr, nullptr, "yes"},
    {"demuxer-lavf-analyzeduration", "0", "0.1", false, false, "5", nullptr, "1", nullptr, nullptr, "5"},
    // RTSP ignores libmpv's network timeout: FFmpeg's own socket timeout
    // makes a silent camera fail the open. And its transports.
    {"demuxer-lavf-o", "", "", false, true, "fpsprobesize=0"},
    // libmpv reads rtp:// as a byte stream, RTP's 12-byte headers and all,
    // and guesses the container from it: MPEG-TS with a header every 7 TS
    // packets (ffmpeg's default datagram) still reads as TS, but every 6
    // (ffmpeg held to 1316 bytes, as UDP MPEG-TS is) reads as MPEG-PS, which
    // finds no stream, and the pane never played. RTP without an SDP file
    // is MPEG-TS in practice (payload type 33, what encoders send so), so
    // it is read as TS, whatever the datagram: FFmpeg's TS reader steps
    // over an RTP header where it meets one, and starts, unprobed, as soon
    // as the TS names its streams. (FFmpeg's RTP reader, handed the address
    // unopened as "av://rtp:...", plays it too, but drops what came in its
    // first look, a keyframe with it: its first picture came a second
    // later.) "" is libmpv's own guess.
    {"demuxer-lavf-format", "", "", false, false, nullptr, nullptr, nullptr, nullptr, "mpegts"},
    // libmpv holds each frame until the next is decoded, to know how long
    // to show it (for its frame dropping): one frame more behind. A live
    // stream shown as it comes needs no frame's length; files keep it.
    {"video-latency-hacks", "no", "yes", true},
    // What sound is buffered on the way out is that much behind (0.2 s by
    // default). Files keep the buffer, which rides out a busy moment. The
    // buffer is taken when the sound output opens (MpvHandle::playAsLive
    // reopens it).
    {"audio-buffer", "0.2", "0", true},
    // A live stream may be played faster for a while to catch up with its
    // live edge (MpvHandle::setSpeed); back to normal per open.
    {"speed", "1", "1", false},
    // The packets already shown stay in the cache, behind what is played
    // (so they add no delay), for saving the last seconds as they came. Each
    // open starts at the most a pane may hold; the player lowers it to what
    // kKeptSeconds of the stream take once it knows its rate
    // (keptBackBytes()).
    {"demuxer-max-back-bytes", kMaxBackBytesText, kMaxBackBytesText, false},
};

} // namespace

Devices devicesHere()
{
    const auto exists = [](const std::string &path) {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0;
    };
    const auto set = [](const char *name) {
        const char *v = std::getenv(name);
        return v && *v;
    };
    const auto anyIn = [](const char *folder, const char *prefix) {
        DIR *dir = ::opendir(folder);
        if (!dir)
            return false;
        bool found = false;
        while (const dirent *e = ::readdir(dir)) {
            if (std::strncmp(e->d_name, prefix, std::strlen(prefix)) == 0) {
                found = true;
                break;
            }
        }
        ::closedir(dir);
        return found;
    };
    const char *runtime = std::getenv("XDG_RUNTIME_DIR");
    const std::string run = runtime && *runtime ? runtime : "";
    Devices d;
    // Where the client libraries look for their servers.
    d.pipewire = set("PIPEWIRE_REMOTE") || (!run.empty() && exists(run + "/pipewire-0"));
    d.pulse = set("PULSE_SERVER") || (!run.empty() && exists(run + "/pulse/native"));
    d.alsa = anyIn("/dev/snd", "pcm");
    d.gpu = anyIn("/dev/dri", "renderD") || exists("/dev/nvidia0");
    return d;
}

std::vector<Option> startOptions(const Devices &devices)
{
    // Every list the three outputs make, by which of them there are.
    static constexpr const char *kOutputs[] = {
        "null", "alsa", "pulse", "pulse,alsa", "pipewire", "pipewire,alsa", "pipewire,pulse", "pipewire,pulse,alsa",
    };
    const int which = (devices.pipewire ? 4 : 0) | (devices.pulse ? 2 : 0) | (devices.alsa ? 1 : 0);
    std::vector<Option> options(std::begin(kStartOptions), std::end(kStartOptions));
    for (Option &o : options) {
        if (std::strcmp(o.name, "ao") == 0)
            o.value = kOutputs[which];
        else if (std::strcmp(o.name, "hwdec") == 0 && !devices.gpu)
            o.value = "no";
    }
    return options;
}

bool isRtpAddress(const char *target)
{
    return target && strncasecmp(target, "rtp:", 4) == 0;
}

bool isDatagramAddress(const char *target)
{
    return isRtpAddress(target)
           || (target && (strncasecmp(target, "udp:", 4) == 0 || strncasecmp(target, "srt:", 4) == 0));
}

std::vector<Option> openOptions(StreamKind kind, RtspTransport rtsp, bool latePicture, bool rtp, bool datagram)
{
    const bool live = kind == StreamKind::Live;
    std::vector<Option> out;
    for (const OpenOption &o : kOpenOptions) {
        const char *value = live ? o.live : o.buffered;
        if (live && latePicture && o.latePicture)
            value = o.latePicture;
        if (kind == StreamKind::Network && o.network)
            value = o.network;
        if (o.rtsp && rtsp != RtspTransport::NotRtsp)
            value = rtspOptions(rtsp);
        if (rtp && o.rtp)
            value = o.rtp;
        if (live && datagram && o.datagram)
            value = o.datagram;
        out.push_back({o.name, value});
    }
    return out;
}

std::vector<Option> displayOptions(bool paced, bool sound)
{
    std::vector<Option> out;
    for (const OpenOption &o : kOpenOptions) {
        if (!o.paced)
            continue;
        const char *value = sound && o.sound ? o.sound : o.live;
        out.push_back({o.name, paced ? o.paced : value});
    }
    return out;
}

std::int64_t keptBackBytes(double bytesPerSecond)
{
    // A tenth more than the seconds kept, so that a save finds them whole
    // while the rate wavers; never under a second's worth of a slow stream.
    constexpr std::int64_t kLeast = 1 << 20;
    const double wanted = bytesPerSecond * kKeptSeconds * 1.1;
    if (!(wanted > double(kLeast)))
        return kLeast;
    return wanted < double(kMaxBackBytes) ? std::int64_t(wanted) : kMaxBackBytes;
}

const char *nullOutputBuffer(StreamKind kind)
{
    // The stand-in output's thread wakes four times a buffer's length, and
    // wakes the player to refill it: every 4 ms at 20 ms, in every pane,
    // for sound that nobody hears. A file's picture, timed by its sound,
    // then comes 0.2 s after its decoding, but a file has no live edge to
    // be behind.
    return kind == StreamKind::File ? "0.2" : kNullBufferShort;
}

std::vector<Option> liveOptionsAfterOpen()
{
    std::vector<Option> out;
    for (const OpenOption &o : kOpenOptions) {
        if (o.afterOpen)
            out.push_back({o.name, o.live});
    }
    return out;
}

} // namespace media
