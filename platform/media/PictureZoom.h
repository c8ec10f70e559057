// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>

// Which part of a picture a view shows when it is looked at closer: the
// picture fitted into the view with its aspect kept, enlarged in steps of
// the square root of two from 1 x to 8 x, and kept where it covers as much
// of the view as it can (centred along a side it does not fill). Plain
// geometry in the view's pixels, so that it can be checked without a
// player.
class PictureZoom final {
public:
    static constexpr int kMaxStep = 6; // 2^(6/2) = 8 x

    // The view's size, and the picture's (only its aspect counts). What is
    // in the middle of the view stays there when either changes.
    void setView(const QSizeF &view);
    void setPicture(const QSizeF &picture);
    QSizeF view() const { return m_view; }

    int step() const { return m_step; }
    double factor() const;
    bool isZoomed() const { return m_step > 0; }
    // Up (steps > 0) or down, the point of the picture under `at` (view
    // pixels) staying under it as far as the picture's edges allow.
    void zoomAt(const QPointF &at, int steps);
    void zoomCentre(int steps);
    // Moves the picture with the mouse, as far as it still covers the view.
    void panBy(const QPointF &delta);
    void reset();

    // Where the whole picture lies, in view pixels; larger than the view
    // once zoomed.
    QRectF pictureRect() const;
    // The part of the picture the view shows, as parts of its width and
    // height (0 to 1).
    QRectF shownPart() const;

private:
    QSizeF fittedSize() const;
    void clamp();

    QSizeF m_view;
    QSizeF m_picture;
    int m_step = 0;
    // The point of the picture (0 to 1 across and down) in the middle of
    // the view.
    QPointF m_centre{0.5, 0.5};
};
