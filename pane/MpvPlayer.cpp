// SPDX-License-Identifier: GPL-2.0-or-later
#include "pane/MpvPlayer.h"

#include "platform/media/MpvHandle.h"
#include "platform/media/MpvOptions.h"
#include "platform/media/MpvView.h"
#include "platform/text/AppError.h"
#include "platform/text/Log.h"
#include "platform/text/Text.h"
#include "platform/ui/Connect.h"
#include "stream/MediaAddress.h"

#include <utility>

namespace {

using Property = MpvHandle::Property;

// libmpv's description of an error, tidied up as MediaPlayer promises.
QString describeError(int code)
{
    return stream::trimDescription(MpvHandle::errorText(code));
}

// libmpv's network timeout from the options table, in ms (-1: not set).
qint64 networkTimeoutMs()
{
    // The timeout is the same whatever devices there are: none looked for.
    for (const media::Option &option : media::startOptions(media::Devices())) {
        if (qstrcmp(option.name, "network-timeout") == 0) {
            bool ok = false;
            const double seconds = QByteArray(option.value).toDouble(&ok);
            return ok ? qint64(seconds * 1000) : -1;
        }
    }
    return -1;
}

} // namespace

MpvPlayer::MpvPlayer(QWidget *home, bool initialMute)
    : m_mpv(std::make_unique<MpvHandle>(initialMute)), m_tuning(*m_mpv, [this] { return describe(); }),
      m_clips(*m_mpv, this)
{
    m_clock.start();
    m_tracker.setNetworkTimeoutMs(networkTimeoutMs());

    m_view = new MpvView(m_mpv->renderContext(), home);
    m_view->setObjectName(QStringLiteral("View"));
    // libmpv's news may end in an error (a still image fetched again that
    // libmpv refuses): each handler runs in the error guard.
    ui::connect(m_mpv.get(), &MpvHandle::frameReady, m_view.data(), &MpvView::renderFrame);
    ui::connect(m_view.data(), &MpvView::frameShown, this, &MpvPlayer::onFrame);
    ui::connect(m_mpv.get(), &MpvHandle::fileStarted, this, &MpvPlayer::onFileStarted);
    ui::connect(m_mpv.get(), &MpvHandle::fileLoaded, this, &MpvPlayer::onFileLoaded);
    ui::connect(m_mpv.get(), &MpvHandle::fileEnded, this, &MpvPlayer::onFileEnded);
    ui::connect(m_mpv.get(), &MpvHandle::playbackRestarted, this, &MpvPlayer::onPlaybackRestarted);
    ui::connect(m_mpv.get(), &MpvHandle::propertyChanged, this, &MpvPlayer::onPropertyChanged);
    ui::connect(m_mpv.get(), &MpvHandle::logLine, this, &MpvPlayer::onEngineLine);
    ui::connect(m_mpv.get(), &MpvHandle::openLogLine, this, &MpvPlayer::onFfmpegLine);
    ui::connect(m_mpv.get(), &MpvHandle::answered, this, &MpvPlayer::onAnswered);
    ui::connect(m_mpv.get(), &MpvHandle::loadReplied, this, &MpvPlayer::onLoadReplied);
    ui::connect(m_mpv.get(), &MpvHandle::drained, this, &MpvPlayer::onDrained);
    ui::connect(m_mpv.get(), &MpvHandle::snapshotReplied, this, &MpvPlayer::onSnapshot);
    ui::connect(&m_clips, &ClipKeeper::saved, this, &MpvPlayer::onClipSaved);
    ui::connect(&m_clips, &ClipKeeper::recordingEnded, this, &MpvPlayer::onRecordingEnded);
    ui::connect(m_view.data(), &MpvView::redrawWanted, this, &MpvPlayer::onRedrawWanted);
    connect(m_view, &MpvView::pressed, this, [this] { emit clicked(this); });
    connect(m_view, &MpvView::doubleClicked, this, [this] { emit doubleClicked(this); });
    connect(m_view, &MpvView::menuWanted, this, [this](const QPoint &at) { emit contextMenuRequested(this, at); });

    m_motionHold.setSingleShot(true);
    ui::connect(&m_motionHold, &QTimer::timeout, this, &MpvPlayer::endMotionHold);

    m_watchdog.setInterval(1000);
    ui::connect(&m_watchdog, &QTimer::timeout, this, &MpvPlayer::onTick);
    m_stillImage.setSingleShot(true);
    ui::connect(&m_stillImage, &QTimer::timeout, this, &MpvPlayer::fetchStillNow);
    // The count of seconds goes up on the second, never early.
    m_frameCheck.setSingleShot(true);
    m_frameCheck.setTimerType(Qt::PreciseTimer);
    ui::connect(&m_frameCheck, &QTimer::timeout, this, &MpvPlayer::checkFrames);
}

