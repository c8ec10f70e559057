// SPDX-License-Identifier: GPL-2.0-or-later
// The readers of what libmpv hands out, on node trees of every shape made
// from the input: maps, arrays, strings, numbers, flags and byte arrays,
// nested a few levels. Every reader gives its fallback for what it cannot
// read; a snapshot read is the picture the node describes, copied from
// within the bytes it was given; a property's value is what it held.

#include "fuzz/FuzzSupport.h"
#include "platform/media/MpvNodes.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <limits>
#include <string>
#include <vector>

namespace {

// The input read front to back; zeros once it is used up.
class Input {
public:
    Input(const std::uint8_t *data, std::size_t size) : m_data(data), m_size(size) {}

    bool empty() const { return m_pos >= m_size; }
    // Reading zeros past the end keeps every later choice defined. A node begun there gets kind 0,
    // a plain MPV_FORMAT_NONE, so building comes to an end.
    std::uint8_t byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }
    // The first byte read is the highest: 01 02 gives 0x0102, 258. Eight bytes fill the result.
    std::uint64_t bits(int bytes)
    {
        std::uint64_t v = 0;
        for (int i = 0; i < bytes; ++i)
            v = v << 8 | byte();
        return v;
    }
    std::string bytes(std::size_t most)
    {
        // May give fewer bytes than asked for, down to none; callers go by the size of the string
        // they get. m_pos never passes m_size.
        const std::size_t n = std::min<std::size_t>(most, m_size - std::min(m_pos, m_size));
        std::string out(reinterpret_cast<const char *>(m_data + m_pos), n);
        m_pos += n;
        return out;
    }

private:
    const std::uint8_t *m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
};

// The order of the first five matters: snapshotAnswer() goes by index and gives 0 to 2 integers, 3
// a string and 4 a byte array. The rest are the names cacheState() is checked against, and an
// empty key.
const char *const kKeys[] = {
    "w",     "h",   "stride",      "format", "data", "cache-duration", "cache-end", "seekable-ranges",
    "start", "end", "total-bytes", ""};
// checkSnapshot() takes only the first two as readable. The others must be refused, "BGRA" too,
// since case counts.
const char *const kFormats[] = {"bgra", "bgr0", "rgb24", "BGRA", "bgr"};

// Node trees that stay valid as long as the builder lives, as libmpv's do
// until the event is freed.
class Builder {
public:
    // Keeps a reference, so the Input must outlive the builder. What the builder leaves unread is
    // used by checkValues() afterwards.
    explicit Builder(Input &in) : m_in(in) {}

    // One byte decides the node: its remainder by 9 picks the format and its high four bits the
    // variant of the value. Byte 0x13 is 19, so 19 % 9 = 1 makes a string, and 0x13 >> 4 = 1 makes
    // it one of kFormats.
    mpv_node node(int depth)
    {
        mpv_node n{};
        ++m_count;
        const std::uint8_t kind = m_in.byte();
        // Bounds the recursion and the size of the tree. A container at depth 5 may still hold
        // children, but those at depth 6 are never containers. m_count runs over the whole tree,
        // so after 512 nodes only plain values are made.
        const bool nested = depth < 6 && m_count < 512;
        switch (kind % 9) {
        case 0: n.format = MPV_FORMAT_NONE; break;
        case 1:
            n.format = MPV_FORMAT_STRING;
            n.u.string = text(kind >> 4);
            break;
        case 2:
            n.format = MPV_FORMAT_FLAG;
            // More than 0 and 1 come out of this, since a reader has to take any nonzero flag as
            // true.
            n.u.flag = int(m_in.bits(kind & 0x10 ? 4 : 1));
            break;
        case 3:
        case 4:
            n.format = MPV_FORMAT_INT64;
            n.u.int64 = number(kind >> 4);
            break;
        case 5:
            n.format = MPV_FORMAT_DOUBLE;
            n.u.double_ = real(kind >> 4);
            break;
        case 6:
            n.format = MPV_FORMAT_BYTE_ARRAY;
            n.u.ba = byteArray();
            break;
        case 7:
            // The format is set only after this test, so a container that is not allowed stays the
            // zeroed node, MPV_FORMAT_NONE, and never has a container format with a null list.
            if (!nested)
                break;
            n.format = MPV_FORMAT_NODE_ARRAY;
            n.u.list = list(depth, false);
            break;
        case 8:
            if (!nested)
                break;
            n.format = MPV_FORMAT_NODE_MAP;
            n.u.list = list(depth, true);
            break;
        }
        return n;
    }

