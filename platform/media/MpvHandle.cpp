// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/media/MpvHandle.h"

#include "platform/media/FfmpegLog.h"
#include "platform/media/MpvNodes.h"

#include "platform/text/AppError.h"

#include <QFile>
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
        if (std::strcmp(name, "ao-null-buffer") == 0)
            m_nullBuffer = value;
        if (std::strcmp(name, "ao") == 0)
            m_nullOutput = std::strcmp(value, "null") == 0;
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
    // The sound output, kept from one open to the next, takes its buffer
    // when it opens: reopened before a load of a kind that wants another,
    // if it is the stand-in (a sound device's would be heard stopping).
    const char *buffer = media::nullOutputBuffer(open.kind);
    if (m_nullOutput && std::strcmp(buffer, m_nullBuffer) != 0) {
        m_nullBuffer = buffer;
        setString("ao-null-buffer", QString::fromLatin1(buffer));
        command({QByteArrayLiteral("ao-reload")});
    }
    Request load;
    load.reply = Reply::Load;
    load.tag = open.tag;
    load.send = [this, target = open.target,
                 options = media::openOptions(open.kind, open.rtsp, open.latePicture,
                                              media::isRtpAddress(open.target.constData()),
                                              media::isDatagramAddress(open.target.constData()))](uint64_t id) {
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
    const uint64_t id = m_requests.newId();
    const int rc = mpv_get_property_async(m_mpv, id, asking.name, asking.format);
    if (rc >= 0)
        m_asked.push_back({id, question, tag});
    return rc;
}

int MpvHandle::dumpCache(quint64 tag, double start, std::optional<double> end, const QString &path)
{
    const QByteArray from = QByteArray::number(start, 'f', 3);
    const QByteArray to = end ? QByteArray::number(*end, 'f', 3) : QByteArrayLiteral("no");
    const QByteArray file = QFile::encodeName(path);
    const char *args[] = {"dump-cache", from.constData(), to.constData(), file.constData(), nullptr};
    const uint64_t id = m_requests.newId();
    const int rc = mpv_command_async(m_mpv, id, args);
    if (rc >= 0)
        m_dumps.emplace_back(id, tag);
    return rc;
}

int MpvHandle::stopDumping()
{
    // An empty file name ends the dump under way, which then answers.
    const char *args[] = {"dump-cache", "0", "0", "", nullptr};
    return mpv_command_async(m_mpv, m_requests.newId(), args);
}

bool MpvHandle::handleDumpReply(const mpv_event &event, bool *alive)
{
    const auto dump =
        std::find_if(m_dumps.begin(), m_dumps.end(), [&](const auto &d) { return d.first == event.reply_userdata; });
    if (dump == m_dumps.end())
        return false;
    const quint64 tag = dump->second;
    m_dumps.erase(dump);
    QPointer<MpvHandle> self(this);
    emit dumpEnded(tag, event.error);
    *alive = !self.isNull();
    return true;
}

int MpvHandle::request(Request r)
{
    return m_requests.push(std::move(r));
}

// The answer to the command or property change under way.
bool MpvHandle::handleReply(const mpv_event &event)
{
    const std::optional<Request> done = m_requests.answered(event.reply_userdata);
    if (!done)
        return true;
    if (event.event_id == MPV_EVENT_COMMAND_REPLY && !answer(*done, &event, event.error))
        return false;
    return sendQueued();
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
        emit loadReplied(r.tag, error, result ? media::nodes::intValue(*result, "playlist_entry_id", -1) : -1);
    else
        emit snapshotReplied(r.tag, qMin(error, 0), result ? media::nodes::snapshotImage(*result) : QImage());
    return !alive.isNull();
}

// A request that libmpv refuses is answered like one it rejected.
bool MpvHandle::sendQueued()
{
    while (const auto refused = m_requests.sendNext()) {
        if (!answer(refused->first, nullptr, refused->second))
            return false;
    }
    return true;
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
    const Value answer =
        event.error >= 0 ? media::nodes::value(*static_cast<const mpv_event_property *>(event.data)) : Value();
    QPointer<MpvHandle> alive(this);
    emit answered(done.question, done.tag, answer);
    return !alive.isNull();
}

// Hands out one event as its signal.
bool MpvHandle::dispatch(const mpv_event &event)
{
    QPointer<MpvHandle> alive(this);
    switch (event.event_id) {
    case MPV_EVENT_COMMAND_REPLY: {
        bool stillHere = true;
        if (handleDumpReply(event, &stillHere))
            return stillHere;
        return handleReply(event);
    }
    case MPV_EVENT_SET_PROPERTY_REPLY: return handleReply(event);
    case MPV_EVENT_GET_PROPERTY_REPLY: return handleAnswer(event);
    case MPV_EVENT_START_FILE:
        emit fileStarted(static_cast<const mpv_event_start_file *>(event.data)->playlist_entry_id);
        break;
    case MPV_EVENT_FILE_LOADED: emit fileLoaded(); break;
    case MPV_EVENT_PLAYBACK_RESTART: emit playbackRestarted(); break;
    case MPV_EVENT_END_FILE:
        emit fileEnded(media::nodes::fileEnd(*static_cast<const mpv_event_end_file *>(event.data)));
        break;
    case MPV_EVENT_PROPERTY_CHANGE: {
        const auto observed = std::find_if(std::begin(kObserved), std::end(kObserved), [&](const Observed &o) {
            return uint64_t(o.property) == event.reply_userdata;
        });
        if (observed != std::end(kObserved))
            emit propertyChanged(observed->property,
                                 media::nodes::value(*static_cast<const mpv_event_property *>(event.data)));
        break;
    }
    case MPV_EVENT_LOG_MESSAGE: {
        const auto *message = static_cast<const mpv_event_log_message *>(event.data);
        // FFmpeg's own lines come from FfmpegLog, told to the right core;
        // these (if any) may be another core's.
        if (std::strncmp(message->prefix, "ffmpeg", 6) == 0)
            break;
        emit logLine(QString::fromUtf8(message->prefix), media::nodes::logLevel(message->log_level),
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
        m_ffmpegLines.put({open, std::move(line.prefix), line.level, std::move(line.text)});
        onWakeup(this);
    });
}

bool MpvHandle::deliverFfmpegLines()
{
    const std::vector<media::LogInbox::Line> lines = m_ffmpegLines.take();
    // Called before every event: most of the time there is nothing.
    if (lines.empty())
        return true;
    QPointer<MpvHandle> alive(this);
    for (const media::LogInbox::Line &line : lines) {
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
