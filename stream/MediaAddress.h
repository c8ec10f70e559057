#pragma once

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

// What open() hands to libmpv for an address, or why it refuses it.
struct ResolvedAddress {
    QString target; // empty when refused
    QString error;  // the message of the error event when refused
    RtspTransport rtsp = RtspTransport::NotRtsp;
};

// The user name or password, percent-encoded for the user information of a
// URL: everything but unreserved characters and sub-delimiters, UTF-8
// byte by byte. A "%" followed by two hexadecimal digits is taken as an
// escape already made and kept; any other "%" becomes %25.
QString encodeUserInfoPart(QStringView part);

// Plain paths become absolute file:// URLs, so that libmpv never reads a
// protocol prefix into a file name. URLs with a supported scheme pass as
// they are, but for their user name and password: those are read as people
// type them (text::userInfoOf) and percent-encoded, so that "@", ":", "/",
// "#" or "%" in a password reach the camera as typed. An RTSP address may
// end in "#transport=tcp", "#transport=udp" or "#transport=multicast"
// (exactly that tail, so that a "#" typed in a password stays the
// password's): it forces that transport and is taken off before the
// address goes out.
ResolvedAddress resolveAddress(const QString &address);

} // namespace stream
