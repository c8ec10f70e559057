#include "platform/media/MpvHandle.h"

#include "platform/media/MediaAddress.h"
#include "platform/text/AppError.h"

#include <QPointer>

#include <memory>
#include <utility>

namespace {

// FFmpeg's socket timeout for RTSP, which libmpv's network-timeout misses.
constexpr const char *kRtspTimeoutUs = "timeout=10000000";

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

} // namespace

QString MpvHandle::errorText(int code)
{
    return media::trimDescription(QString::fromUtf8(mpv_error_string(code)));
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
        QMetaObject::invokeMethod(h, [h] { h->drainEvents(); }, Qt::QueuedConnection);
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

int MpvHandle::loadFile(const QByteArray &target, bool rtsp, quint64 open)
{
    Request load;
    load.open = open;
    load.send = [this, target, rtsp](uint64_t id) {
        mpv_node items[4] = {stringNode("loadfile"), stringNode(target.constData()), stringNode("replace")};
        mpv_node_list list{3, items, nullptr};
        char *optionKeys[] = {const_cast<char *>("demuxer-lavf-o")};
        mpv_node optionValues[] = {stringNode(kRtspTimeoutUs)};
        mpv_node_list options{1, optionValues, optionKeys};
        if (rtsp) {
            items[3].format = MPV_FORMAT_NODE_MAP;
            items[3].u.list = &options;
            list.num = 4;
        }
        mpv_node cmd;
        cmd.format = MPV_FORMAT_NODE_ARRAY;
        cmd.u.list = &list;
        return mpv_command_node_async(m_mpv, id, &cmd);
    };
    return request(std::move(load));
}

int MpvHandle::stopPlayback()
{
    return request({[this](uint64_t id) {
        const char *args[] = {"stop", nullptr};
        return mpv_command_async(m_mpv, id, args);
    }});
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
    return rc;
}

// Returns false when a receiver deleted this handle.
bool MpvHandle::handleReply(const mpv_event &event)
{
    if (event.reply_userdata == 0 || event.reply_userdata != m_inFlight)
        return true;
    const quint64 open = m_inFlightOpen;
    m_inFlight = 0;
    m_inFlightOpen = 0;
    if (open != 0 && event.event_id == MPV_EVENT_COMMAND_REPLY) {
        qint64 entry = -1;
        if (event.error >= 0) {
            const mpv_node &result = static_cast<const mpv_event_command *>(event.data)->result;
            if (result.format == MPV_FORMAT_NODE_MAP) {
                for (int i = 0; i < result.u.list->num; ++i) {
                    const mpv_node &value = result.u.list->values[i];
                    if (qstrcmp(result.u.list->keys[i], "playlist_entry_id") == 0
                        && value.format == MPV_FORMAT_INT64)
                        entry = value.u.int64;
                }
            }
        }
        QPointer<MpvHandle> alive(this);
        emit loadReplied(open, event.error, entry);
        if (!alive)
            return false;
    }
    sendQueued();
    return true;
}

void MpvHandle::sendQueued()
{
    while (idle() == false && m_inFlight == 0) {
        Request r = std::move(m_requests.front());
        m_requests.pop_front();
        const int rc = send(r);
        // A load that libmpv refuses is answered like one it rejected.
        if (rc < 0 && r.open != 0) {
            QPointer<MpvHandle> alive(this);
            emit loadReplied(r.open, rc, -1);
            if (!alive)
                return;
        }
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
