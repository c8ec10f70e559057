// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QImage>
#include <QWidget>

#include <array>

namespace support {

// How light a pixel is, 0 (black) to 255 (white).
inline int lightness(QRgb pixel)
{
    return qGray(pixel);
}

// A box as it is drawn now: the middle pixel of each of its four sides
// (left, top, right, bottom) and the one at its centre.
struct BoxLine {
    std::array<QRgb, 4> sides;
    QRgb inside;
};

inline BoxLine boxLine(QWidget *box)
{
    const QImage image = box->grab().toImage();
    const int w = image.width();
    const int h = image.height();
    return {{image.pixel(0, h / 2), image.pixel(w / 2, 0), image.pixel(w - 1, h / 2), image.pixel(w / 2, h - 1)},
            image.pixel(w / 2, h / 2)};
}

// How far apart two colours are: the largest difference of one channel.
inline int colourDistance(QRgb a, QRgb b)
{
    return qMax(qAbs(qRed(a) - qRed(b)), qMax(qAbs(qGreen(a) - qGreen(b)), qAbs(qBlue(a) - qBlue(b))));
}

} // namespace support