    // A map shaped like the answer of "screenshot-raw": each entry may be
    // left out or be of another format.
    mpv_node snapshotAnswer()
    {
        std::vector<mpv_node> values;
        std::vector<char *> keys;
        const std::uint8_t shape = m_in.byte();
        for (int i = 0; i < 5; ++i) {
            // A set bit leaves the entry out: shape 0x02 drops "h". Shape 0, which is also what a
            // used-up input gives, keeps all five.
            if (shape & (1 << i))
                continue;
            mpv_node v{};
            // The top bit swaps the value under each remaining key for a node of any format, to
            // reach the fallbacks of the readers. Depth 1 is passed because the value is a child
            // of the map.
            if (shape & 0x80) {
                v = node(1);
            } else if (i < 3) {
                v.format = MPV_FORMAT_INT64;
                v.u.int64 = number(m_in.byte());
            } else if (i == 3) {
                v.format = MPV_FORMAT_STRING;
                v.u.string = text(m_in.byte());
            } else {
                v.format = MPV_FORMAT_BYTE_ARRAY;
                v.u.ba = byteArray();
            }
            // The list type wants char pointers, but these point at string literals and must never
            // be written to. Key and value are pushed together, which keeps both vectors of one
            // length.
            keys.push_back(const_cast<char *>(kKeys[i]));
            values.push_back(v);
        }
        mpv_node n{};
        n.format = MPV_FORMAT_NODE_MAP;
        n.u.list = keep(std::move(values), std::move(keys));
        return n;
    }

    // Mixes small sizes that make a readable picture with values at the limits, where a reader's
    // sums and products could overflow.
    std::int64_t number(std::uint8_t how)
    {
        switch (how % 8) {
        case 0: return std::int64_t(m_in.byte() % 64);
        case 1: return std::int64_t(m_in.bits(2));
        case 2: return -std::int64_t(m_in.bits(1));
        // Gives 32767, 32768 or 32769, to either side of the largest width and height
        // checkSnapshot() allows.
        case 3: return std::int64_t(32768 + int(m_in.byte() % 3) - 1);
        case 4: return std::numeric_limits<std::int64_t>::max() - std::int64_t(m_in.byte());
        case 5: return std::numeric_limits<std::int64_t>::min() + std::int64_t(m_in.byte());
        // A power of two and a little either side, wrapping as unsigned
        // (1 << 63 is the most negative number).
        case 6: return std::int64_t((std::uint64_t(1) << (m_in.byte() % 64)) + std::uint64_t(m_in.byte() % 16) - 8);
        default: return std::int64_t(m_in.bits(8));
        }
    }

    double real(std::uint8_t how)
    {
        switch (how % 4) {
        // Sixteenths are exact in a double: bytes 00 18 give 24 / 16 = 1.5.
        case 0: return double(m_in.bits(2)) / 16;
        case 1: return -double(m_in.byte());
        default: return std::bit_cast<double>(m_in.bits(8)); // NaN and infinities too
        }
    }

    char *text(std::uint8_t how)
    {
        std::string s;
        if (how % 4 == 0) {
            s = m_in.bytes(m_in.byte() % 32);
            // Cut at the first NUL, so the kept text is exactly what a reader of the C string
            // sees. Without a NUL, find() gives npos and the whole text stays.
            s = s.substr(0, s.find('\0'));
        } else {
            s = kFormats[m_in.byte() % std::size(kFormats)];
        }
        // Adding to the end of a deque does not move its elements, so pointers handed out earlier
        // stay good. In a vector, growth would move the strings, and a short text is often stored
        // inside the string object itself.
        return m_strings.emplace_back(std::move(s)).data();
    }

    mpv_byte_array *byteArray()
    {
        // Asks for up to 65535 bytes but takes what is left, and the array's size is that of the
        // bytes really kept. An empty array has a null pointer and size 0.
        const std::size_t size = std::size_t(m_in.bits(2));
        std::string &kept = m_strings.emplace_back(m_in.bytes(size));
        return &m_arrays.emplace_back(mpv_byte_array{kept.empty() ? nullptr : kept.data(), kept.size()});
    }

