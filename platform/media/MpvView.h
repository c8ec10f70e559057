// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "platform/media/PictureZoom.h"

#include <QElapsedTimer>
#include <QImage>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <memory>

class QPainter;
struct mpv_render_context;

namespace media {
// A frame made small and grey, `size` pixels of one byte each, row by row,
// for telling motion in it; empty for a null frame.
QByteArray greyCopy(const QImage &frame, QSize size);
} // namespace media

// Shows what a libmpv render context draws: each new frame is rendered in
// software at the widget's own size into a 64-byte aligned "bgr0" image and
// painted, with a line of status text over the bottom edge and a notice in
// the middle. A hidden view lets libmpv skip the drawing. The view may be
// lent to another window (full screen) and drawn there at that size.
class MpvView final : public QWidget {
    Q_OBJECT
public:
    // The view lives in `home`, filling it (none: a window of its own);
    // anywhere else it is lent out.
    MpvView(mpv_render_context *render, QWidget *home);
    // Moves into another home, filling it.
    void setHome(QWidget *home);

    // Draws libmpv's new frame, if it has one.
    void renderFrame();
    // Draws libmpv's current frame again at the view's size. Only while a
    // stream shows video: without one libmpv draws black.
    void redraw();

    // The line over the bottom edge; where `text` does not fit, the first of
    // the `shorter` forms that does (the shortest cut, if none does).
    void setStatusText(const QString &text, const QStringList &shorter = {});
    QString statusText() const { return m_status; }
    // What the line shows at the view's present size.
    QString drawnStatus() const;
    // Words in the middle of the picture, over the frame if there is one
    // ("No picture for 4 s"); the empty text shows none.
    void setNotice(const QString &text);
    // Words in the middle while no frame is up and no notice is shown:
    // what the user can do ("Choose a channel below"). Never over a frame.
    void setIdleText(const QString &text);
    // What the middle of the picture says now (the notice, else the idle
    // text while no frame is up), empty when nothing.
    QString notice() const;
    // An amber line round the picture: something moves in it.
    void setMarked(bool marked);
    bool isMarked() const { return m_marked; }
    // A red dot and words in the top right corner ("REC 01:23"): the stream
    // is being recorded. The empty text shows none.
    void setRecordingMark(const QString &text);
    QString recordingMark() const { return m_recordingMark; }
    // The frame under a translucent black, so that nobody takes an old
    // frame for a live one.
    void setDimmed(bool dimmed);
    bool isDimmed() const { return m_dimmed; }
    // A blank view is black: it forgets its frame and lets libmpv's frames
    // go undrawn (they still count) until it is no longer blank.
    void setBlank(bool blank);
    bool isBlank() const { return m_blank; }
    // The last frame drawn (null before the first).
    const QImage &frame() const { return m_frame; }
    // Frames rendered since the view was made (skipped ones included).
    qint64 framesRendered() const { return m_framesRendered; }

    // The stream's picture size; a zoomed view draws the stream at it (or
    // smaller), and shows the part that is zoomed into.
    void setVideoSize(const QSize &size);
    // Where the picture is zoomed to.
    const PictureZoom &zoom() const { return m_zoom; }

signals:
    // A frame of the stream was drawn (or skipped while hidden).
    void frameShown();
    // The view was shown or resized while its last frame has another size.
    void redrawWanted();
    // Mouse presses on the picture, and a context menu asked for on it (at
    // a global position).
    void pressed();
    void doubleClicked();
    void menuWanted(const QPoint &globalPos);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // Renders into the frame at renderSize(); false when nothing was drawn.
    bool draw();
    // The view's size in device pixels; zoomed, the picture's own size
    // as far as the zoomed picture is that large.
    QSize renderSize() const;
    bool isLent() const;
    void zoomChanged();
    void paintZoom(QPainter &painter);
    void paintRecordingMark(QPainter &painter);
    void paintMark(QPainter &painter);
    // How wide the motion line is; 0 while the picture is not marked.
    int markWidth() const;
    void checkSize();
    QFont statusFont() const;
    void paintStatus(QPainter &painter, int *stripHeight);
    void paintNotice(QPainter &painter, const QRect &area, const QString &text, const QColor &colour);

    struct AlignedFree {
        void operator()(unsigned char *p) const;
    };

    mpv_render_context *m_render;
    std::unique_ptr<unsigned char, AlignedFree> m_buffer;
    QImage m_frame;
    qint64 m_framesRendered = 0;
    QString m_status;
    QStringList m_shorterStatus;
    QString m_notice;
    QString m_idleText;
    bool m_dimmed = false;
    bool m_marked = false;
    bool m_blank = false;
    QString m_recordingMark;

    // The place the view belongs to; anywhere else it is lent.
    QPointer<QWidget> m_home;
    PictureZoom m_zoom;
    QSize m_videoSize;
    // A drag moving the zoomed picture: where the mouse was last.
    QPointF m_dragFrom;
    bool m_dragging = false;
    // Wheel turns short of a notch, kept for the next.
    int m_wheelRest = 0;
    // The zoom factor is shown for a moment after it changed.
    QTimer m_zoomShown;
    // When the last frame was drawn, whether it was painted yet, and the
    // wait before the next one is drawn.
    QElapsedTimer m_drawn;
    bool m_unpainted = false;
    QTimer m_held;
};
