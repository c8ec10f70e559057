// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <optional>

class Caption;
class QKeyEvent;
class QWidget;
namespace onvif {
class Camera;
}

// The keys of the full-screen window that steer its channel's camera
// (ui::keys): arrows and Page Up/Down move it while held, the digits go to
// its presets or store them. A move asked for lasts a little longer than
// the pause between two asks, so that a lost key release or a program that
// went away leaves a camera that stops by itself. A key let go stops it as
// soon as the release is known to be no repeat (kRepeatCheckMs); whatever
// the window no longer hears (it lost the focus, it is left, the picture's
// menu is open) stops it at once, any other menu over the window by the
// next ask at the latest. A camera without PTZ, or no camera, says "No
// PTZ" for a moment; a failed call says why for a few seconds; both over
// the picture, in a corner.
class PtzKeys final : public QObject {
    Q_OBJECT
public:
    // Watches the keys that reach `window` and whether it is active. The
    // camera is the one at the device address the channel file holds, its
    // login taken out of the address; none for an empty text or one that
    // is no http(s) address. The camera is a child of this.
    PtzKeys(QWidget *window, const QString &device, QObject *parent);
    ~PtzKeys() override;

    // The speed of a move, of the camera's full range.
    static constexpr double kSpeed = 0.5;
    // A move lasts this long at the camera unless asked again ...
    static constexpr int kMoveSeconds = 2;
    // ... which it is this often while a key is held.
    static constexpr int kRenewMs = 1000;
    // Qt tells a repeat from a release by its press right behind it in
    // the window system's queue; a press a moment late makes the repeat's
    // release look real (seen on X, the camera stopped and started 25
    // times a second). A release counts once no press of its time has
    // followed for this long.
    static constexpr int kRepeatCheckMs = 20;
    static constexpr int kNoPtzMs = 1000;
    static constexpr int kFailureMs = 4000;
    // A Stop just sent is left this long to be answered before its camera
    // goes: a move still on its way is answered first (and a second Stop
    // follows it), each answer within 5 s.
    static constexpr int kStopAnswerMs = 11000;

    // Stops listening: a camera still moving is stopped, and this goes
    // once that stop has had time to be answered.
    void leave();

    // Every key held counts as let go: a camera moving stops. For what
    // takes the keys without the window losing the focus (a menu).
    void letGo();

    // The camera moves (a move was asked and no stop since).
    bool isMoving() const { return m_moving; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // A key that moves the camera was pressed or let go; true when it was
    // one.
    bool held(const QKeyEvent *event, bool down);
    bool preset(const QKeyEvent *event);
    // The key let go and not pressed again within kRepeatCheckMs is no
    // longer held (released); dropReleasing forgets it at once, unasked.
    void released();
    void dropReleasing();
    // Asks for the move the held keys make, or stops.
    void steer();
    void renew();
    void noPtz();
    void failed(const QString &reason);
    void showNote(const QString &text, int ms);
    void hideNote();

    QPointer<QWidget> m_window;
    onvif::Camera *m_camera;
    // The moving keys held, by key.
    QSet<int> m_held;
    // A held key let go, until kRepeatCheckMs tells whether it was.
    std::optional<int> m_releasing;
    quint64 m_releaseTime = 0;
    QTimer m_release;
    bool m_moving = false;
    bool m_left = false;
    // The camera said it has no PTZ: nothing more is asked of it.
    bool m_noPtz = false;
    QTimer m_renew;
    QPointer<Caption> m_note;
    QTimer m_noteShown;
};
