/*
 * Plays one address at a time on a libmpv core and paints its frames, drawn in software, into a
 * widget. Commands and property changes become requests that go out one at a time: request() sends
 * or queues, and the reply read in handleEvent() lets sendQueued() send the next. libmpv's threads
 * just post drainEvents() and renderFrame() to the GUI thread, where the work is done. m_entries
 * holds the playlist entries of the current open, and file events count when their id matches its
 * front. Outcomes reach the owner through handlers that may delete the player, so a false result
 * or a dead QPointer means no member may be touched again.
 */
#include "platform/media/MpvPlayer.h"

#include "platform/media/MediaAddress.h"
#include "platform/media/StreamTuning.h"
#include "platform/text/AppError.h"
#include "platform/text/Text.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPointer>

#include <mpv/client.h>
#include <mpv/render.h>

#include <chrono>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

// Also compared with m_status: cancel() and stop() clear the status while it is still this text,
// so a text given by setStatusText() stays.
const QString kConnecting = QStringLiteral("Connecting...");
const QString kStalled = QStringLiteral("The stream stopped sending");

// Sent along with each observed property and handed back as reply_userdata, which handleEvent()
// switches on. Request ids count up from 1 as well, but they come back with other event types, so
// equal numbers do not clash.
enum Observed : uint64_t {
    ObservedPause = 1,
    ObservedPausedForCache,
    ObservedTimePos,
    ObservedVideo,
    ObservedImage,
    ObservedAudio,
    ObservedCache, // stream tuning
};

// Entry ids libmpv has not told yet: the loadfile reply is on its way, or
// came without one (then the next START_FILE is ours).
constexpr int64_t kPendingEntry = -2;
constexpr int64_t kUnknownEntry = -1;

// Owns the core while the constructor can still throw; the destructor of MpvPlayer does not run in
// that case.
struct MpvHandleDeleter {
    void operator()(mpv_handle *handle) const { mpv_terminate_destroy(handle); }
};

QString errorText(int code)
{
    return media::trimDescription(QString::fromUtf8(mpv_error_string(code)));
}

AppError creationError(const QString &why)
{
    return AppError(QStringLiteral("Cannot create the media player: %1").arg(why));
}

// The node borrows the text without copying it, so the text must live until the libmpv call that
// takes the node has returned. The const_cast is there because mpv_node has no const string;
// libmpv does not write to it.
mpv_node stringNode(const char *text)
{
    mpv_node node;
    node.format = MPV_FORMAT_STRING;
    node.u.string = const_cast<char *>(text);
    return node;
}


} // namespace

// The pixels come from std::aligned_alloc, which pairs with std::free and not with delete[].
void MpvPlayer::AlignedFree::operator()(unsigned char *p) const
{
    std::free(p);
}

