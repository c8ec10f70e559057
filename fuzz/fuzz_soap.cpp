// SPDX-License-Identifier: GPL-2.0-or-later
// Whatever a camera sends: any bytes as an answer, a probe answer and an
// HTTP Digest challenge. Nothing read goes past the XML reader's bounds;
// every text kept is clean; every address kept is one the program may use
// (a stream on rtsp:// or rtsps://, a service or device on http:// or
// https://, with a host and no blanks); a Digest answer never carries the
// password.

#include "fuzz/FuzzSupport.h"
#include "onvif/HttpDigest.h"
#include "onvif/Soap.h"

#include <QUrl>

#include <cstdint>

namespace {

using onvif::soap::Answer;

// The root is depth 1. The count is shared through the pointer, so it covers the whole tree and
// not one branch.
void checkTree(const onvif::Element &e, int depth, int *count)
{
    FUZZ_CHECK(depth <= onvif::kMaxXmlDepth, "no deeper than the bound");
    // The count goes up inside the check, so FUZZ_CHECK has to evaluate its condition exactly
    // once.
    FUZZ_CHECK(++*count <= onvif::kMaxXmlElements, "no more elements than the bound");
    for (const onvif::Element &c : e.children)
        checkTree(c, depth + 1, count);
}

// Holds for every text taken from a camera's answer. An empty text passes.
void checkClean(const QString &text)
{
    FUZZ_CHECK(text.size() <= onvif::soap::kMaxText, "kept text is short");
    FUZZ_CHECK(text == text.trimmed(), "kept text is trimmed");
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        // Besides the ASCII controls this shuts out 0x7f to 0x9f and the line and paragraph
        // separators U+2028 and U+2029, which would break a line where the text is shown.
        FUZZ_CHECK(c >= 0x20 && !(c >= 0x7f && c < 0xa0) && c != 0x2028 && c != 0x2029, "no control characters");
        // A high surrogate must be followed by a low one, and the ++i steps over that half so that
        // it is not taken for a stray. D83D DE00 passes, DE00 alone fails. The size is tested
        // first, so the step stays within the text.
        if (QChar::isHighSurrogate(c))
            FUZZ_CHECK(i + 1 < text.size() && QChar::isLowSurrogate(text[++i].unicode()), "whole characters");
        else
            FUZZ_CHECK(!QChar::isLowSurrogate(c), "whole characters");
    }
    // Cleaning twice must change nothing, so text can be cleaned again without harm.
    FUZZ_CHECK(onvif::soap::cleaned(text) == text, "clean text stays as it is");
}

void checkAddress(const QString &text, std::initializer_list<const char *> schemes)
{
    // Empty stands for no address, which the readers may give. Where one is required, the caller
    // has to check for that itself.
    if (text.isEmpty())
        return;
    // Strict mode refuses a malformed address, where the tolerant mode would quietly correct it.
    const QUrl url(text, QUrl::StrictMode);
    FUZZ_CHECK(url.isValid() && !url.host().isEmpty(), "an address with a host");
    bool known = false;
    for (const char *s : schemes)
        known = known || url.scheme().compare(QLatin1String(s), Qt::CaseInsensitive) == 0;
    FUZZ_CHECK(known, "an address of the kind asked for");
    // Looks at the text itself, since the parsed URL may hold it in another form.
    for (const QChar c : text)
        FUZZ_CHECK(c.unicode() > 0x20 && c.unicode() != 0x7f, "no blanks or control characters in an address");
}

