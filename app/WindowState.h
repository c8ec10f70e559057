// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>

#include <array>
#include <optional>

class Settings;

// What the main window keeps between runs, as plain values: read from the
// settings at start-up, in the order the window restores them, and written
// back at exit. The widgets only show it.
struct WindowState {
    struct PaneState {
        QString channel;
        bool on = false;
        bool operator==(const PaneState &) const = default;
    };

    int audio = 0; // the heard pane, counted from 0; -1: none
    bool mute = false;
    bool onTop = false;
    bool grid = false;
    int zoom = 100; // as stored, offered by the zoom list or not
    std::array<PaneState, 4> panes;
    QPoint position; // the frame's top-left corner

    // Every value in turn; one that cannot be read is reported in the
    // error box and its default taken, and the next is read.
    static WindowState read(const Settings &settings);
    // Every value, even when an earlier write failed, in one save of the
    // store; the first failure's message, or nothing.
    std::optional<QString> write(Settings &settings) const;

    bool operator==(const WindowState &) const = default;
};

// A screen: all of it, and the part windows may take (no panels).
struct ScreenArea {
    QRect geometry;
    QRect available;
};

// Where a stored corner is brought when it lies on no screen (a monitor
// unplugged since): the area of the screen nearest to it, to fit the
// window into. None when the corner is on a screen, or there is none.
std::optional<QRect> areaToBringOnto(QPoint corner, const QList<ScreenArea> &screens);
// Where a frame goes so that as much of it as fits lies in the area, its
// top-left corner first.
QPoint fitted(const QRect &frame, const QRect &area);
// Where a frame on one screen goes on another: as far from that screen's
// top-left corner, fitted into the part windows may take.
QPoint movedOnto(const QRect &frame, const ScreenArea &from, const ScreenArea &to);

// Which panes are silent: all of them with Mute; else all but the one full
// screen (-1: none), or all but the heard one.
std::array<bool, 4> silentPanes(bool mute, int heard, int fullScreen);