// The order matters: options before mpv_initialize(), the render context before any file is loaded
// (the "libmpv" video output needs it), callbacks last. Throws AppError when one of the steps up
// to the render context fails.
MpvPlayer::MpvPlayer(QWidget *parent, bool initialMute)
    : MediaPlayer(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setContextMenuPolicy(Qt::NoContextMenu);
    // paintEvent() fills the whole widget, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);

    // libmpv refuses to start under any other numeric locale.
    std::setlocale(LC_NUMERIC, "C");
    std::unique_ptr<mpv_handle, MpvHandleDeleter> mpv(mpv_create());
    if (!mpv)
        throw creationError(QStringLiteral("libmpv could not be started"));

    // Applied from top to bottom: an entry below "profile" overrides what the profile sets.
    static const std::pair<const char *, const char *> options[] = {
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
        // default list goes on to SDL and JACK, whose set-up is not safe
        // from two threads and crashed four panes starting together.
        {"ao", "pipewire,pulse,alsa"},
        {"audio-fallback-to-null", "yes"},
        {"audio-client-name", "Quadview"},
        {"keep-open", "no"},
        {"idle", "yes"},
        {"hwdec", "auto-copy-safe"},
        // Four small panes on two cores: one decoder thread and one scaler
        // thread each, cheap scaling, no loop filter (nothing of it shows
        // at a pane's size). A 1080p60 stream still plays in real time.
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
    for (const auto &[name, value] : options) {
        const int rc = mpv_set_option_string(mpv.get(), name, value);
        if (rc < 0)
            throw creationError(QStringLiteral("option %1: %2").arg(QLatin1String(name), errorText(rc)));
    }
    // Stream tuning: options of its own before start (StreamTuning.h).
    for (const auto &[name, value] : media::globalTuning()) {
        // Set after the fixed list, so a name found in both ends up with the value given here.
        const int rc = mpv_set_option_string(mpv.get(), name.constData(), value.constData());
        if (rc < 0)
            throw creationError(QStringLiteral("option %1: %2").arg(QLatin1String(name), errorText(rc)));
    }
    // Set as an option before the core starts, so a muted pane has no moment of sound while a
    // property change is on its way.
    int rc = mpv_set_option_string(mpv.get(), "mute", initialMute ? "yes" : "no");
    if (rc < 0)
        throw creationError(errorText(rc));
    rc = mpv_initialize(mpv.get());
    if (rc < 0)
        throw creationError(errorText(rc));

    // The software API draws into plain memory, which renderFrame() provides and wraps in a
    // QImage.
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_API_TYPE, const_cast<char *>(MPV_RENDER_API_TYPE_SW)},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    rc = mpv_render_context_create(&m_render, mpv.get(), params);
    if (rc < 0) {
        m_render = nullptr;
        throw creationError(errorText(rc));
    }
    // The checks that throw are behind us: from here on the destructor frees the core.
    m_mpv = mpv.release();

    // libmpv reports the present value of an observed property once at the start, then each
    // change, so the members filled in handleEvent() need no first read.
    mpv_observe_property(m_mpv, ObservedPause, "pause", MPV_FORMAT_FLAG);
    mpv_observe_property(m_mpv, ObservedPausedForCache, "paused-for-cache", MPV_FORMAT_FLAG);
    mpv_observe_property(m_mpv, ObservedTimePos, "time-pos", MPV_FORMAT_DOUBLE);
    // Observed rather than read: a blocking read from this (render) thread
    // can stall libmpv while it waits for a frame to be drawn.
    mpv_observe_property(m_mpv, ObservedVideo, "current-tracks/video/id", MPV_FORMAT_INT64);
    // While a property has no value, the change comes with MPV_FORMAT_NONE instead of the format
    // asked for; handleEvent() takes that as false or as no such track.
    mpv_observe_property(m_mpv, ObservedImage, "current-tracks/video/image", MPV_FORMAT_FLAG);
    mpv_observe_property(m_mpv, ObservedAudio, "current-tracks/audio/id", MPV_FORMAT_INT64);
    // Stream tuning: the cache of a live stream.
    mpv_observe_property(m_mpv, ObservedCache, "demuxer-cache-state", MPV_FORMAT_NODE);
    // The level includes errors too. These lines supply m_openDetail, the reason added to a failed
    // open.
    mpv_request_log_messages(m_mpv, "warn");

    // The timer runs from open() until clearOpen(). A stall is noticed at the first tick past the
    // timeout, so up to about a second late.
    m_watchdog.setInterval(1000);
    QObject::connect(&m_watchdog, &QTimer::timeout, this, [this] { checkStall(); });

    // Both callbacks may fire on a libmpv thread as soon as they are set, so they come after m_mpv
    // and m_render have their values.
    mpv_set_wakeup_callback(m_mpv, &MpvPlayer::onWakeup, this);
    mpv_render_context_set_update_callback(m_render, &MpvPlayer::onRenderUpdate, this);
}

MpvPlayer::~MpvPlayer()
{
    // No tick may reach checkStall() once the core is being taken down.
    m_watchdog.stop();
    // After these return no callback runs any more; calls already posted
    // die with this object.
    mpv_render_context_set_update_callback(m_render, nullptr, nullptr);
    mpv_set_wakeup_callback(m_mpv, nullptr, nullptr);
    // libmpv requires the render context to be freed before the core it belongs to.
    mpv_render_context_free(m_render);
    mpv_terminate_destroy(m_mpv);
}

// libmpv threads: post to the GUI thread, once until it has run.
void MpvPlayer::onWakeup(void *self)
{
    // exchange() returns the old value, so of many wakeups in a row the first posts a call and the
    // rest find the flag set. The posted call is bound to the player and is dropped if the player
    // dies first.
    auto *player = static_cast<MpvPlayer *>(self);
    if (!player->m_wakeupPosted.exchange(true))
        QMetaObject::invokeMethod(player, [player] { player->drainEvents(); }, Qt::QueuedConnection);
}

// Works as onWakeup() does, with a flag of its own, so that a pending event call does not hold
// back a frame.
void MpvPlayer::onRenderUpdate(void *self)
{
    auto *player = static_cast<MpvPlayer *>(self);
    if (!player->m_renderPosted.exchange(true))
        QMetaObject::invokeMethod(player, [player] { player->renderFrame(); }, Qt::QueuedConnection);
}

// Gives up an open that has not loaded yet and leaves a loaded stream playing. m_openLoaded stays
// set between the entries of a playlist, so a playlist that has begun counts as loaded even while
// its next entry opens.
void MpvPlayer::cancel()
{
    // Done before the early return: an error that postError() has queued carries the old number
    // and is dropped, even when there is nothing to stop.
    ++m_generation;
    if (m_entries.empty() || m_openLoaded)
        return;
    // Forgotten before the stop is sent: the END_FILE that follows then matches no entry and
    // raises nothing.
    clearOpen();
    if (m_status == kConnecting)
        setOwnStatus(QString());
    stopPlayback(true);
}

