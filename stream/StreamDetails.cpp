// SPDX-License-Identifier: GPL-2.0-or-later
#include "stream/StreamDetails.h"

#include <QStringList>

#include <cmath>
#include <utility>

namespace stream {

namespace {

// Searched from the top by codecName() with an exact, case-sensitive match. Several engine names
// may share one usual name, as mp3 and mp3float do.
constexpr std::pair<const char *, const char *> kCodecNames[] = {
    {"h264", "H.264"},
    {"hevc", "H.265"},
    {"h263", "H.263"},
    {"mjpeg", "MJPEG"},
    {"mpeg4", "MPEG-4"},
    {"mpeg2video", "MPEG-2"},
    {"mpeg1video", "MPEG-1"},
    {"vp8", "VP8"},
    {"vp9", "VP9"},
    {"av1", "AV1"},
    {"theora", "Theora"},
    {"aac", "AAC"},
    {"mp3", "MP3"},
    {"mp3float", "MP3"},
    {"mp2", "MP2"},
    {"ac3", "AC-3"},
    {"eac3", "E-AC-3"},
    {"opus", "Opus"},
    {"vorbis", "Vorbis"},
    {"flac", "FLAC"},
    {"pcm_mulaw", "G.711 \u00b5-law"},
    {"pcm_alaw", "G.711 A-law"},
    {"adpcm_g722", "G.722"},
    {"adpcm_g726", "G.726"},
    {"adpcm_g726le", "G.726"},
};

// At most two decimals, none when they are zeros: 30, 29.97, 12.5.
QString shortNumber(double value)
{
    // The fixed two decimals ensure a point that stops the stripping of zeros: 30.00 becomes "30."
    // and then "30", never "3".
    QString text = QString::number(value, 'f', 2);
    while (text.endsWith(u'0'))
        text.chop(1);
    if (text.endsWith(u'.'))
        text.chop(1);
    return text;
}

QString bitrate(double bits)
{
    // The limit sits where rounding to kbit would reach 1000: 999499 gives "999 kbit/s", 999500
    // gives "1.0 Mbit/s".
    if (bits >= 999500)
        return QStringLiteral("%1 Mbit/s").arg(bits / 1e6, 0, 'f', 1);
    if (bits >= 1000)
        return QStringLiteral("%1 kbit/s").arg(std::lround(bits / 1000));
    return QStringLiteral("%1 bit/s").arg(std::lround(bits));
}

} // namespace

QString codecName(const QString &name)
{
    for (const auto &[engine, usual] : kCodecNames) {
        if (name == QLatin1String(engine))
            return QString::fromUtf8(usual);
    }
    // A codec missing from the table is still named, in capitals.
    return name.toUpper();
}

QString StreamDetails::describe() const
{
    QStringList parts;
    if (width > 0 && height > 0)
        parts << QStringLiteral("%1 x %2").arg(width).arg(height);
    if (!videoFormat.isEmpty())
        parts << codecName(videoFormat);
    // The container's rate stands in when fps is zero, negative or NaN. An infinite fps passes
    // this test and is dropped by the next one, without falling back.
    const double rate = fps > 0 ? fps : containerFps;
    if (rate > 0 && std::isfinite(rate))
        parts << shortNumber(rate) + QStringLiteral(" fps");
    if (videoBitrate > 0 && std::isfinite(videoBitrate))
        parts << bitrate(videoBitrate);
    if (!audioCodec.isEmpty())
        parts << codecName(audioCodec) + QStringLiteral(" audio");
    // Unknown values leave no gap, as only the parts found are joined: "1920 x 1080, H.264, 25
    // fps".
    return parts.join(QStringLiteral(", "));
}

} // namespace stream
