// SPDX-License-Identifier: GPL-2.0-or-later
#include "stream/OpenTracker.h"

#include "platform/text/Text.h"

#include <utility>

namespace stream {

namespace {

// Entry ids not known yet: the load's reply is on its way, or came without
// one (then the next StartFile is ours).
constexpr int64_t kPendingEntry = -2;
constexpr int64_t kUnknownEntry = -1;

const QString kStalled = QStringLiteral("The stream stopped sending");
const QString kBrokeOff = QStringLiteral("the stream broke off");

// FFmpeg's protocols and demuxers, and libmpv's stream layer: they name
// what went wrong on the way to the server or file.
bool isNetworkLayer(const QString &prefix)
{
    return prefix == u"ffmpeg" || prefix.startsWith(u"ffmpeg/") || prefix == u"stream" || prefix == u"file";
}

// The layers that may say why an open failed: the network ones, libmpv's
// demuxer wrapper and its decoders.
bool isKept(const QString &prefix)
{
    return isNetworkLayer(prefix) || prefix == u"lavf" || prefix == u"ad" || prefix == u"vd";
}

} // namespace

void OpenTracker::opened(const QString &url, const ResolvedAddress &address, qint64 now)
{
    clear();
    m_url = url.trimmed();
    m_scheme = address.scheme;
    m_target = address.target;
    m_hasLogin = text::userInfoOf(address.target).found();
    m_rtsp = address.rtsp;
    m_started = false;
    m_entries.push_back(kPendingEntry);
    m_lastProgress = now;
    m_openedAt = now;
}

Outcome OpenTracker::loadReplied(bool ok, const QString &error, int64_t entry)
{
    if (m_entries.empty() || m_entries.front() != kPendingEntry)
        return {};
    if (!ok)
        return fail(cannotPlay(error), report(FailureCause::Engine, error, -1));
    m_entries.front() = entry >= 0 ? entry : kUnknownEntry;
    return {};
}

void OpenTracker::clear()
{
    m_entries.clear();
    m_openLoaded = false;
    m_entryLoaded = false;
    m_restarted = false;
    m_collectDetail = false;
    m_detail.clear();
    m_failedOpen.clear();
    m_failedReport = {};
    m_collectLog = false;
    m_log.clear();
    m_earlyLog.clear();
    m_demuxerGaveUp = false;
}

Outcome OpenTracker::refused(const QString &url, const ResolvedAddress &address)
{
    clear();
    m_url = url.trimmed();
    FailureReport r;
    r.cause = address.refusal == ResolvedAddress::Refusal::Empty ? FailureCause::NoStream : FailureCause::Unsupported;
    r.endError = address.error;
    return fail(address.error, r);
}

stream::PlayState OpenTracker::playState() const
{
    if (m_entries.empty())
        return stream::PlayState::Stopped;
    if (!m_entryLoaded)
        return stream::PlayState::Waiting;
    if (m_pause)
        return stream::PlayState::Paused;
    if (!m_restarted || m_pausedForCache)
        return stream::PlayState::Waiting;
    return stream::PlayState::Playing;
}

Outcome OpenTracker::feed(const PlayerEvent &event)
{
    switch (event.kind) {
    case PlayerEvent::StartFile:
        m_startedEntry = event.entry;
        if (!m_entries.empty() && m_entries.front() == kUnknownEntry)
            m_entries.front() = m_startedEntry;
        if (!m_entries.empty() && m_entries.front() == m_startedEntry) {
            m_entryLoaded = false;
            m_restarted = false;
            m_collectDetail = true;
            m_detail.clear();
            m_collectLog = true;
            m_log.clear();
            m_demuxerGaveUp = false;
            for (const PlayerEvent &early : std::exchange(m_earlyLog, {}))
                noteLog(early);
        }
        return {};
    case PlayerEvent::FileLoaded:
        // It names no entry: it is the entry last started.
        if (!m_entries.empty() && m_entries.front() == m_startedEntry) {
            m_entryLoaded = true;
            m_openLoaded = true;
            m_framesSinceLoad = 0;
            m_collectDetail = false;
            m_lastProgress = event.now;
        }
        return {};
    case PlayerEvent::PlaybackRestart:
        if (!m_entryLoaded)
            return {};
        m_restarted = true;
        m_lastProgress = event.now;
        return checkStarted();
    case PlayerEvent::EndFile: return endFile(event);
    case PlayerEvent::Frame:
        ++m_framesSinceLoad;
        m_lastProgress = event.now;
        return checkStarted();
    case PlayerEvent::Progress: m_lastProgress = event.now; return {};
    case PlayerEvent::Pause:
        if (m_pause && !event.flag)
            m_lastProgress = event.now;
        m_pause = event.flag;
        return {};
    case PlayerEvent::PausedForCache: m_pausedForCache = event.flag; return {};
    case PlayerEvent::VideoTrack: m_videoTrack = event.flag; return checkStarted();
    case PlayerEvent::ImageTrack: m_imageTrack = event.flag; return {};
    case PlayerEvent::AudioTrack: m_audioTrack = event.flag; return {};
    case PlayerEvent::Log: noteLog(event); return {};
    case PlayerEvent::Tick: return checkStall(event.now);
    }
    return {};
}

Outcome OpenTracker::endFile(const PlayerEvent &event)
{
    if (m_entries.empty() || event.entry != m_entries.front())
        return {}; // an earlier open, or one we stopped
    switch (event.reason) {
    case EndReason::Eof:
        // libmpv ends a stream its demuxer gave up on as if it had played
        // to its end.
        if (m_demuxerGaveUp)
            return failedEntry(kBrokeOff, event.now);
        m_entries.pop_front();
        m_entryLoaded = false;
        m_restarted = false;
        if (!m_entries.empty())
            return {}; // the next entry of the playlist follows
        clear();
        return {Outcome::Ended, false, {}};
    case EndReason::Error: return failedEntry(event.text, event.now);
    case EndReason::Redirect:
        // A playlist: its entries took the place of this one.
        m_entries.pop_front();
        for (int i = event.insertCount - 1; i >= 0; --i)
            m_entries.push_front(event.insertId + i);
        if (m_entries.empty()) {
            const QString why = QStringLiteral("the playlist is empty");
            return fail(cannotPlay(why), report(FailureCause::Engine, why, event.now));
        }
        return {};
    case EndReason::Stop:
    case EndReason::Quit: clear(); return {};
    }
    return {};
}

// The rest of a playlist is not played. FFmpeg's words on the failure may
// still come after it: told once they are in.
Outcome OpenTracker::failedEntry(const QString &why, qint64 now)
{
    const bool more = m_entries.size() > 1;
    const bool collect = m_collectDetail;
    const QString detail = m_detail;
    const FailureReport r = report(FailureCause::Engine, why, now);
    std::deque<LogLine> log = std::move(m_log);
    clear();
    m_failedOpen = cannotPlay(why);
    m_failedReport = r;
    m_collectDetail = collect;
    m_detail = detail;
    m_collectLog = true;
    m_log = std::move(log);
    return {Outcome::Nothing, more, {}};
}

void OpenTracker::noteLog(const PlayerEvent &event)
{
    const LogLine line{event.prefix, event.level, event.text};
    if (!isKept(event.prefix) || !(isComplaint(event.level) || isRedirect(line)))
        return;
    // Until the open starts, only lines known to be its own are kept.
    if (!m_collectLog) {
        if (event.ofThisOpen && !m_entries.empty() && m_earlyLog.size() < size_t(kMaxLogLines))
            m_earlyLog.push_back(event);
        return;
    }
    // The first word of the network or file layer on why an open fails
    // ("HTTP error 404 Not Found").
    if (m_collectDetail && m_detail.isEmpty() && isNetworkLayer(event.prefix) && isComplaint(event.level))
        m_detail = trimDescription(event.text);
    m_demuxerGaveUp = m_demuxerGaveUp || demuxerGaveUp(line);
    m_log.push_back(line);
    if (m_log.size() > size_t(kMaxLogLines))
        m_log.pop_front();
}

Outcome OpenTracker::drained()
{
    if (m_failedOpen.isEmpty())
        return {};
    QString message = m_failedOpen;
    if (!m_detail.isEmpty())
        message += QStringLiteral(" (%1)").arg(m_detail);
    FailureReport r = m_failedReport;
    r.log = QList<LogLine>(m_log.begin(), m_log.end());
    return fail(message, r);
}

// Started once playback began (the engine draws the first frame before it
// says so) with a frame drawn since the load, or with no video at all.
// Frames drawn right after a change of file may still be the old file's.
Outcome OpenTracker::checkStarted()
{
    if (m_started || !m_restarted || (m_videoTrack && m_framesSinceLoad == 0))
        return {};
    m_started = true;
    return {Outcome::Played, false, {}};
}

Outcome OpenTracker::checkStall(qint64 now)
{
    // Until it shows something, an open is given a while to answer, loaded
    // or not: an RTSP server that never answers keeps the engine waiting
    // for good, an unpublished RTMP stream too.
    if (!m_entries.empty() && !m_started) {
        m_lastProgress = now;
        if (now - m_openedAt < kNoAnswerTimeoutMs)
            return {};
        return fail(cannotPlay(QStringLiteral("nothing came in %1 s").arg(kNoAnswerTimeoutMs / 1000)),
                    report(FailureCause::NoAnswer, QString(), now), true);
    }
    // A still image is shown for a while with its position standing still.
    const bool stillImage = m_imageTrack && !m_audioTrack;
    if (m_entries.empty() || !m_entryLoaded || m_pause || stillImage) {
        m_lastProgress = now;
        return {};
    }
    if (now - m_lastProgress < m_stallTimeoutMs)
        return {};
    return fail(kStalled, report(FailureCause::Stalled, kStalled, now), true);
}

// What is known of the open when it failed.
FailureReport OpenTracker::report(FailureCause cause, const QString &endError, qint64 now) const
{
    FailureReport r;
    r.cause = cause;
    r.endError = endError;
    r.log = QList<LogLine>(m_log.begin(), m_log.end());
    r.elapsedMs = now >= 0 ? now - m_openedAt : -1;
    r.networkTimeoutMs = m_networkTimeoutMs;
    r.address = m_target;
    r.scheme = m_scheme;
    r.hasLogin = m_hasLogin;
    r.rtsp = m_rtsp;
    return r;
}

Outcome OpenTracker::fail(const QString &message, const FailureReport &report, bool stopPlayback)
{
    clear();
    return {Outcome::Failed, stopPlayback,
            Failure{report.cause, classifyFailure(report), text::stripPasswords(message)}};
}

QString OpenTracker::cannotPlay(const QString &why) const
{
    return QStringLiteral("Cannot play %1: %2").arg(m_url, trimDescription(why));
}

} // namespace stream
