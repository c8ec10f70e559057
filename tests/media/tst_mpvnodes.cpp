// SPDX-License-Identifier: GPL-2.0-or-later
// Reading what libmpv hands out, on node trees made by hand.
#include "platform/media/MpvNodes.h"

#include <QTest>

#include <algorithm>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace {

// Builds nodes that stay valid as long as the builder lives.
class Nodes {
public:
    mpv_node text(const char *s)
    {
        mpv_node n;
        n.format = MPV_FORMAT_STRING;
        n.u.string = const_cast<char *>(m_strings.emplace_back(s).c_str());
        return n;
    }
    static mpv_node number(int64_t v)
    {
        mpv_node n;
        n.format = MPV_FORMAT_INT64;
        n.u.int64 = v;
        return n;
    }
    static mpv_node real(double v)
    {
        mpv_node n;
        n.format = MPV_FORMAT_DOUBLE;
        n.u.double_ = v;
        return n;
    }
    mpv_node bytes(std::vector<unsigned char> data)
    {
        auto &kept = m_bytes.emplace_back(std::move(data));
        auto &array = m_arrays.emplace_back(mpv_byte_array{kept.data(), kept.size()});
        mpv_node n;
        n.format = MPV_FORMAT_BYTE_ARRAY;
        n.u.ba = &array;
        return n;
    }
    mpv_node map(std::vector<std::pair<const char *, mpv_node>> entries)
    {
        auto &keys = m_keys.emplace_back();
        auto &values = m_values.emplace_back();
        for (auto &[key, value] : entries) {
            keys.push_back(const_cast<char *>(m_strings.emplace_back(key).c_str()));
            values.push_back(value);
        }
        auto &list = m_lists.emplace_back(mpv_node_list{int(values.size()), values.data(), keys.data()});
        mpv_node n;
        n.format = MPV_FORMAT_NODE_MAP;
        n.u.list = &list;
        return n;
    }
    mpv_node array(std::vector<mpv_node> items)
    {
        auto &values = m_values.emplace_back(std::move(items));
        auto &list = m_lists.emplace_back(mpv_node_list{int(values.size()), values.data(), nullptr});
        mpv_node n;
        n.format = MPV_FORMAT_NODE_ARRAY;
        n.u.list = &list;
        return n;
    }

private:
    std::deque<std::string> m_strings;
    std::deque<std::vector<unsigned char>> m_bytes;
    std::deque<mpv_byte_array> m_arrays;
    std::deque<std::vector<char *>> m_keys;
    std::deque<std::vector<mpv_node>> m_values;
    std::deque<mpv_node_list> m_lists;
};

// A w x h picture with the given stride, each pixel's bytes b, g, r, a.
std::vector<unsigned char> pixels(int w, int h, int stride, unsigned char alpha)
{
    // Room for every pixel, even where the stride is too small for a line.
    std::vector<unsigned char> out(size_t(std::max(stride, w * 4)) * size_t(h), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            unsigned char *p = out.data() + size_t(y) * size_t(stride) + size_t(x) * 4;
            p[0] = 10;
            p[1] = 20;
            p[2] = 30;
            p[3] = alpha;
        }
    return out;
}

} // namespace

class TestMpvNodes : public QObject {
    Q_OBJECT
private slots:
    void cacheState();
    void snapshot_data();
    void snapshot();
    void snapshotStrideThatWraps();
    void fileEnd();
    void logLevel();
};

// The figures a live stream's lag is read from; what is missing or of
// another format is unknown (-1).
void TestMpvNodes::cacheState()
{
    Nodes n;
    const mpv_node full =
        n.map({{"cache-duration", Nodes::real(0.4)},
               {"cache-end", Nodes::real(12.5)},
               {"total-bytes", Nodes::number(9000000)},
               {"seekable-ranges", n.array({n.map({{"start", Nodes::real(1)}, {"end", Nodes::real(5)}}),
                                            n.map({{"start", Nodes::real(8)}, {"end", Nodes::real(12.1)}})})}});
    QCOMPARE(media::nodes::cacheState(full), (MpvHandle::CacheState{0.4, 12.5, 12.1, 8, 9000000}));
    const mpv_node odd = n.map({{"cache-duration", Nodes::number(1)},
                                {"cache-end", n.text("12")},
                                {"total-bytes", Nodes::real(3)},
                                {"seekable-ranges", n.array({})}});
    QCOMPARE(media::nodes::cacheState(odd), (MpvHandle::CacheState{-1, -1, -1, -1, -1}));
    QCOMPARE(media::nodes::cacheState(Nodes::real(3)), (MpvHandle::CacheState{-1, -1, -1, -1, -1}));
    const mpv_node rangeNoMap = n.map({{"seekable-ranges", n.array({Nodes::real(3)})}});
    QCOMPARE(media::nodes::cacheState(rangeNoMap).seekableEnd, -1.0);
}

