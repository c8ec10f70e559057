// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "stream/FailureReason.h"
#include "stream/MotionDetector.h"

#include <QMenu>
#include <QString>

class QAction;
class QActionGroup;
class QLabel;
class QWidgetAction;

// A picture's own menu, made once for its pane: full screen, the wall,
// the snapshots, the channel's close-up address and motion watch, and what plays or else
// why nothing does: the short reason, a few wrapped lines of the library's
// words under it, and the whole message as its tooltip. Its entries follow the pane's state as it is shown.
class PictureMenu final : public QMenu {
    Q_OBJECT
public:
    struct State {
        bool picture = false;         // a picture is up
        bool fullScreen = false;      // the picture is full screen
        bool onWall = false;          // the pictures are on the wall
        bool channel = false;         // the chosen channel is in the list
        bool recording = false;       // its stream is being recorded
        QString details;              // what plays; empty when nothing does
        stream::Failure failure;      // why nothing plays, if it failed
        stream::MotionSetting motion; // the channel's
    };

    // The words under the short reason of a failure take at most this many
    // lines of at most this width.
    static constexpr int kReasonLines = 2;
    static constexpr int kReasonWidth = 400;

    explicit PictureMenu(QWidget *parent);

    void popup(const State &state, const QPoint &globalPos);

signals:
    void fullScreenWanted();
    void wallWanted();
    void saveWanted();
    void copyWanted();
    void saveClipWanted();
    // "Record" was chosen: recording starts, or stops.
    void recordWanted();
    void closeUpAddressWanted();
    // One of the "Motion" entries was chosen.
    void motionLevelWanted(stream::MotionLevel level);
    // "Tell me about motion" was checked or cleared.
    void motionNotifyWanted(bool notify);

private:
    void showWhy(const stream::Failure &failure);

    QAction *m_fullScreen;
    QAction *m_wall;
    QAction *m_save;
    QAction *m_copy;
    QAction *m_saveClip;
    QAction *m_record;
    QAction *m_closeUp;
    QMenu *m_motion;
    QActionGroup *m_levels;
    QAction *m_notify;
    QAction *m_details;
    // The library's own words on a failure, wrapped.
    QWidgetAction *m_why;
    QLabel *m_whyText;
    int m_whyWidth = kReasonWidth; // the words' share of it
};
