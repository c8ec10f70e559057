// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

#include <array>
#include <optional>
#include <vector>

namespace stream {

// How readily a channel's picture counts as moving.
enum class MotionLevel { Off, Low, Normal, High };

// How a channel's picture is watched for motion, as its line of the
// channel file's MOTION section says: "off", "low", "normal" or "high",
// with ",notify" when the user wants to be told while not looking.
struct MotionSetting {
    MotionLevel level = MotionLevel::Normal;
    bool notify = false;

    // The setting a line's value stands for (letter case and blanks
    // aside); none for a text that is no setting.
    static std::optional<MotionSetting> fromText(const QString &text);
    QString text() const;

    bool operator==(const MotionSetting &) const = default;
};

// Tells whether something moves in a picture, from small grey copies of its
// frames (kWidth x kHeight, one byte a pixel, row by row). Each frame is
// held against a reference that follows the picture within a fraction of a
// second, so that what stops moving soon stops counting; a change of the
// whole picture's brightness (a light, a cloud, the camera's exposure) is
// taken off first. A pixel counts where it differs from the reference by
// more than its own noise allows (learnt as the picture plays), and only
// in a cluster: sensor noise and compression flicker change pixels here
// and there, a person or a car a patch. A change of most of the picture
// at once (a flash, the light switched on) is no motion: the reference
// takes it over. Motion is said once enough clustered pixels changed in a
// few frames running, and for kHoldMs after the last of them. Times are
// milliseconds on any clock that only goes forward.
class MotionDetector final {
public:
    static constexpr int kWidth = 64;
    static constexpr int kHeight = 36;
    static constexpr qint64 kHoldMs = 2000;
    // What a new or reopened picture needs to learn its noise.
    static constexpr qint64 kWarmUpMs = 1000;

    void setLevel(MotionLevel level);
    MotionLevel level() const { return m_level; }

    // One frame's grey copy, kWidth * kHeight bytes; another size is
    // ignored. True while there is motion.
    bool feed(QByteArrayView grey, qint64 now);
    // There is motion now: seen within the last kHoldMs.
    bool moving(qint64 now) const;
    // A new picture (another stream, a reopen): nothing learnt counts.
    void reset();

private:
    static constexpr int kPixels = kWidth * kHeight;
    // The pixels that changed, in clusters, after the whole picture's shift
    // was taken off; -1 when most of the picture changed at once.
    int clusteredChanges(QByteArrayView grey, float shift);
    float brightnessShift(QByteArrayView grey) const;
    // The reference is this picture.
    void takeOver(QByteArrayView grey);
    void learn(QByteArrayView grey, float shift, qint64 dt);

    MotionLevel m_level = MotionLevel::Normal;
    std::vector<float> m_reference; // empty until the first frame
    std::vector<float> m_noise;     // each pixel's variance against it
    std::array<bool, kPixels> m_changed{};
    qint64 m_started = -1;
    qint64 m_last = -1;
    qint64 m_lastMotion = -1;
    int m_runningFrames = 0; // frames in a row with enough change
};

} // namespace stream
