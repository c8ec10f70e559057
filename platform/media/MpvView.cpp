// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/media/MpvView.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <mpv/render.h>

#include <cstdlib>

void MpvView::AlignedFree::operator()(unsigned char *p) const
{
    std::free(p);
}

namespace {
// A wheel's notch; a touchpad sends parts of one.
constexpr int kWheelStep = 120;
constexpr int kZoomShownMs = 1000;
// A frame is drawn no sooner than this after the one before, so that one
// with the next right behind it (a keyframe that came late) stays on
// screen for a while. Under a 60 fps stream's frame length: no stream's own
// pace is held back.
constexpr int kShortestShowMs = 10;
} // namespace

MpvView::MpvView(mpv_render_context *render, QWidget *home) : QWidget(home), m_render(render), m_home(home)
{
    if (home)
        setGeometry(home->rect());
    m_zoomShown.setSingleShot(true);
    m_zoomShown.setInterval(kZoomShownMs);
    connect(&m_zoomShown, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    m_held.setSingleShot(true);
    m_held.setTimerType(Qt::PreciseTimer);
    connect(&m_held, &QTimer::timeout, this, &MpvView::renderFrame);
    setFocusPolicy(Qt::NoFocus);
    // libmpv has no menu; the pane may offer its own.
    setContextMenuPolicy(Qt::CustomContextMenu);
    setAttribute(Qt::WA_OpaquePaintEvent);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { emit menuWanted(mapToGlobal(pos)); });
}

void MpvView::setHome(QWidget *home)
{
    m_home = home;
    setParent(home);
    if (!home)
        return;
    setGeometry(home->rect());
    show();
}

void MpvView::renderFrame()
{
    if (!m_render || m_held.isActive())
        return;
    const qint64 since = m_drawn.isValid() ? m_drawn.elapsed() : kShortestShowMs;
    if (since < kShortestShowMs && isVisible() && !m_blank) {
        m_held.start(int(kShortestShowMs - since));
        return;
    }
    if (!(mpv_render_context_update(m_render) & MPV_RENDER_UPDATE_FRAME))
        return;

    int noBlock = 0;
    if (!isVisible() || m_blank) {
        int skip = 1;
        mpv_render_param params[] = {
            {MPV_RENDER_PARAM_SKIP_RENDERING, &skip},
            {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &noBlock},
            {MPV_RENDER_PARAM_INVALID, nullptr},
        };
        mpv_render_context_render(m_render, params);
        ++m_framesRendered;
        emit frameShown();
        return;
    }

    // A frame drawn and not yet painted goes on screen before the next is
    // drawn over it.
    if (m_unpainted)
        repaint();
    if (draw()) {
        update();
        m_unpainted = true;
        m_drawn.start();
    }
    ++m_framesRendered;
    emit frameShown();
}

void MpvView::redraw()
{
    if (m_render && isVisible() && !m_blank && draw())
        update();
}

QSize MpvView::renderSize() const
{
    const qreal ratio = devicePixelRatio();
    const QSize view(qMax(16, qRound(width() * ratio)), qMax(16, qRound(height() * ratio)));
    if (!m_zoom.isZoomed() || m_videoSize.isEmpty())
        return view;
    // The whole picture, without bars, and no larger than the stream's own
    // size: more pixels than it has would only cost.
    const QSize zoomed = (m_zoom.pictureRect().size() * ratio).toSize();
    QSize size = m_videoSize;
    if (zoomed.width() < size.width() || zoomed.height() < size.height())
        size = m_videoSize.scaled(zoomed, Qt::KeepAspectRatio);
    return size.expandedTo(QSize(16, 16));
}

