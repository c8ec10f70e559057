// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>

namespace support {

// The recording notification service (notification_service.py) on the
// session bus of the test, which its ctest wrapper made private
// (dbus-run-session): it owns org.freedesktop.Notifications while it runs,
// keeps every Notify call and emits the signals it is asked for.
class NotificationService final {
public:
    NotificationService() = default;
    ~NotificationService();
    NotificationService(const NotificationService &) = delete;
    NotificationService &operator=(const NotificationService &) = delete;

    // Runs it until it owns its name; false, with why in *why, when it
    // could not.
    bool start(QString *why);
    // Ends it: from now on there is no service.
    void stop();
    // Every Notify call so far, in order, each with the id it was given
    // ("id") and its arguments by name (app_name, replaces_id, app_icon,
    // summary, body, actions, hints, timeout).
    QList<QJsonObject> calls();
    // The service emits ActionInvoked(id, action), or NotificationClosed;
    // true once it has.
    bool invoke(uint id, const QString &action);
    bool close(uint id);

private:
    bool command(const QByteArray &line);
    // What the service wrote since last read, line by line.
    void readLines();

    QProcess m_process;
    QList<QJsonObject> m_calls;
    QList<QString> m_done;
};

} // namespace support
