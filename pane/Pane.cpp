// SPDX-License-Identifier: GPL-2.0-or-later
#include "pane/Pane.h"

#include "pane/Caption.h"
#include "pane/CloseUp.h"
#include "pane/PictureMenu.h"
#include "pane/PtzKeys.h"
#include "pane/Snapshots.h"
#include "stream/MediaAddress.h"
#include "stream/RealRestartTimer.h"

#include "platform/media/MpvOptions.h"
#include "platform/text/AppError.h"
#include "platform/text/Log.h"
#include "platform/text/Text.h"
#include "platform/ui/Connect.h"
#include "platform/ui/ErrorBox.h"
#include "platform/ui/FullScreen.h"
#include "platform/ui/Keys.h"
#include "platform/ui/Snapshot.h"

#include <QContextMenuEvent>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QResizeEvent>
#include <QShortcut>
#include <QTimer>
#include <QToolTip>

namespace {
constexpr int kControlsHeight = 24;
constexpr int kStreamsHeight = 21;
// How long a word on a saved clip stays on the status line, and one on a
// recording that stopped by itself.
constexpr int kSavedNoteMs = 4000;
constexpr int kStoppedNoteMs = 10000;

// "REC 01:23", "REC 1:02:03".
QString recordingMark(qint64 ms)
{
    const qint64 seconds = ms / 1000;
    if (seconds < 3600)
        return QStringLiteral("REC %1:%2").arg(seconds / 60, 2, 10, QChar(u'0')).arg(seconds % 60, 2, 10, QChar(u'0'));
    return QStringLiteral("REC %1:%2:%3")
        .arg(seconds / 3600)
        .arg(seconds / 60 % 60, 2, 10, QChar(u'0'))
        .arg(seconds % 60, 2, 10, QChar(u'0'));
}

// A file made for a clip that never got written is no clip.
void removeIfEmpty(const QString &path)
{
    if (!path.isEmpty() && QFileInfo(path).size() == 0)
        QFile::remove(path);
}

// A failed open with nothing behind it to come back: no address, one of no
// kind the player opens, or a local file (a camera may come back; a file
// that failed is gone or broken).
bool leavesNothingToShow(const stream::Failure &failure, const QString &address)
{
    if (failure.cause == stream::FailureCause::NoStream || failure.cause == stream::FailureCause::Unsupported)
        return true;
    const QString scheme = stream::addressScheme(address);
    return scheme.isEmpty() || scheme == u"file";
}
} // namespace

Pane::Pane(QWidget *parent, const QString &name, PlayerFactory &players, bool initialMute,
           std::unique_ptr<RestartTimer> timer)
    : QWidget(parent), m_players(players), m_pacer(timer ? std::move(timer) : std::make_unique<RealRestartTimer>())
{
    setObjectName(name);
    setFont(ui::defaultFont());
    resize(kDesignWidth, kDesignHeight);

    m_controls = new ui::Panel(this, QStringLiteral("controls"));
    ui::paintBlack(m_controls);
    m_on = new ui::CheckBox(m_controls, QStringLiteral("on"), QStringLiteral("On"));
    m_on->setGeometry(8, 4, 41, 17);
    m_audio = new ui::RadioButton(m_controls, QStringLiteral("audio"), QStringLiteral("Audio"));
    m_audio->setGeometry(48, 4, 49, 17);

    m_channelPanel = new ui::Panel(this, QStringLiteral("channelPanel"));
    ui::paintBlack(m_channelPanel);
    m_channel = new ui::ComboBox(m_channelPanel, QStringLiteral("channel"));
    m_channel->setGeometry(0, 0, kDesignWidth + 1, kStreamsHeight);
    m_channel->setItemHeight(13);

    m_snapshots = new Snapshots(this);
    ui::connect(m_snapshots, &Snapshots::saved, this, &Pane::reportSnapshot);
    m_menu = new PictureMenu(this);
    ui::connect(m_menu, &PictureMenu::fullScreenWanted, this, &Pane::toggleFullScreen);
    connect(m_menu, &PictureMenu::wallWanted, this, &Pane::wallWanted);
    ui::connect(m_menu, &PictureMenu::saveWanted, this, &Pane::saveSnapshot);
    ui::connect(m_menu, &PictureMenu::copyWanted, this, &Pane::copySnapshot);
    ui::connect(m_menu, &PictureMenu::saveClipWanted, this, &Pane::saveClip);
    ui::connect(m_menu, &PictureMenu::recordWanted, this, &Pane::toggleRecording);
    m_recordingTick.setInterval(1000);
    ui::connect(&m_recordingTick, &QTimer::timeout, this, &Pane::showRecordingMark);
    m_noteTimer.setSingleShot(true);
    ui::connect(&m_noteTimer, &QTimer::timeout, this, &Pane::endNote);
    connect(m_menu, &PictureMenu::closeUpAddressWanted, this, &Pane::closeUpAddressWanted);
    connect(m_menu, &PictureMenu::motionLevelWanted, this, &Pane::motionLevelWanted);
    connect(m_menu, &PictureMenu::motionNotifyWanted, this, &Pane::motionNotifyWanted);

    m_pictureHome = new ui::PictureHome(this);
    m_pictureHome->setObjectName(QStringLiteral("picture"));
    m_player = players.create(m_pictureHome, initialMute);
    m_player->setObjectName(name);

    setTabOrder(m_on, m_audio);
    setTabOrder(m_audio, m_channel);
    for (QWidget *control : controls())
        control->installEventFilter(this);

    ui::connect(m_on, &ui::CheckBox::checkedChanged, this, &Pane::onToggled);
    ui::connect(m_channel, &ui::ComboBox::chosen, this, &Pane::chooseChannel);
    // The window routes the sound; the pane only says its button was picked.
    connect(m_audio, &ui::RadioButton::selected, this, &Pane::audioSelected);
    attachPlayerEvents();
    connect(&m_pacer, &RestartPacer::restartDue, this, &Pane::requestStart);
    connect(&m_pacer, &RestartPacer::countdown, this, &Pane::showCountdown);

    showIdleText();
    layOut();
}