bool MpvView::draw()
{
    const qreal ratio = devicePixelRatio();
    const QSize target = renderSize();
    const int w = target.width();
    const int h = target.height();
    size_t stride = (size_t(w) * 4 + 63) & ~size_t(63);
    std::unique_ptr<unsigned char, AlignedFree> buffer;
    const bool sameSize =
        m_buffer && m_frame.width() == w && m_frame.height() == h && m_frame.devicePixelRatio() == ratio;
    if (!sameSize) {
        buffer.reset(static_cast<unsigned char *>(std::aligned_alloc(64, stride * size_t(h))));
        if (!buffer)
            return false;
    }
    unsigned char *pixels = sameSize ? m_buffer.get() : buffer.get();

    // libmpv keeps the stream's aspect, with black bars, at any size.
    int size[2] = {w, h};
    char format[] = "bgr0";
    int noBlock = 0;
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_SW_SIZE, size},
        {MPV_RENDER_PARAM_SW_FORMAT, format},
        {MPV_RENDER_PARAM_SW_STRIDE, &stride},
        {MPV_RENDER_PARAM_SW_POINTER, pixels},
        {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &noBlock},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    if (mpv_render_context_render(m_render, params) < 0)
        return false;
    // The fourth byte is left undefined; Qt wants it opaque.
    for (int y = 0; y < h; ++y) {
        auto *line = reinterpret_cast<quint32 *>(pixels + size_t(y) * stride);
        for (int x = 0; x < w; ++x)
            line[x] |= 0xff000000u;
    }
    if (!sameSize) {
        m_frame = QImage(pixels, w, h, qsizetype(stride), QImage::Format_RGB32);
        m_frame.setDevicePixelRatio(ratio);
        m_buffer = std::move(buffer);
    }
    return true;
}

// A frame drawn for another size would be blown up or shrunk until the
// stream's next frame, which a waiting stream does not send.
void MpvView::checkSize()
{
    if (m_frame.isNull() || !isVisible())
        return;
    if (m_frame.size() != renderSize())
        emit redrawWanted();
}

void MpvView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_zoom.setView(size());
    checkSize();
}

void MpvView::setVideoSize(const QSize &size)
{
    if (size == m_videoSize)
        return;
    m_videoSize = size;
    m_zoom.setPicture(size);
    if (m_zoom.isZoomed()) {
        update();
        checkSize();
    }
}

bool MpvView::isLent() const
{
    return m_home && parentWidget() != m_home;
}

// Lent out the picture takes the keys and can be zoomed; given back, it
// is the pane's small picture again, whole.
void MpvView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::ParentChange)
        return;
    setFocusPolicy(isLent() ? Qt::ClickFocus : Qt::NoFocus);
    m_dragging = false;
    m_zoomShown.stop();
    if (m_zoom.isZoomed()) {
        m_zoom.reset();
        update();
        checkSize();
    }
}

void MpvView::zoomChanged()
{
    m_zoomShown.start();
    update();
    checkSize();
}

void MpvView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    checkSize();
}

void MpvView::mousePressEvent(QMouseEvent *event)
{
    QWidget::mousePressEvent(event);
    if (isLent() && event->button() == Qt::MiddleButton) {
        event->accept();
        m_zoom.reset();
        zoomChanged();
    } else if (isLent() && event->button() == Qt::LeftButton && m_zoom.isZoomed()) {
        // The drag's moves come here.
        event->accept();
        m_dragging = true;
        m_dragFrom = event->position();
    }
    emit pressed();
}

void MpvView::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging || !(event->buttons() & Qt::LeftButton)) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    event->accept();
    m_zoom.panBy(event->position() - m_dragFrom);
    m_dragFrom = event->position();
    update();
}

void MpvView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_dragging = false;
    QWidget::mouseReleaseEvent(event);
}

void MpvView::wheelEvent(QWheelEvent *event)
{
    const int delta = event->angleDelta().y();
    if (!isLent() || delta == 0) {
        QWidget::wheelEvent(event);
        return;
    }
    event->accept();
    // Whole notches only, so that a touchpad does not race through the steps.
    m_wheelRest += delta;
    const int steps = m_wheelRest / kWheelStep;
    m_wheelRest %= kWheelStep;
    if (steps == 0)
        return;
    // Shown even at a limit, so that the user sees why nothing changed.
    m_zoom.zoomAt(event->position(), steps);
    zoomChanged();
}

void MpvView::keyPressEvent(QKeyEvent *event)
{
    const bool plain = (event->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier)) == Qt::NoModifier;
    if (!isLent() || !plain) {
        QWidget::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_0: m_zoom.reset(); break;
    case Qt::Key_Plus:
    case Qt::Key_Equal: m_zoom.zoomCentre(1); break;
    case Qt::Key_Minus: m_zoom.zoomCentre(-1); break;
    default: QWidget::keyPressEvent(event); return;
    }
    event->accept();
    zoomChanged();
}

