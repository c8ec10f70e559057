// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/media/FragmentRetry.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <chrono>
#include <cstring>
#include <thread>

namespace media {

namespace {

// A retry asks twice, for the manifest and for the fragment: four requests
// a second at most while a fragment is late, which is picked up at most
// half a second after it is there.
constexpr auto kWait = std::chrono::milliseconds(500);
// How soon a stop ends the wait.
constexpr auto kStep = std::chrono::milliseconds(10);

AVFormatContext *dashReader(void *context)
{
    const AVClass *avClass = context ? *static_cast<const AVClass **>(context) : nullptr;
    if (!avClass || std::strcmp(avClass->class_name, "AVFormatContext") != 0)
        return nullptr;
    auto *format = static_cast<AVFormatContext *>(context);
    return format->iformat && std::strcmp(format->iformat->name, "dash") == 0 ? format : nullptr;
}

} // namespace

void paceRetry(void *context, const QString &text)
{
    if (!text.contains(QLatin1StringView("Failed to open fragment")))
        return;
    AVFormatContext *reader = dashReader(context);
    if (!reader)
        return;
    const AVIOInterruptCB cancel = reader->interrupt_callback;
    const auto until = std::chrono::steady_clock::now() + kWait;
    while (std::chrono::steady_clock::now() < until) {
        if (cancel.callback && cancel.callback(cancel.opaque))
            return;
        std::this_thread::sleep_for(kStep);
    }
}

} // namespace media
