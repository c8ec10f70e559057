// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QString>

namespace stream {

// What the player knows of the stream it shows, as far as it knows it
// (zero or empty: not known).
struct StreamDetails {
    int width = 0;
    int height = 0;
    QString videoFormat; // the engine's codec name, "h264"
    double fps = 0;      // measured on the decoded frames
    double containerFps = 0;
    double videoBitrate = 0; // bits per second
    QString audioCodec;      // "aac"

    // "1280 x 720, H.264, 30 fps, 2.9 Mbit/s, AAC audio", leaving out what
    // is not known; empty when nothing is.
    QString describe() const;

    bool operator==(const StreamDetails &) const = default;
};

// The usual name of a codec ("h264" is "H.264"); unknown names in capitals.
QString codecName(const QString &name);

} // namespace stream
