#include "pane/MpvPlayer.h"

#include "stream/MediaAddress.h"
#include "platform/media/MpvHandle.h"
#include "platform/media/MpvView.h"
#include "platform/text/AppError.h"
#include "platform/text/Log.h"
#include "platform/text/Text.h"

#include <QPointer>

#include <cstring>

namespace {

const QString kConnecting = QStringLiteral("Connecting...");

enum Observed : uint64_t {
    ObservedPause = 1,
    ObservedPausedForCache,
    ObservedTimePos,
    ObservedVideo,
    ObservedImage,
    ObservedAudio,
    // The stream's details, for the user.
    ObservedWidth,
    ObservedHeight,
    ObservedVideoFormat,
    ObservedFps,
    ObservedContainerFps,
    ObservedVideoBitrate,
    ObservedAudioCodec,
    // How far a live stream lags behind (StreamTuning.h).
    ObservedCache,
};

// Answers to what the tuner asks once a stream is loaded: the question in
// the low two bits, the tuner's generation above them.
constexpr uint64_t kTuningReply = uint64_t(1) << 62;

bool isFlag(const mpv_event_property *prop)
{
    return prop->format == MPV_FORMAT_FLAG && *static_cast<int *>(prop->data);
}

} // namespace

MpvPlayer::MpvPlayer(QWidget *parent, bool initialMute)
    : MediaPlayer(parent), m_mpv(std::make_unique<MpvHandle>(initialMute))
{
    setFocusPolicy(Qt::NoFocus);
    setContextMenuPolicy(Qt::NoContextMenu);
    // Black where the picture was while it is lent out.
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    setAutoFillBackground(true);
    m_clock.start();

    m_view = new MpvView(m_mpv->renderContext(), this);
    m_view->setObjectName(QStringLiteral("View"));
    connect(m_mpv.get(), &MpvHandle::frameReady, m_view, &MpvView::renderFrame);
    connect(m_view, &MpvView::frameShown, this, &MpvPlayer::onFrame);
    connect(m_mpv.get(), &MpvHandle::eventArrived, this, &MpvPlayer::onEvent);
    connect(m_mpv.get(), &MpvHandle::loadReplied, this, &MpvPlayer::onLoadReplied);
    connect(m_mpv.get(), &MpvHandle::drained, this, &MpvPlayer::onDrained);
    connect(m_mpv.get(), &MpvHandle::snapshotReplied, this, &MpvPlayer::onSnapshot);
    connect(m_view, &MpvView::redrawWanted, this, &MpvPlayer::onRedrawWanted);
    connect(m_view, &MpvView::pressed, this, [this] { emit clicked(this); });
    connect(m_view, &MpvView::doubleClicked, this, [this] { emit doubleClicked(this); });
    connect(m_view, &MpvView::menuWanted, this, [this](const QPoint &at) { emit contextMenuRequested(this, at); });

    // Observed rather than read: a blocking read from this (render) thread
    // can stall libmpv while it waits for a frame to be drawn.
    mpv_handle *mpv = m_mpv->handle();
    mpv_observe_property(mpv, ObservedPause, "pause", MPV_FORMAT_FLAG);
    mpv_observe_property(mpv, ObservedPausedForCache, "paused-for-cache", MPV_FORMAT_FLAG);
    mpv_observe_property(mpv, ObservedTimePos, "time-pos", MPV_FORMAT_DOUBLE);
    mpv_observe_property(mpv, ObservedVideo, "current-tracks/video/id", MPV_FORMAT_INT64);
    mpv_observe_property(mpv, ObservedImage, "current-tracks/video/image", MPV_FORMAT_FLAG);
    mpv_observe_property(mpv, ObservedAudio, "current-tracks/audio/id", MPV_FORMAT_INT64);
    mpv_observe_property(mpv, ObservedWidth, "video-params/w", MPV_FORMAT_INT64);
    mpv_observe_property(mpv, ObservedHeight, "video-params/h", MPV_FORMAT_INT64);
    mpv_observe_property(mpv, ObservedVideoFormat, "video-format", MPV_FORMAT_STRING);
    mpv_observe_property(mpv, ObservedFps, "estimated-vf-fps", MPV_FORMAT_DOUBLE);
    mpv_observe_property(mpv, ObservedContainerFps, "container-fps", MPV_FORMAT_DOUBLE);
    mpv_observe_property(mpv, ObservedVideoBitrate, "video-bitrate", MPV_FORMAT_DOUBLE);
    mpv_observe_property(mpv, ObservedAudioCodec, "audio-codec-name", MPV_FORMAT_STRING);
    mpv_observe_property(mpv, ObservedCache, "demuxer-cache-state", MPV_FORMAT_NODE);

    m_watchdog.setInterval(1000);
    connect(&m_watchdog, &QTimer::timeout, this, &MpvPlayer::onTick);
}