void TestMpvNodes::snapshot_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<int>("w");
    QTest::addColumn<int>("h");
    QTest::addColumn<int>("stride");
    QTest::addColumn<int>("bytesShort"); // bytes missing from the end of the data
    QTest::addColumn<bool>("read");
    QTest::newRow("bgra") << "bgra" << 3 << 2 << 12 << 0 << true;
    QTest::newRow("bgr0, padded lines") << "bgr0" << 3 << 2 << 16 << 0 << true;
    // The last line needs only its pixels, not its padding.
    QTest::newRow("last line unpadded") << "bgr0" << 3 << 2 << 16 << 4 << true;
    QTest::newRow("data cut short") << "bgr0" << 3 << 2 << 16 << 5 << false;
    QTest::newRow("stride too small") << "bgra" << 3 << 2 << 8 << 0 << false;
    QTest::newRow("other format") << "rgb24" << 3 << 2 << 12 << 0 << false;
    QTest::newRow("no size") << "bgra" << 0 << 2 << 12 << 0 << false;
    QTest::newRow("too large") << "bgra" << 40000 << 1 << 160000 << 0 << false;
}

void TestMpvNodes::snapshot()
{
    QFETCH(QString, format);
    QFETCH(int, w);
    QFETCH(int, h);
    QFETCH(int, stride);
    QFETCH(int, bytesShort);
    QFETCH(bool, read);
    Nodes n;
    std::vector<unsigned char> data = pixels(w, h, stride, 0x80);
    data.resize(data.size() - size_t(bytesShort));
    const mpv_node result = n.map({{"w", Nodes::number(w)},
                                   {"h", Nodes::number(h)},
                                   {"stride", Nodes::number(stride)},
                                   {"format", n.text(qPrintable(format))},
                                   {"data", n.bytes(data)}});
    const QImage image = media::nodes::snapshotImage(result);
    QCOMPARE(!image.isNull(), read);
    if (!read)
        return;
    QCOMPARE(image.size(), QSize(w, h));
    // bgr0's fourth byte means nothing: opaque; bgra keeps its alpha.
    const QRgb expected = format == "bgr0" ? qRgba(30, 20, 10, 255) : qRgba(30, 20, 10, 0x80);
    QCOMPARE(image.pixel(w - 1, h - 1), expected);
}

// A stride so large that the size it needs wraps round to the eight bytes
// there are: the picture is not read past its data.
void TestMpvNodes::snapshotStrideThatWraps()
{
    Nodes n;
    const mpv_node result = n.map({{"w", Nodes::number(1)},
                                   {"h", Nodes::number(5)},
                                   {"stride", Nodes::number((int64_t(1) << 62) + 1)},
                                   {"format", n.text("bgra")},
                                   {"data", n.bytes(std::vector<unsigned char>(8, 0x40))}});
    QVERIFY(media::nodes::snapshotImage(result).isNull());
}

void TestMpvNodes::fileEnd()
{
    mpv_event_end_file end{};
    end.playlist_entry_id = 7;
    end.reason = MPV_END_FILE_REASON_ERROR;
    end.error = MPV_ERROR_LOADING_FAILED;
    MpvHandle::FileEnd read = media::nodes::fileEnd(end);
    QCOMPARE(read.entry, 7);
    QCOMPARE(read.reason, stream::EndReason::Error);
    QCOMPARE(read.errorText, MpvHandle::errorText(MPV_ERROR_LOADING_FAILED));

    end.reason = MPV_END_FILE_REASON_REDIRECT;
    end.playlist_insert_id = 8;
    end.playlist_insert_num_entries = 2;
    read = media::nodes::fileEnd(end);
    QCOMPARE(read.reason, stream::EndReason::Redirect);
    QCOMPARE(read.insertId, 8);
    QCOMPARE(read.insertCount, 2);
    QVERIFY(read.errorText.isEmpty());

    end.reason = MPV_END_FILE_REASON_STOP;
    QCOMPARE(media::nodes::fileEnd(end).reason, stream::EndReason::Stop);
    end.reason = MPV_END_FILE_REASON_QUIT;
    QCOMPARE(media::nodes::fileEnd(end).reason, stream::EndReason::Quit);
    end.reason = MPV_END_FILE_REASON_EOF;
    QCOMPARE(media::nodes::fileEnd(end).reason, stream::EndReason::Eof);
}

void TestMpvNodes::logLevel()
{
    using L = stream::LogLevel;
    QCOMPARE(media::nodes::logLevel(MPV_LOG_LEVEL_FATAL), L::Fatal);
    QCOMPARE(media::nodes::logLevel(MPV_LOG_LEVEL_ERROR), L::Error);
    QCOMPARE(media::nodes::logLevel(MPV_LOG_LEVEL_WARN), L::Warn);
    QCOMPARE(media::nodes::logLevel(MPV_LOG_LEVEL_INFO), L::Info);
    QCOMPARE(media::nodes::logLevel(MPV_LOG_LEVEL_V), L::Verbose);
    QCOMPARE(media::nodes::logLevel(MPV_LOG_LEVEL_DEBUG), L::Debug);
    QCOMPARE(media::nodes::logLevel(MPV_LOG_LEVEL_TRACE), L::Trace);
}

QTEST_APPLESS_MAIN(TestMpvNodes)
#include "tst_mpvnodes.moc"
