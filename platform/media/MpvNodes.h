// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "platform/media/MpvHandle.h"

#include <QImage>

#include <mpv/client.h>

// What libmpv hands out, read into our own types. Each reader takes
// whatever shape libmpv's data has: a missing key, a value of another
// format or figures out of range give the fallback, never a crash (the
// fuzzer feeds them node trees of every shape).
namespace media::nodes {

// The value of a key in a map node (null: no map, or no such key).
const mpv_node *mapValue(const mpv_node &map, const char *key);
// A whole number in a map node, or the fallback.
qint64 intValue(const mpv_node &map, const char *key, qint64 fallback);

// The figures of "demuxer-cache-state" that tell how far a live stream lags.
MpvHandle::CacheState cacheState(const mpv_node &node);
// A property's value in the type libmpv handed it in (a node is the cache
// state, the only property observed as a node); none while libmpv has none.
MpvHandle::Value value(const mpv_event_property &property);
MpvHandle::FileEnd fileEnd(const mpv_event_end_file &end);
stream::LogLevel logLevel(mpv_log_level level);
// The answer of "screenshot-raw": w, h, stride, format and the pixels,
// copied (libmpv frees its own with the event). Null when it is not an
// image we can read.
QImage snapshotImage(const mpv_node &result);

} // namespace media::nodes
