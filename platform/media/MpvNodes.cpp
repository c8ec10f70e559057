// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/media/MpvNodes.h"

#include <cstring>

namespace media::nodes {

// Turns the raw nodes and event records of libmpv into the values that MpvHandle sends with its
// signals. MpvHandle's dispatch and reply handlers call in here while the event is still current,
// and the results hold their own copies of text and pixels, so they outlive it. Map lookups are
// the shared base: they return a pointer into the node they are given, good only as long as that
// node, or null when it is no map or lacks the key. Data of an unexpected shape gives a fallback,
// an empty value or a null image, not an error.
const mpv_node *mapValue(const mpv_node &map, const char *key)
{
    if (map.format != MPV_FORMAT_NODE_MAP)
        return nullptr;
    for (int i = 0; i < map.u.list->num; ++i) {
        if (qstrcmp(map.u.list->keys[i], key) == 0)
            return &map.u.list->values[i];
    }
    return nullptr;
}

qint64 intValue(const mpv_node &map, const char *key, qint64 fallback)
{
    const mpv_node *value = mapValue(map, key);
    return value && value->format == MPV_FORMAT_INT64 ? value->u.int64 : fallback;
}

MpvHandle::CacheState cacheState(const mpv_node &node)
{
    // Takes the possibly null result of a lookup. Only a double counts: an integer node also gives
    // -1, "not known".
    const auto number = [](const mpv_node *value) {
        return value && value->format == MPV_FORMAT_DOUBLE ? value->u.double_ : -1.0;
    };
    MpvHandle::CacheState out;
    out.duration = number(mapValue(node, "cache-duration"));
    out.end = number(mapValue(node, "cache-end"));
    const mpv_node *ranges = mapValue(node, "seekable-ranges");
    // With no ranges both ends stay -1, so holdsRange() is false.
    if (ranges && ranges->format == MPV_FORMAT_NODE_ARRAY && ranges->u.list->num > 0) {
        const mpv_node &last = ranges->u.list->values[ranges->u.list->num - 1];
        out.seekableEnd = number(mapValue(last, "end"));
        out.seekableStart = number(mapValue(last, "start"));
    }
    const mpv_node *bytes = mapValue(node, "total-bytes");
    if (bytes && bytes->format == MPV_FORMAT_INT64)
        out.totalBytes = bytes->u.int64;
    return out;
}

MpvHandle::Value value(const mpv_event_property &prop)
{
    // The format decides what data points to, so each cast must match its case.
    switch (prop.format) {
    case MPV_FORMAT_FLAG: return *static_cast<const int *>(prop.data) != 0;
    case MPV_FORMAT_INT64:
        // The type is named because int64_t and qint64 may be different types, which would leave
        // the variant's choice of alternative ambiguous.
        return MpvHandle::Value(std::in_place_type<qint64>, *static_cast<const int64_t *>(prop.data));
    case MPV_FORMAT_DOUBLE: return *static_cast<const double *>(prop.data);
    case MPV_FORMAT_STRING: return QString::fromUtf8(*static_cast<char *const *>(prop.data));
    case MPV_FORMAT_NODE: return cacheState(*static_cast<const mpv_node *>(prop.data));
    // Also taken for MPV_FORMAT_NONE, a property without a value at present; its data must not be
    // read.
    default: return std::monostate();
    }
}

MpvHandle::FileEnd fileEnd(const mpv_event_end_file &end)
{
    using Reason = stream::EndReason;
    MpvHandle::FileEnd out;
    out.entry = end.playlist_entry_id;
    switch (end.reason) {
    case MPV_END_FILE_REASON_EOF: out.reason = Reason::Eof; break;
    case MPV_END_FILE_REASON_ERROR:
        out.reason = Reason::Error;
        out.error = end.error;
        out.errorText = MpvHandle::errorText(end.error);
        break;
    case MPV_END_FILE_REASON_REDIRECT:
        out.reason = Reason::Redirect;
        out.insertId = end.playlist_insert_id;
        out.insertCount = end.playlist_insert_num_entries;
        break;
    case MPV_END_FILE_REASON_QUIT: out.reason = Reason::Quit; break;
    // Covers a plain stop and reasons this switch does not name.
    default: out.reason = Reason::Stop; break;
    }
    return out;
}

stream::LogLevel logLevel(mpv_log_level level)
{
    using Level = stream::LogLevel;
    // libmpv's levels grow with verbosity, so the tests must run from lowest to highest; a level
    // between two named ones falls to the more verbose.
    if (level <= MPV_LOG_LEVEL_FATAL)
        return Level::Fatal;
    if (level <= MPV_LOG_LEVEL_ERROR)
        return Level::Error;
    if (level <= MPV_LOG_LEVEL_WARN)
        return Level::Warn;
    if (level <= MPV_LOG_LEVEL_INFO)
        return Level::Info;
    if (level <= MPV_LOG_LEVEL_V)
        return Level::Verbose;
    if (level <= MPV_LOG_LEVEL_DEBUG)
        return Level::Debug;
    return Level::Trace;
}

QImage snapshotImage(const mpv_node &result)
{
    const qint64 w = intValue(result, "w", 0);
    const qint64 h = intValue(result, "h", 0);
    const qint64 stride = intValue(result, "stride", 0);
    const mpv_node *format = mapValue(result, "format");
    const mpv_node *data = mapValue(result, "data");
    // The size limits keep w * 4 and the casts to int below within range.
    if (w <= 0 || h <= 0 || w > 32768 || h > 32768 || stride < w * 4 || !format || format->format != MPV_FORMAT_STRING
        || !data || data->format != MPV_FORMAT_BYTE_ARRAY)
        return {};
    const bool opaque = qstrcmp(format->u.string, "bgr0") == 0;
    if (!opaque && qstrcmp(format->u.string, "bgra") != 0)
        return {};
    // Every line but the last takes `stride` bytes, the last only its
    // pixels; worked out so that no stride libmpv may name overflows.
    const mpv_byte_array *bytes = data->u.ba;
    const size_t lineBytes = size_t(w) * 4;
    // For w = 2, h = 3 and stride 12, a line is 8 bytes: 32 bytes pass, as (32 - 8) / 2 = 12, but
    // 31 give 11 and are refused. Testing h > 1 first avoids dividing by zero.
    if (!bytes->data || bytes->size < lineBytes
        || (h > 1 && size_t(stride) > (bytes->size - lineBytes) / size_t(h - 1)))
        return {};
    QImage image(int(w), int(h), opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32);
    if (image.isNull())
        return {};
    const auto *from = static_cast<const uchar *>(bytes->data);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<quint32 *>(image.scanLine(y));
        // Copied line by line, as the image's own line length may differ from stride.
        std::memcpy(line, from + y * stride, size_t(w) * 4);
        // The fourth byte of "bgr0" is undefined; Qt wants it opaque.
        if (opaque) {
            for (int x = 0; x < image.width(); ++x)
                line[x] |= 0xff000000u;
        }
    }
    return image;
}

} // namespace media::nodes
