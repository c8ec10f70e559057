// SPDX-License-Identifier: GPL-2.0-or-later
// What the user types in the camera address box, as any text: either no
// address, or an http:// or https:// device service URL with a host, no
// blanks or control characters and a path; and that URL, fully encoded and
// typed again, is the same URL.

#include "fuzz/FuzzSupport.h"
#include "onvif/Discovery.h"
#include "platform/text/Text.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString typed = text::decodeUtf8(QByteArrayView(data, qsizetype(size)));
    const std::optional<QUrl> url = onvif::deviceAddress(typed);
    if (!url)
        return 0;
    const QString text = url->toString(QUrl::FullyEncoded);
    const auto fail = [&](const char *what) {
        std::fprintf(stderr, "typed: %s\nurl: %s\n", fuzz::escaped(typed).constData(), fuzz::escaped(text).constData());
        FUZZ_CHECK(false, what);
    };
    if (!url->isValid() || url->host().isEmpty())
        fail("a URL with a host");
    if (url->scheme() != u"http" && url->scheme() != u"https")
        fail("an HTTP URL");
    if (url->path().isEmpty() || url->path() == u"/")
        fail("a path to the device service");
    for (const QChar c : url->toString(QUrl::FullyEncoded)) {
        if (c.unicode() <= 0x20 || c.unicode() >= 0x7f)
            fail("no blanks or control characters");
    }
    const std::optional<QUrl> again = onvif::deviceAddress(text);
    if (!again || *again != *url)
        fail("the URL typed again is itself");
    return 0;
}
