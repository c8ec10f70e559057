// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "app/CommandLine.h"

#include <QObject>
#include <QString>

#include <functional>

class QLocalServer;
class QLocalSocket;

// One running copy per user, settings file and profile (the default
// profile is one too), so that two never overwrite each other's settings.
// The first start of a profile listens on a local socket of its own; a
// later start hands its StartViews to it over that socket, the running copy
// shows them and comes to the front, and the later start ends.
//
// The socket lies in $XDG_RUNTIME_DIR/quadview/, or in
// <temp>/quadview-<uid>/ when XDG_RUNTIME_DIR is unset or not an absolute
// path; that folder is made 0700 and used only while it is the user's own
// real folder that nobody else may enter, so no other user's process can
// reach the socket. A copy that connects is also asked who it is
// (SO_PEERCRED), and one of another user is not heard. The socket is named
// after a digest of the settings file's path and the profile's name, its
// letter case folded as the settings fold it. A socket that a crashed copy left refuses connections:
// it is removed and listened on anew, under a lock, so that two starts at
// once cannot both listen.
class OneCopy final : public QObject {
    Q_OBJECT
public:
    enum class Start {
        First,      // no other copy runs: this one listens, and runs
        HandedOver, // the running copy took the views: this one ends (0)
        NoAnswer,   // a copy runs and did not answer in time: this one ends (1)
        Unknown,    // whether another runs cannot be told: this one runs, not listening
    };

    // What the running copy does with a later start's views: the text it
    // answers, which that start says on its error output, or empty.
    using Handler = std::function<QString(const StartViews &)>;

    // For `profile` ("" the default) of the settings kept in `settingsFile`.
    OneCopy(const QString &profile, const QString &settingsFile);
    // Stops listening; the socket goes.
    ~OneCopy() override;
    OneCopy(const OneCopy &) = delete;
    OneCopy &operator=(const OneCopy &) = delete;

    // Hands `views` to the running copy, or listens when there is none.
    Start start(const StartViews &views);
    // Why the start was Unknown or NoAnswer, or what the running copy
    // answered to a HandedOver one.
    const QString &message() const { return m_message; }
    // The socket's path; empty when no folder for it could be had.
    const QString &socketPath() const { return m_socketPath; }

    // What carries out the views later starts hand over; those that come
    // before it is set wait for it.
    void setHandler(Handler handler);

private:
    bool listen();
    void takeConnections();
    void answerSender();
    // Carries out a whole line of views once the handler is set, and
    // answers; a connection that sends anything else is dropped.
    void answer(QLocalSocket *socket);

    QString m_socketPath;
    QString m_message;
    QLocalServer *m_server = nullptr;
    Handler m_handler;
};
