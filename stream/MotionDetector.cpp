// SPDX-License-Identifier: GPL-2.0-or-later
#include "stream/MotionDetector.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace stream {

namespace {

// What each level asks of a change: how many noise deviations a pixel must
// differ by (and at least how many grey levels), and how many clustered
// pixels of the picture's 2,304 make motion.
struct Sensitivity {
    float deviations;
    float leastDifference;
    int pixels;
};

Sensitivity sensitivity(MotionLevel level)
{
    switch (level) {
    case MotionLevel::High: return {3.5f, 10.0f, 4};
    case MotionLevel::Normal: return {4.5f, 14.0f, 10};
    case MotionLevel::Low: return {5.5f, 20.0f, 30};
    case MotionLevel::Off: break;
    }
    return {0, 0, 0};
}

// The reference follows the picture this fast (time constant, ms): what
// stops moving is taken in within about a second.
constexpr float kReferenceMs = 300.0f;
// The noise is learnt more slowly, and only where nothing changed.
constexpr float kNoiseMs = 2000.0f;
constexpr float kFirstNoise = 4.0f * 4.0f;
constexpr float kLeastNoise = 1.0f;
constexpr float kMostNoise = 30.0f * 30.0f;
// Most of the picture changing at once is light, not motion.
constexpr int kLightChange = MotionDetector::kWidth * MotionDetector::kHeight * 3 / 10;
// Frames in a row with enough change before it is motion: a single odd
// frame is not.
constexpr int kFramesInARow = 3;

constexpr std::array<std::pair<MotionLevel, const char *>, 4> kLevelNames = {{
    {MotionLevel::Off, "off"},
    {MotionLevel::Low, "low"},
    {MotionLevel::Normal, "normal"},
    {MotionLevel::High, "high"},
}};

} // namespace

std::optional<MotionSetting> MotionSetting::fromText(const QString &text)
{
    const QStringList parts = text.split(u',');
    if (parts.size() > 2)
        return std::nullopt;
    MotionSetting setting;
    if (parts.size() == 2) {
        if (parts[1].trimmed().compare(u"notify", Qt::CaseInsensitive) != 0)
            return std::nullopt;
        setting.notify = true;
    }
    const QString level = parts[0].trimmed();
    for (const auto &[value, name] : kLevelNames) {
        if (level.compare(QLatin1StringView(name), Qt::CaseInsensitive) == 0) {
            setting.level = value;
            return setting;
        }
    }
    return std::nullopt;
}

QString MotionSetting::text() const
{
    QString out;
    for (const auto &[value, name] : kLevelNames) {
        if (value == level)
            out = QLatin1StringView(name);
    }
    return notify ? out + QStringLiteral(",notify") : out;
}

void MotionDetector::setLevel(MotionLevel level)
{
    m_level = level;
    m_runningFrames = 0;
    m_lastMotion = -1;
}

void MotionDetector::takeOver(QByteArrayView grey)
{
    m_reference.resize(kPixels);
    for (int i = 0; i < kPixels; ++i)
        m_reference[i] = float(uchar(grey[i]));
}

void MotionDetector::reset()
{
    m_reference.clear();
    m_noise.clear();
    m_started = m_last = m_lastMotion = -1;
    m_runningFrames = 0;
}

bool MotionDetector::moving(qint64 now) const
{
    return m_level != MotionLevel::Off && m_lastMotion >= 0 && now - m_lastMotion <= kHoldMs;
}

bool MotionDetector::feed(QByteArrayView grey, qint64 now)
{
    if (grey.size() != kPixels || m_level == MotionLevel::Off)
        return moving(now);
    if (m_reference.empty()) {
        takeOver(grey);
        m_noise.assign(kPixels, kFirstNoise);
        m_started = m_last = now;
        return moving(now);
    }
    const qint64 dt = qMax<qint64>(1, now - m_last);
    m_last = now;
    const float shift = brightnessShift(grey);
    const int changes = clusteredChanges(grey, shift);
    if (changes < 0) {
        // A new light: taken as it is.
        takeOver(grey);
        m_runningFrames = 0;
        return moving(now);
    }
    learn(grey, shift, dt);
    const bool warm = now - m_started >= kWarmUpMs;
    m_runningFrames = changes >= sensitivity(m_level).pixels ? m_runningFrames + 1 : 0;
    if (warm && m_runningFrames >= kFramesInARow)
        m_lastMotion = now;
    return moving(now);
}

// The median of the differences: what the whole picture moved by in
// brightness, which a moving patch smaller than half of it does not sway.
float MotionDetector::brightnessShift(QByteArrayView grey) const
{
    std::array<int, 511> histogram{};
    for (int i = 0; i < kPixels; ++i) {
        const int d = int(std::lround(float(uchar(grey[i])) - m_reference[i]));
        ++histogram[std::clamp(d, -255, 255) + 255];
    }
    int seen = 0;
    for (int d = 0; d < int(histogram.size()); ++d) {
        seen += histogram[d];
        if (seen * 2 >= kPixels)
            return float(d - 255);
    }
    return 0.0f;
}

int MotionDetector::clusteredChanges(QByteArrayView grey, float shift)
{
    const Sensitivity s = sensitivity(m_level);
    int changed = 0;
    for (int i = 0; i < kPixels; ++i) {
        const float d = std::fabs(float(uchar(grey[i])) - m_reference[i] - shift);
        m_changed[i] = d > std::max(s.leastDifference, s.deviations * std::sqrt(m_noise[i]));
        changed += m_changed[i];
    }
    if (changed > kLightChange)
        return -1;
    // A changed pixel counts with at least two changed neighbours.
    int clustered = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            if (!m_changed[y * kWidth + x])
                continue;
            int neighbours = 0;
            for (int ny = std::max(0, y - 1); ny <= std::min(kHeight - 1, y + 1); ++ny)
                for (int nx = std::max(0, x - 1); nx <= std::min(kWidth - 1, x + 1); ++nx)
                    neighbours += m_changed[ny * kWidth + nx];
            clustered += neighbours - 1 >= 2;
        }
    }
    return clustered;
}

void MotionDetector::learn(QByteArrayView grey, float shift, qint64 dt)
{
    const float follow = std::min(1.0f, float(dt) / kReferenceMs);
    const float settle = std::min(1.0f, float(dt) / kNoiseMs);
    for (int i = 0; i < kPixels; ++i) {
        const float value = float(uchar(grey[i]));
        const float d = value - m_reference[i] - shift;
        if (!m_changed[i])
            m_noise[i] = std::clamp(m_noise[i] + settle * (d * d - m_noise[i]), kLeastNoise, kMostNoise);
        m_reference[i] += follow * (value - m_reference[i]);
    }
}

} // namespace stream
