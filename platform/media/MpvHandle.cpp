#include "platform/media/MpvHandle.h"

#include "stream/MediaAddress.h"
#include "platform/text/AppError.h"

#include <QPointer>

#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace {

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

// Set before libmpv starts; the same for every pane.
constexpr std::pair<const char *, const char *> kOptions[] = {
    {"config", "no"},
    {"terminal", "no"},
    {"vo", "libmpv"},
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
    // two threads and crashed four panes starting together.
    {"ao", "pipewire,pulse,alsa"},
    {"audio-fallback-to-null", "yes"},
    {"audio-client-name", "Quadview"},
    {"keep-open", "no"},
    {"idle", "yes"},
    {"hwdec", "auto-copy-safe"},
    // Four small panes on two cores: one decoder thread and one scaler
    // thread each, cheap scaling, no loop filter (nothing of it shows at a
    // pane's size). A 1080p60 stream still plays in real time.
    {"vd-lavc-threads", "1"},
    {"zimg-threads", "1"},
    {"profile", "sw-fast"},
    {"vd-lavc-skiploopfilter", "all"},
    // Live streams: a small cache, and frames handed over when due.
    {"demuxer-max-bytes", "4MiB"},
    {"demuxer-max-back-bytes", "1MiB"},
    {"cache-secs", "10"},
    {"network-timeout", "10"},
    {"rtsp-transport", "tcp"},
    {"video-timing-offset", "0"},
};

qint64 intValue(const mpv_node &map, const char *key, qint64 fallback)
{
    const mpv_node *value = mpvMapValue(map, key);
    return value && value->format == MPV_FORMAT_INT64 ? value->u.int64 : fallback;
}

// The answer of "screenshot-raw": w, h, stride, format and the pixels. A
// copy, since libmpv frees its own with the event. Null when it is not an
// image we can read.
QImage snapshotImage(const mpv_node &result)
{
    const qint64 w = intValue(result, "w", 0);
    const qint64 h = intValue(result, "h", 0);
    const qint64 stride = intValue(result, "stride", 0);
    const mpv_node *format = mpvMapValue(result, "format");
    const mpv_node *data = mpvMapValue(result, "data");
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

const mpv_node *mpvMapValue(const mpv_node &map, const char *key)
{
    if (map.format != MPV_FORMAT_NODE_MAP)
        return nullptr;
    for (int i = 0; i < map.u.list->num; ++i) {
        if (qstrcmp(map.u.list->keys[i], key) == 0)
            return &map.u.list->values[i];
    }
    return nullptr;
}

QString MpvHandle::errorText(int code)
{
    return stream::trimDescription(QString::fromUtf8(mpv_error_string(code)));
}

MpvHandle::MpvHandle(bool initialMute, QObject *parent) : QObject(parent)
{
    std::unique_ptr<mpv_handle, HandleDeleter> mpv(mpv_create());
    if (!mpv)
        throw creationError(QStringLiteral("libmpv could not be started"));
    for (const auto &[name, value] : kOptions) {
        const int rc = mpv_set_option_string(mpv.get(), name, value);
        if (rc < 0)
            throw creationError(QStringLiteral("option %1: %2").arg(QLatin1String(name), errorText(rc)));
    }
    // What live streams need of the core (StreamTuning.h).
    for (const auto &[name, value] : stream::globalTuning()) {
        const int rc = mpv_set_option_string(mpv.get(), name.constData(), value.constData());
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
    mpv_set_wakeup_callback(m_mpv, &MpvHandle::onWakeup, this);
    mpv_render_context_set_update_callback(m_render, &MpvHandle::onRenderUpdate, this);
}

MpvHandle::~MpvHandle()
{
    // After these return no callback runs any more; calls already posted
    // die with this object.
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
int MpvHandle::loadFile(const QByteArray &target, const stream::MpvOptions &options, quint64 open)
{
    Request load;
    load.open = open;
    load.send = [this, target, options](uint64_t id) {
        mpv_node items[4] = {stringNode("loadfile"), stringNode(target.constData()), stringNode("replace")};
        std::vector<char *> keys;
        std::vector<mpv_node> values;
        for (const auto &[name, value] : options) {
            keys.push_back(const_cast<char *>(name.constData()));
            values.push_back(stringNode(value.constData()));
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
    shot.snapshot = tag;
    shot.send = [this](uint64_t id) {
        // The decoded picture at its own size, nothing drawn over it.
        const char *args[] = {"screenshot-raw", "video", nullptr};
        return mpv_command_async(m_mpv, id, args);
    };
    return request(std::move(shot));
}

int MpvHandle::setFlag(const char *name, bool value)
{
    return request({[this, name, value](uint64_t id) {
        int flag = value ? 1 : 0;
        return mpv_set_property_async(m_mpv, id, name, MPV_FORMAT_FLAG, &flag);
    }});
}

int MpvHandle::setString(const char *name, const QString &value)
{
    return request({[this, key = QByteArray(name), text = value.toUtf8()](uint64_t id) mutable {
        char *data = text.data();
        return mpv_set_property_async(m_mpv, id, key.constData(), MPV_FORMAT_STRING, &data);
    }});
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
    const uint64_t id = ++m_lastRequest;
    const int rc = r.send(id);
    if (rc < 0)
        return rc;
    m_inFlight = id;
    m_inFlightOpen = r.open;
    m_inFlightSnapshot = r.snapshot;
    return rc;
}

// Returns false when a receiver deleted this handle.
bool MpvHandle::handleReply(const mpv_event &event)
{
    if (event.reply_userdata == 0 || event.reply_userdata != m_inFlight)
        return true;
    Request done;
    done.open = m_inFlightOpen;
    done.snapshot = m_inFlightSnapshot;
    m_inFlight = 0;
    m_inFlightOpen = 0;
    m_inFlightSnapshot = 0;
    if (event.event_id == MPV_EVENT_COMMAND_REPLY && !answer(done, &event, event.error))
        return false;
    sendQueued();
    return true;
}

// Tells the answer of a load or a snapshot; reply is null when libmpv
// refused the request. Returns false when a receiver deleted this handle.
bool MpvHandle::answer(const Request &r, const mpv_event *reply, int error)
{
    if (r.open == 0 && r.snapshot == 0)
        return true;
    const mpv_node *result = nullptr;
    if (reply && error >= 0)
        result = &static_cast<const mpv_event_command *>(reply->data)->result;
    QPointer<MpvHandle> alive(this);
    if (r.open != 0)
        emit loadReplied(r.open, error, result ? intValue(*result, "playlist_entry_id", -1) : -1);
    else
        emit snapshotReplied(r.snapshot, qMin(error, 0), result ? snapshotImage(*result) : QImage());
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

void MpvHandle::drainEvents()
{
    m_wakeupPosted.store(false);
    QPointer<MpvHandle> alive(this);
    for (;;) {
        const mpv_event *event = mpv_wait_event(m_mpv, 0);
        if (event->event_id == MPV_EVENT_NONE)
            break;
        if (event->event_id == MPV_EVENT_COMMAND_REPLY || event->event_id == MPV_EVENT_SET_PROPERTY_REPLY) {
            if (!handleReply(*event))
                return;
            continue;
        }
        emit eventArrived(event);
        if (!alive)
            return;
    }
    emit drained();
}
