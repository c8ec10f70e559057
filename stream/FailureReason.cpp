// SPDX-License-Identifier: GPL-2.0-or-later
#include "stream/FailureReason.h"

#include "platform/text/Text.h"
#include "stream/MediaAddress.h"

#include <QRegularExpression>
#include <QUrl>

#include <optional>

namespace stream {

namespace {

// Which lines a rule reads.
enum class Source {
    Network, // FFmpeg's protocols and demuxers: "ffmpeg", "ffmpeg/..."
    Player,  // libmpv's own layers ("stream", "ad", "vd")
};

// What the first captured group names, if anything.
enum class Capture { None, Status, Codec };

// Which opens a rule is for, where the line alone does not tell.
enum class Only {
    Any,
    WithoutLogin, // the address carried no user information
    Multicast,    // RTSP forced to UDP multicast
    Unheard,      // a sent stream that heard nothing in the whole network timeout
};

struct Rule {
    Source source;
    const char *pattern; // case-insensitive
    const char *reason;  // %1 is the first captured group
    RetryClass retry = RetryClass::Ordinary;
    Capture capture = Capture::None;
    Only only = Only::Any;
};

// Checked in order; the first rule matching any line of its source wins, so
// the specific rules come before the general ones. Every row stands for a
// line captured from a real failure (tests/stream/failures.txt), except the
// RTSP 454 status, which GStreamer's server did not give on 127.0.0.1.
const Rule kRules[] = {
    // "http: HTTP error 401 Unauthorized"; RTSP: "rtsp: method DESCRIBE
    // failed: 401 Unauthorized". Basic and Digest read the same; so does a
    // camera that asks for a login the address does not give.
    {Source::Network, R"(HTTP error 401\b|method \w+ failed: 401\b)", "Needs a password", RetryClass::Auth,
     Capture::None, Only::WithoutLogin},
    {Source::Network, R"(HTTP error 401\b|method \w+ failed: 401\b)", "Wrong password", RetryClass::Auth},
    {Source::Network, R"(HTTP error 403\b|method \w+ failed: 403\b)", "Forbidden (403)", RetryClass::Auth},
    {Source::Network, R"(HTTP error 404\b)", "Not found (404)"},
    {Source::Network, R"(method \w+ failed: (?:404|454)\b)", "No such stream"},
    {Source::Network, R"(HTTP error (\d{3})\b)", "HTTP error %1", RetryClass::Ordinary, Capture::Status},
    {Source::Network, R"(Connection refused)", "Refused"},
    {Source::Network, R"(Failed to resolve hostname)", "Unknown host"},
    {Source::Network, R"(^tls: )", "TLS failed"},
    // An SRT caller that hears nothing back: libsrt gives up after its
    // connect timeout (3 s) when no sender listens there any more.
    {Source::Network, R"(^srt: Connection to \S+ failed: Input/output error)", "Connection lost"},
    // The group's port, which the server names, is bound without address
    // reuse by another program (on 127.0.0.1: by the server itself). RTSP
    // over unicast UDP chooses its own ports; the rule is for a forced
    // multicast open only.
    {Source::Network, R"(^udp: bind failed: Address already in use)", "Multicast port in use", RetryClass::Ordinary,
     Capture::None, Only::Multicast},
    // RTP read as MPEG-TS that nobody sends: its demuxer found no packets.
    {Source::Network, R"(^mpegts: Could not detect TS packet size)", "No data", RetryClass::Ordinary, Capture::None,
     Only::Unheard},
    // MJPEG whose part does not begin with its boundary line.
    {Source::Network, R"(^mpjpeg: Expected boundary '[^']*' not found)", "Broken stream"},
    {Source::Player, R"(Failed to initialize a decoder for codec '([^']+)')", "Can't play %1", RetryClass::Ordinary,
     Capture::Codec},
    // A payload FFmpeg has no reader for (RTP's "SBC"): a stream of no codec.
    {Source::Player, R"(Failed to initialize a decoder for codec '')", "Can't play this format"},
    {Source::Player, R"(No protocol handler found)", "Address not supported"},
    // libmpv's demuxer gave up on the stream's read errors.
    {Source::Player, R"(^\.\.\.treating it as fatal error)", "Broken stream"},
};

// FFmpeg follows this many HTTP redirects and fails the next without a word.
constexpr int kFfmpegRedirects = 8;

// libmpv's end-file error when no stream of the file could be played
// (mpv_error_string(MPV_ERROR_NOTHING_TO_PLAY)).
const QLatin1StringView kNothingToPlay("no audio or video data played");

// Where an HTTP redirect sends ("/login" in "http: header='Location: /login'").
const QRegularExpression kRedirect(QStringLiteral(R"(^https?: header='Location:\s*(.*)'$)"),
                                   QRegularExpression::CaseInsensitiveOption);

// Streams that are sent, not asked for (UDP; SRT once its caller is taken):
// an open that hears nothing has no answer to wait for, only data.
bool isSentStream(const QString &scheme)
{
    return scheme == u"udp" || scheme == u"rtp" || scheme == u"srt";
}

bool heardNothing(const FailureReport &report)
{
    return isSentStream(report.scheme) && report.elapsedMs >= 0 && report.networkTimeoutMs > 0
           && report.elapsedMs >= report.networkTimeoutMs;
}

// Whether FFmpeg's redirects led back to an address they had come through,
// each Location read against the address before it, from the one opened.
// A loop tells itself so even where a line the same as one before is left
// out.
bool redirectsLoop(const FailureReport &report)
{
    QUrl at(report.address);
    const auto key = [](const QUrl &url) { return url.adjusted(QUrl::RemoveUserInfo).toString(QUrl::FullyEncoded); };
    QStringList seen{key(at)};
    for (const LogLine &line : report.log) {
        const QRegularExpressionMatch m = kRedirect.match(line.text);
        if (line.prefix != u"ffmpeg" || !m.hasMatch())
            continue;
        at = at.resolved(QUrl(m.captured(1).trimmed()));
        if (seen.contains(key(at)))
            return true;
        seen << key(at);
    }
    return false;
}

bool applies(const Rule &rule, const FailureReport &report)
{
    switch (rule.only) {
    case Only::Any: return true;
    case Only::WithoutLogin: return !report.hasLogin;
    case Only::Multicast: return report.rtsp == RtspTransport::Multicast;
    case Only::Unheard: return heardNothing(report);
    }
    return true;
}

// libmpv's words when the connection layer failed without saying why.
const QRegularExpression kOpenFailed(QStringLiteral(R"(^Failed to open |^avformat_open_input\(\) failed)"));

bool isNetwork(const LogLine &line)
{
    return line.prefix == u"ffmpeg" || line.prefix.startsWith(u"ffmpeg/");
}

// The table reads no other lines.
bool isComplaint(const LogLine &line)
{
    return stream::isComplaint(line.level);
}

QString tidy(const QString &text)
{
    return text::stripPasswords(trimDescription(text.trimmed()));
}

QString capitalized(QString text)
{
    if (!text.isEmpty())
        text[0] = text.at(0).toUpper();
    return text;
}

// FFmpeg's codec names in capitals, as cameras list them ("hevc" -> "HEVC").
QString codecName(const QString &codec)
{
    return codec == u"h264" ? QStringLiteral("H.264") : codec.toUpper();
}

std::optional<FailureReason> match(const Rule &rule, const QString &text)
{
    const QRegularExpression re(QString::fromLatin1(rule.pattern), QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    QString reason = QString::fromLatin1(rule.reason);
    if (rule.capture != Capture::None)
        reason = reason.arg(rule.capture == Capture::Codec ? codecName(m.captured(1)) : m.captured(1));
    return FailureReason{reason, tidy(text), rule.retry};
}

// The library's own words: its first complaint, the part after
// "... failed: " where FFmpeg says why ("Input/output error").
FailureReason ownWords(const FailureReport &report)
{
    for (const LogLine &line : report.log) {
        if (!isNetwork(line) || !isComplaint(line))
            continue;
        const QString detail = tidy(line.text);
        const qsizetype why = detail.lastIndexOf(QStringLiteral("failed: "));
        if (why >= 0)
            return {capitalized(detail.mid(why + 8)), detail, RetryClass::Ordinary};
        const qsizetype component = detail.indexOf(QStringLiteral(": "));
        return {capitalized(component > 0 ? detail.mid(component + 2) : detail), detail, RetryClass::Ordinary};
    }
    const QString error = tidy(report.endError);
    return {capitalized(error), error, RetryClass::Ordinary};
}

} // namespace

bool isRedirect(const LogLine &line)
{
    return line.prefix == u"ffmpeg" && kRedirect.match(line.text).hasMatch();
}

bool demuxerGaveUp(const LogLine &line)
{
    return line.prefix == u"lavf" && isComplaint(line)
           && line.text.startsWith(QLatin1StringView("...treating it as fatal error"));
}

FailureReason classifyFailure(const FailureReport &report)
{
    for (const Rule &rule : kRules) {
        if (!applies(rule, report))
            continue;
        for (const LogLine &line : report.log) {
            if (!isComplaint(line) || isNetwork(line) != (rule.source == Source::Network))
                continue;
            if (auto reason = match(rule, line.text))
                return *reason;
        }
    }

    // What the player decided itself, where the lines say nothing more.
    const QString why = tidy(report.endError);
    switch (report.cause) {
    case FailureCause::NoStream: return {QStringLiteral("No stream to open"), why, RetryClass::Ordinary};
    case FailureCause::Unsupported: return {QStringLiteral("Address not supported"), why, RetryClass::Ordinary};
    case FailureCause::Stalled: return {QStringLiteral("Stream stopped"), why, RetryClass::Ordinary};
    // Given up: nothing came back in time.
    case FailureCause::NoAnswer:
        return {QStringLiteral("No answer"), QStringLiteral("nothing received"), RetryClass::Ordinary};
    case FailureCause::Engine: break;
    }

    // The open failed with no word from FFmpeg, which names refusals,
    // timeouts, unknown hosts, TLS and HTTP or RTSP answers, as each
    // pane's core hears its own lines. When it took the whole network
    // timeout, nothing came back in time; a quicker failure while
    // connecting (before any answer was read) is a server that closed the
    // connection.
    bool hasNetworkWords = false;
    const LogLine *openFailed = nullptr;
    const LogLine *lastRedirect = nullptr;
    int redirects = 0;
    for (const LogLine &line : report.log) {
        hasNetworkWords = hasNetworkWords || (isNetwork(line) && isComplaint(line));
        if (!openFailed && isComplaint(line) && kOpenFailed.match(line.text).hasMatch())
            openFailed = &line;
        if (isRedirect(line)) {
            ++redirects;
            lastRedirect = &line;
        }
    }
    // FFmpeg says nothing of the redirects it gave up on but the trace lines
    // of their Location headers: one more than it follows (or a loop, which
    // it follows until then), or one to an address that is not HTTP's (a
    // file:// path), which it does not open.
    if (openFailed && !hasNetworkWords && lastRedirect) {
        const QString detail = tidy(lastRedirect->text);
        if (redirects > kFfmpegRedirects || redirectsLoop(report))
            return {QStringLiteral("Too many redirects"), detail, RetryClass::Ordinary};
        const QString target = addressScheme(kRedirect.match(lastRedirect->text).captured(1).trimmed());
        if (!target.isEmpty() && target != u"http" && target != u"https")
            return {QStringLiteral("Redirect refused"), detail, RetryClass::Ordinary};
    }
    // The stream opened and its demuxer found nothing to read in the whole
    // network timeout: nobody sends there.
    if (!openFailed && !hasNetworkWords && heardNothing(report))
        return {QStringLiteral("No data"), tidy(report.endError), RetryClass::Ordinary};
    // It opened, but FFmpeg knew no stream of it that a decoder plays (RTP
    // of GStreamer's own payload, which it takes for data).
    if (!hasNetworkWords && report.endError == kNothingToPlay)
        return {QStringLiteral("Can't play this format"), tidy(report.endError), RetryClass::Ordinary};
    if (openFailed && !hasNetworkWords && report.elapsedMs >= 0 && report.networkTimeoutMs > 0) {
        const QString detail = tidy(openFailed->text);
        if (report.elapsedMs >= report.networkTimeoutMs)
            return {QStringLiteral("No answer"), detail, RetryClass::Ordinary};
        if (!report.scheme.isEmpty() && report.scheme != u"file")
            return {QStringLiteral("Connection closed"), detail, RetryClass::Ordinary};
        return {capitalized(tidy(report.endError)), detail, RetryClass::Ordinary};
    }
    return ownWords(report);
}

QString failureMessage(const FailureReason &reason)
{
    if (reason.detail.isEmpty() || reason.detail.compare(reason.shortText, Qt::CaseInsensitive) == 0)
        return text::stripPasswords(reason.shortText);
    return text::stripPasswords(QStringLiteral("%1: %2").arg(reason.shortText, reason.detail));
}

} // namespace stream
