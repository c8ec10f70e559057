// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "platform/text/Text.h"
#include "stream/StreamTypes.h"

#include <QString>

// Text helpers of the media player that need no player: which addresses are
// opened and how failure descriptions are tidied up.
namespace stream {

// The description without trailing control characters, blanks and full stops.
QString trimDescription(const QString &description);

// The scheme of an address in lower case ("http"), or "" for a plain path.
// "/a:b" and "a/b:c" are paths; "c:x" has the scheme "c".
QString addressScheme(const QString &address);

bool isSupportedScheme(const QString &scheme);

// What open() hands to libmpv for an address, or why it refuses it: worked
// out once per open, and read by everything that acts on the open.
struct ResolvedAddress {
    // Why an address is refused.
    enum class Refusal { None, Empty, UnsupportedScheme, NotAFileName };

    QString target; // empty when refused
    Refusal refusal = Refusal::None;
    QString error;  // the message of the error event when refused
    QString scheme; // of the address as given, in lower case; empty for a plain path
    StreamKind kind = StreamKind::File;
    RtspTransport rtsp = RtspTransport::NotRtsp;
    text::UrlPlace place; // where the target points (no host for a file)
};

// The user name or password, percent-encoded for the user information of a
// URL: everything but unreserved characters and sub-delimiters, UTF-8
// byte by byte. A "%" followed by two hexadecimal digits is taken as an
// escape already made and kept; any other "%" becomes %25.
QString encodeUserInfoPart(QStringView part);

// The kind of the address libmpv opens (ResolvedAddress::target): RTSP,
// RTMP, SRT, UDP and RTP, and an SDP file wherever it lies, are live;
// HLS and DASH playlists are theirs; other HTTP (and MMS) shows its kind
// only once open; everything else is a file.
StreamKind kindOfAddress(const QString &target);

// Plain paths become absolute file:// URLs, so that libmpv never reads a
// protocol prefix into a file name; a relative one is taken from the
// folder the program runs in, and one that no file can have (a NUL in it)
// is refused. URLs with a supported scheme pass as
// they are, but for their user name and password: those are read as people
// type them (text::userInfoOf) and percent-encoded, so that "@", ":", "/",
// "#" or "%" in a password reach the camera as typed. An RTSP address may
// end in "#transport=tcp", "#transport=udp" or "#transport=multicast"
// (exactly that tail, so that a "#" typed in a password stays the
// password's): it forces that transport and is taken off before the
// address goes out. The kind and the place are those of the target.
ResolvedAddress resolveAddress(const QString &address);

} // namespace stream