Pane::~Pane()
{
    // Nothing is given back to a window that may be going too: the big
    // view lets go of the picture, and the player deletes it.
    m_closeUp.reset();
    delete m_fullScreen.data();
    m_pacer.cancel();
    m_channels.clear();
}

void Pane::attachPlayerEvents()
{
    ui::connect(m_player.get(), &MediaPlayer::ended, this, &Pane::streamEnded);
    ui::connect(m_player.get(), &MediaPlayer::failed, this, &Pane::streamFailed);
    ui::connect(m_player.get(), &MediaPlayer::playbackStarted, this, &Pane::streamPlayed);
    ui::connect(m_player.get(), &MediaPlayer::reopened, this, &Pane::streamReopened);
    ui::connect(m_player.get(), &MediaPlayer::motionChanged, this, &Pane::motionChanged);
    ui::connect(m_player.get(), &MediaPlayer::clicked, this, &Pane::passOnClick);
    ui::connect(m_player.get(), &MediaPlayer::doubleClicked, this, &Pane::toggleFullScreen);
    ui::connect(m_player.get(), &MediaPlayer::contextMenuRequested, this, &Pane::pictureMenuWanted);
    ui::connect(m_player.get(), &MediaPlayer::snapshotTaken, m_snapshots, &Snapshots::taken);
    ui::connect(m_player.get(), &MediaPlayer::clipSaved, this, &Pane::clipSaved);
    ui::connect(m_player.get(), &MediaPlayer::recordingEnded, this, &Pane::recordingEnded);
}

void Pane::detachPlayerEvents()
{
    // Every signal of the player's to this pane, so none can be left out.
    disconnect(m_player.get(), nullptr, this, nullptr);
    disconnect(m_player.get(), nullptr, m_snapshots, nullptr);
    m_snapshots->forgetAll();
}

void Pane::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    layOut();
}

void Pane::layOut()
{
    const int w = width();
    const int h = height();
    m_controls->setGeometry(0, 0, w, kControlsHeight);
    m_channelPanel->setGeometry(0, h - kStreamsHeight, w, kStreamsHeight);
    m_pictureHome->setGeometry(0, kControlsHeight, w, qMax(0, h - kControlsHeight - kStreamsHeight));
    m_channel->resize(m_channelPanel->width(), m_channel->height());
}

QSize Pane::sizeFor(int zoom) const
{
    return QSize(text::mulDiv(160, zoom, 100),
                 text::mulDiv(112, zoom, 100) + 24 + m_controls->height() + m_channelPanel->height());
}