    mpv_node_list *list(int depth, bool map)
    {
        const int count = m_in.byte() % 8;
        std::vector<mpv_node> values;
        std::vector<char *> keys;
        // Ends with the input, so a list is not padded with empty nodes. At most seven entries are
        // made.
        for (int i = 0; i < count && !m_in.empty(); ++i) {
            if (map) {
                // Mostly a known key, so that the readers find something; from 0xf0 up a text from
                // the input. One key can come up twice in a map, which is why checkMapReaders()
                // looks for the first entry.
                const std::uint8_t k = m_in.byte();
                keys.push_back(k < 0xf0 ? const_cast<char *>(kKeys[k % std::size(kKeys)]) : text(0));
            }
            // Children are finished before their list is stored, so the deques receive inner lists
            // first. The order does no harm, as nodes refer to each other by address.
            values.push_back(node(depth + 1));
        }
        if (!map)
            keys.clear();
        return keep(std::move(values), std::move(keys), map);
    }

    // The vectors must be moved into the deques before data() is taken, so that the list points at
    // storage that lives as long as the builder. An array's list gets null keys; a map's has one
    // key for each value.
    mpv_node_list *keep(std::vector<mpv_node> values, std::vector<char *> keys, bool map = true)
    {
        std::vector<mpv_node> &v = m_values.emplace_back(std::move(values));
        std::vector<char *> &k = m_keys.emplace_back(std::move(keys));
        return &m_lists.emplace_back(mpv_node_list{int(v.size()), v.data(), map ? k.data() : nullptr});
    }

private:
    Input &m_in;
    // Counts every node() call of this builder, not those on the current path.
    int m_count = 0;
    std::deque<std::string> m_strings;
    std::deque<mpv_byte_array> m_arrays;
    std::deque<std::vector<char *>> m_keys;
    std::deque<std::vector<mpv_node>> m_values;
    std::deque<mpv_node_list> m_lists;
};

