// SPDX-License-Identifier: GPL-2.0-or-later
#include "pane/ClipKeeper.h"

#include "platform/media/MpvOptions.h"
#include "platform/text/AppError.h"
#include "platform/text/Log.h"
#include "platform/ui/Connect.h"
#include "stream/LiveEdgeKeeper.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Less of a stream than this in the cache says little of its rate.
constexpr double kLeastMeasuredSeconds = 5;
// How far past a keyframe of the learnt pace a clip is asked to start.
constexpr double kKeyframeMargin = 0.1;
// How long a clip waits for the player's first word of what it holds.
constexpr int kPendingMs = 3000;
// Less room than this left where a write failed: the disk is full.
constexpr qint64 kFullBytes = qint64(1) << 20;

// The Matroska writer refuses a stream whose description lacks what it
// needs, on a live stream its picture's size (known from its first
// keyframe).
const QString kNotDescribed = QStringLiteral("the stream has not told its picture size");

AppError nothingToSave()
{
    return AppError(QStringLiteral("nothing has been received yet"));
}

// A file that got nothing is no clip.
void removeIfEmpty(const QString &path)
{
    const QFileInfo info(path);
    if (info.exists() && info.size() == 0)
        QFile::remove(path);
}

} // namespace

ClipKeeper::ClipKeeper(MpvHandle &core, QObject *parent) : QObject(parent), m_core(core)
{
    ui::connect(&m_core, &MpvHandle::dumpEnded, this, &ClipKeeper::ended);
    m_pendingLimit.setSingleShot(true);
    m_pendingLimit.setInterval(kPendingMs);
    ui::connect(&m_pendingLimit, &QTimer::timeout, this, &ClipKeeper::giveUpPending);
}

void ClipKeeper::opened()
{
    ++m_open;
    m_position = -1;
    m_firstShown = -1;
    m_starting = false;
    m_cache = {};
    m_keyframe = 0;
    m_keyframeStep = 0;
    // Each open starts with the most (the open's options).
    m_backBytes = media::kMaxBackBytes;
}

void ClipKeeper::started()
{
    m_starting = m_firstShown < 0;
}

void ClipKeeper::position(double seconds)
{
    m_position = seconds;
    // The first frame shown: the open's oldest keyframe. (Before playback
    // starts libmpv tells a position of 0.)
    if (m_starting && seconds >= 0) {
        m_firstShown = seconds;
        m_starting = false;
    }
    savePending();
}

void ClipKeeper::cache(const MpvHandle::CacheState &state)
{
    // The range held starts on its oldest keyframe: as the oldest packets
    // go, it steps from keyframe to keyframe.
    if (state.holdsRange() && m_cache.holdsRange() && state.seekableStart > m_cache.seekableStart) {
        const double step = state.seekableStart - m_cache.seekableStart;
        m_keyframeStep = m_keyframeStep > 0 ? std::min(m_keyframeStep, step) : step;
        m_keyframe = state.seekableStart;
    }
    m_cache = state;
    resize(state);
    savePending();
    // A recording asked for as the stream started waits for a range held.
    if (m_writing.empty() && state.holdsRange())
        sendNext();
}

// As many bytes behind what is shown as the kept seconds take at the rate
// the cache holds the stream, told again when the rate moves by a tenth.
void ClipKeeper::resize(const MpvHandle::CacheState &state)
{
    const double held = state.end - state.seekableStart;
    if (!state.holdsRange() || held < kLeastMeasuredSeconds || state.totalBytes <= 0)
        return;
    const qint64 wanted = media::keptBackBytes(double(state.totalBytes) / held);
    if (std::llabs(wanted - m_backBytes) * 10 < m_backBytes)
        return;
    qCDebug(lcMedia) << "keeping" << wanted << "bytes behind for" << media::kKeptSeconds << "s";
    m_backBytes = wanted;
    m_core.setString("demuxer-max-back-bytes", QString::number(wanted));
}