void Pane::setChannels(const ChannelList &list)
{
    const QString remembered = channel();
    m_channels = list;
    m_channel->clear();
    for (const Channel &channel : m_channels.channels())
        m_channel->addItem(channel.name);
    setChannel(remembered);
}

// What to do, where the picture is black for want of a channel; a pane
// switched off says so, in the window and on the wall.
void Pane::showIdleText()
{
    QString text;
    if (m_channels.isEmpty())
        text = QStringLiteral("No channels yet: add them with Settings...");
    else if (m_channel->itemIndex() < 0)
        text = QStringLiteral("Choose a channel below");
    else if (!m_on->isChecked())
        text = QStringLiteral("Off");
    m_player->setIdleText(text);
}

QString Pane::channel() const
{
    return m_channel->text();
}

void Pane::setChannel(const QString &name)
{
    int chosen = -1;
    if (!name.isEmpty()) {
        for (int i = 0; i < m_channel->count(); ++i) {
            if (text::sameText(m_channel->itemText(i), name)) {
                chosen = i;
                break;
            }
        }
    }
    m_channel->setItemIndex(chosen);
    followChannel();
}

// Whatever shows the chosen channel, or goes by it, follows it; a new
// motion setting counts at once, not from the next open.
void Pane::followChannel()
{
    // A recording is of one channel.
    if (m_recording && !text::sameText(channel(), m_recordedChannel))
        endRecording();
    m_player->setMotionLevel(m_channels.motionOf(channel()).level);
    showIdleText();
    showFullScreenCaption();
    if (m_fullScreen)
        steerCamera();
    emit channelChanged();
}

void Pane::requestStart()
{
    ui::postRequest(this);
}

bool Pane::event(QEvent *e)
{
    if (e->type() == ui::RequestEvent::type()) {
        ui::guarded([this] { start(); });
        return true;
    }
    return QWidget::event(e);
}

void Pane::start()
{
    cancelRestart();
    m_pacer.started();
    m_player->cancel();
    const QString url = m_channels.urlOf(channel());
    qCDebug(lcPane).noquote() << objectName() << "start" << channel() << text::stripPasswords(url);
    m_player->open(url);
    m_player->setEnableContextMenu(false);
    prepareCloseUp();
    // Tried again at once (an open that took long to fail has waited
    // already): why it failed stays in sight until it plays or fails anew.
    setStatus(stream::StatusLine::retrying(m_failure));
}

void Pane::stop()
{
    qCDebug(lcPane).noquote() << objectName() << "stop";
    endRecording();
    m_failure = {};
    closeFullScreen();
    m_player->cancel();
    if (m_player->playState() == stream::PlayState::Playing)
        m_player->stop();
    // Switched off is black, never a frozen frame, and says nothing.
    m_player->clearPicture();
    setStatus({});
}

void Pane::setMuted(bool mute)
{
    m_player->setMute(mute);
}

void Pane::shutDown()
{
    detachPlayerEvents();
    cancelRestart();
    stop();
}

bool Pane::isOn() const
{
    return m_on->isChecked();
}

void Pane::setOn(bool on)
{
    m_on->setChecked(on);
}

bool Pane::isHeard() const
{
    return m_audio->isChecked();
}

void Pane::setHeard(bool heard)
{
    m_audio->setChecked(heard);
}

QList<QWidget *> Pane::controls() const
{
    return {m_on, m_audio, m_channel};
}

void Pane::onToggled()
{
    showIdleText();
    if (m_on->isChecked()) {
        userStart();
    } else {
        cancelRestart();
        stop();
    }
}

void Pane::chooseChannel()
{
    followChannel();
    m_on->setChecked(true);
    userStart();
}

void Pane::userStart()
{
    // The user asked: start now, and forget earlier failures.
    m_failure = {};
    m_pacer.userAsked();
    cancelRestart();
    requestStart();
}

void Pane::streamEnded(MediaPlayer *)
{
    m_failure = {};
    restartWanted("ended");
}

void Pane::streamFailed(MediaPlayer *, const stream::Failure &failure)
{
    m_failure = failure;
    // Nothing to open, or a file that is no more: no last frame stays up
    // as if it were live, only the words on black.
    if (leavesNothingToShow(failure, m_channels.urlOf(channel())))
        m_player->clearPicture();
    setStatus(stream::StatusLine::failed(failure));
    qCDebug(lcPane).noquote() << objectName() << "error:" << failure.message;
    // Refused credentials are tried again only after a long wait, so that
    // the camera does not lock the account.
    restartWanted("failed", failure.reason.retry);
}