MpvPlayer::~MpvPlayer()
{
    m_watchdog.stop();
    // A view still lent out goes with the player.
    if (m_view->parent() != this)
        delete m_view;
    // The core goes first: no frame or event reaches the view after this.
    m_mpv.reset();
}

mpv_handle *MpvPlayer::handle() const
{
    return m_mpv->handle();
}

void MpvPlayer::resizeEvent(QResizeEvent *event)
{
    MediaPlayer::resizeEvent(event);
    if (m_view->parent() == this)
        m_view->setGeometry(rect());
}

QString MpvPlayer::describe() const
{
    const QString pane = parentWidget() ? parentWidget()->objectName() : objectName();
    return QStringLiteral("%1 %2").arg(pane, text::stripPasswords(m_tracker.url()));
}

void MpvPlayer::cancel()
{
    ++m_generation;
    // A playing stream stays; anything short of that is let go.
    if (!m_tracker.isOpen() || m_tracker.playState() == PlayState::Playing)
        return;
    qCDebug(lcMedia) << "cancel" << describe() << m_tracker.playState();
    letGo();
    stopPlayback(true);
}

void MpvPlayer::open(const QString &url)
{
    ++m_generation;
    const bool wasOpen = m_tracker.isOpen();
    letGo();

    const stream::ResolvedAddress address = stream::resolveAddress(url);
    if (address.target.isEmpty()) {
        qCDebug(lcMedia) << "refused" << text::stripPasswords(url) << address.error;
        if (wasOpen)
            stopPlayback(false);
        postError(address.error);
        return;
    }
    m_tuner.open(address.target, address.rtsp);
    const int rc = m_mpv->loadFile(address.target.toUtf8(), m_tuner.loadOptions(), ++m_openSerial);
    if (rc < 0)
        throw AppError(MpvHandle::errorText(rc));
    m_tracker.opened(url, m_clock.elapsed());
    qCDebug(lcMedia) << "open" << describe();
    m_view->setStatusText(kConnecting);
    m_watchdog.start();
}

void MpvPlayer::stop()
{
    ++m_generation;
    qCDebug(lcMedia) << "stop" << describe();
    letGo();
    stopPlayback(true);
}

stream::PlayState MpvPlayer::playState()
{
    return m_tracker.playState();
}

void MpvPlayer::setEnableContextMenu(bool enable)
{
    // There is no menu of libmpv's; the picture tells of right clicks
    // either way (contextMenuRequested).
    m_contextMenuEnabled = enable;
}

void MpvPlayer::setMute(bool mute)
{
    const int rc = m_mpv->setFlag("mute", mute);
    if (rc < 0)
        throw AppError(MpvHandle::errorText(rc));
}

void MpvPlayer::setStatusText(const QString &text)
{
    m_view->setStatusText(text::stripPasswords(text));
}

QString MpvPlayer::statusText() const
{
    return m_view->statusText();
}

QString MpvPlayer::errorMessage() const
{
    return m_error;
}

QWidget *MpvPlayer::picture() const
{
    return m_view;
}

bool MpvPlayer::hasPicture() const
{
    return m_tracker.showsVideo();
}

QString MpvPlayer::streamDetails() const
{
    return m_details.describe();
}