MpvPlayer::~MpvPlayer()
{
    m_watchdog.stop();
    // The view goes with the player, wherever it is, and before the core:
    // nothing is drawn with a render context that is gone.
    delete m_view.data();
    m_mpv.reset();
}

void MpvPlayer::moveTo(QWidget *home)
{
    m_view->setHome(home);
}

QString MpvPlayer::describe() const
{
    return QStringLiteral("%1 %2").arg(objectName(), text::stripPasswords(m_tracker.url()));
}

void MpvPlayer::cancel()
{
    ++m_generation;
    // A playing stream stays; anything short of that is let go.
    if (!m_tracker.isOpen() || m_tracker.playState() == PlayState::Playing)
        return;
    qCDebug(lcMedia) << "cancel" << describe() << m_tracker.playState();
    letGo();
    updatePicture();
    stopPlayback(true);
}

void MpvPlayer::open(const QString &url)
{
    load(url, false);
}

void MpvPlayer::load(const QString &url, bool quiet)
{
    ++m_generation;
    m_stillImage.stop();
    const bool wasOpen = m_tracker.isOpen();
    letGo();

    const stream::ResolvedAddress address = stream::resolveAddress(url);
    if (address.target.isEmpty()) {
        qCDebug(lcMedia) << "refused" << text::stripPasswords(url) << address.error;
        if (wasOpen)
            stopPlayback(false);
        postError(m_tracker.refused(url, address));
        return;
    }
    m_tuning.open(address.kind);
    m_clips.opened();
    // A live stream that plays as such from the start gets the live
    // options; an HTTP address is opened as a file until it shows itself.
    MpvHandle::Load open;
    open.target = address.target.toUtf8();
    open.place = address.place;
    open.kind = address.kind;
    open.rtsp = address.rtsp;
    open.latePicture = address.kind == stream::StreamKind::Live && url == m_latePictureUrl;
    open.tag = ++m_openSerial;
    m_tracksAtPlay = -1;
    const int rc = m_mpv->loadFile(open);
    if (rc < 0)
        throw AppError(describeError(rc));
    m_tracker.opened(url, address, m_clock.elapsed());
    qCDebug(lcMedia) << (quiet ? "fetch again" : "open") << describe();
    // Tried again, the last failure stays the tooltip until this open
    // plays or fails in its turn.
    m_failed = m_failed && url == m_failedUrl;
    m_cleared = false;
    forgetMotion();
    updatePicture();
    showToolTip();
    m_watchdog.start();
}

// A track turned up after the live stream began to play without a picture:
// libmpv leaves it off, and turning it on seeks, which an RTMP server
// answers with silence. So the stream is opened again, this time probing
// until it has both its sound and its picture; and so is every later open
// of the address.
void MpvPlayer::pictureCameLate()
{
    if (!m_tracker.isOpen() || m_videoTrack || !m_tuning.live() || m_tuning.kind() != stream::StreamKind::Live)
        return;
    const QString url = m_tracker.url();
    if (url == m_latePictureUrl)
        return;
    m_latePictureUrl = url;
    qCDebug(lcMedia) << "picture came after the sound: opened again" << describe();
    QTimer::singleShot(0, this, [this, url, generation = m_generation] {
        ui::guarded([&] {
            if (generation != m_generation)
                return;
            open(url);
            emit reopened(this);
        });
    });
}