void Pane::streamPlayed(MediaPlayer *)
{
    m_failure = {};
    setStatus({});
    // A stream that showed a frame (or played sound) has worked: the next
    // restart need not wait longer than the minimum.
    m_pacer.played();
    // Opened again while recording: the recording goes on in a new file.
    if (m_recording && !m_player->isRecording())
        recordNewFile();
}

void Pane::restartWanted(const char *why, stream::RetryClass retry)
{
    // A pane switched off stays off.
    if (!m_on->isChecked())
        return;
    switch (m_pacer.restartWanted(retry)) {
    case RestartPacer::AlreadyPending: return;
    case RestartPacer::Now:
        qCDebug(lcPane).noquote() << objectName() << why << "- restart now";
        requestStart();
        return;
    case RestartPacer::Later: {
        QString delay = QStringLiteral("restart in %1 s").arg(m_pacer.secondsLeft());
        if (!m_failure.reason.shortText.isEmpty())
            delay += QStringLiteral(": ") + m_failure.reason.shortText;
        qCDebug(lcPane).noquote() << objectName() << why << "-" << delay;
        return;
    }
    }
}

void Pane::cancelRestart()
{
    if (m_pacer.cancel())
        setStatus({});
}

// Why the stream is not showing, when that is known, and when it is tried
// again.
void Pane::showCountdown(qint64 seconds)
{
    setStatus(stream::StatusLine::waiting(seconds, m_failure));
}

void Pane::streamReopened(MediaPlayer *)
{
    setStatus(stream::StatusLine::connecting());
}

void Pane::setStatus(const stream::StatusLine &status)
{
    if (!status.isNote())
        m_noteTimer.stop();
    m_status = status.withMotion(m_moving);
    m_player->setStatus({m_status.text(), m_status.shorterTexts(), m_status.awaitsReopen()});
}

void Pane::motionChanged(MediaPlayer *, bool moving)
{
    const bool started = moving && !m_moving;
    m_moving = moving;
    setStatus(m_status);
    if (started)
        emit motionStarted();
}

void Pane::showCloseUpFailure(const QString &why)
{
    setStatus(stream::StatusLine::closeUpFailed(why));
}

void Pane::forgetCloseUpStatus()
{
    if (m_status.state() == stream::StatusLine::State::CloseUpFailed)
        setStatus({});
}

void Pane::openFullScreen(bool evenWithoutPicture)
{
    if (isFullScreenOpen() || (!m_player->hasPicture() && !evenWithoutPicture))
        return;
    qCDebug(lcPane).noquote() << objectName() << "full screen";
    auto *full = new ui::FullScreenWindow(m_player->picture(), this);
    m_fullScreen = full;
    ui::connect(full, &ui::FullScreenWindow::leaveWanted, this, &Pane::closeFullScreen);
    // Ctrl+S and the menu key work there as in the window.
    auto *save = new QShortcut(ui::keys::kSnapshot, full);
    ui::connect(save, &QShortcut::activated, this, &Pane::saveSnapshot);
    auto *saveClip = new QShortcut(ui::keys::kSaveClip, full);
    ui::connect(saveClip, &QShortcut::activated, this, &Pane::saveClip);
    auto *record = new QShortcut(ui::keys::kRecord, full);
    ui::connect(record, &QShortcut::activated, this, &Pane::toggleRecording);
    full->setContextMenuPolicy(Qt::CustomContextMenu);
    ui::connect(full, &QWidget::customContextMenuRequested, this, &Pane::showFullScreenMenu);
    openCloseUp();
    // Which camera this is, as on the wall.
    m_caption = new Caption(full);
    showFullScreenCaption();
    steerCamera();
    full->showOn(window()->screen());
    emit fullScreenChanged();
}

void Pane::openCloseUp()
{
    const QString url = m_channels.closeUpOf(channel());
    if (url.isEmpty())
        return;
    m_closeUp = std::make_unique<CloseUp>(m_fullScreen.data(), m_player.get(), m_players, url);
    ui::connect(m_closeUp.get(), &CloseUp::opened, this, &Pane::attachCloseUp);
    ui::connect(m_closeUp.get(), &CloseUp::switched, this, &Pane::forgetCloseUpStatus);
    // The sharp picture comes in under the name.
    ui::connect(m_closeUp.get(), &CloseUp::switched, this, &Pane::showFullScreenCaption);
    ui::connect(m_closeUp.get(), &CloseUp::gaveUp, this, &Pane::showCloseUpFailure);
}