// In the wall the keys zoom the picture under the mouse.
void MpvView::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    if (isLent())
        setFocus(Qt::MouseFocusReason);
}

void MpvView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    event->accept();
    emit doubleClicked();
}

void MpvView::setStatusText(const QString &text, const QStringList &shorter)
{
    if (text == m_status && shorter == m_shorterStatus)
        return;
    m_status = text;
    m_shorterStatus = shorter;
    update();
}

QString MpvView::drawnStatus() const
{
    const QFontMetrics metrics(statusFont());
    const int room = width() - 8 - 2 * markWidth();
    QString form = m_status;
    for (qsizetype i = 0; metrics.horizontalAdvance(form) > room && i < m_shorterStatus.size(); ++i)
        form = m_shorterStatus[i];
    return metrics.elidedText(form, Qt::ElideRight, room);
}

void MpvView::setNotice(const QString &text)
{
    if (text == m_notice)
        return;
    m_notice = text;
    update();
}

void MpvView::setIdleText(const QString &text)
{
    if (text == m_idleText)
        return;
    m_idleText = text;
    update();
}

QString MpvView::notice() const
{
    if (!m_notice.isEmpty())
        return m_notice;
    return m_frame.isNull() ? m_idleText : QString();
}

QByteArray media::greyCopy(const QImage &frame, QSize size)
{
    if (frame.isNull() || size.isEmpty())
        return QByteArray();
    const QImage small =
        frame.scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation).convertToFormat(QImage::Format_Grayscale8);
    QByteArray out;
    out.reserve(qsizetype(size.width()) * size.height());
    for (int y = 0; y < small.height(); ++y)
        out.append(reinterpret_cast<const char *>(small.constScanLine(y)), small.width());
    return out;
}

void MpvView::setMarked(bool marked)
{
    if (marked == m_marked)
        return;
    m_marked = marked;
    update();
}

void MpvView::setRecordingMark(const QString &text)
{
    if (text == m_recordingMark)
        return;
    m_recordingMark = text;
    update();
}

void MpvView::setDimmed(bool dimmed)
{
    if (dimmed == m_dimmed)
        return;
    m_dimmed = dimmed;
    update();
}

void MpvView::setBlank(bool blank)
{
    if (blank == m_blank)
        return;
    m_blank = blank;
    if (blank) {
        // The image wraps the buffer: it goes first.
        m_frame = QImage();
        m_buffer.reset();
    }
    update();
}

void MpvView::paintEvent(QPaintEvent *)
{
    m_unpainted = false;
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (!m_frame.isNull() && m_zoom.isZoomed()) {
        // Only the part that is seen, blown up from the stream's own pixels.
        const QRectF part = m_zoom.shownPart();
        const QRectF source(part.left() * m_frame.width(), part.top() * m_frame.height(),
                            part.width() * m_frame.width(), part.height() * m_frame.height());
        const QRectF target = m_zoom.pictureRect().intersected(QRectF(rect()));
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, m_frame, source);
        if (m_dimmed)
            painter.fillRect(target, QColor(0, 0, 0, 160));
    } else if (!m_frame.isNull()) {
        // Same aspect as when it was drawn, even if the view changed since.
        const QSize fitted = m_frame.size().scaled(size(), Qt::KeepAspectRatio);
        const QRect target(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, m_frame);
        if (m_dimmed)
            painter.fillRect(target, QColor(0, 0, 0, 160));
    }
    int stripHeight = 0;
    if (!m_status.isEmpty())
        paintStatus(painter, &stripHeight);
    // The words in the middle keep clear of the status line.
    const QRect middle = rect().adjusted(0, 0, 0, -stripHeight);
    if (!m_notice.isEmpty())
        paintNotice(painter, middle, m_notice, Qt::white);
    else if (m_frame.isNull() && !m_idleText.isEmpty())
        paintNotice(painter, middle, m_idleText, QColor(0xd8, 0xd8, 0xd8));
    if (m_zoomShown.isActive())
        paintZoom(painter);
    if (m_marked)
        paintMark(painter);
    if (!m_recordingMark.isEmpty())
        paintRecordingMark(painter);
}

