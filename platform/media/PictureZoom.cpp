// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/media/PictureZoom.h"

#include <QtMath>

// Stores a zoom step and the point of the picture in the middle of the view, and works out the
// other geometry from these and the two sizes on demand. Changes of size, step or centre end in
// clamp, which pulls the centre back to where the picture covers the view; reset needs no clamp,
// as 0.5 is allowed at any size.
void PictureZoom::setView(const QSizeF &view)
{
    m_view = view;
    clamp();
}

void PictureZoom::setPicture(const QSizeF &picture)
{
    m_picture = picture;
    clamp();
}

double PictureZoom::factor() const
{
    // Two steps double the size: step 0 gives 1, step 3 about 2.83, step 6 gives 8.
    return qPow(2.0, m_step / 2.0);
}

QSizeF PictureZoom::fittedSize() const
{
    if (m_picture.isEmpty())
        return m_view;
    return m_picture.scaled(m_view, Qt::KeepAspectRatio);
}

QRectF PictureZoom::pictureRect() const
{
    const QSizeF size = fittedSize() * factor();
    const QPointF middle(m_view.width() / 2, m_view.height() / 2);
    // A 16:9 picture in an 800 x 600 view fits at 800 x 450; at factor 2 it is 1600 x 900, and
    // centred its top left lies at (-400, -150).
    return QRectF(middle - QPointF(m_centre.x() * size.width(), m_centre.y() * size.height()), size);
}

QRectF PictureZoom::shownPart() const
{
    const QRectF picture = pictureRect();
    if (picture.isEmpty())
        return QRectF(0, 0, 1, 1);
    const QRectF shown = picture.intersected(QRectF(QPointF(0, 0), m_view));
    return QRectF((shown.left() - picture.left()) / picture.width(), (shown.top() - picture.top()) / picture.height(),
                  shown.width() / picture.width(), shown.height() / picture.height());
}

void PictureZoom::zoomAt(const QPointF &at, int steps)
{
    const int next = qBound(0, m_step + steps, kMaxStep);
    if (next == m_step)
        return;
    const QRectF before = pictureRect();
    if (before.isEmpty())
        return;
    // The picture's point under the mouse, which stays there.
    const QPointF held((at.x() - before.left()) / before.width(), (at.y() - before.top()) / before.height());
    m_step = next;
    const QSizeF size = fittedSize() * factor();
    // With view and fitted picture both 800 x 450, going from 1 x to 2 x at (200, 225) holds the
    // point (0.25, 0.5): the left edge lands at -200 and the centre across becomes 600 / 1600 =
    // 0.375.
    const QPointF topLeft = at - QPointF(held.x() * size.width(), held.y() * size.height());
    m_centre =
        QPointF((m_view.width() / 2 - topLeft.x()) / size.width(), (m_view.height() / 2 - topLeft.y()) / size.height());
    clamp();
}

void PictureZoom::zoomCentre(int steps)
{
    zoomAt(QPointF(m_view.width() / 2, m_view.height() / 2), steps);
}

void PictureZoom::panBy(const QPointF &delta)
{
    const QSizeF size = pictureRect().size();
    if (size.isEmpty())
        return;
    // Minus, because dragging right brings what lies further left into the middle.
    m_centre -= QPointF(delta.x() / size.width(), delta.y() / size.height());
    clamp();
}

void PictureZoom::reset()
{
    m_step = 0;
    m_centre = QPointF(0.5, 0.5);
}

// Along each side the picture covers the view where it is large enough,
// and is centred where it is not.
void PictureZoom::clamp()
{
    const QSizeF size = fittedSize() * factor();
    auto held = [](double centre, double picture, double view) {
        if (picture <= view || picture <= 0)
            return 0.5;
        // Half the view as a part of the picture: 800 of 1600 pixels gives 0.25, so the centre may
        // run from 0.25 to 0.75 before an edge comes into view.
        const double half = view / 2 / picture;
        return qBound(half, centre, 1 - half);
    };
    m_centre =
        QPointF(held(m_centre.x(), size.width(), m_view.width()), held(m_centre.y(), size.height(), m_view.height()));
}