// Replaces whatever plays. A bad address is reported later through OnError, a load that libmpv
// refuses at once is thrown, and a failure after that comes through events.
void MpvPlayer::open(const QString &url)
{
    ++m_generation;
    // Read before clearOpen() empties m_entries; it tells whether an old stream must be stopped
    // when the new address turns out unusable.
    const bool wasOpen = !m_entries.empty();
    clearOpen();
    m_started = false;
    m_url = url.trimmed();
    // The reply to an earlier loadfile may still be on its way; with 0 here it is not taken for
    // this open's.
    m_loadRequest = 0;

    const media::ResolvedAddress address = media::resolveAddress(url);
    if (address.target.isEmpty()) {
        if (wasOpen)
            stopPlayback(false);
        // Posted rather than raised, so the handler runs after open() has returned to its caller.
        postError(address.error);
        return;
    }

    // Stream tuning: the options of this kind of stream go with the loadfile.
    m_tuner.open(address.target, address.rtsp);

    // The serial ties the request to this open. If a later open() comes while this load waits in
    // the queue, send() sees another serial and does not record the load's id as the one to
    // follow.
    Request load;
    load.open = ++m_openSerial;
    // The lambda keeps its own copies of the address and options, since it may run from the queue
    // long after open() has returned.
    load.send = [this, target = address.target.toUtf8(), tuning = m_tuner.loadOptions()](uint64_t id) {
        mpv_node items[4] = {stringNode("loadfile"), stringNode(target.constData()), stringNode("replace")};
        std::vector<char *> optionKeys;
        std::vector<mpv_node> optionValues;
        for (const auto &[name, value] : tuning) {
            optionKeys.push_back(const_cast<char *>(name.constData()));
            optionValues.push_back(stringNode(value.constData()));
        }
        // The data pointers are taken once both vectors are full, because push_back may move their
        // storage. The nodes and lists need to last just until the call below returns.
        mpv_node_list options{int(tuning.size()), optionValues.data(), optionKeys.data()};
        items[3].format = MPV_FORMAT_NODE_MAP;
        items[3].u.list = &options;
        mpv_node_list list{4, items, nullptr};
        mpv_node cmd;
        cmd.format = MPV_FORMAT_NODE_ARRAY;
        cmd.u.list = &list;
        return mpv_command_node_async(m_mpv, id, &cmd);
    };
    // A negative result can come only from a load sent at once. A queued load gives 0 here, and
    // sendQueued() reports its refusal.
    const int rc = request(std::move(load));
    if (rc < 0)
        throw AppError(errorText(rc));
    // Added after the request was accepted, so a refusal leaves nothing open. The reply cannot be
    // missed: it is read by drainEvents(), which runs later on this same thread.
    m_entries.push_back(kPendingEntry);
    setOwnStatus(kConnecting);
    m_lastProgress.restart();
    m_watchdog.start();
}

// Unlike cancel(), this also ends a loaded stream, and it sends the stop even when nothing is
// open.
void MpvPlayer::stop()
{
    ++m_generation;
    clearOpen();
    if (m_status == kConnecting)
        setOwnStatus(QString());
    stopPlayback(true);
}

// The order of the tests decides overlapping states: a paused stream whose cache has run dry is
// Paused, while an entry still loading is Waiting even if pause is set.
int MpvPlayer::playState()
{
    if (m_entries.empty())
        return Stopped;
    if (!m_entryLoaded)
        return Waiting;
    if (m_pause)
        return Paused;
    if (!m_restarted || m_pausedForCache)
        return Waiting;
    return Playing;
}

void MpvPlayer::setEnableContextMenu(bool enable)
{
    // There is no menu of our own; right clicks go to the pane either way.
    m_contextMenuEnabled = enable;
}

void MpvPlayer::setMute(bool mute)
{
    Request set;
    // The local flag may go out of scope after the call, as libmpv copies the value before
    // returning.
    set.send = [this, mute](uint64_t id) {
        int flag = mute ? 1 : 0;
        return mpv_set_property_async(m_mpv, id, "mute", MPV_FORMAT_FLAG, &flag);
    };
    const int rc = request(std::move(set));
    if (rc < 0)
        throw AppError(errorText(rc));
}

void MpvPlayer::setStatusText(const QString &text)
{
    setOwnStatus(text::stripPasswords(text));
}

QString MpvPlayer::statusText() const
{
    return m_status;
}

QString MpvPlayer::errorMessage() const
{
    return m_error;
}

void MpvPlayer::setStallTimeoutMs(int ms)
{
    m_stallTimeoutMs = ms;
}

QString MpvPlayer::mpvProperty(const char *name) const
{
    // A blocking read that waits for the core, unlike the observed properties. The string belongs
    // to the caller and must go back through mpv_free(); a property without a value gives a null
    // QString.
    char *value = mpv_get_property_string(m_mpv, name);
    if (!value)
        return QString();
    const QString out = QString::fromUtf8(value);
    mpv_free(value);
    return out;
}

// True means sent or queued, not applied: an error in libmpv's later reply is not looked at. The
// lambda is mutable because MPV_FORMAT_STRING takes the address of a non-const char pointer.
bool MpvPlayer::setMpvProperty(const char *name, const QString &value)
{
    Request set;
    set.send = [this, key = QByteArray(name), text = value.toUtf8()](uint64_t id) mutable {
        char *data = text.data();
        return mpv_set_property_async(m_mpv, id, key.constData(), MPV_FORMAT_STRING, &data);
    };
    return request(std::move(set)) >= 0;
}

