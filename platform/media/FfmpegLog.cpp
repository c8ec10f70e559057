// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/media/FfmpegLog.h"

#include "platform/media/FragmentRetry.h"

#include <QRegularExpression>
#include <QUrl>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
}

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <strings.h>
#include <utility>

namespace media {

namespace {

// Turns the pieces FFmpeg logs into whole lines and hands each to the listeners it concerns.
// onLog() gathers pieces per thread until a line break, takes an address from the logging context
// or else from the text, and deliver() compares it with the entries of one map under one mutex.
// Trace lines take a side path that lets through only HTTP redirects. Pacing of retries comes
// last, on the logging thread. Nothing arrives until install() has set the callback and listen()
// has added a receiver.
struct Listener {
    text::UrlPlace address;
    FfmpegLog::Deliver deliver;
};

// Guards the listeners; held while a line is delivered, so that
// stopListening() waits for a delivery under way.
std::mutex g_lock;
std::map<const void *, Listener> g_listeners;

const AVClass *classOf(void *context)
{
    // FFmpeg's logging contexts begin with a pointer to their AVClass, so the first field tells
    // the type before any cast to it. A null context gives null.
    return context ? *static_cast<const AVClass **>(context) : nullptr;
}

// The tag libmpv gives a component's lines.
const char *prefixOf(void *context, const AVClass *avClass)
{
    if (!avClass)
        return "ffmpeg";
    if (std::strcmp(avClass->class_name, "AVCodecContext") == 0) {
        const auto *codec = static_cast<const AVCodecContext *>(context);
        if (codec->codec_type == AVMEDIA_TYPE_AUDIO)
            return "ffmpeg/audio";
        if (codec->codec_type == AVMEDIA_TYPE_VIDEO)
            return "ffmpeg/video";
    }
    // iformat is set for input only, so a muxer's context falls through to the plain tag.
    if (std::strcmp(avClass->class_name, "AVFormatContext") == 0 && static_cast<AVFormatContext *>(context)->iformat)
        return "ffmpeg/demuxer";
    return "ffmpeg";
}

QString stringOption(void *context, const char *name)
{
    uint8_t *value = nullptr;
    // The search through children reaches options held in the protocol's private data, which
    // URLContext itself does not have.
    if (av_opt_get(context, name, AV_OPT_SEARCH_CHILDREN, &value) < 0 || !value)
        return {};
    QString text = QString::fromUtf8(reinterpret_cast<const char *>(value));
    av_free(value);
    return text;
}

// Where the component that logged a line is connected: a demuxer's address,
// an HTTP connection's location, a TLS connection's host; failing those,
// the address the line itself names.
text::UrlPlace contextAddress(void *context, const AVClass *avClass, const QString &text)
{
    if (avClass && std::strcmp(avClass->class_name, "AVFormatContext") == 0) {
        const char *url = static_cast<AVFormatContext *>(context)->url;
        text::UrlPlace address = text::placeOf(QString::fromUtf8(url ? url : ""));
        if (!address.host.isEmpty())
            return address;
    }
    if (avClass && std::strcmp(avClass->class_name, "URLContext") == 0) {
        text::UrlPlace address = text::placeOf(stringOption(context, "location"));
        if (!address.host.isEmpty())
            return address;
        text::UrlPlace written = textAddress(text);
        if (!written.host.isEmpty())
            return written;
        address.host = stringOption(context, "verifyhost");
        return address;
    }
    return textAddress(text);
}

void deliver(FfmpegLine &&line, const text::UrlPlace &address)
{
    // The mutex is not recursive, so a deliver callback must not call listen() or stopListening(),
    // nor log a line through FFmpeg on this thread.
    std::lock_guard<std::mutex> hold(g_lock);
    if (address.host.isEmpty()) {
        if (g_listeners.size() == 1)
            g_listeners.begin()->second.deliver(std::move(line));
        return;
    }
    for (auto &[receiver, listener] : g_listeners)
        if (concerns(address, listener.address))
            listener.deliver(FfmpegLine(line));
}

// A line may come in pieces; each thread gathers its own until the break.
struct Pending {
    std::string text;
    int level = AV_LOG_QUIET;
    void *context = nullptr;
};
thread_local Pending t_pending;

// FFmpeg's HTTP tells of a redirect only in the trace line of the Location
// header it read ("header='Location: /login'"), and of a redirect it gave
// up on not at all: that line is passed on too, at its level.
bool deliverRedirect(void *context, const char *format, va_list args)
{
    const AVClass *avClass = classOf(context);
    // The raw format is compared before anything is formatted, which keeps other trace lines
    // cheap.
    if (!format || std::strncmp(format, "header='", 8) != 0 || !avClass
        || std::strcmp(avClass->class_name, "URLContext") != 0 || !avClass->item_name)
        return false;
    const char *name = avClass->item_name(context);
    if (!name || (std::strcmp(name, "http") != 0 && std::strcmp(name, "https") != 0))
        return false;
    char header[1024];
    va_list copy;
    // Formatting uses up a va_list, and onLog() still needs args when this returns false, so a
    // copy is consumed.
    va_copy(copy, args);
    const int n = std::vsnprintf(header, sizeof header, format, copy);
    va_end(copy);
    if (n < 0 || strncasecmp(header, "header='Location:", 17) != 0)
        return false;
    FfmpegLine line{QStringLiteral("ffmpeg"), stream::LogLevel::Trace,
                    (QString::fromLatin1(name) + QStringLiteral(": ") + QString::fromUtf8(header)).trimmed()};
    const text::UrlPlace address = contextAddress(context, avClass, line.text);
    deliver(std::move(line), address);
    return true;
}

void onLog(void *context, int level, const char *format, va_list args)
{
    if (level == AV_LOG_TRACE && deliverRedirect(context, format, args))
        return;
    // FFmpeg's levels fall as severity rises (error 16, warning 24), so info at 32 is dropped
    // here, as is a negative level.
    if (level > AV_LOG_WARNING || level < 0)
        return;
    char piece[1024];
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(piece, sizeof piece, format, copy);
    va_end(copy);
    if (n < 0)
        return;

    Pending &pending = t_pending;
    // Only the first piece sets the component's name, level and context; later pieces of the line
    // are just appended.
    if (pending.text.empty()) {
        const AVClass *avClass = classOf(context);
        if (avClass) {
            const char *name = avClass->item_name ? avClass->item_name(context) : avClass->class_name;
            pending.text = std::string(name ? name : avClass->class_name) + ": ";
        }
        pending.level = level;
        pending.context = context;
    }
    pending.text += piece;
    if (pending.text.empty() || pending.text.back() != '\n')
        return;

    void *owner = pending.context;
    const AVClass *avClass = classOf(owner);
    // FFmpeg's panic counts as fatal.
    const auto severity = pending.level <= AV_LOG_FATAL   ? stream::LogLevel::Fatal
                          : pending.level <= AV_LOG_ERROR ? stream::LogLevel::Error
                                                          : stream::LogLevel::Warn;
    FfmpegLine line{QString::fromLatin1(prefixOf(owner, avClass)), severity,
                    QString::fromUtf8(pending.text.c_str()).trimmed()};
    // Cleared after the text is copied out, so the thread's next piece starts a new line with its
    // own name and level.
    pending = Pending();
    const text::UrlPlace address = contextAddress(owner, avClass, line.text);
    const QString said = line.text;
    deliver(std::move(line), address);
    // Runs after deliver() has released g_lock: a wait of half a second under it would hold up
    // other threads' lines and stopListening().
    paceRetry(owner, said);
}

} // namespace

text::UrlPlace textAddress(const QString &text)
{
    static const QRegularExpression url(QStringLiteral(R"(\b[a-z][a-z0-9+.-]*://[^\s/?'"]+)"),
                                        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression unresolved(QStringLiteral(R"(Failed to resolve hostname (\S+?):? )"));
    text::UrlPlace address;
    if (const auto m = url.match(text); m.hasMatch()) {
        address = text::placeOf(m.captured(0));
        // A connection layer's address ("tcp://cam:554?timeout=0") says
        // nothing of the stream's path.
        address.path.clear();
        address.hasPath = false;
    } else if (const auto m = unresolved.match(text); m.hasMatch()) {
        address.host = m.captured(1).toLower();
    }
    return address;
}

bool concerns(const text::UrlPlace &line, const text::UrlPlace &address)
{
    if (line.host.isEmpty() || line.host.compare(address.host, Qt::CaseInsensitive) != 0)
        return false;
    // A part missing on either side does not rule out a match: a line naming only cam:554 concerns
    // the listeners for both cam:554/a and cam:554/b, while a demuxer's line with path /a skips
    // the second.
    if (line.port >= 0 && address.port >= 0 && line.port != address.port)
        return false;
    return !(line.hasPath && address.hasPath && line.path != address.path);
}

void FfmpegLog::install()
{
    av_log_set_callback(&onLog);
}

void FfmpegLog::listen(const void *receiver, const text::UrlPlace &address, Deliver deliver)
{
    std::lock_guard<std::mutex> hold(g_lock);
    g_listeners[receiver] = Listener{address, std::move(deliver)};
}

void FfmpegLog::stopListening(const void *receiver)
{
    std::lock_guard<std::mutex> hold(g_lock);
    g_listeners.erase(receiver);
}

} // namespace media
