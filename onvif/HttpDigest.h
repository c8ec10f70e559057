// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

namespace onvif {

// HTTP Digest access authentication, for the cameras that log in on the
// HTTP level: the server's challenge, and the answer to it. MD5 and
// SHA-256, with qop "auth" when offered (and the old form without).
struct DigestChallenge {
    QByteArray realm;
    QByteArray nonce;
    QByteArray opaque;
    QByteArray algorithm; // "MD5" or "SHA-256"
    bool qopAuth = false;
};

// The Digest challenge in a WWW-Authenticate header (which may list other
// schemes too); nullopt when there is none Quadview can answer.
std::optional<DigestChallenge> readDigestChallenge(QByteArrayView header);

// The Authorization header for one request; `count` is this challenge's
// request count (nc), from 1.
QByteArray digestAuthorization(const DigestChallenge &challenge, const QString &user, const QString &password,
                               const QByteArray &method, const QByteArray &uri, int count,
                               const QByteArray &clientNonce);

} // namespace onvif