quint64 MpvPlayer::takeSnapshot()
{
    const int rc = m_mpv->takeSnapshot(++m_snapshotSerial);
    if (rc < 0)
        throw AppError(MpvHandle::errorText(rc));
    return m_snapshotSerial;
}

void MpvPlayer::onSnapshot(quint64 tag, int error, const QImage &image)
{
    QString why;
    if (error < 0)
        why = MpvHandle::errorText(error);
    else if (image.isNull())
        why = QStringLiteral("the picture came in a form that cannot be read");
    emit snapshotTaken(this, tag, image, why);
}

// Moved or resized view: draw the frame again at the new size at once, if
// there is one to draw (libmpv draws black when there is none).
void MpvPlayer::onRedrawWanted()
{
    if (hasPicture())
        m_view->redraw();
}

bool MpvPlayer::noteDetail(uint64_t property, const mpv_event_property *prop)
{
    const bool isInt = prop->format == MPV_FORMAT_INT64;
    const bool isDouble = prop->format == MPV_FORMAT_DOUBLE;
    const bool isText = prop->format == MPV_FORMAT_STRING;
    const qint64 number = isInt ? *static_cast<int64_t *>(prop->data) : 0;
    const double real = isDouble ? *static_cast<double *>(prop->data) : 0.0;
    const QString text = isText ? QString::fromUtf8(*static_cast<char **>(prop->data)) : QString();
    stream::StreamDetails d = m_details;
    switch (property) {
    case ObservedWidth: d.width = int(qBound(qint64(0), number, qint64(1) << 20)); break;
    case ObservedHeight: d.height = int(qBound(qint64(0), number, qint64(1) << 20)); break;
    case ObservedVideoFormat: d.videoFormat = text; break;
    case ObservedFps: d.fps = real; break;
    case ObservedContainerFps: d.containerFps = real; break;
    case ObservedVideoBitrate: d.videoBitrate = real; break;
    case ObservedAudioCodec: d.audioCodec = text; break;
    default: return false;
    }
    if (!(d == m_details)) {
        m_details = d;
        m_view->setToolTip(m_details.describe());
    }
    return true;
}

void MpvPlayer::setStallTimeoutMs(int ms)
{
    m_tracker.setStallTimeoutMs(ms);
}

int MpvPlayer::stallTimeoutMs() const
{
    return int(m_tracker.stallTimeoutMs());
}

bool MpvPlayer::setMpvProperty(const char *name, const QString &value)
{
    return m_mpv->setString(name, value) >= 0;
}

bool MpvPlayer::requestsDone() const
{
    return m_mpv->idle();
}

qint64 MpvPlayer::framesRendered() const
{
    return m_view->framesRendered();
}

void MpvPlayer::letGo()
{
    m_tracker.clear();
    m_watchdog.stop();
    if (m_view->statusText() == kConnecting)
        m_view->setStatusText(QString());
}

void MpvPlayer::stopPlayback(bool throwOnRefusal)
{
    const int rc = m_mpv->stopPlayback();
    if (rc < 0 && throwOnRefusal)
        throw AppError(MpvHandle::errorText(rc));
}

