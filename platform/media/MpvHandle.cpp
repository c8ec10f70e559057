#include "platform/media/MpvHandle.h"

#include "platform/media/FfmpegLog.h"

#include "platform/text/AppError.h"

#include <QPointer>

#include <mpv/client.h>
#include <mpv/render.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

namespace {

using Property = MpvHandle::Property;
using Question = MpvHandle::Question;

struct HandleDeleter {
    void operator()(mpv_handle *handle) const { mpv_terminate_destroy(handle); }
};

AppError creationError(const QString &why)
{
    return AppError(QStringLiteral("Cannot create the media player: %1").arg(why));
}

mpv_node stringNode(const char *text)
{
    mpv_node node;
    node.format = MPV_FORMAT_STRING;
    node.u.string = const_cast<char *>(text);
    return node;
}

// The properties observed, with the type libmpv hands them in; each is
// told apart in its events by its Property, the id it is observed with.
struct Observed {
    Property property;
    const char *name;
    mpv_format format;
};

constexpr Observed kObserved[] = {
    {Property::Pause, "pause", MPV_FORMAT_FLAG},
    {Property::PausedForCache, "paused-for-cache", MPV_FORMAT_FLAG},
    {Property::TimePos, "time-pos", MPV_FORMAT_DOUBLE},
    {Property::VideoTrack, "current-tracks/video/id", MPV_FORMAT_INT64},
    {Property::ImageTrack, "current-tracks/video/image", MPV_FORMAT_FLAG},
    {Property::AudioTrack, "current-tracks/audio/id", MPV_FORMAT_INT64},
    {Property::Width, "video-params/w", MPV_FORMAT_INT64},
    {Property::Height, "video-params/h", MPV_FORMAT_INT64},
    {Property::VideoFormat, "video-format", MPV_FORMAT_STRING},
    {Property::Fps, "estimated-vf-fps", MPV_FORMAT_DOUBLE},
    {Property::ContainerFps, "container-fps", MPV_FORMAT_DOUBLE},
    {Property::VideoBitrate, "video-bitrate", MPV_FORMAT_DOUBLE},
    {Property::AudioCodec, "audio-codec-name", MPV_FORMAT_STRING},
    {Property::TrackCount, "track-list/count", MPV_FORMAT_INT64},
    {Property::DemuxerCache, "demuxer-cache-state", MPV_FORMAT_NODE},
};

// The properties ask() reads, in the order of Question.
struct Asking {
    const char *name;
    mpv_format format;
};

constexpr Asking kQuestions[] = {
    {"file-format", MPV_FORMAT_STRING},
    {"seekable", MPV_FORMAT_FLAG},
    {"file-size", MPV_FORMAT_INT64},
};

// The value of a key in a libmpv map node (null: no map, or no such key).
const mpv_node *mapValue(const mpv_node &map, const char *key)
{
    if (map.format != MPV_FORMAT_NODE_MAP)
        return nullptr;
    for (int i = 0; i < map.u.list->num; ++i) {
        if (qstrcmp(map.u.list->keys[i], key) == 0)
            return &map.u.list->values[i];
    }
    return nullptr;
}

qint64 intValue(const mpv_node &map, const char *key, qint64 fallback)
{
    const mpv_node *value = mapValue(map, key);
    return value && value->format == MPV_FORMAT_INT64 ? value->u.int64 : fallback;
}

// The figures of "demuxer-cache-state" that tell how far a live stream lags.
MpvHandle::CacheState cacheState(const mpv_node &node)
{
    const auto number = [](const mpv_node *value) {
        return value && value->format == MPV_FORMAT_DOUBLE ? value->u.double_ : -1.0;
    };
    MpvHandle::CacheState out;
    out.duration = number(mapValue(node, "cache-duration"));
    out.end = number(mapValue(node, "cache-end"));
    const mpv_node *ranges = mapValue(node, "seekable-ranges");
    if (ranges && ranges->format == MPV_FORMAT_NODE_ARRAY && ranges->u.list->num > 0)
        out.seekableEnd = number(mapValue(ranges->u.list->values[ranges->u.list->num - 1], "end"));
    return out;
}

// A property's value in the type libmpv handed it in (a node is the cache
// state, the only property observed as a node); none while libmpv has none.
MpvHandle::Value value(const mpv_event_property &prop)
{
    switch (prop.format) {
    case MPV_FORMAT_FLAG: return *static_cast<const int *>(prop.data) != 0;
    case MPV_FORMAT_INT64:
        return MpvHandle::Value(std::in_place_type<qint64>, *static_cast<const int64_t *>(prop.data));
    case MPV_FORMAT_DOUBLE: return *static_cast<const double *>(prop.data);
    case MPV_FORMAT_STRING: return QString::fromUtf8(*static_cast<char *const *>(prop.data));
    case MPV_FORMAT_NODE: return cacheState(*static_cast<const mpv_node *>(prop.data));
    default: return std::monostate();
    }
}

MpvHandle::FileEnd fileEnd(const mpv_event_end_file &end)
{
    using Reason = stream::EndReason;
    MpvHandle::FileEnd out;
    out.entry = end.playlist_entry_id;
    switch (end.reason) {
    case MPV_END_FILE_REASON_EOF: out.reason = Reason::Eof; break;
    case MPV_END_FILE_REASON_ERROR:
        out.reason = Reason::Error;
        out.error = end.error;
        out.errorText = MpvHandle::errorText(end.error);
        break;
    case MPV_END_FILE_REASON_REDIRECT:
        out.reason = Reason::Redirect;
        out.insertId = end.playlist_insert_id;
        out.insertCount = end.playlist_insert_num_entries;
        break;
    case MPV_END_FILE_REASON_QUIT: out.reason = Reason::Quit; break;
    default: out.reason = Reason::Stop; break;
    }
    return out;
}

stream::LogLevel logLevel(mpv_log_level level)
{
    using Level = stream::LogLevel;
    if (level <= MPV_LOG_LEVEL_FATAL)
        return Level::Fatal;
    if (level <= MPV_LOG_LEVEL_ERROR)
        return Level::Error;
    if (level <= MPV_LOG_LEVEL_WARN)
        return Level::Warn;
    if (level <= MPV_LOG_LEVEL_INFO)
        return Level::Info;
    if (level <= MPV_LOG_LEVEL_V)
        return Level::Verbose;
    if (level <= MPV_LOG_LEVEL_DEBUG)
        return Level::Debug;
    return Level::Trace;
}

// The answer of "screenshot-raw": w, h, stride, format and the pixels. A
// copy, since libmpv frees its own with the event. Null when it is not an
// image we can read.
QImage snapshotImage(const mpv_node &result)
{
    const qint64 w = intValue(result, "w", 0);
    const qint64 h = intValue(result, "h", 0);
    const qint64 stride = intValue(result, "stride", 0);
    const mpv_node *format = mapValue(result, "format");
    const mpv_node *data = mapValue(result, "data");
    if (w <= 0 || h <= 0 || w > 32768 || h > 32768 || stride < w * 4 || !format || format->format != MPV_FORMAT_STRING
        || !data || data->format != MPV_FORMAT_BYTE_ARRAY)
        return {};
    const bool opaque = qstrcmp(format->u.string, "bgr0") == 0;
    if (!opaque && qstrcmp(format->u.string, "bgra") != 0)
        return {};
    const mpv_byte_array *bytes = data->u.ba;
    if (!bytes->data || bytes->size < size_t((h - 1) * stride + w * 4))
        return {};
    QImage image(int(w), int(h), opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32);
    if (image.isNull())
        return {};
    const auto *from = static_cast<const uchar *>(bytes->data);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<quint32 *>(image.scanLine(y));
        std::memcpy(line, from + y * stride, size_t(w) * 4);
        // The fourth byte of "bgr0" is undefined; Qt wants it opaque.
        if (opaque) {
            for (int x = 0; x < image.width(); ++x)
                line[x] |= 0xff000000u;
        }
    }
    return image;
}

} // namespace