bool ClipKeeper::logLine(const QString &prefix, const QString &text)
{
    if (prefix != u"recorder")
        return false;
    if (text.startsWith(u"Writing header failed") && !m_writing.empty()) {
        m_writing.back().headerFailed = true;
        return true;
    }
    if (!text.startsWith(u"Failed writing") || m_writing.empty())
        return true;
    // The writer is the dump sent last; the others have been ended by it.
    Dump &dump = m_writing.back();
    if (!dump.writeFailed && !dump.end)
        m_core.stopDumping();
    dump.writeFailed = true;
    return true;
}

// What the player holds is told a moment after it plays, through the GUI
// thread's queue, and may be late when the machine is busy: a clip asked
// for meanwhile waits for it rather than failing.
quint64 ClipKeeper::save(const QString &path, double seconds)
{
    if (m_position < 0 || !m_cache.holdsRange()) {
        if (m_pending)
            throw nothingToSave();
        m_pending = PendingClip{++m_serial, path, seconds};
        m_pendingLimit.start();
        return m_serial;
    }
    queueClip(clipDump(++m_serial, path, seconds));
    return m_serial;
}

ClipKeeper::Dump ClipKeeper::clipDump(quint64 tag, const QString &path, double seconds) const
{
    Dump dump;
    dump.tag = tag;
    dump.path = path;
    // libmpv starts on the keyframe at or before the time asked: from
    // within what is held, the first keyframe in the span is asked for
    // where the keyframes come at a known pace, so that the clip holds no
    // GOP more than asked. (All that is held starts on a keyframe, but for
    // the sound that came before the first one of an open: libmpv starts
    // the clip on that keyframe, the first frame shown.)
    dump.start = std::max({m_position - seconds, m_cache.seekableStart, m_firstShown});
    if (dump.start > m_cache.seekableStart && m_keyframeStep > 0) {
        const double steps = std::ceil((dump.start - m_keyframe) / m_keyframeStep - 1e-6);
        const double keyframe = m_keyframe + steps * m_keyframeStep;
        // A little past it: the pace is learnt from the cache's reports,
        // and a hair of drift before the keyframe would start the clip a
        // whole GOP earlier.
        if (keyframe < m_position)
            dump.start = keyframe + std::min(kKeyframeMargin, m_keyframeStep / 4);
    }
    dump.end = m_position;
    if (*dump.end <= dump.start)
        throw nothingToSave();
    return dump;
}

void ClipKeeper::queueClip(Dump dump)
{
    if (clipUnderWay())
        m_waiting.push_back(std::move(dump));
    else
        send(std::move(dump));
}

bool ClipKeeper::clipUnderWay() const
{
    return std::any_of(m_writing.begin(), m_writing.end(), [](const Dump &d) { return d.end.has_value(); });
}

void ClipKeeper::savePending()
{
    if (!m_pending || m_position < 0 || !m_cache.holdsRange())
        return;
    const PendingClip pending = *std::exchange(m_pending, std::nullopt);
    m_pendingLimit.stop();
    try {
        queueClip(clipDump(pending.tag, pending.path, pending.seconds));
    } catch (const AppError &e) {
        removeIfEmpty(pending.path);
        emit saved(pending.tag, 0, e.message());
    }
}

void ClipKeeper::giveUpPending()
{
    if (!m_pending)
        return;
    const PendingClip pending = *std::exchange(m_pending, std::nullopt);
    removeIfEmpty(pending.path);
    emit saved(pending.tag, 0, nothingToSave().message());
}

void ClipKeeper::startRecording(const QString &path)
{
    Dump dump;
    dump.tag = ++m_serial;
    dump.path = path;
    dump.open = m_open;
    m_stopAsked = false;
    m_waiting.push_back(std::move(dump));
    if (m_writing.empty())
        sendNext();
}

