// SPDX-License-Identifier: GPL-2.0-or-later
// Where a line of FFmpeg's log points, and where a URL points: any text as a
// log line and as an address. A place found is in lower case and fully
// encoded, a line's address never has a path, a place concerns itself, a
// line that names no host concerns no open, and the address FFmpeg writes
// for a place ("Connection to tcp://host:port failed") concerns that place.

#include "fuzz/FuzzSupport.h"
#include "platform/media/FfmpegLog.h"
#include "platform/text/Text.h"

#include <cstdint>
#include <cstdio>

namespace {

void show(const char *what, const QString &text)
{
    std::fprintf(stderr, "%s: %s\n", what, fuzz::escaped(text).constData());
}

void showPlace(const char *what, const text::UrlPlace &place)
{
    std::fprintf(stderr, "%s: host %s, port %d, path %s (%s)\n", what, fuzz::escaped(place.host).constData(),
                 place.port, fuzz::escaped(place.path).constData(), place.hasPath ? "whole" : "no path");
}

bool printableAscii(const QString &s)
{
    for (const QChar c : s) {
        if (c.unicode() <= 0x20 || c.unicode() >= 0x7f)
            return false;
    }
    return true;
}

// A host written the way FFmpeg writes one in a URL: a name or an IPv4
// address as it is, an IPv6 address in brackets. Empty for other hosts.
QString hostInUrl(const QString &host)
{
    bool name = !host.isEmpty();
    bool v6 = host.contains(u':');
    for (const QChar c : host) {
        const char16_t u = c.unicode();
        const bool digit = u >= u'0' && u <= u'9';
        name = name && ((u >= u'a' && u <= u'z') || digit || u == u'.' || u == u'-');
        v6 = v6 && ((u >= u'a' && u <= u'f') || digit || u == u':' || u == u'.');
    }
    if (name)
        return host;
    if (v6)
        return u'[' + host + u']';
    return {};
}

// What holds of every place, from a URL or a line.
void checkPlace(const text::UrlPlace &place, const QString &input, const char *from)
{
    bool ok = true;
    if (place.host.isEmpty()) {
        ok = place.port == -1 && place.path.isEmpty() && !place.hasPath;
    } else {
        ok =
            place.host == place.host.toLower() && place.port >= -1 && place.port <= 65535 && printableAscii(place.path);
    }
    if (!ok) {
        show("input", input);
        showPlace(from, place);
        FUZZ_CHECK(false, "a place has a lower-case host, a port and an encoded path, or nothing at all");
    }
}

void checkConcernsItself(const text::UrlPlace &place, const QString &input, const char *from)
{
    if (place.host.isEmpty()) {
        FUZZ_CHECK(!media::concerns(place, place), "a place with no host concerns nothing");
        return;
    }
    if (!media::concerns(place, place)) {
        show("input", input);
        showPlace(from, place);
        FUZZ_CHECK(false, "a place concerns itself");
    }
}

// The lines FFmpeg's connection layer writes about `place`, read back.
void checkWrittenLines(const text::UrlPlace &place, const QString &input)
{
    const QString host = hostInUrl(place.host);
    if (host.isEmpty())
        return;
    const QString port = place.port >= 0 ? u':' + QString::number(place.port) : QString();
    QStringList lines{
        QStringLiteral("tcp: Connection to tcp://%1%2?timeout=0 failed: Connection refused").arg(host, port)};
    // HTTP's own port would stand in for a missing one.
    if (place.port >= 0)
        lines.append(QStringLiteral("hls: Opening 'http://%1%2/live/index.m3u8' for reading").arg(host, port));
    for (const QString &line : lines) {
        const text::UrlPlace read = media::textAddress(line);
        if (read.host != place.host || read.port != place.port || !media::concerns(read, place)) {
            show("input", input);
            show("line", line);
            showPlace("place", place);
            showPlace("read", read);
            FUZZ_CHECK(false, "the address written in a line concerns its place");
        }
    }
    if (!place.host.contains(u':')) {
        const QString line = QStringLiteral("tcp: Failed to resolve hostname %1: Name or service not known").arg(host);
        const text::UrlPlace read = media::textAddress(line);
        if (read.host != place.host || read.port != -1 || !media::concerns(read, place)) {
            show("line", line);
            showPlace("place", place);
            showPlace("read", read);
            FUZZ_CHECK(false, "a host that did not resolve concerns its place");
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString input = text::decodeUtf8(QByteArrayView(data, qsizetype(size)));

    const text::UrlPlace place = text::placeOf(input);
    checkPlace(place, input, "placeOf");
    FUZZ_CHECK(place.hasPath == !place.host.isEmpty(), "a URL with a host names a whole address");
    checkConcernsItself(place, input, "placeOf");

    const text::UrlPlace line = media::textAddress(input);
    checkPlace(line, input, "textAddress");
    if (line.hasPath || !line.path.isEmpty()) {
        show("input", input);
        showPlace("textAddress", line);
        FUZZ_CHECK(false, "a line's address has no path");
    }
    checkConcernsItself(line, input, "textAddress");
    if (line.host.isEmpty())
        FUZZ_CHECK(!media::concerns(line, place), "a line that names no host concerns no open");

    checkWrittenLines(place, input);
    return 0;
}
