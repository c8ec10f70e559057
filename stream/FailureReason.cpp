// SPDX-License-Identifier: GPL-2.0-or-later
#include "stream/FailureReason.h"

#include "platform/text/Text.h"
#include "stream/MediaAddress.h"

#include <QRegularExpression>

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

struct Rule {
    Source source;
    const char *pattern; // case-insensitive
    const char *reason;  // %1 is the first captured group
    RetryClass retry = RetryClass::Ordinary;
    Capture capture = Capture::None;
};

// Checked in order; the first rule matching any line of its source wins, so
// the specific rules come before the general ones. Every row stands for a
// line captured from a real failure (tests/stream/failures.txt), except the
// RTSP 454 status, which GStreamer's server did not give on 127.0.0.1.
const Rule kRules[] = {
    // "http: HTTP error 401 Unauthorized"; RTSP: "rtsp: method DESCRIBE
    // failed: 401 Unauthorized". Basic and Digest read the same.
    {Source::Network, R"(HTTP error 401\b|method \w+ failed: 401\b)", "Wrong password", RetryClass::Auth},
    {Source::Network, R"(HTTP error 403\b|method \w+ failed: 403\b)", "Forbidden (403)", RetryClass::Auth},
    {Source::Network, R"(HTTP error 404\b)", "Not found (404)"},
    {Source::Network, R"(method \w+ failed: (?:404|454)\b)", "No such stream"},
    {Source::Network, R"(HTTP error (\d{3})\b)", "HTTP error %1", RetryClass::Ordinary, Capture::Status},
    {Source::Network, R"(Connection refused)", "Refused"},
    {Source::Network, R"(Failed to resolve hostname)", "Unknown host"},
    {Source::Network, R"(^tls: )", "TLS failed"},
    {Source::Player, R"(Failed to initialize a decoder for codec '([^']+)')", "Can't play %1", RetryClass::Ordinary,
     Capture::Codec},
    {Source::Player, R"(No protocol handler found)", "Address not supported"},
};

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

FailureReason classifyFailure(const FailureReport &report)
{
    for (const Rule &rule : kRules) {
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
    for (const LogLine &line : report.log) {
        hasNetworkWords = hasNetworkWords || (isNetwork(line) && isComplaint(line));
        if (!openFailed && isComplaint(line) && kOpenFailed.match(line.text).hasMatch())
            openFailed = &line;
    }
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