QString MpvHandle::errorText(int code)
{
    return QString::fromUtf8(mpv_error_string(code));
}

MpvHandle::MpvHandle(bool initialMute, QObject *parent) : QObject(parent)
{
    std::unique_ptr<mpv_handle, HandleDeleter> mpv(mpv_create());
    if (!mpv)
        throw creationError(QStringLiteral("libmpv could not be started"));
    for (const auto &[name, value] : media::startOptions()) {
        const int rc = mpv_set_option_string(mpv.get(), name, value);
        if (rc < 0)
            throw creationError(QStringLiteral("option %1: %2").arg(QLatin1String(name), errorText(rc)));
    }
    int rc = mpv_set_option_string(mpv.get(), "mute", initialMute ? "yes" : "no");
    if (rc < 0)
        throw creationError(errorText(rc));
    rc = mpv_initialize(mpv.get());
    if (rc < 0)
        throw creationError(errorText(rc));

    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_API_TYPE, const_cast<char *>(MPV_RENDER_API_TYPE_SW)},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    rc = mpv_render_context_create(&m_render, mpv.get(), params);
    if (rc < 0) {
        m_render = nullptr;
        throw creationError(errorText(rc));
    }
    m_mpv = mpv.release();
    mpv_request_log_messages(m_mpv, "warn");
    // libmpv hands FFmpeg's lines to its first core only; each core hears
    // its own from FfmpegLog instead.
    media::FfmpegLog::install();
    listenTo({}, 0);
    mpv_set_wakeup_callback(m_mpv, &MpvHandle::onWakeup, this);
    mpv_render_context_set_update_callback(m_render, &MpvHandle::onRenderUpdate, this);
    // Observed rather than read: a blocking read from the GUI (render)
    // thread can stall libmpv while it waits for a frame to be drawn.
    for (const Observed &o : kObserved)
        mpv_observe_property(m_mpv, uint64_t(o.property), o.name, o.format);
}