void ClipKeeper::stopRecording()
{
    std::erase_if(m_waiting, [](const Dump &d) {
        if (d.end)
            return false;
        removeIfEmpty(d.path);
        return true;
    });
    if (std::any_of(m_writing.begin(), m_writing.end(), [](const Dump &d) { return !d.end; })) {
        m_stopAsked = true;
        m_core.stopDumping();
    }
}

bool ClipKeeper::isRecording() const
{
    // One of an earlier open ends with it.
    const auto recording = [this](const Dump &d) { return !d.end && d.open == m_open; };
    return std::any_of(m_writing.begin(), m_writing.end(), recording)
           || std::any_of(m_waiting.begin(), m_waiting.end(), recording);
}

// A recording starts on the keyframe at or before what is shown, within
// the seekable range (just inside its end, as a jump to the live edge
// aims): libmpv writes nothing of a range that ends before the time asked,
// and a dump that goes on then starts on whatever packet comes next. The
// range ends before the newest keyframe, so a recording may start a GOP
// earlier than what is shown.
void ClipKeeper::send(Dump dump)
{
    if (!dump.end) {
        dump.start = m_cache.seekableEnd - stream::LiveEdgeKeeper::kInsideRange;
        if (m_position >= 0 && m_position < dump.start)
            dump.start = m_position;
    }
    const int rc = m_core.dumpCache(dump.tag, dump.start, dump.end, dump.path);
    if (rc < 0) {
        removeIfEmpty(dump.path);
        throw AppError(MpvHandle::errorText(rc));
    }
    qCDebug(lcMedia) << (dump.end ? "saving" : "recording") << dump.start << "to" << dump.end.value_or(-1);
    m_writing.push_back(std::move(dump));
}

void ClipKeeper::sendNext()
{
    const bool clipWritten = clipUnderWay();
    while (!clipWritten && !m_waiting.empty()) {
        if (!m_waiting.front().end && !m_cache.holdsRange())
            return;
        Dump next = std::move(m_waiting.front());
        m_waiting.pop_front();
        // What was asked for still goes out if the stream has gone: the
        // cache may hold it no more, and libmpv says so.
        const bool clip = next.end.has_value();
        send(std::move(next));
        if (clip)
            return;
    }
}

bool ClipKeeper::diskFull(const QString &path)
{
    QStorageInfo volume(QFileInfo(path).absolutePath());
    volume.refresh();
    return volume.isValid() && volume.bytesAvailable() < kFullBytes;
}

void ClipKeeper::ended(quint64 tag, int error)
{
    const auto it = std::find_if(m_writing.begin(), m_writing.end(), [tag](const Dump &d) { return d.tag == tag; });
    if (it == m_writing.end())
        return;
    const Dump done = std::move(*it);
    // A dump sent after this one took libmpv's writer from it.
    const bool replaced = it + 1 != m_writing.end();
    m_writing.erase(it);
    if (done.end) {
        QString why;
        if (done.writeFailed)
            why = diskFull(done.path) ? QStringLiteral("disk full") : QStringLiteral("the file could not be written");
        else if (done.headerFailed)
            why = kNotDescribed;
        else if (error < 0)
            why = MpvHandle::errorText(error);
        // A clip that failed leaves no file behind.
        if (!why.isEmpty())
            QFile::remove(done.path);
        sendNext();
        emit saved(done.tag, why.isEmpty() ? *done.end - done.start : 0, why);
        return;
    }
    RecordingEnd end = replaced ? RecordingEnd::Interrupted : RecordingEnd::StreamEnded;
    if (done.writeFailed)
        end = diskFull(done.path) ? RecordingEnd::DiskFull : RecordingEnd::WriteFailed;
    else if (done.headerFailed)
        end = RecordingEnd::NotDescribed;
    else if (m_stopAsked)
        end = RecordingEnd::Asked;
    qCDebug(lcMedia) << "recording ended" << int(end) << QFileInfo(done.path).size() << "bytes";
    removeIfEmpty(done.path);
    m_stopAsked = false;
    sendNext();
    emit recordingEnded(end);
}
