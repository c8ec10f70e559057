// SPDX-License-Identifier: GPL-2.0-or-later
#include "pane/PtzKeys.h"

#include "onvif/Camera.h"
#include "pane/Caption.h"

#include "platform/text/Log.h"
#include "platform/text/Text.h"
#include "platform/ui/Connect.h"
#include "platform/ui/Keys.h"

#include <QApplication>
#include <QKeyEvent>
#include <QUrl>
#include <QWidget>

namespace {

// Turns the key events of one window into commands for an ONVIF camera. The event filter offers a
// key press first to held, which keeps the set of steering keys that are down, then to preset for
// the digits. A release leaves that set only after a short wait, because it may belong to a
// repeat. steer works out the move from the whole set and either sends it and keeps the renew
// timer running, or sends one stop. Leaving the window empties the set, and the object outlives a
// stop it has just sent.
const QString kNoPtz = QStringLiteral("No PTZ");

// Modifiers are ignored, so a release still matches its press when Shift or Ctrl changed in
// between.
bool movesCamera(int key)
{
    for (const QKeyCombination k : {ui::keys::kPanLeft, ui::keys::kPanRight, ui::keys::kTiltUp, ui::keys::kTiltDown,
                                    ui::keys::kZoomIn, ui::keys::kZoomOut}) {
        if (key == k.key())
            return true;
    }
    return false;
}

onvif::Camera *cameraAt(const QString &device, QObject *parent)
{
    QUrl url(device.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || (url.scheme() != u"http" && url.scheme() != u"https"))
        return nullptr;
    const QString user = url.userName(QUrl::FullyDecoded);
    const QString password = url.password(QUrl::FullyDecoded);
    // The login is read out first, then cleared, so the URL handed to the camera no longer carries
    // it.
    url.setUserInfo(QString());
    return new onvif::Camera(url, user, password, parent);
}

} // namespace

PtzKeys::PtzKeys(QWidget *window, const QString &device, QObject *parent)
    : QObject(parent), m_window(window), m_camera(cameraAt(device, this))
{
    setObjectName(QStringLiteral("ptz"));
    m_renew.setInterval(kRenewMs);
    ui::connect(&m_renew, &QTimer::timeout, this, &PtzKeys::renew);
    m_release.setSingleShot(true);
    m_release.setInterval(kRepeatCheckMs);
    ui::connect(&m_release, &QTimer::timeout, this, &PtzKeys::released);
    m_noteShown.setSingleShot(true);
    ui::connect(&m_noteShown, &QTimer::timeout, this, &PtzKeys::hideNote);
    if (m_camera) {
        ui::connect(m_camera, &onvif::Camera::noPtz, this, &PtzKeys::noPtz);
        ui::connect(m_camera, &onvif::Camera::failed, this, &PtzKeys::failed);
    }
    if (m_window)
        m_window->installEventFilter(this);
}

// m_moving becomes true only through a key in m_held, and keys enter that set only when there is a
// camera, so m_camera is not null here.
PtzKeys::~PtzKeys()
{
    // Going with the pane: the stop is sent, though nobody waits for it.
    if (m_moving)
        m_camera->stop();
}

void PtzKeys::leave()
{
    if (m_left)
        return;
    m_left = true;
    if (m_window)
        m_window->removeEventFilter(this);
    // From here on showNote returns at once, so an answer that comes late puts no note on the
    // window.
    m_window = nullptr;
    // Read before letGo, which clears m_moving. Only a camera that was moving has a stop to be
    // answered, and as a child it lives just as long as this object.
    const bool stopping = m_moving;
    letGo();
    hideNote();
    if (stopping)
        QTimer::singleShot(kStopAnswerMs, this, &QObject::deleteLater);
    else
        deleteLater();
}

bool PtzKeys::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_window)
        return QObject::eventFilter(watched, event);
    bool handled = false;
    switch (event->type()) {
    case QEvent::KeyPress:
        ui::guarded([&] {
            const auto *key = static_cast<QKeyEvent *>(event);
            handled = held(key, true) || preset(key);
        });
        break;
    case QEvent::KeyRelease: ui::guarded([&] { handled = held(static_cast<QKeyEvent *>(event), false); }); break;
    // Key releases go elsewhere now: nothing may go on moving.
    case QEvent::WindowDeactivate:
    case QEvent::Hide: ui::guarded([this] { letGo(); }); break;
    default: break;
    }
    return handled || QObject::eventFilter(watched, event);
}