MpvHandle::~MpvHandle()
{
    // After these return no callback runs any more; calls already posted
    // die with this object.
    media::FfmpegLog::stopListening(this);
    mpv_render_context_set_update_callback(m_render, nullptr, nullptr);
    mpv_set_wakeup_callback(m_mpv, nullptr, nullptr);
    mpv_render_context_free(m_render);
    mpv_terminate_destroy(m_mpv);
}

// libmpv threads: post to the GUI thread, once until it has run.
void MpvHandle::onWakeup(void *self)
{
    auto *h = static_cast<MpvHandle *>(self);
    if (!h->m_wakeupPosted.exchange(true))
        QMetaObject::invokeMethod(
            h, [h] { h->drainEvents(); }, Qt::QueuedConnection);
}

void MpvHandle::onRenderUpdate(void *self)
{
    auto *h = static_cast<MpvHandle *>(self);
    if (!h->m_renderPosted.exchange(true)) {
        QMetaObject::invokeMethod(
            h,
            [h] {
                h->m_renderPosted.store(false);
                emit h->frameReady();
            },
            Qt::QueuedConnection);
    }
}

// The options go with the load and hold for this file only.
int MpvHandle::loadFile(const Load &open)
{
    listenTo(open.place, open.tag);
    Request load;
    load.reply = Reply::Load;
    load.tag = open.tag;
    load.send = [this, target = open.target,
                 options = media::openOptions(open.kind, open.rtsp, open.latePicture)](uint64_t id) {
        mpv_node items[4] = {stringNode("loadfile"), stringNode(target.constData()), stringNode("replace")};
        std::vector<char *> keys;
        std::vector<mpv_node> values;
        for (const auto &[name, value] : options) {
            keys.push_back(const_cast<char *>(name));
            values.push_back(stringNode(value));
        }
        mpv_node_list map{int(options.size()), values.data(), keys.data()};
        items[3].format = MPV_FORMAT_NODE_MAP;
        items[3].u.list = &map;
        mpv_node_list list{4, items, nullptr};
        mpv_node cmd;
        cmd.format = MPV_FORMAT_NODE_ARRAY;
        cmd.u.list = &list;
        return mpv_command_node_async(m_mpv, id, &cmd);
    };
    return request(std::move(load));
}

int MpvHandle::stopPlayback()
{
    return command({QByteArrayLiteral("stop")});
}

int MpvHandle::setMute(bool mute)
{
    return request({[this, mute](uint64_t id) {
        int flag = mute ? 1 : 0;
        return mpv_set_property_async(m_mpv, id, "mute", MPV_FORMAT_FLAG, &flag);
    }});
}