void MpvPlayer::onEvent(const mpv_event *event)
{
    using stream::PlayerEvent;
    PlayerEvent e;
    e.now = m_clock.elapsed();
    switch (event->event_id) {
    case MPV_EVENT_START_FILE:
        e.kind = PlayerEvent::StartFile;
        e.entry = static_cast<const mpv_event_start_file *>(event->data)->playlist_entry_id;
        break;
    case MPV_EVENT_FILE_LOADED:
        e.kind = PlayerEvent::FileLoaded;
        feed(e);
        if (m_tracker.entryLoaded())
            tuneLoaded();
        return;
    case MPV_EVENT_GET_PROPERTY_REPLY: tuneReply(*event); return;
    case MPV_EVENT_PLAYBACK_RESTART: e.kind = PlayerEvent::PlaybackRestart; break;
    case MPV_EVENT_END_FILE: {
        const auto *end = static_cast<const mpv_event_end_file *>(event->data);
        e.kind = PlayerEvent::EndFile;
        e.entry = end->playlist_entry_id;
        switch (end->reason) {
        case MPV_END_FILE_REASON_EOF: e.reason = PlayerEvent::Eof; break;
        case MPV_END_FILE_REASON_ERROR:
            e.reason = PlayerEvent::Error;
            e.text = MpvHandle::errorText(end->error);
            break;
        case MPV_END_FILE_REASON_REDIRECT:
            e.reason = PlayerEvent::Redirect;
            e.insertId = end->playlist_insert_id;
            e.insertCount = end->playlist_insert_num_entries;
            break;
        case MPV_END_FILE_REASON_QUIT: e.reason = PlayerEvent::Quit; break;
        default: e.reason = PlayerEvent::Stop; break;
        }
        break;
    }
    case MPV_EVENT_PROPERTY_CHANGE: {
        const auto *prop = static_cast<const mpv_event_property *>(event->data);
        if (noteDetail(event->reply_userdata, prop))
            return;
        if (event->reply_userdata == ObservedCache) {
            tuneCache(*prop);
            return;
        }
        e.flag = isFlag(prop);
        switch (event->reply_userdata) {
        case ObservedPause: e.kind = PlayerEvent::Pause; break;
        case ObservedPausedForCache:
            e.kind = PlayerEvent::PausedForCache;
            if (e.flag && m_tracker.isOpen())
                qCDebug(lcMedia) << "waiting for data" << describe();
            break;
        case ObservedTimePos:
            e.kind = PlayerEvent::Progress;
            m_timePos = prop->format == MPV_FORMAT_DOUBLE ? *static_cast<double *>(prop->data) : -1.0;
            break;
        case ObservedVideo:
            e.kind = PlayerEvent::VideoTrack;
            e.flag = prop->format == MPV_FORMAT_INT64;
            break;
        case ObservedImage: e.kind = PlayerEvent::ImageTrack; break;
        case ObservedAudio:
            e.kind = PlayerEvent::AudioTrack;
            e.flag = prop->format == MPV_FORMAT_INT64;
            break;
        default: return;
        }
        break;
    }
    case MPV_EVENT_LOG_MESSAGE: {
        const auto *msg = static_cast<const mpv_event_log_message *>(event->data);
        const QString line = QString::fromUtf8(msg->text).trimmed();
        qCDebug(lcMedia).noquote() << "libmpv" << msg->prefix << describe() << text::stripPasswords(line);
        if (std::strcmp(msg->prefix, "ffmpeg") != 0 && std::strcmp(msg->prefix, "file") != 0
            && std::strcmp(msg->prefix, "stream") != 0)
            return;
        e.kind = PlayerEvent::Detail;
        e.text = line;
        break;
    }
    default: return;
    }
    feed(e);
}

void MpvPlayer::onLoadReplied(quint64 open, int error, qint64 entry)
{
    if (open != m_openSerial)
        return;
    apply(m_tracker.loadReplied(error >= 0, MpvHandle::errorText(error), entry));
}

void MpvPlayer::onDrained()
{
    apply(m_tracker.drained());
}

void MpvPlayer::onFrame()
{
    stream::PlayerEvent e;
    e.kind = stream::PlayerEvent::Frame;
    e.now = m_clock.elapsed();
    feed(e);
}

void MpvPlayer::onTick()
{
    if (m_tracker.entryLoaded())
        applyTuning(m_tuner.tick(m_clock.elapsed(), m_timePos));
    stream::PlayerEvent e;
    e.kind = stream::PlayerEvent::Tick;
    e.now = m_clock.elapsed();
    feed(e);
}