// In the top right corner, clear of the motion line, the status line and
// the channel's name (top left on the wall and full screen), on a dark
// ground so that it reads over any picture.
void MpvView::paintRecordingMark(QPainter &painter)
{
    QFont words = statusFont();
    words.setBold(true);
    painter.setFont(words);
    const QFontMetrics metrics(words);
    const int dot = metrics.ascent() * 2 / 3;
    const int inset = qBound(3, height() / 40, 8) + 2;
    // The dot, 3 pixels either side of it, the words, 4 after them.
    const int boxWidth = 3 + dot + 3 + metrics.horizontalAdvance(m_recordingMark) + 4;
    const QRect box(width() - inset - boxWidth, inset, boxWidth, metrics.height() + 2);
    painter.fillRect(box, QColor(0, 0, 0, 160));
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xe0, 0x10, 0x10));
    painter.drawEllipse(QRect(box.left() + 3, box.top() + (box.height() - dot) / 2, dot, dot));
    painter.setPen(QColor(0xff, 0x40, 0x40));
    painter.drawText(box.adjusted(3 + dot + 3, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, m_recordingMark);
}

// Seen from across a room, over whatever the picture shows.
int MpvView::markWidth() const
{
    return m_marked ? qBound(3, height() / 40, 8) : 0;
}

void MpvView::paintMark(QPainter &painter)
{
    const int line = markWidth();
    const QColor amber(0xff, 0xb0, 0x00);
    const QRect r = rect();
    painter.fillRect(QRect(r.left(), r.top(), r.width(), line), amber);
    painter.fillRect(QRect(r.left(), r.bottom() - line + 1, r.width(), line), amber);
    painter.fillRect(QRect(r.left(), r.top() + line, line, r.height() - 2 * line), amber);
    painter.fillRect(QRect(r.right() - line + 1, r.top() + line, line, r.height() - 2 * line), amber);
}

// "2.0 x" at the top, for a moment after the zoom changed.
void MpvView::paintZoom(QPainter &painter)
{
    QFont words = font();
    words.setPixelSize(qBound(11, height() / 20, 40));
    words.setBold(true);
    painter.setFont(words);
    const QString text = QStringLiteral("%1 x").arg(m_zoom.factor(), 0, 'f', 1);
    const QFontMetrics metrics(words);
    const QSize box(metrics.horizontalAdvance(text) + metrics.height(), metrics.height() + metrics.height() / 2);
    const QRect area(QPoint((width() - box.width()) / 2, metrics.height()), box);
    painter.fillRect(area, QColor(0, 0, 0, 160));
    painter.setPen(Qt::white);
    painter.drawText(area, Qt::AlignCenter, text);
}

QFont MpvView::statusFont() const
{
    QFont small = font();
    // 9 to 12 pixels in a pane, larger on a full screen.
    small.setPixelSize(qBound(9, height() / 12, qMax(12, height() / 40)));
    return small;
}

void MpvView::paintStatus(QPainter &painter, int *stripHeight)
{
    const QFont small = statusFont();
    painter.setFont(small);
    // Inside the motion line, so that the line never covers the words.
    const int edge = markWidth();
    const int lineHeight = QFontMetrics(small).height() + 4;
    const QRect strip(edge, height() - edge - lineHeight, width() - 2 * edge, lineHeight);
    *stripHeight = lineHeight + edge;
    painter.fillRect(strip, QColor(0, 0, 0, 160));
    painter.setPen(Qt::white);
    painter.drawText(strip.adjusted(4, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft, drawnStatus());
}

// Centred and wrapped: a pane at 100% (160 pixels) takes the longest in a
// few lines; larger on a full screen.
void MpvView::paintNotice(QPainter &painter, const QRect &area, const QString &text, const QColor &colour)
{
    QFont words = font();
    words.setPixelSize(qBound(11, height() / 11, qMax(13, height() / 28)));
    words.setBold(true);
    painter.setFont(words);
    painter.setPen(colour);
    const int margin = qMax(6, area.width() / 20);
    painter.drawText(area.adjusted(margin, 2, -margin, -2), Qt::AlignCenter | Qt::TextWordWrap, text);
}