// A web address that answers with one still image is a camera's snapshot:
// once shown, fetched again a second after the last fetch began, in place
// of the picture shown, which stays up until the new one is there (libmpv
// would end it a second after it was shown). Nothing is
// said while it is fetched, and the pane hears of it only when a fetch
// fails.
void MpvPlayer::fetchStillAgain()
{
    if (!m_tracker.isOpen() || m_tuning.kind() != stream::StreamKind::Network)
        return;
    const qint64 due = m_tracker.openedAt() + kStillImageMs - m_clock.elapsed();
    m_stillImage.start(int(qBound(qint64(0), due, qint64(kStillImageMs))));
}

void MpvPlayer::fetchStillNow()
{
    if (m_tracker.isOpen())
        load(m_tracker.url(), true);
}

void MpvPlayer::stop()
{
    ++m_generation;
    qCDebug(lcMedia) << "stop" << describe();
    letGo();
    updatePicture();
    stopPlayback(true);
}

stream::PlayState MpvPlayer::playState()
{
    return m_tracker.playState();
}

void MpvPlayer::setEnableContextMenu(bool)
{
    // There is no menu of libmpv's; the picture tells of right clicks
    // either way (contextMenuRequested).
}

void MpvPlayer::setMute(bool mute)
{
    const int rc = m_mpv->setMute(mute);
    if (rc < 0)
        throw AppError(describeError(rc));
}

void MpvPlayer::setStatus(const StatusText &status)
{
    QStringList shorter;
    for (const QString &form : status.shorter)
        shorter << text::stripPasswords(form);
    m_view->setStatusText(text::stripPasswords(status.text), shorter);
    m_statusDims = status.dimsFrame;
    updatePicture();
}

void MpvPlayer::setIdleText(const QString &text)
{
    m_view->setIdleText(text);
}

void MpvPlayer::clearPicture()
{
    forgetMotion();
    m_cleared = true;
    m_failed = false;
    showToolTip();
    updatePicture();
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
        throw AppError(describeError(rc));
    return m_snapshotSerial;
}

void MpvPlayer::onSnapshot(quint64 tag, int error, const QImage &image)
{
    QString why;
    if (error < 0)
        why = describeError(error);
    else if (image.isNull())
        why = QStringLiteral("the picture came in a form that cannot be read");
    emit snapshotTaken(this, tag, image, why);
}

quint64 MpvPlayer::saveClip(const QString &path, double seconds)
{
    return m_clips.save(path, seconds);
}

void MpvPlayer::startRecording(const QString &path)
{
    if (!m_tracker.isOpen() || m_tracker.playState() != PlayState::Playing)
        throw AppError(QStringLiteral("nothing plays"));
    m_clips.startRecording(path);
}

void MpvPlayer::stopRecording()
{
    m_clips.stopRecording();
}

bool MpvPlayer::isRecording() const
{
    return m_clips.isRecording();
}

void MpvPlayer::setRecordingMark(const QString &mark)
{
    m_view->setRecordingMark(mark);
}

void MpvPlayer::onClipSaved(quint64 request, double seconds, const QString &error)
{
    emit clipSaved(this, request, seconds, error);
}

void MpvPlayer::onRecordingEnded(RecordingEnd end)
{
    emit recordingEnded(this, end);
}

// Moved or resized view: draw the frame again at the new size at once, if
// there is one to draw (libmpv draws black when there is none).
void MpvPlayer::onRedrawWanted()
{
    if (hasPicture())
        m_view->redraw();
}