// Compares bits, because == would call a NaN different from itself. It is stricter too: 0.0 and
// -0.0 count as different.
bool sameDouble(double a, double b)
{
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

bool sameCacheState(const MpvHandle::CacheState &a, const MpvHandle::CacheState &b)
{
    return sameDouble(a.duration, b.duration) && sameDouble(a.end, b.end) && sameDouble(a.seekableEnd, b.seekableEnd)
           && sameDouble(a.seekableStart, b.seekableStart) && a.totalBytes == b.totalBytes;
}

// A double where one is given, -1 otherwise.
double figure(const mpv_node *value)
{
    return value && value->format == MPV_FORMAT_DOUBLE ? value->u.double_ : -1.0;
}

// Runs on nodes of every format, not just maps, since the readers must answer with their fallbacks
// there as well.
void checkMapReaders(const mpv_node &n)
{
    for (const char *key : kKeys) {
        const mpv_node *value = media::nodes::mapValue(n, key);
        // Has to come before n.u.list is touched: u is a union, and in a string or integer node
        // those bytes are no list pointer.
        if (n.format != MPV_FORMAT_NODE_MAP) {
            FUZZ_CHECK(!value, "no value but in a map");
            continue;
        }
        int first = -1;
        for (int i = 0; i < n.u.list->num && first < 0; ++i) {
            if (std::strcmp(n.u.list->keys[i], key) == 0)
                first = i;
        }
        // Compares addresses, not contents, so a later entry with the same key and an equal value
        // would not pass.
        FUZZ_CHECK(value == (first < 0 ? nullptr : &n.u.list->values[first]), "the value of the key's first entry");
        // Two fallbacks tell a reader that returns the one it was given from a reader with a fixed
        // -1.
        for (const qint64 fallback : {qint64(-1), qint64(7)}) {
            const qint64 read = media::nodes::intValue(n, key, fallback);
            FUZZ_CHECK(read == (value && value->format == MPV_FORMAT_INT64 ? value->u.int64 : fallback),
                       "a whole number where one is given, the fallback otherwise");
        }
    }

    const MpvHandle::CacheState cache = media::nodes::cacheState(n);
    FUZZ_CHECK(sameDouble(cache.duration, figure(media::nodes::mapValue(n, "cache-duration"))), "cache duration");
    FUZZ_CHECK(sameDouble(cache.end, figure(media::nodes::mapValue(n, "cache-end"))), "cache end");
    const mpv_node *ranges = media::nodes::mapValue(n, "seekable-ranges");
    // Only the last range counts; with three, it is index 2. The test for num > 0 keeps num - 1
    // from being -1. When the last entry is no map, mapValue() finds nothing and figure() gives
    // -1.
    const mpv_node *last = ranges && ranges->format == MPV_FORMAT_NODE_ARRAY && ranges->u.list->num > 0
                               ? &ranges->u.list->values[ranges->u.list->num - 1]
                               : nullptr;
    FUZZ_CHECK(sameDouble(cache.seekableEnd, last ? figure(media::nodes::mapValue(*last, "end")) : -1.0),
               "the end of the last seekable range");
    FUZZ_CHECK(sameDouble(cache.seekableStart, last ? figure(media::nodes::mapValue(*last, "start")) : -1.0),
               "the start of the last seekable range");
    FUZZ_CHECK(cache.totalBytes == media::nodes::intValue(n, "total-bytes", -1), "the bytes held");
}

// Works out independently whether the node describes a readable picture, then holds the reader to
// that in both directions. Width 2, height 3 and stride 12 need 2 * 12 + 2 * 4 = 32 bytes, not 36,
// because nothing has to follow the last line's pixels.
void checkSnapshot(const mpv_node &n)
{
    const QImage image = media::nodes::snapshotImage(n);
    // The fallback 0 makes a missing or mistyped entry fail the size test below.
    const qint64 w = media::nodes::intValue(n, "w", 0);
    const qint64 h = media::nodes::intValue(n, "h", 0);
    const qint64 stride = media::nodes::intValue(n, "stride", 0);
    const mpv_node *format = media::nodes::mapValue(n, "format");
    const mpv_node *data = media::nodes::mapValue(n, "data");
    // The order matters: w is known to be at most 32768 before w * 4 is worked out, so a huge w
    // cannot overflow. Four bytes a pixel make the smallest stride for width 100 equal to 400.
    const bool sized = w >= 1 && h >= 1 && w <= 32768 && h <= 32768 && stride >= w * 4;
    const bool bgra = format && format->format == MPV_FORMAT_STRING && std::strcmp(format->u.string, "bgra") == 0;
    const bool bgr0 = format && format->format == MPV_FORMAT_STRING && std::strcmp(format->u.string, "bgr0") == 0;
    // The last line needs its pixels only; worked out without overflow.
    const bool enough = sized && data && data->format == MPV_FORMAT_BYTE_ARRAY && data->u.ba->data
                        && __int128(h - 1) * stride + __int128(w) * 4 <= __int128(data->u.ba->size);

    if (image.isNull()) {
        // Small pictures are always made; a large one may fail for memory.
        if (sized && (bgra || bgr0) && enough && w * h <= 1 << 20) {
            std::fprintf(stderr, "w %lld h %lld stride %lld\n", (long long)w, (long long)h, (long long)stride);
            FUZZ_CHECK(false, "a readable picture is read");
        }
        return;
    }
    // Past this point the loop below relies on all three: enough also means that data is there, is
    // a byte array and has a pointer.
    if (!sized || !(bgra || bgr0) || !enough) {
        std::fprintf(stderr, "w %lld h %lld stride %lld size %zu\n", (long long)w, (long long)h, (long long)stride,
                     data && data->format == MPV_FORMAT_BYTE_ARRAY ? data->u.ba->size : std::size_t(0));
        FUZZ_CHECK(false, "only a picture of known size and format, within its bytes, is read");
    }
    FUZZ_CHECK(image.width() == w && image.height() == h, "the picture has the size the node gave");
    FUZZ_CHECK(image.format() == (bgr0 ? QImage::Format_RGB32 : QImage::Format_ARGB32), "the picture's format");
    const auto *from = static_cast<const uchar *>(data->u.ba->data);
    for (int y = 0; y < image.height(); ++y) {
        // Source lines are stride bytes apart, while the image has its own line length, so each
        // line is looked up on both sides.
        const auto *line = reinterpret_cast<const quint32 *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            quint32 pixel;
            // Copied rather than read through a quint32 pointer, since nothing makes the source
            // address or the stride a multiple of four.
            std::memcpy(&pixel, from + qint64(y) * stride + qint64(x) * 4, 4);
            // The fourth byte of bgr0 carries no alpha, so the picture must have it opaque:
            // 0x00112233 is expected as 0xff112233. For bgra the byte is compared as it stands.
            if (bgr0)
                pixel |= 0xff000000u;
            FUZZ_CHECK(line[x] == pixel, "the pixels are the bytes given");
        }
    }
}