bool MpvPlayer::mpvMute() const
{
    // Also a blocking read; a failed one counts as not muted.
    int flag = 0;
    return mpv_get_property(m_mpv, "mute", MPV_FORMAT_FLAG, &flag) >= 0 && flag;
}

// Leaves m_entries alone, so callers clear it themselves. They pass false where they have an error
// of their own to report and a throw would get in its way.
void MpvPlayer::stopPlayback(bool throwOnRefusal)
{
    Request stop;
    stop.send = [this](uint64_t id) {
        const char *args[] = {"stop", nullptr};
        return mpv_command_async(m_mpv, id, args);
    };
    const int rc = request(std::move(stop));
    if (rc < 0 && throwOnRefusal)
        throw AppError(errorText(rc));
}

int MpvPlayer::request(Request r)
{
    // An empty slot is not enough. While handleLoadReply() runs an error handler, nothing is in
    // flight but older requests may still wait; a request made by that handler must line up behind
    // them.
    if (m_inFlight != 0 || !m_requests.empty()) {
        m_requests.push_back(std::move(r));
        return 0;
    }
    return send(r);
}

int MpvPlayer::send(Request &r)
{
    // Ids start at 1, which leaves 0 free to mean that nothing is in flight.
    const uint64_t id = ++m_lastRequest;
    const int rc = r.send(id);
    // A refused request gets no reply, so it must not take the slot: the queue would wait for
    // ever.
    if (rc < 0)
        return rc;
    m_inFlight = id;
    if (r.open != 0 && r.open == m_openSerial)
        m_loadRequest = id;
    return rc;
}

// Loops because a refused request brings no reply that would call this again. The first one
// accepted fills m_inFlight and ends the loop.
void MpvPlayer::sendQueued()
{
    while (m_inFlight == 0 && !m_requests.empty()) {
        Request r = std::move(m_requests.front());
        m_requests.pop_front();
        const int rc = send(r);
        // A refused load is reported just when its open is still wanted. After stop() the serial
        // is unchanged but m_entries is empty, and after a newer open() the serial differs.
        const bool current = r.open != 0 && r.open == m_openSerial && !m_entries.empty()
                             && m_entries.front() == kPendingEntry;
        if (rc < 0 && current) {
            clearOpen();
            // Posted, so no handler can delete the player in the middle of this loop.
            postError(QStringLiteral("Cannot play %1: %2").arg(m_url, errorText(rc)));
        }
    }
}

// Forgets the current open without telling libmpv, so later events of its entries match nothing.
// The status, the last error and the last frame stay.
void MpvPlayer::clearOpen()
{
    m_entries.clear();
    m_openLoaded = false;
    m_entryLoaded = false;
    m_restarted = false;
    m_collectDetail = false;
    m_openDetail.clear();
    m_failedOpen.clear();
    m_watchdog.stop();
}

void MpvPlayer::drainEvents()
{
    // Cleared before the queue is read: a wakeup during the loop then posts another call. Cleared
    // afterwards, an event arriving just after the last read could lie unread.
    m_wakeupPosted.store(false);
    while (m_mpv) {
        // A timeout of 0 returns at once, with MPV_EVENT_NONE when the queue is empty. The event
        // and its data are valid until the next call.
        const mpv_event *event = mpv_wait_event(m_mpv, 0);
        if (event->event_id == MPV_EVENT_NONE)
            break;
        if (!handleEvent(*event))
            return;
    }
    // libmpv hands out log messages only after all other events, so a
    // failed open is reported once its messages have been read.
    if (!m_failedOpen.isEmpty()) {
        // Taken out and cleared before raising, since the handler may open another address or
        // delete the player.
        QString message = m_failedOpen;
        if (!m_openDetail.isEmpty())
            message += QStringLiteral(" (%1)").arg(m_openDetail);
        m_failedOpen.clear();
        m_collectDetail = false;
        raiseError(message);
    }
}