// The figures of "demuxer-cache-state" the tuner looks at.
static stream::CacheState cacheState(const mpv_node &node)
{
    const auto number = [](const mpv_node *value) {
        return value && value->format == MPV_FORMAT_DOUBLE ? value->u.double_ : -1.0;
    };
    stream::CacheState out;
    out.backlog = number(mpvMapValue(node, "cache-duration"));
    out.end = number(mpvMapValue(node, "cache-end"));
    const mpv_node *ranges = mpvMapValue(node, "seekable-ranges");
    if (ranges && ranges->format == MPV_FORMAT_NODE_ARRAY && ranges->u.list->num > 0)
        out.seekableEnd = number(mpvMapValue(ranges->u.list->values[ranges->u.list->num - 1], "end"));
    return out;
}

// Once loaded, a stream whose kind the address left open shows what it is.
void MpvPlayer::tuneLoaded()
{
    if (!m_tuner.loaded())
        return;
    const uint64_t ask = kTuningReply | (m_tuner.generation() << 2);
    mpv_handle *mpv = m_mpv->handle();
    mpv_get_property_async(mpv, ask, "file-format", MPV_FORMAT_STRING);
    mpv_get_property_async(mpv, ask | 1, "seekable", MPV_FORMAT_FLAG);
    mpv_get_property_async(mpv, ask | 2, "file-size", MPV_FORMAT_INT64);
}

// The answers asked for by tuneLoaded(), if still current.
void MpvPlayer::tuneReply(const mpv_event &event)
{
    const auto *prop = static_cast<const mpv_event_property *>(event.data);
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
        applyTuning(m_tuner.noteSeekable(known && prop->format == MPV_FORMAT_FLAG && *static_cast<int *>(prop->data)));
        break;
    default: applyTuning(m_tuner.noteSized(known && prop->format == MPV_FORMAT_INT64)); break;
    }
}

// A live stream must not fall behind.
void MpvPlayer::tuneCache(const mpv_event_property &prop)
{
    if (prop.format == MPV_FORMAT_NODE && m_tracker.entryLoaded())
        applyTuning(m_tuner.noteCache(m_clock.elapsed(), cacheState(*static_cast<mpv_node *>(prop.data)), m_timePos));
}

// Carries out what the tuner decided, in order with the other requests.
void MpvPlayer::applyTuning(const stream::TuningStep &step)
{
    for (const auto &[name, value] : step.set)
        m_mpv->setString(name.constData(), QString::fromUtf8(value));
    if (step.reloadAudio)
        m_mpv->command({QByteArrayLiteral("ao-reload")});
    if (step.seekTo >= 0) {
        qCDebug(lcMedia) << "to the live edge" << describe() << step.seekTo;
        m_mpv->command(
            {QByteArrayLiteral("seek"), QByteArray::number(step.seekTo, 'f', 3), QByteArrayLiteral("absolute+exact")});
    }
    if (step.dropBuffers) {
        qCDebug(lcMedia) << "behind again: dropping what is buffered" << describe();
        m_mpv->command({QByteArrayLiteral("drop-buffers")});
    }
}

void MpvPlayer::feed(const stream::PlayerEvent &event)
{
    apply(m_tracker.feed(event));
}

// Tells the pane; the pane may delete this player while it is told, so
// nothing is touched after the signal.
void MpvPlayer::apply(const stream::Outcome &outcome)
{
    if (!m_tracker.isOpen())
        m_watchdog.stop();
    if (outcome.stopPlayback)
        stopPlayback(false);
    switch (outcome.kind) {
    case stream::Outcome::Nothing: return;
    case stream::Outcome::Played:
        qCDebug(lcMedia) << "playing" << describe();
        m_view->setStatusText(QString());
        emit playbackStarted(this);
        return;
    case stream::Outcome::Ended:
        qCDebug(lcMedia) << "ended" << describe();
        emit endOfStream(this, 0);
        return;
    case stream::Outcome::Failed: raiseError(outcome.message); return;
    }
}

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
    m_error = text::stripPasswords(stream::trimDescription(message));
    qCDebug(lcMedia).noquote() << "error" << describe() << m_error;
    m_view->setStatusText(m_error);
    emit failed(this);
}

MediaPlayer *MpvPlayerFactory::create(QWidget *parent, bool initialMute)
{
    return new MpvPlayer(parent, initialMute);
}
