// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/support/FakePlayer.h"

#include "platform/text/AppError.h"
#include "platform/text/Text.h"

// With a home, the picture is its child and may be deleted by it first; the QPointer then turns
// null, which leaves the destructor nothing to delete twice.
FakePlayer::FakePlayer(QWidget *home, bool initialMute) : initialMute(initialMute ? 1 : 0), m_picture(new QWidget(home))
{
    m_picture->setObjectName(QStringLiteral("Picture"));
    // Taken once: resizing the home later does not resize the picture here.
    if (home)
        m_picture->setGeometry(home->rect());
}

FakePlayer::~FakePlayer()
{
    // The picture goes with the player, wherever it is, as the real one's does.
    delete m_picture.data();
}

// The call is recorded before the throw, so a failing one still shows in `calls` but uses up no
// number; the first success returns 1.
quint64 FakePlayer::takeSnapshot()
{
    calls << QStringLiteral("snapshot");
    throwIfFailing();
    return ++lastSnapshot;
}

// The request number is the count of paths so far: the third successful call returns 3. A failing
// call adds no path.
quint64 FakePlayer::saveClip(const QString &path, double seconds)
{
    throwIfFailing();
    clipPaths << path;
    clipSeconds = seconds;
    return quint64(clipPaths.size());
}

void FakePlayer::startRecording(const QString &path)
{
    throwIfFailing();
    recordingPaths << path;
    recordingPath = path;
}

// Emits nothing; the test reports the end with raiseRecordingEnded().
void FakePlayer::stopRecording()
{
    recordingPath.clear();
}

void FakePlayer::raiseClipSaved(quint64 request, double seconds, const QString &error)
{
    emit clipSaved(this, request, seconds, error);
}

// The path is cleared before the signal, so a directly connected slot sees isRecording() false,
// and a recording it starts is not wiped afterwards.
void FakePlayer::raiseRecordingEnded(RecordingEnd end)
{
    recordingPath.clear();
    emit recordingEnded(this, end);
}

void FakePlayer::raiseSnapshot(quint64 request, const QImage &image, const QString &error)
{
    emit snapshotTaken(this, request, image, error);
}

void FakePlayer::throwIfFailing() const
{
    if (failing)
        throw AppError(QStringLiteral("Interface not supported"));
}

// While Playing this changes neither state nor picture; a Waiting player becomes Stopped.
void FakePlayer::cancel()
{
    calls << QStringLiteral("cancel");
    throwIfFailing();
    if (state != PlayState::Playing)
        letGo();
}

void FakePlayer::open(const QString &url)
{
    calls << QStringLiteral("open:") + url;
    throwIfFailing();
    pictureUp = false;
    state = PlayState::Waiting;
}

void FakePlayer::stop()
{
    calls << QStringLiteral("stop");
    throwIfFailing();
    letGo();
}

void FakePlayer::letGo()
{
    state = PlayState::Stopped;
    pictureUp = false;
}

// The query is recorded too, so a test that compares the whole of `calls` has to expect it.
stream::PlayState FakePlayer::playState()
{
    calls << QStringLiteral("playState");
    return state;
}

void FakePlayer::setEnableContextMenu(bool enable)
{
    calls << (enable ? QStringLiteral("EnableContextMenu=true") : QStringLiteral("EnableContextMenu=false"));
}

void FakePlayer::setMute(bool mute)
{
    calls << (mute ? QStringLiteral("Mute=true") : QStringLiteral("Mute=false"));
}

// `calls` keeps the text as given, while statusLine gets it with passwords removed.
void FakePlayer::setStatus(const StatusText &status)
{
    calls << QStringLiteral("status:") + status.text;
    statusLine = text::stripPasswords(status.text);
    frameDimmed = status.dimsFrame;
}

void FakePlayer::clearPicture()
{
    calls << QStringLiteral("clear");
}

// Lets go before emitting, so a slot that calls open() leaves the player Waiting instead of having
// that overwritten with Stopped.
void FakePlayer::raiseEnded()
{
    letGo();
    emit ended(this);
}

void FakePlayer::raiseError(const QString &message, const stream::FailureReason &reason)
{
    raiseFailure(stream::Failure{stream::FailureCause::Engine, reason, text::stripPasswords(message)});
}

void FakePlayer::raiseFailure(const stream::Failure &failure)
{
    letGo();
    emit failed(this, failure);
}

void FakePlayer::raiseReopened()
{
    emit reopened(this);
}

// Only the state changes: pictureUp stays false after open() until the test sets it.
void FakePlayer::raisePlaybackStarted()
{
    state = PlayState::Playing;
    emit playbackStarted(this);
}

void FakePlayer::raiseMotion(bool moving)
{
    emit motionChanged(this, moving);
}

std::unique_ptr<MediaPlayer> FakePlayerFactory::create(QWidget *home, bool initialMute)
{
    // Counted before the check, so a failed creation counts as well: after failAt(2) the second
    // call throws and the third makes a player, the second entry in `players`.
    ++creations;
    if (creations == m_failAt)
        throw AppError(m_failMessage);
    auto player = std::make_unique<FakePlayer>(home, initialMute);
    // The caller owns the player; this entry only watches it.
    players << player.get();
    return player;
}

// Counts from the factory's first create(), not from this call, and replaces an earlier setting.
void FakePlayerFactory::failAt(int creation, const QString &message)
{
    m_failAt = creation;
    m_failMessage = message;
}