// Returns false when a handler deleted the player; the caller must then stop at once.
bool MpvPlayer::handleEvent(const mpv_event &event)
{
    switch (event.event_id) {
    case MPV_EVENT_START_FILE: {
        const auto *start = static_cast<const mpv_event_start_file *>(event.data);
        m_startedEntry = start->playlist_entry_id;
        // The loadfile reply named no entry, so the first one to start after it is adopted.
        if (!m_entries.empty() && m_entries.front() == kUnknownEntry)
            m_entries.front() = m_startedEntry;
        // A further entry of a playlist resets the state of the entry but not m_openLoaded, which
        // belongs to the open as a whole.
        if (!m_entries.empty() && m_entries.front() == m_startedEntry) {
            m_entryLoaded = false;
            m_restarted = false;
            m_collectDetail = true;
            m_openDetail.clear();
        }
        return true;
    }
    case MPV_EVENT_FILE_LOADED:
        // It carries no entry id: it is the entry last started.
        if (!m_entries.empty() && m_entries.front() == m_startedEntry) {
            m_entryLoaded = true;
            m_openLoaded = true;
            m_framesSinceLoad = 0;
            m_collectDetail = false;
            m_lastProgress.restart();
            tuneLoaded(); // stream tuning
        }
        return true;
    case MPV_EVENT_PLAYBACK_RESTART:
        // This event also follows each seek; m_started keeps checkStarted() from announcing the
        // same open twice.
        if (m_entryLoaded) {
            m_restarted = true;
            m_lastProgress.restart();
            return checkStarted();
        }
        return true;
    case MPV_EVENT_END_FILE:
        return handleEndFile(event);
    case MPV_EVENT_COMMAND_REPLY:
    case MPV_EVENT_SET_PROPERTY_REPLY: {
        if (event.reply_userdata == 0 || event.reply_userdata != m_inFlight)
            return true;
        // Freed before the reply is handled, so that a handler's own request can go out at once if
        // none is waiting. sendQueued() below then finds the slot taken and does nothing.
        m_inFlight = 0;
        if (event.event_id == MPV_EVENT_COMMAND_REPLY && event.reply_userdata == m_loadRequest) {
            QPointer<MpvPlayer> alive(this);
            handleLoadReply(event);
            if (!alive)
                return false;
        }
        sendQueued();
        return true;
    }
    case MPV_EVENT_GET_PROPERTY_REPLY:
        tuneReply(event); // stream tuning
        return true;
    case MPV_EVENT_PROPERTY_CHANGE: {
        const auto *prop = static_cast<const mpv_event_property *>(event.data);
        // The format is tested first, because a property without a value has no data to read.
        const bool flag = prop->format == MPV_FORMAT_FLAG && *static_cast<int *>(prop->data);
        switch (event.reply_userdata) {
        case ObservedPause:
            // The time spent paused must not count towards a stall.
            if (m_pause && !flag)
                m_lastProgress.restart();
            m_pause = flag;
            break;
        case ObservedPausedForCache:
            m_pausedForCache = flag;
            break;
        case ObservedVideo:
            m_videoTrack = prop->format == MPV_FORMAT_INT64;
            // The last thing a start waits for may be this news: without a video track no frame is
            // needed.
            return checkStarted();
        case ObservedImage:
            m_imageTrack = flag;
            break;
        case ObservedAudio:
            m_audioTrack = prop->format == MPV_FORMAT_INT64;
            break;
        case ObservedCache:
            tuneCache(*prop); // stream tuning
            break;
        case ObservedTimePos: {
            // No position is kept as -1. Any change counts as progress, backwards too, while the
            // same value told again does not.
            const double pos = prop->format == MPV_FORMAT_DOUBLE ? *static_cast<double *>(prop->data) : -1.0;
            if (pos != m_timePos) {
                m_timePos = pos;
                m_lastProgress.restart();
            }
            break;
        }
        default:
            break;
        }
        return true;
    }
    case MPV_EVENT_LOG_MESSAGE: {
        // Keep the first word of the network or file layer on why an open
        // fails ("HTTP error 404 Not Found").
        const auto *msg = static_cast<const mpv_event_log_message *>(event.data);
        if (m_collectDetail && m_openDetail.isEmpty()
            && (std::strcmp(msg->prefix, "ffmpeg") == 0 || std::strcmp(msg->prefix, "file") == 0
                || std::strcmp(msg->prefix, "stream") == 0))
            m_openDetail = media::trimDescription(QString::fromUtf8(msg->text));
        return true;
    }
    default:
        return true;
    }
}

// The reply to the current open's loadfile: it names the entry to follow.
void MpvPlayer::handleLoadReply(const mpv_event &event)
{
    // After a stop or cancel the entry is gone, and a late reply has nothing to update.
    if (m_entries.empty() || m_entries.front() != kPendingEntry)
        return;
    if (event.error < 0) {
        const QString message = QStringLiteral("Cannot play %1: %2").arg(m_url, errorText(event.error));
        // Cleared before the handler runs, as the handler may call open() and its new state must
        // not be wiped.
        clearOpen();
        raiseError(message);
        return;
    }
    const mpv_node &result = static_cast<const mpv_event_command *>(event.data)->result;
    // Stands until the loop finds an id; if the reply has none, the next START_FILE fills it in.
    m_entries.front() = kUnknownEntry;
    if (result.format == MPV_FORMAT_NODE_MAP) {
        for (int i = 0; i < result.u.list->num; ++i) {
            const mpv_node &value = result.u.list->values[i];
            if (std::strcmp(result.u.list->keys[i], "playlist_entry_id") == 0 && value.format == MPV_FORMAT_INT64)
                m_entries.front() = value.u.int64;
        }
    }
}

