// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QString>

class QDBusPendingCallWatcher;

// Notifications shown by the desktop's notification service (the freedesktop
// one, org.freedesktop.Notifications) over a D-Bus connection: the session
// bus in the program, a private one in tests. Every call is asynchronous,
// and nothing here fails: without a bus or a service nothing is shown and
// nothing waits.
class DesktopNotifier final : public QObject {
    Q_OBJECT
public:
    // The program's name, as each notification shows it, and its id, which
    // names its desktop entry and its icon.
    DesktopNotifier(const QDBusConnection &bus, QString appName, QString appId, QObject *parent = nullptr);

    // A notification with this summary (plain text), whose click (its
    // "default" action) emits activated.
    void notify(const QString &summary);

signals:
    // One of this notifier's notifications was clicked.
    void activated();

private slots:
    void takeAction(uint id, const QString &action);
    void forget(uint id);

private:
    void answered(QDBusPendingCallWatcher *call);

    // A service hands out ids to every program alike; only the last few of
    // ours are looked for among the clicks it tells.
    static constexpr int kKeptIds = 32;

    QDBusConnection m_bus;
    QString m_appName;
    QString m_appId;
    QList<uint> m_ours; // shown, not known to be closed
};
