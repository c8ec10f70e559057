#include "platform/media/MpvView.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

#include <mpv/render.h>

#include <cstdlib>

void MpvView::AlignedFree::operator()(unsigned char *p) const
{
    std::free(p);
}

MpvView::MpvView(mpv_render_context *render, QWidget *parent) : QWidget(parent), m_render(render)
{
    setFocusPolicy(Qt::NoFocus);
    // libmpv has no menu; the pane may offer its own.
    setContextMenuPolicy(Qt::CustomContextMenu);
    setAttribute(Qt::WA_OpaquePaintEvent);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { emit menuWanted(mapToGlobal(pos)); });
}

void MpvView::renderFrame()
{
    if (!m_render || !(mpv_render_context_update(m_render) & MPV_RENDER_UPDATE_FRAME))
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

    if (draw())
        update();
    ++m_framesRendered;
    emit frameShown();
}

void MpvView::redraw()
{
    if (m_render && isVisible() && !m_blank && draw())
        update();
}

bool MpvView::draw()
{
    const qreal ratio = devicePixelRatio();
    const int w = qMax(16, qRound(width() * ratio));
    const int h = qMax(16, qRound(height() * ratio));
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
    const qreal ratio = devicePixelRatio();
    if (m_frame.size() != QSize(qMax(16, qRound(width() * ratio)), qMax(16, qRound(height() * ratio))))
        emit redrawWanted();
}

void MpvView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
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
    emit pressed();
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

void MpvView::setStatusText(const QString &text)
{
    if (text == m_status)
        return;
    m_status = text;
    update();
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
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (!m_frame.isNull()) {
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
}

void MpvView::paintStatus(QPainter &painter, int *stripHeight)
{
    QFont small = font();
    // 9 to 12 pixels in a pane, larger on a full screen.
    small.setPixelSize(qBound(9, height() / 12, qMax(12, height() / 40)));
    painter.setFont(small);
    const QFontMetrics metrics(small);
    *stripHeight = metrics.height() + 4;
    const QRect strip(0, height() - *stripHeight, width(), *stripHeight);
    painter.fillRect(strip, QColor(0, 0, 0, 160));
    painter.setPen(Qt::white);
    const QRect textRect = strip.adjusted(4, 0, -4, 0);
    painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                     metrics.elidedText(m_status, Qt::ElideRight, textRect.width()));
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