bool MpvPlayer::noteDetail(Property property, const MpvHandle::Value &value)
{
    const qint64 number = MpvHandle::valueOr<qint64>(value, 0);
    const double real = MpvHandle::valueOr<double>(value, 0.0);
    const QString text = MpvHandle::valueOr<QString>(value, QString());
    stream::StreamDetails d = m_details;
    switch (property) {
    case Property::Width: d.width = int(qBound(qint64(0), number, qint64(1) << 20)); break;
    case Property::Height: d.height = int(qBound(qint64(0), number, qint64(1) << 20)); break;
    case Property::VideoFormat: d.videoFormat = text; break;
    case Property::Fps: d.fps = real; break;
    case Property::ContainerFps: d.containerFps = real; break;
    case Property::VideoBitrate: d.videoBitrate = real; break;
    case Property::AudioCodec: d.audioCodec = text; break;
    default: return false;
    }
    if (!(d == m_details)) {
        m_details = d;
        showToolTip();
        // A zoomed picture is drawn at the stream's own size.
        m_view->setVideoSize(QSize(d.width, d.height));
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
    m_stillImage.stop();
    m_tracker.clear();
    m_watchdog.stop();
    m_frames.stopCounting();
}

void MpvPlayer::stopPlayback(bool throwOnRefusal)
{
    const int rc = m_mpv->stopPlayback();
    if (rc < 0 && throwOnRefusal)
        throw AppError(describeError(rc));
}

void MpvPlayer::onFileStarted(qint64 entry)
{
    stream::PlayerEvent e;
    e.kind = stream::PlayerEvent::StartFile;
    e.now = m_clock.elapsed();
    e.entry = entry;
    feed(e);
}

void MpvPlayer::onFileLoaded()
{
    feed(stream::PlayerEvent::FileLoaded);
    if (m_tracker.entryLoaded())
        m_tuning.loaded();
}

void MpvPlayer::onFileEnded(const MpvHandle::FileEnd &end)
{
    // libmpv ends a still image a second after it is shown: a snapshot due
    // to be fetched again is fetched at once.
    if (end.reason == stream::EndReason::Eof && m_stillImage.isActive()) {
        fetchStillNow();
        return;
    }
    using stream::PlayerEvent;
    PlayerEvent e;
    e.kind = PlayerEvent::EndFile;
    e.now = m_clock.elapsed();
    e.entry = end.entry;
    e.reason = end.reason;
    e.text = end.errorText;
    e.insertId = end.insertId;
    e.insertCount = end.insertCount;
    feed(e);
}

void MpvPlayer::onPlaybackRestarted()
{
    m_clips.started();
    if (m_tracksAtPlay < 0)
        m_tracksAtPlay = m_trackCount;
    if (m_stillImageTrack)
        fetchStillAgain();
    feed(stream::PlayerEvent::PlaybackRestart);
}

void MpvPlayer::onPropertyChanged(Property property, const MpvHandle::Value &value)
{
    using stream::PlayerEvent;
    if (noteDetail(property, value))
        return;
    switch (property) {
    case Property::DemuxerCache:
        m_clips.cache(MpvHandle::valueOr(value, MpvHandle::CacheState{}));
        if (m_tracker.entryLoaded())
            m_tuning.cache(m_clock.elapsed(), value);
        return;
    case Property::Pause: feed(PlayerEvent::Pause, MpvHandle::isSet(value)); return;
    case Property::PausedForCache:
        if (MpvHandle::isSet(value) && m_tracker.isOpen())
            qCDebug(lcMedia) << "waiting for data" << describe();
        feed(PlayerEvent::PausedForCache, MpvHandle::isSet(value));
        return;
    case Property::TimePos:
        m_clips.position(MpvHandle::valueOr<double>(value, -1.0));
        m_tuning.position(m_clock.elapsed(), MpvHandle::valueOr<double>(value, -1.0));
        feed(PlayerEvent::Progress, MpvHandle::isSet(value));
        return;
    case Property::VideoTrack:
        m_videoTrack = std::holds_alternative<qint64>(value);
        feed(PlayerEvent::VideoTrack, m_videoTrack);
        return;
    case Property::ImageTrack:
        m_stillImageTrack = MpvHandle::isSet(value);
        feed(PlayerEvent::ImageTrack, MpvHandle::isSet(value));
        return;
    case Property::TrackCount:
        m_trackCount = MpvHandle::valueOr<qint64>(value, 0);
        if (m_tracksAtPlay >= 0 && m_trackCount > m_tracksAtPlay)
            pictureCameLate();
        return;
    case Property::AudioTrack:
        m_audioTrack = std::holds_alternative<qint64>(value);
        m_tuning.sound(m_audioTrack);
        feed(PlayerEvent::AudioTrack, m_audioTrack);
        return;
    default: return;
    }
}

void MpvPlayer::onEngineLine(const QString &prefix, stream::LogLevel level, const QString &text)
{
    // The clip writer's words are about a file, not about the open.
    if (m_clips.logLine(prefix, text))
        return;
    onLogLine(prefix, level, text, false);
}

// FFmpeg's lines name the open they are about: an earlier one's are not
// this one's reasons.
void MpvPlayer::onFfmpegLine(quint64 open, const QString &prefix, stream::LogLevel level, const QString &text)
{
    if (open == m_openSerial)
        onLogLine(prefix, level, text, true);
}

void MpvPlayer::onAnswered(MpvHandle::Question question, quint64 tag, const MpvHandle::Value &value)
{
    m_tuning.answered(question, tag, value);
}

void MpvPlayer::onLogLine(const QString &prefix, stream::LogLevel level, const QString &text, bool ofThisOpen)
{
    qCDebug(lcMedia).noquote() << "libmpv" << prefix << describe() << text::stripPasswords(text);
    stream::PlayerEvent e;
    e.kind = stream::PlayerEvent::Log;
    e.now = m_clock.elapsed();
    e.prefix = prefix;
    e.level = level;
    e.text = text;
    e.ofThisOpen = ofThisOpen;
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

// Frames are what the picture is judged by: the position moves with the
// sound too, and a live stream's sound may go on while its picture stands.
void MpvPlayer::onFrame()
{
    // Live again (the feed below updates the picture).
    m_frames.frameShown(m_clock.elapsed());
    watchFrames();
    feed(stream::PlayerEvent::Frame);
    watchMotion();
}

void MpvPlayer::setMotionLevel(stream::MotionLevel level)
{
    if (level == m_motion.level())
        return;
    m_motion.setLevel(level);
    forgetMotion();
}

// Only the frames of the stream that shows now: an old stream's last
// frame, or a frame under a line saying it waits, is no news.
void MpvPlayer::watchMotion()
{
    if (m_motion.level() == stream::MotionLevel::Off || !m_tracker.showsVideo() || m_statusDims)
        return;
    const QImage &frame = m_view->frame();
    // Drawn at another size (a zoom, the wall, full screen), the same scene
    // is framed anew, its borders elsewhere: a new start, not motion.
    if (frame.size() != m_motionFrameSize) {
        m_motionFrameSize = frame.size();
        m_motion.reset();
    }
    const qint64 now = m_clock.elapsed();
    const bool moving = m_motion.feed(
        media::greyCopy(frame, QSize(stream::MotionDetector::kWidth, stream::MotionDetector::kHeight)), now);
    if (moving)
        m_motionHold.start(int(stream::MotionDetector::kHoldMs) + 50);
    showMotion(moving);
}

void MpvPlayer::endMotionHold()
{
    showMotion(m_motion.moving(m_clock.elapsed()));
}

void MpvPlayer::forgetMotion()
{
    m_motion.reset();
    m_motionHold.stop();
    showMotion(false);
}

void MpvPlayer::showMotion(bool moving)
{
    if (moving == m_moving)
        return;
    m_moving = moving;
    m_view->setMarked(moving);
    emit motionChanged(this, moving);
}

void MpvPlayer::checkFrames()
{
    const bool wasCounting = m_frames.counting();
    const qint64 now = m_clock.elapsed();
    m_frames.check(now, m_tracker.showsVideo() && m_tuning.live() && !m_view->isBlank());
    if (m_frames.counting()) {
        if (!wasCounting)
            qCDebug(lcMedia) << "no picture for" << m_frames.secondsWithout(now) << "s" << describe();
        updatePicture();
    }
    watchFrames();
}

// The frame check runs when the watch says, timed to the millisecond: the
// count of seconds goes up on the second.
void MpvPlayer::watchFrames()
{
    const qint64 due = m_frames.dueAt();
    if (due == m_frameCheckDue && (due < 0 || m_frameCheck.isActive()))
        return;
    m_frameCheckDue = due;
    if (due < 0)
        m_frameCheck.stop();
    else
        m_frameCheck.start(int(qMax<qint64>(0, due - m_clock.elapsed())));
}

bool MpvPlayer::soundOnly() const
{
    return m_tracker.isOpen() && m_tracker.entryLoaded() && !m_videoTrack && m_audioTrack;
}

// A stale frame stays up dimmed until libmpv draws again; its age is
// counted while the open that stalled lasts (once it is given up, the
// status line says why). A frame under a line saying that the stream
// failed, or waits to be opened again, is dimmed too. A stream with sound
// only shows black and says so.
void MpvPlayer::updatePicture()
{
    const bool soundOnly = this->soundOnly();
    const bool blank = m_cleared || soundOnly;
    if (blank)
        m_frames.clear();
    m_view->setBlank(blank);
    m_view->setDimmed(m_frames.stale() || m_statusDims);
    if (m_frames.counting())
        m_view->setNotice(QStringLiteral("No picture for %1 s").arg(m_frames.secondsWithout(m_clock.elapsed())));
    else if (soundOnly)
        m_view->setNotice(QStringLiteral("Sound only"));
    else
        m_view->setNotice(QString());
}

void MpvPlayer::onTick()
{
    if (m_tracker.entryLoaded())
        m_tuning.tick(m_clock.elapsed());
    feed(stream::PlayerEvent::Tick);
}

void MpvPlayer::feed(stream::PlayerEvent::Kind kind, bool flag)
{
    stream::PlayerEvent e;
    e.kind = kind;
    e.now = m_clock.elapsed();
    e.flag = flag;
    feed(e);
}

void MpvPlayer::feed(const stream::PlayerEvent &event)
{
    apply(m_tracker.feed(event));
}

// Tells the pane; the pane may delete this player while it is told, so
// nothing is touched after the signal.
void MpvPlayer::apply(const stream::Outcome &outcome)
{
    if (!m_tracker.isOpen()) {
        m_watchdog.stop();
        m_frames.stopCounting();
    }
    updatePicture();
    if (outcome.stopPlayback)
        stopPlayback(false);
    switch (outcome.kind) {
    case stream::Outcome::Nothing: return;
    case stream::Outcome::Played:
        qCDebug(lcMedia) << "playing" << describe();
        m_failed = false;
        showToolTip();
        emit playbackStarted(this);
        return;
    case stream::Outcome::Ended:
        qCDebug(lcMedia) << "ended" << describe();
        emit ended(this);
        return;
    case stream::Outcome::Failed: raiseError(outcome.failure); return;
    }
}

void MpvPlayer::postError(const stream::Outcome &outcome)
{
    const quint64 generation = m_generation;
    QMetaObject::invokeMethod(
        this,
        [this, generation, outcome] {
            ui::guarded([&] {
                if (generation == m_generation)
                    apply(outcome);
            });
        },
        Qt::QueuedConnection);
}

void MpvPlayer::raiseError(const stream::Failure &failure)
{
    m_error = failure.message;
    qCDebug(lcMedia).noquote() << "error" << describe() << m_error << "|" << stream::failureMessage(failure.reason);
    // The whole message, address included, is the picture's tooltip.
    m_failed = true;
    m_failedUrl = m_tracker.url();
    showToolTip();
    emit failed(this, failure);
}

// What the stream is, or why it failed: the whole message, where the line
// over the picture has room for the short reason only.
void MpvPlayer::showToolTip()
{
    m_view->setToolTip(m_failed ? m_error : m_details.describe());
}

std::unique_ptr<MediaPlayer> MpvPlayerFactory::create(QWidget *home, bool initialMute)
{
    if (!m_spare)
        return std::make_unique<MpvPlayer>(home, initialMute);
    std::unique_ptr<MpvPlayer> player = std::move(m_spare);
    player->moveTo(home);
    player->setMute(initialMute);
    return player;
}

void MpvPlayerFactory::prepare()
{
    if (!m_spare)
        m_spare = std::make_unique<MpvPlayer>(nullptr, true);
}