void Pane::showFullScreenCaption()
{
    if (m_caption)
        m_caption->showName(channel(), m_caption->parentWidget()->rect());
}

void Pane::steerCamera()
{
    if (m_ptz)
        m_ptz->leave();
    // The one left goes by itself; this is the pane's now.
    m_ptz = new PtzKeys(m_fullScreen, m_channels.onvifOf(channel()), this);
}

void Pane::attachCloseUp(MediaPlayer *sharp)
{
    ui::connect(sharp, &MediaPlayer::doubleClicked, this, &Pane::toggleFullScreen);
    ui::connect(sharp, &MediaPlayer::contextMenuRequested, this, &Pane::pictureMenuWanted);
    ui::connect(sharp, &MediaPlayer::snapshotTaken, m_snapshots, &Snapshots::taken);
}

MediaPlayer *Pane::shownPlayer() const
{
    return m_closeUp ? m_closeUp->shownPlayer() : m_player.get();
}

void Pane::showFullScreenMenu(const QPoint &pos)
{
    if (m_fullScreen)
        showPictureMenu(m_fullScreen->mapToGlobal(pos));
}

void Pane::closeFullScreen()
{
    if (!m_fullScreen)
        return;
    qCDebug(lcPane).noquote() << objectName() << "full screen left";
    if (m_closeUp) {
        // Snapshots the sharp stream still owes are not waited for.
        m_snapshots->forget(m_closeUp->player());
    }
    m_closeUp.reset();
    forgetCloseUpStatus();
    // The camera stops before the window goes.
    if (m_ptz)
        m_ptz->leave();
    m_ptz = nullptr;
    m_fullScreen->leave();
    m_fullScreen = nullptr;
    emit fullScreenChanged();
    prepareCloseUp();
}

// A channel with a close-up address gets its player made ahead, a while
// after the stream started or full screen was left: made when full screen
// opens it held the picture up for a frame or two.
void Pane::prepareCloseUp()
{
    if (m_channels.closeUpOf(channel()).isEmpty())
        return;
    QTimer::singleShot(kPrepareCloseUpMs, this, [this] {
        ui::guarded([this] {
            if (isOn() && !m_fullScreen && !m_channels.closeUpOf(channel()).isEmpty())
                m_players.prepare();
        });
    });
}

bool Pane::isFullScreenOpen() const
{
    return m_fullScreen && m_fullScreen->holdsPicture();
}

void Pane::saveSnapshot()
{
    m_snapshots->take(shownPlayer(), Snapshots::Use::Save, channel());
}

void Pane::copySnapshot()
{
    m_snapshots->take(shownPlayer(), Snapshots::Use::Copy, channel());
}

void Pane::saveClip()
{
    if (!m_player->hasPicture())
        return;
    QString path;
    try {
        path = ui::newClipFile(ui::clipFolder(), channel(), QDateTime::currentDateTime());
        m_player->saveClip(path, media::kKeptSeconds);
        qCDebug(lcPane).noquote() << objectName() << "saving the last seconds to" << path;
    } catch (const AppError &e) {
        removeIfEmpty(path);
        showNote(stream::StatusLine::notSaved(e.message()), kStoppedNoteMs);
    }
}

void Pane::clipSaved(MediaPlayer *, quint64, double seconds, const QString &error)
{
    if (!error.isEmpty()) {
        qCDebug(lcPane).noquote() << objectName() << "clip not saved:" << error;
        showNote(stream::StatusLine::notSaved(error), kStoppedNoteMs);
        return;
    }
    qCDebug(lcPane).noquote() << objectName() << "clip saved:" << seconds << "s";
    showNote(stream::StatusLine::saved(qRound64(seconds)), kSavedNoteMs);
}

void Pane::toggleRecording()
{
    if (m_recording) {
        endRecording();
        return;
    }
    if (!m_player->hasPicture())
        return;
    m_recording = true;
    m_recordedChannel = channel();
    m_recordingClock.start();
    m_recordingTick.start();
    showRecordingMark();
    recordNewFile();
}