// Sets each as a property; the first failure is the answer.
int MpvHandle::setAll(const std::vector<media::Option> &options)
{
    int rc = 0;
    for (const auto &[name, value] : options) {
        const int set = setString(name, QString::fromUtf8(value));
        rc = rc < 0 ? rc : set;
    }
    return rc;
}

int MpvHandle::playAsLive()
{
    const int rc = setAll(media::liveOptionsAfterOpen());
    const int reload = command({QByteArrayLiteral("ao-reload")});
    return rc < 0 ? rc : reload;
}

int MpvHandle::setDisplay(bool paced, bool sound)
{
    return setAll(media::displayOptions(paced, sound));
}

int MpvHandle::setSpeed(double speed)
{
    return setString("speed", QString::fromLatin1(QByteArray::number(speed)));
}

int MpvHandle::seek(double position)
{
    return command(
        {QByteArrayLiteral("seek"), QByteArray::number(position, 'f', 3), QByteArrayLiteral("absolute+exact")});
}

int MpvHandle::dropBuffers()
{
    return command({QByteArrayLiteral("drop-buffers")});
}

int MpvHandle::command(const QList<QByteArray> &args)
{
    return request({[this, args](uint64_t id) {
        std::vector<const char *> argv;
        for (const QByteArray &a : args)
            argv.push_back(a.constData());
        argv.push_back(nullptr);
        return mpv_command_async(m_mpv, id, argv.data());
    }});
}

int MpvHandle::takeSnapshot(quint64 tag)
{
    Request shot;
    shot.reply = Reply::Snapshot;
    shot.tag = tag;
    shot.send = [this](uint64_t id) {
        // The decoded picture at its own size, nothing drawn over it.
        const char *args[] = {"screenshot-raw", "video", nullptr};
        return mpv_command_async(m_mpv, id, args);
    };
    return request(std::move(shot));
}

int MpvHandle::setString(const char *name, const QString &value)
{
    return request({[this, key = QByteArray(name), text = value.toUtf8()](uint64_t id) mutable {
        char *data = text.data();
        return mpv_set_property_async(m_mpv, id, key.constData(), MPV_FORMAT_STRING, &data);
    }});
}

int MpvHandle::ask(Question question, quint64 tag)
{
    const Asking &asking = kQuestions[int(question)];
    const uint64_t id = ++m_lastId;
    const int rc = mpv_get_property_async(m_mpv, id, asking.name, asking.format);
    if (rc >= 0)
        m_asked.push_back({id, question, tag});
    return rc;
}

int MpvHandle::request(Request r)
{
    if (!idle()) {
        m_requests.push_back(std::move(r));
        return 0;
    }
    return send(r);
}

int MpvHandle::send(Request &r)
{
    const uint64_t id = ++m_lastId;
    const int rc = r.send(id);
    if (rc < 0)
        return rc;
    m_inFlight = id;
    m_inFlightRequest = {{}, r.reply, r.tag};
    return rc;
}

// The answer to the command or property change under way.
bool MpvHandle::handleReply(const mpv_event &event)
{
    if (event.reply_userdata == 0 || event.reply_userdata != m_inFlight)
        return true;
    const Request done = std::exchange(m_inFlightRequest, Request());
    m_inFlight = 0;
    if (event.event_id == MPV_EVENT_COMMAND_REPLY && !answer(done, &event, event.error))
        return false;
    sendQueued();
    return true;
}

// Tells the answer of a load or a snapshot; reply is null when libmpv
// refused the request.
bool MpvHandle::answer(const Request &r, const mpv_event *reply, int error)
{
    if (r.reply == Reply::None)
        return true;
    const mpv_node *result = nullptr;
    if (reply && error >= 0)
        result = &static_cast<const mpv_event_command *>(reply->data)->result;
    QPointer<MpvHandle> alive(this);
    if (r.reply == Reply::Load)
        emit loadReplied(r.tag, error, result ? intValue(*result, "playlist_entry_id", -1) : -1);
    else
        emit snapshotReplied(r.tag, qMin(error, 0), result ? snapshotImage(*result) : QImage());
    return !alive.isNull();
}