bool MpvPlayer::handleEndFile(const mpv_event &event)
{
    const auto *end = static_cast<const mpv_event_end_file *>(event.data);
    if (m_entries.empty() || end->playlist_entry_id != m_entries.front())
        return true; // an earlier open, or one we stopped
    switch (end->reason) {
    case MPV_END_FILE_REASON_EOF: {
        m_entries.pop_front();
        m_entryLoaded = false;
        m_restarted = false;
        if (!m_entries.empty())
            return true; // the next entry of the playlist follows
        // The handler comes last, with the open already cleared, so it can open the next address
        // itself.
        clearOpen();
        QPointer<MpvPlayer> alive(this);
        raiseEndOfStream();
        return !alive.isNull();
    }
    case MPV_END_FILE_REASON_ERROR: {
        const bool more = m_entries.size() > 1;
        // clearOpen() wipes the reason gathered so far, so it is saved here and put back below.
        // Collecting goes on as before, because the log lines that explain the failure may still
        // be unread.
        const bool collect = m_collectDetail;
        const QString detail = m_openDetail;
        clearOpen();
        if (more) {
            // Do not go on with the rest of the playlist.
            stopPlayback(false);
        }
        // Not raised here: drainEvents() does so once the queue is empty, with the reason added.
        m_failedOpen = QStringLiteral("Cannot play %1: %2").arg(m_url, errorText(end->error));
        m_collectDetail = collect;
        m_openDetail = detail;
        return true;
    }
    case MPV_END_FILE_REASON_REDIRECT:
        // A playlist: its entries took the place of this one.
        m_entries.pop_front();
        // Runs from the last to the first so that push_front leaves them in playing order: with
        // first id 7 and 3 entries it pushes 9, 8, 7, and the list starts 7, 8, 9.
        for (int i = end->playlist_insert_num_entries - 1; i >= 0; --i)
            m_entries.push_front(end->playlist_insert_id + i);
        if (m_entries.empty()) {
            const QString message = QStringLiteral("Cannot play %1: the playlist is empty").arg(m_url);
            clearOpen();
            QPointer<MpvPlayer> alive(this);
            raiseError(message);
            return !alive.isNull();
        }
        return true;
    default:
        // Stopped or replaced by us.
        clearOpen();
        return true;
    }
}

void MpvPlayer::renderFrame()
{
    // Cleared before the update, so a frame announced from now on posts a new call.
    m_renderPosted.store(false);
    if (!m_render || !(mpv_render_context_update(m_render) & MPV_RENDER_UPDATE_FRAME))
        return;

    // The render call would otherwise wait for the frame's display time and hold up the GUI
    // thread.
    int noBlock = 0;
    // A hidden pane still takes each frame off libmpv without drawing it, so playback, the start
    // and the stall watch carry on as if it were shown.
    if (!isVisible()) {
        int skip = 1;
        mpv_render_param params[] = {
            {MPV_RENDER_PARAM_SKIP_RENDERING, &skip},
            {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &noBlock},
            {MPV_RENDER_PARAM_INVALID, nullptr},
        };
        mpv_render_context_render(m_render, params);
        noteFrame();
        return;
    }

    const qreal ratio = devicePixelRatio();
    // In device pixels, so the picture is sharp on a scaled screen; at least 16 even for a
    // collapsed pane.
    const int w = qMax(16, qRound(width() * ratio));
    const int h = qMax(16, qRound(height() * ratio));
    // Rounds the row up to a multiple of 64 bytes: 100 pixels need 400, and (400 + 63) & ~63 gives
    // 448. This also makes the whole size a multiple of the alignment, as std::aligned_alloc
    // demands.
    size_t stride = (size_t(w) * 4 + 63) & ~size_t(63);
    std::unique_ptr<unsigned char, AlignedFree> buffer;
    const bool sameSize = m_buffer && m_frame.width() == w && m_frame.height() == h
                          && m_frame.devicePixelRatio() == ratio;
    // A new size gets a buffer of its own, so the old picture stays whole if the allocation or the
    // drawing fails.
    if (!sameSize) {
        buffer.reset(static_cast<unsigned char *>(std::aligned_alloc(64, stride * size_t(h))));
        if (!buffer)
            return;
    }
    unsigned char *pixels = sameSize ? m_buffer.get() : buffer.get();

    int size[2] = {w, h};
    // Blue, green, red and an unused byte in memory, which is how Format_RGB32 lies on a
    // little-endian machine.
    char format[] = "bgr0";
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_SW_SIZE, size},
        {MPV_RENDER_PARAM_SW_FORMAT, format},
        {MPV_RENDER_PARAM_SW_STRIDE, &stride},
        {MPV_RENDER_PARAM_SW_POINTER, pixels},
        {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &noBlock},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    if (mpv_render_context_render(m_render, params) >= 0) {
        // The fourth byte is left undefined; Qt wants it opaque.
        for (int y = 0; y < h; ++y) {
            // Rows are found by the stride, not by the width, because padding may follow the
            // pixels.
            auto *line = reinterpret_cast<quint32 *>(pixels + size_t(y) * stride);
            for (int x = 0; x < w; ++x)
                line[x] |= 0xff000000u;
        }
        if (!sameSize) {
            // This QImage does not copy the pixels, so m_buffer must outlive it. m_frame moves to
            // the new memory first, and the old buffer is freed by the assignment to m_buffer
            // after that.
            m_frame = QImage(pixels, w, h, qsizetype(stride), QImage::Format_RGB32);
            m_frame.setDevicePixelRatio(ratio);
            m_buffer = std::move(buffer);
        }
        update();
    }
    // Comes last: the start handler it may call can delete the player.
    noteFrame();
}