void checkTree(const mpv_node &n, int depth)
{
    checkMapReaders(n);
    if (n.format == MPV_FORMAT_NODE_MAP)
        checkSnapshot(n);
    // Only containers have a list to walk. The builder stops nesting at depth 6, so the bound of 8
    // cuts off nothing it makes.
    if ((n.format == MPV_FORMAT_NODE_MAP || n.format == MPV_FORMAT_NODE_ARRAY) && depth < 8) {
        for (int i = 0; i < n.u.list->num; ++i)
            checkTree(n.u.list->values[i], depth + 1);
    }
}

// A property change of each format, the way libmpv hands it out.
void checkValues(const mpv_node &root, Input &in)
{
    // These reads go on where the tree stopped, so a tree that used up the input leaves zeros and
    // an empty string here.
    int flag = int(in.bits(4));
    std::int64_t number = std::int64_t(in.bits(8));
    double real = std::bit_cast<double>(in.bits(8));
    std::string s = in.bytes(in.byte() % 64);
    s = s.substr(0, s.find('\0'));
    // A string property's data is the address of a char pointer, not the text itself, so a
    // variable is needed to point at.
    char *string = s.data();
    // A shallow copy that shares the builder's lists. It is there because root is const and the
    // property takes a plain void pointer.
    mpv_node node = root;

    const auto read = [](mpv_format format, void *data) {
        mpv_event_property p{};
        p.name = "fuzzed";
        p.format = format;
        p.data = data;
        return media::nodes::value(p);
    };
    // std::get throws when the variant holds another type, so each of these lines checks the type
    // as well as the value. The flag is any int: 256 must read as true.
    FUZZ_CHECK(std::get<bool>(read(MPV_FORMAT_FLAG, &flag)) == (flag != 0), "a flag");
    FUZZ_CHECK(std::get<qint64>(read(MPV_FORMAT_INT64, &number)) == number, "an integer");
    FUZZ_CHECK(sameDouble(std::get<double>(read(MPV_FORMAT_DOUBLE, &real)), real), "a double");
    FUZZ_CHECK(std::get<QString>(read(MPV_FORMAT_STRING, &string)) == QString::fromUtf8(s.c_str()), "a string");
    FUZZ_CHECK(
        sameCacheState(std::get<MpvHandle::CacheState>(read(MPV_FORMAT_NODE, &node)), media::nodes::cacheState(root)),
        "a node is the cache state");
    FUZZ_CHECK(std::holds_alternative<std::monostate>(read(MPV_FORMAT_NONE, nullptr)), "no value");
    // The last one is 10 to 15, past MPV_FORMAT_BYTE_ARRAY, which is 9. The pointer leads to a
    // node each time, so the format alone must decide the answer.
    for (const mpv_format other : {MPV_FORMAT_OSD_STRING, MPV_FORMAT_NODE_ARRAY, MPV_FORMAT_NODE_MAP,
                                   MPV_FORMAT_BYTE_ARRAY, mpv_format(10 + in.byte() % 6)})
        FUZZ_CHECK(std::holds_alternative<std::monostate>(read(other, &node)), "no value of a format not observed");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    Input in(data, size);
    // Must stay alive until the last check, as root only points into what the builder holds.
    Builder build(in);
    // An odd first byte gives a map in the shape of a snapshot, an even one any tree. Everything
    // is read from one stream in a fixed order, so a step that takes more or fewer bytes changes
    // what all later bytes, and saved inputs, mean.
    const mpv_node root = in.byte() % 2 ? build.snapshotAnswer() : build.node(0);
    checkTree(root, 0);
    checkValues(root, in);
    return 0;
}