void Pane::recordNewFile()
{
    if (!m_recording || !m_player->hasPicture())
        return;
    QString path;
    try {
        path = ui::newClipFile(ui::clipFolder(), m_recordedChannel, QDateTime::currentDateTime());
        m_player->startRecording(path);
        qCDebug(lcPane).noquote() << objectName() << "recording to" << path;
    } catch (const AppError &e) {
        removeIfEmpty(path);
        endRecording();
        showNote(stream::StatusLine::recordingStopped(e.message()), kStoppedNoteMs);
    }
}

void Pane::endRecording()
{
    if (!m_recording)
        return;
    qCDebug(lcPane).noquote() << objectName() << "recording stopped";
    m_recording = false;
    m_recordingTick.stop();
    m_player->stopRecording();
    m_player->setRecordingMark(QString());
}

void Pane::recordingEnded(MediaPlayer *, RecordingEnd end)
{
    switch (end) {
    case RecordingEnd::Asked: return;
    case RecordingEnd::Interrupted:
        // Goes on in a new file, after the clip that took the writer.
        recordNewFile();
        return;
    case RecordingEnd::StreamEnded:
        // Goes on in a new file once the stream plays again (streamPlayed).
        return;
    case RecordingEnd::DiskFull:
        endRecording();
        showNote(stream::StatusLine::recordingStopped(QStringLiteral("disk full")), kStoppedNoteMs);
        return;
    case RecordingEnd::WriteFailed:
        endRecording();
        showNote(stream::StatusLine::recordingStopped(QStringLiteral("cannot write")), kStoppedNoteMs);
        return;
    case RecordingEnd::NotDescribed:
        endRecording();
        showNote(stream::StatusLine::recordingStopped(QStringLiteral("no picture size yet")), kStoppedNoteMs);
        return;
    }
}

void Pane::showRecordingMark()
{
    if (m_recording)
        m_player->setRecordingMark(recordingMark(m_recordingClock.elapsed()));
}

void Pane::showNote(const stream::StatusLine &note, int ms)
{
    if (!m_status.isNote())
        m_underNote = m_status;
    setStatus(note);
    m_noteTimer.start(ms);
}

void Pane::endNote()
{
    if (m_status.isNote())
        setStatus(m_underNote);
}

void Pane::reportSnapshot(const QString &path)
{
    qCDebug(lcPane).noquote() << objectName() << "snapshot saved:" << path;
    // A word where the user looks, gone by itself.
    QWidget *picture = shownPlayer()->picture();
    if (picture->isVisible())
        QToolTip::showText(picture->mapToGlobal(QPoint(4, 4)), QStringLiteral("Saved %1").arg(path), picture);
    emit snapshotSaved(path);
}

void Pane::showPictureMenu(const QPoint &globalPos)
{
    // The menu takes the keys: a key held steering the camera would not be
    // heard let go.
    if (m_ptz)
        m_ptz->letGo();
    PictureMenu::State state;
    state.picture = m_player->hasPicture();
    state.fullScreen = isFullScreenOpen();
    state.onWall = m_onWall;
    state.channel = m_channels.indexOfName(channel()) >= 0;
    state.recording = m_recording;
    // What plays, or else why nothing does.
    state.details = m_player->streamDetails();
    state.failure = m_failure;
    state.motion = m_channels.motionOf(channel());
    m_menu->popup(state, globalPos);
}

void Pane::toggleFullScreen()
{
    if (isFullScreenOpen())
        closeFullScreen();
    else
        openFullScreen();
}

void Pane::passOnClick(MediaPlayer *)
{
    emit pictureClicked();
}

void Pane::pictureMenuWanted(MediaPlayer *, const QPoint &globalPos)
{
    showPictureMenu(globalPos);
}

// The menu key on one of the pane's controls opens the picture's menu (the
// channel list would swallow it); right clicks stay theirs.
bool Pane::eventFilter(QObject *watched, QEvent *e)
{
    if (e->type() == QEvent::ContextMenu
        && static_cast<QContextMenuEvent *>(e)->reason() == QContextMenuEvent::Keyboard) {
        ui::guarded([this] { showPictureMenu(m_pictureHome->mapToGlobal(m_pictureHome->rect().center())); });
        return true;
    }
    return QWidget::eventFilter(watched, e);
}