bool PtzKeys::held(const QKeyEvent *event, bool down)
{
    const int key = event->key();
    if (!movesCamera(key))
        return false;
    // A held key repeats; only the first press and the last release count,
    // but a key that repeats is held, whatever its last release said (one
    // whose press came late, after kRepeatCheckMs).
    if (event->isAutoRepeat()) {
        if (down && m_releasing == key) {
            m_releasing.reset();
            m_release.stop();
        } else if (down && m_camera && !m_noPtz && !m_held.contains(key)) {
            m_held.insert(key);
            steer();
        }
        return true;
    }
    if (!down) {
        if (!m_held.contains(key) || m_releasing == key)
            return true;
        // Only one release can be pending. Another key's is settled now without a steer; the
        // camera hears of it with the next one.
        dropReleasing();
        m_releasing = key;
        m_releaseTime = event->timestamp();
        m_release.start();
        return true;
    }
    // A repeat Qt did not tell as one: a press of the time of the release.
    if (m_releasing == key && event->timestamp() == m_releaseTime) {
        m_releasing.reset();
        m_release.stop();
        return true;
    }
    dropReleasing();
    if (!m_camera || m_noPtz) {
        showNote(kNoPtz, kNoPtzMs);
        return true;
    }
    m_held.insert(key);
    steer();
    return true;
}

void PtzKeys::dropReleasing()
{
    if (m_releasing)
        m_held.remove(*m_releasing);
    m_releasing.reset();
    m_release.stop();
}

void PtzKeys::released()
{
    dropReleasing();
    steer();
}

bool PtzKeys::preset(const QKeyEvent *event)
{
    const int key = event->key();
    if (key < Qt::Key_1 || key > Qt::Key_9)
        return false;
    // Digits on the keypad carry KeypadModifier; without the mask they would match neither case
    // below.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const bool store = modifiers == ui::keys::kStorePreset;
    if (!store && modifiers != Qt::NoModifier)
        return false;
    if (event->isAutoRepeat())
        return true;
    if (!m_camera || m_noPtz) {
        showNote(kNoPtz, kNoPtzMs);
        return true;
    }
    // The camera counts presets from 0: key 3 gives index 2, and the log says 3.
    const int index = key - Qt::Key_1;
    qCDebug(lcPane).noquote() << (store ? "ptz store preset" : "ptz go to preset") << index + 1;
    if (store)
        m_camera->storePreset(index);
    else
        m_camera->goToPreset(index);
    return true;
}

void PtzKeys::steer()
{
    // Opposite keys cancel out: right alone gives 0.5 * (1 - 0) = 0.5, right and left together
    // give 0, which on its own counts as a stop.
    const auto speed = [this](const QKeyCombination &more, const QKeyCombination &less) {
        return kSpeed * ((m_held.contains(more.key()) ? 1 : 0) - (m_held.contains(less.key()) ? 1 : 0));
    };
    const double pan = speed(ui::keys::kPanRight, ui::keys::kPanLeft);
    const double tilt = speed(ui::keys::kTiltUp, ui::keys::kTiltDown);
    const double zoom = speed(ui::keys::kZoomIn, ui::keys::kZoomOut);
    if (pan == 0 && tilt == 0 && zoom == 0) {
        m_renew.stop();
        if (m_moving) {
            qCDebug(lcPane) << "ptz stop";
            m_moving = false;
            m_camera->stop();
        }
        return;
    }
    qCDebug(lcPane) << "ptz move" << pan << tilt << zoom;
    m_moving = true;
    m_camera->move(pan, tilt, zoom, kMoveSeconds);
    // Starting a running timer restarts it, so the next renewal is a full kRenewMs after the
    // latest move, within its kMoveSeconds.
    m_renew.start();
}

void PtzKeys::renew()
{
    // A menu over the window, or another window, takes the release.
    if (!m_window || !m_window->isActiveWindow() || QApplication::activePopupWidget()) {
        letGo();
        return;
    }
    steer();
}

// Can be called repeatedly: once m_moving is false, steer sends no further stop.
void PtzKeys::letGo()
{
    dropReleasing();
    m_held.clear();
    steer();
}

void PtzKeys::noPtz()
{
    m_noPtz = true;
    dropReleasing();
    m_held.clear();
    // Cleared without a stop, so neither steer nor the destructor sends one to this camera later.
    m_moving = false;
    m_renew.stop();
    showNote(kNoPtz, kNoPtzMs);
}

void PtzKeys::failed(const QString &reason)
{
    showNote(text::stripPasswords(reason), kFailureMs);
}

void PtzKeys::showNote(const QString &text, int ms)
{
    if (!m_window)
        return;
    if (!m_note) {
        m_note = new Caption(m_window);
        m_note->setObjectName(QStringLiteral("ptzNote"));
    }
    m_note->showText(text, m_window->rect(), Qt::TopRightCorner);
    // A newer note restarts the timer and so gets its full time, whatever was left of the older
    // one.
    m_noteShown.start(ms);
}

void PtzKeys::hideNote()
{
    m_noteShown.stop();
    if (m_note)
        m_note->hide();
}