// Its callers must not touch the player afterwards, since the result of checkStarted() is not
// passed on.
void MpvPlayer::noteFrame()
{
    ++m_framesRendered;
    ++m_framesSinceLoad;
    m_lastProgress.restart();
    checkStarted();
}

// Started once playback began (libmpv draws the first frame before it
// says so) with a frame drawn since the load, or with no video at all.
// Frames drawn right after a change of file may still be the old file's.
bool MpvPlayer::checkStarted()
{
    if (m_started || !m_restarted || (m_videoTrack && m_framesSinceLoad == 0))
        return true;
    QPointer<MpvPlayer> alive(this);
    raiseStarted();
    return !alive.isNull();
}

void MpvPlayer::checkStall()
{
    tuneTick(); // stream tuning

    // A still image is shown for a while with its position standing still.
    const bool stillImage = m_imageTrack && !m_audioTrack;
    // In these states no progress is expected, so the clock is kept at zero. Waiting for the cache
    // is not among them: a stream that stays dry is the stall looked for here.
    if (m_entries.empty() || !m_entryLoaded || m_pause || stillImage) {
        m_lastProgress.restart();
        return;
    }
    if (m_lastProgress.elapsed() < m_stallTimeoutMs)
        return;
    // Also stops the watchdog, so one stall is reported once, and makes the END_FILE of the stop
    // below go unnoticed.
    clearOpen();
    stopPlayback(false);
    raiseError(kStalled);
}

// --- Stream tuning (StreamTuning.h): the player's side ---------------------

