// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/desktop/DesktopNotifier.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace {
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
// Long enough for a service that is started on demand; the answer is
// awaited by the event loop, never here.
constexpr int kAnswerMs = 25000;
} // namespace

DesktopNotifier::DesktopNotifier(const QDBusConnection &bus, QString appName, QString appId, QObject *parent)
    : QObject(parent), m_bus(bus), m_appName(std::move(appName)), m_appId(std::move(appId))
{
    if (!m_bus.isConnected())
        return;
    m_bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this, SLOT(takeAction(uint, QString)));
    m_bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this, SLOT(forget(uint)));
}

void DesktopNotifier::notify(const QString &summary)
{
    if (!m_bus.isConnected())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    // The desktop entry lets the service group and style them as the
    // program's.
    const QVariantMap hints{{QStringLiteral("desktop-entry"), m_appId},
                            {QStringLiteral("urgency"), QVariant::fromValue(uchar(1))}};
    call << m_appName << uint(0) << m_appId << summary << QString()
         << QStringList{QStringLiteral("default"), QStringLiteral("Show")} << hints << int(-1);
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, kAnswerMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, &DesktopNotifier::answered);
}

void DesktopNotifier::answered(QDBusPendingCallWatcher *call)
{
    call->deleteLater();
    const QDBusPendingReply<uint> reply = *call;
    // No service, or it declined: nothing to say about it.
    if (reply.isError())
        return;
    m_ours << reply.value();
    if (m_ours.size() > kKeptIds)
        m_ours.removeFirst();
}

void DesktopNotifier::takeAction(uint id, const QString &action)
{
    if (action == u"default" && m_ours.contains(id))
        emit activated();
}

void DesktopNotifier::forget(uint id)
{
    m_ours.removeOne(id);
}