void MpvHandle::sendQueued()
{
    while (idle() == false && m_inFlight == 0) {
        Request r = std::move(m_requests.front());
        m_requests.pop_front();
        const int rc = send(r);
        // A request that libmpv refuses is answered like one it rejected.
        if (rc < 0 && !answer(r, nullptr, rc))
            return;
    }
}

// The answer to ask(). A property libmpv does not have comes back as an
// error: no value.
bool MpvHandle::handleAnswer(const mpv_event &event)
{
    const auto asked =
        std::find_if(m_asked.begin(), m_asked.end(), [&](const Asked &a) { return a.id == event.reply_userdata; });
    if (asked == m_asked.end())
        return true;
    const Asked done = *asked;
    m_asked.erase(asked);
    const Value answer = event.error >= 0 ? value(*static_cast<const mpv_event_property *>(event.data)) : Value();
    QPointer<MpvHandle> alive(this);
    emit answered(done.question, done.tag, answer);
    return !alive.isNull();
}

// Hands out one event as its signal.
bool MpvHandle::dispatch(const mpv_event &event)
{
    QPointer<MpvHandle> alive(this);
    switch (event.event_id) {
    case MPV_EVENT_COMMAND_REPLY:
    case MPV_EVENT_SET_PROPERTY_REPLY: return handleReply(event);
    case MPV_EVENT_GET_PROPERTY_REPLY: return handleAnswer(event);
    case MPV_EVENT_START_FILE:
        emit fileStarted(static_cast<const mpv_event_start_file *>(event.data)->playlist_entry_id);
        break;
    case MPV_EVENT_FILE_LOADED: emit fileLoaded(); break;
    case MPV_EVENT_PLAYBACK_RESTART: emit playbackRestarted(); break;
    case MPV_EVENT_END_FILE: emit fileEnded(fileEnd(*static_cast<const mpv_event_end_file *>(event.data))); break;
    case MPV_EVENT_PROPERTY_CHANGE: {
        const auto observed = std::find_if(std::begin(kObserved), std::end(kObserved), [&](const Observed &o) {
            return uint64_t(o.property) == event.reply_userdata;
        });
        if (observed != std::end(kObserved))
            emit propertyChanged(observed->property, value(*static_cast<const mpv_event_property *>(event.data)));
        break;
    }
    case MPV_EVENT_LOG_MESSAGE: {
        const auto *message = static_cast<const mpv_event_log_message *>(event.data);
        // FFmpeg's own lines come from FfmpegLog, told to the right core;
        // these (if any) may be another core's.
        if (std::strncmp(message->prefix, "ffmpeg", 6) == 0)
            break;
        emit logLine(QString::fromUtf8(message->prefix), logLevel(message->log_level),
                     QString::fromUtf8(message->text).trimmed());
        break;
    }
    default: break;
    }
    return !alive.isNull();
}

void MpvHandle::listenTo(const text::UrlPlace &address, quint64 open)
{
    media::FfmpegLog::listen(this, address, [this, open](media::FfmpegLine &&line) {
        {
            std::lock_guard<std::mutex> hold(m_ffmpegLock);
            m_ffmpegLines.push_back({open, std::move(line.prefix), line.level, std::move(line.text)});
        }
        onWakeup(this);
    });
}

bool MpvHandle::deliverFfmpegLines()
{
    std::vector<FfmpegLine> lines;
    {
        std::lock_guard<std::mutex> hold(m_ffmpegLock);
        lines.swap(m_ffmpegLines);
    }
    // Called before every event: most of the time there is nothing.
    if (lines.empty())
        return true;
    QPointer<MpvHandle> alive(this);
    for (const FfmpegLine &line : lines) {
        emit openLogLine(line.open, line.prefix, line.level, line.text);
        if (!alive)
            return false;
    }
    return true;
}

void MpvHandle::drainEvents()
{
    m_wakeupPosted.store(false);
    for (;;) {
        const mpv_event *event = mpv_wait_event(m_mpv, 0);
        if (event->event_id == MPV_EVENT_NONE)
            break;
        // FFmpeg's lines were logged before the event was read: they go
        // first, before libmpv's own words on the failure and its end.
        if (!deliverFfmpegLines())
            return;
        if (!dispatch(*event))
            return;
    }
    if (!deliverFfmpegLines())
        return;
    emit drained();
}