namespace {

// Answers to the questions asked once a stream is loaded.
constexpr uint64_t kTuningReply = uint64_t(1) << 62;

// The figures of "demuxer-cache-state" the tuner looks at.
media::CacheState cacheState(const mpv_node &node)
{
    // A figure that is absent, or has another format, keeps the default of CacheState.
    media::CacheState out;
    if (node.format != MPV_FORMAT_NODE_MAP)
        return out;
    for (int i = 0; i < node.u.list->num; ++i) {
        const char *key = node.u.list->keys[i];
        const mpv_node &value = node.u.list->values[i];
        if (value.format == MPV_FORMAT_DOUBLE && std::strcmp(key, "cache-duration") == 0)
            out.backlog = value.u.double_;
        else if (value.format == MPV_FORMAT_DOUBLE && std::strcmp(key, "cache-end") == 0)
            out.end = value.u.double_;
        else if (value.format == MPV_FORMAT_NODE_ARRAY && std::strcmp(key, "seekable-ranges") == 0
                 && value.u.list->num > 0) {
            // The last range in the list is the one looked at; its "end" is read if the entry is a
            // map.
            const mpv_node &last = value.u.list->values[value.u.list->num - 1];
            for (int j = 0; last.format == MPV_FORMAT_NODE_MAP && j < last.u.list->num; ++j)
                if (std::strcmp(last.u.list->keys[j], "end") == 0 && last.u.list->values[j].format == MPV_FORMAT_DOUBLE)
                    out.seekableEnd = last.u.list->values[j].u.double_;
        }
    }
    return out;
}

// A clock that never goes back, whatever happens to the system time. The differences between two
// readings are what has meaning.
qint64 steadyMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

// Once loaded, a stream whose kind the address left open shows what it is.
void MpvPlayer::tuneLoaded()
{
    if (!m_tuner.loaded())
        return;
    // Bit 62 marks a tuning question, the two lowest bits say which one, and the generation lies
    // between. Generation 5 gives 20, 21 and 22 besides the mark; in the reply 21 >> 2 is 5 again
    // and 21 & 3 is 1, "seekable".
    const uint64_t ask = kTuningReply | (m_tuner.generation() << 2);
    // Sent past request(): reads change nothing, need no turn in the queue and are answered by an
    // event type of their own.
    mpv_get_property_async(m_mpv, ask, "file-format", MPV_FORMAT_STRING);
    mpv_get_property_async(m_mpv, ask | 1, "seekable", MPV_FORMAT_FLAG);
    mpv_get_property_async(m_mpv, ask | 2, "file-size", MPV_FORMAT_INT64);
}

// The answers asked for by tuneLoaded(), if still current.
void MpvPlayer::tuneReply(const mpv_event &event)
{
    const auto *prop = static_cast<const mpv_event_property *>(event.data);
    // An answer about an earlier stream carries another generation and is dropped.
    if ((event.reply_userdata & kTuningReply) == 0
        || ((event.reply_userdata & ~kTuningReply) >> 2) != m_tuner.generation())
        return;
    // A property libmpv does not have comes back as an error.
    const bool known = event.error >= 0;
    switch (event.reply_userdata & 3) {
    case 0:
        applyTuning(m_tuner.noteFileFormat(known && prop->format == MPV_FORMAT_STRING
                                               ? QString::fromUtf8(*static_cast<char **>(prop->data))
                                               : QString()));
        break;
    case 1:
        // A failed read counts as not seekable; the data is looked at just when the read succeeded
        // with the right format.
        applyTuning(m_tuner.noteSeekable(known && prop->format == MPV_FORMAT_FLAG && *static_cast<int *>(prop->data)));
        break;
    default:
        // What counts is whether there is a size, not how large it is.
        applyTuning(m_tuner.noteSized(known && prop->format == MPV_FORMAT_INT64));
        break;
    }
}

// A live stream must not fall behind.
void MpvPlayer::tuneCache(const mpv_event_property &prop)
{
    // Cache news that comes before the entry has loaded is left out.
    if (prop.format == MPV_FORMAT_NODE && m_entryLoaded)
        applyTuning(m_tuner.noteCache(steadyMs(), cacheState(*static_cast<mpv_node *>(prop.data)), m_timePos));
}

// A cache that stays put sends no news: look again now and then.
void MpvPlayer::tuneTick()
{
    if (m_entryLoaded)
        applyTuning(m_tuner.tick(steadyMs(), m_timePos));
}

// Carries out what the tuner decided, in order with the rest.
void MpvPlayer::applyTuning(const media::TuningStep &step)
{
    // Properties go first, then the reload of the sound output, so that it reopens with the new
    // values, and the seek last. Refusals are not reported.
    for (const auto &[name, value] : step.set) {
        Request set;
        // Copies, because the step may be gone by the time a queued request is sent.
        set.send = [this, name, text = value](uint64_t id) mutable {
            char *data = text.data();
            return mpv_set_property_async(m_mpv, id, name.constData(), MPV_FORMAT_STRING, &data);
        };
        request(std::move(set));
    }
    if (step.reloadAudio) {
        Request reload;
        reload.send = [this](uint64_t id) {
            const char *args[] = {"ao-reload", nullptr};
            return mpv_command_async(m_mpv, id, args);
        };
        request(std::move(reload));
    }
    // A negative position means no seek; 0 is a real target.
    if (step.seekTo >= 0) {
        Request seek;
        // Plain decimals with three places and no exponent: 12.3456 is sent as 12.346.
        seek.send = [this, to = QByteArray::number(step.seekTo, 'f', 3)](uint64_t id) {
            const char *args[] = {"seek", to.constData(), "absolute+exact", nullptr};
            return mpv_command_async(m_mpv, id, args);
        };
        request(std::move(seek));
    }
}

// Reports from the event loop instead of from inside the caller. If open(), stop() or cancel()
// runs before then, the generation has moved on and the message is dropped.
void MpvPlayer::postError(const QString &message)
{
    const quint64 generation = m_generation;
    QMetaObject::invokeMethod(
        this,
        [this, generation, message] {
            if (generation == m_generation)
                raiseError(message);
        },
        Qt::QueuedConnection);
}

void MpvPlayer::raiseError(const QString &message)
{
    // Stored before the handler runs, so that errorMessage() already gives this text inside it.
    m_error = text::stripPasswords(media::trimDescription(message));
    setOwnStatus(m_error);
    // A copy is called, because the handler may delete the player or replace OnError while it
    // runs. Nothing of the player is touched after the call.
    const auto handler = OnError;
    if (handler)
        handler(this);
}

void MpvPlayer::raiseEndOfStream()
{
    const auto handler = OnEndOfStream;
    if (handler)
        handler(this, 0);
}

void MpvPlayer::raiseStarted()
{
    // Set before the handler, so that a checkStarted() reached from inside it does not announce
    // the start again.
    m_started = true;
    setOwnStatus(QString());
    const auto handler = OnPlaybackStarted;
    if (handler)
        handler(this);
}

void MpvPlayer::setOwnStatus(const QString &text)
{
    // The same text again costs no repaint.
    if (text == m_status)
        return;
    m_status = text;
    update();
}

void MpvPlayer::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Covers the bars beside the picture, and the whole pane before the first frame.
    painter.fillRect(rect(), Qt::black);
    if (!m_frame.isNull()) {
        // Same aspect as when it was drawn, even if the pane changed since.
        const QSize fitted = m_frame.size().scaled(size(), Qt::KeepAspectRatio);
        // Centres the fitted picture: a 640x360 frame in a 400x300 pane becomes 400x225 and starts
        // at y = 37.
        const QRect target(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, m_frame);
    }
    if (!m_status.isEmpty()) {
        QFont small = font();
        // A twelfth of the height, held between 9 and 12 pixels: a pane 120 high gets 10.
        small.setPixelSize(qBound(9, height() / 12, 12));
        painter.setFont(small);
        const QFontMetrics metrics(small);
        const int stripHeight = metrics.height() + 4;
        // A half-transparent strip along the bottom edge, one line high, so the text stays
        // readable over any picture. Text too long for it is cut with an ellipsis.
        const QRect strip(0, height() - stripHeight, width(), stripHeight);
        painter.fillRect(strip, QColor(0, 0, 0, 160));
        painter.setPen(Qt::white);
        const QRect textRect = strip.adjusted(4, 0, -4, 0);
        painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                         metrics.elidedText(m_status, Qt::ElideRight, textRect.width()));
    }
}

MediaPlayer *MpvPlayerFactory::create(QWidget *parent, bool initialMute)
{
    // Passes on the AppError of the constructor when libmpv cannot be set up.
    return new MpvPlayer(parent, initialMute);
}
