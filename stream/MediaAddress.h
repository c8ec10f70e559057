#pragma once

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
    bool rtsp = false;
};

// Plain paths become absolute file:// URLs, so that libmpv never reads a
// protocol prefix into a file name; URLs with a supported scheme pass as
// they are.
ResolvedAddress resolveAddress(const QString &address);

} // namespace stream