// Runs every reader on the same body, whichever request it might answer, because a camera can send
// the wrong one.
void checkReaders(const onvif::Element &body)
{
    const onvif::soap::Profiles profiles = onvif::soap::readProfiles(body);
    // No PTZ token counts as found. Otherwise the loop has to meet a profile with that token, so
    // the program never steers by a profile it does not have.
    bool ptzFound = profiles.ptzToken.isEmpty();
    for (const onvif::Profile &p : profiles.profiles) {
        FUZZ_CHECK(!p.token.isEmpty(), "a profile has a token");
        checkClean(p.token);
        checkClean(p.name);
        checkClean(p.encoding);
        FUZZ_CHECK(p.resolution.width() >= 0 && p.resolution.height() >= 0, "no negative size");
        FUZZ_CHECK(p.frameRate >= 0 && p.frameRate <= 1000, "a frame rate in range");
        ptzFound = ptzFound || p.token == profiles.ptzToken;
    }
    FUZZ_CHECK(ptzFound, "the PTZ profile is one of the profiles");
    checkAddress(onvif::soap::readStreamUri(body), {"rtsp", "rtsps"});
    // Old and new ways of asking for services end in the same type, so both are held to the same
    // rules.
    for (const onvif::soap::Services &s : {onvif::soap::readServices(body), onvif::soap::readCapabilities(body)}) {
        checkAddress(s.media.toString(), {"http", "https"});
        checkAddress(s.media2.toString(), {"http", "https"});
        checkAddress(s.ptz.toString(), {"http", "https"});
    }
    const onvif::CameraReading info = onvif::soap::readDeviceInformation(body);
    for (const QString &t : {info.manufacturer, info.model, info.firmware, info.serial})
        checkClean(t);
    for (const QString &t : onvif::soap::readPresets(body)) {
        FUZZ_CHECK(!t.isEmpty(), "a preset has a token");
        checkClean(t);
    }
    // No clock is a fair result; a clock that is given must be usable without asking about its
    // time zone.
    if (const std::optional<QDateTime> clock = onvif::soap::readClock(body))
        FUZZ_CHECK(clock->isValid() && clock->timeSpec() == Qt::UTC, "a clock is a valid UTC time");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // A view without a copy, valid while the fuzzer's buffer is. Each reader below gets the same
    // bytes from the start, so one refusing them does not keep the others from running.
    const QByteArrayView bytes(data, qsizetype(size));

    if (const std::optional<onvif::Element> tree = onvif::parseXml(bytes)) {
        int count = 0;
        checkTree(*tree, 1, &count);
    }

    const Answer answer = onvif::soap::readAnswer(bytes);
    // Callers may then show the reason or ask for a login without looking at the kind first.
    FUZZ_CHECK(answer.kind == Answer::Kind::Fault || (answer.reason.isEmpty() && !answer.notAuthorized),
               "a reason and a refused login only in a fault");
    checkClean(answer.reason);
    // The body means something only for this kind.
    if (answer.kind == Answer::Kind::Body)
        checkReaders(answer.body);

    for (const onvif::soap::ProbeMatch &m : onvif::soap::readProbeMatches(bytes)) {
        // Needed besides checkAddress(), which lets an empty address pass.
        FUZZ_CHECK(!m.camera.device.isEmpty(), "a camera found has an address");
        checkAddress(m.camera.device.toString(), {"http", "https"});
        checkClean(m.endpoint);
        checkClean(m.camera.name);
        checkClean(m.camera.hardware);
    }

    if (const std::optional<onvif::DigestChallenge> c = onvif::readDigestChallenge(bytes)) {
        FUZZ_CHECK(!c->nonce.isEmpty(), "a challenge has a nonce");
        FUZZ_CHECK(c->algorithm == "MD5" || c->algorithm == "SHA-256", "an algorithm Quadview knows");
        // Name, password, count and client nonce are fixed, so the header varies only with the
        // challenge. The password is odd enough not to turn up by chance in one.
        const QByteArray header = onvif::digestAuthorization(*c, QStringLiteral("admin"), QStringLiteral("Pw-9z!Qx"),
                                                             "POST", "/onvif/device_service", 1, "0123abcd");
        FUZZ_CHECK(!header.contains("Pw-9z!Qx"), "the password is never sent");
        // Parts of the challenge are repeated in the answer, so a line break in them would end the
        // header early and start another.
        FUZZ_CHECK(!header.contains('\r') && !header.contains('\n'), "one header line");
    }
    return 0;
}
