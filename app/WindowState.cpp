// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/WindowState.h"

#include "platform/ui/ErrorBox.h"
#include "settings/Settings.h"

namespace {

// A stored value that cannot be read is reported and replaced by its key's
// default; start-up goes on with the next one.
template <class T> T restored(const Settings &settings, const Settings::Key<T> &key, int pane = 0)
{
    T value = key.fallback;
    if (!ui::guarded([&] { value = settings.value(key, pane); }))
        value = key.fallback;
    return value;
}

} // namespace

WindowState WindowState::read(const Settings &settings)
{
    WindowState s;
    s.audio = restored(settings, Settings::audio);
    s.mute = restored(settings, Settings::mute);
    s.onTop = restored(settings, Settings::alwaysOnTop);
    s.grid = restored(settings, Settings::grid);
    s.zoom = restored(settings, Settings::zoom);
    for (int i = 0; i < int(s.panes.size()); ++i) {
        s.panes[i].channel = restored(settings, Settings::paneChannel, i);
        s.panes[i].on = restored(settings, Settings::paneOn, i);
    }
    s.position.setX(restored(settings, Settings::left));
    s.position.setY(restored(settings, Settings::top));
    return s;
}

// Returns the message of the first write that failed, or nothing when all of them went through.
std::optional<QString> WindowState::write(Settings &settings) const
{
    std::optional<QString> firstError;
    // Each write is tried on its own, so one that throws a std::exception does not keep the later
    // values from being written.
    auto attempt = [&](auto write) {
        try {
            write();
        } catch (const std::exception &e) {
            if (!firstError)
                firstError = ui::messageOf(e);
        }
    };
    settings.beginSave();
    attempt([&] { settings.setValue(Settings::left, position.x()); });
    attempt([&] { settings.setValue(Settings::top, position.y()); });
    for (int i = 0; i < int(panes.size()); ++i) {
        attempt([&] { settings.setValue(Settings::paneOn, panes[i].on, i); });
        attempt([&] { settings.setValue(Settings::paneChannel, panes[i].channel, i); });
        // The audio choice is written only when it is the index of a pane; with -1, say, no
        // iteration matches and the key is not set.
        if (i == audio)
            attempt([&] { settings.setValue(Settings::audio, i); });
    }
    attempt([&] { settings.setValue(Settings::mute, mute); });
    attempt([&] { settings.setValue(Settings::alwaysOnTop, onTop); });
    attempt([&] { settings.setValue(Settings::grid, grid); });
    attempt([&] { settings.setValue(Settings::zoom, zoom); });
    // Runs even after a failed write, so the values that could be set are still committed; its own
    // error is returned only when nothing failed earlier.
    attempt([&] { settings.commitSave(); });
    return firstError;
}

// Gives nothing when the corner lies on a screen, or when there are no screens at all.
std::optional<QRect> areaToBringOnto(QPoint corner, const QList<ScreenArea> &screens)
{
    const ScreenArea *nearest = nullptr;
    qint64 best = -1;
    for (const ScreenArea &s : screens) {
        const QRect &g = s.geometry;
        if (g.contains(corner))
            return std::nullopt;
        // Zero while the corner is within the screen's span on that axis. For a screen 1920 wide
        // at 0, right() is 1919, so a corner at x = 2000 gives 81.
        const qint64 dx = qMax(0, qMax(g.left() - corner.x(), corner.x() - g.right()));
        const qint64 dy = qMax(0, qMax(g.top() - corner.y(), corner.y() - g.bottom()));
        const qint64 d = dx * dx + dy * dy;
        // The strict comparison keeps the earlier screen when two are equally near.
        if (best < 0 || d < best) {
            best = d;
            nearest = &s;
        }
    }
    if (!nearest)
        return std::nullopt;
    return nearest->available.isValid() ? nearest->available : nearest->geometry;
}

QPoint fitted(const QRect &frame, const QRect &area)
{
    // The left and top limits are applied last, so they win when the frame is larger than the
    // area. In an area from 0 to 1919, a frame 400 wide at 1700 moves to 1520; one 2000 wide would
    // get -80 and is held at 0.
    return QPoint(qMax(area.left(), qMin(frame.left(), area.right() + 1 - frame.width())),
                  qMax(area.top(), qMin(frame.top(), area.bottom() + 1 - frame.height())));
}

QPoint movedOnto(const QRect &frame, const ScreenArea &from, const ScreenArea &to)
{
    // Keeps the frame's offset from its screen's corner, then fits it: at (100, 50) on a screen at
    // (0, 0), it goes to (2020, 50) on one at (1920, 0) if it fits there.
    return fitted(frame.translated(to.geometry.topLeft() - from.geometry.topLeft()),
                  to.available.isValid() ? to.available : to.geometry);
}

std::array<bool, 4> silentPanes(bool mute, int heard, int fullScreen)
{
    std::array<bool, 4> silent{};
    // A negative fullScreen means no pane is full screen. With heard 1 and fullScreen 2, only pane
    // 2 sounds; mute silences that one too.
    for (int i = 0; i < int(silent.size()); ++i)
        silent[i] = mute || (fullScreen >= 0 ? i != fullScreen : i != heard);
    return silent;
}
