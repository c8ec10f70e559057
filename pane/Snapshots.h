// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QDateTime>
#include <QImage>
#include <QObject>
#include <QString>

#include <map>
#include <utility>

class MediaPlayer;

// The snapshots a pane asked its players for: each frame, once a player
// hands it over, is saved as a PNG file into the pictures folder (on a
// worker thread) or put on the clipboard, named after the channel and the
// moment the user asked, not when the player answered.
class Snapshots final : public QObject {
    Q_OBJECT
public:
    enum class Use { Save, Copy };

    explicit Snapshots(QObject *parent);

    // Asks the player for the frame it shows, if it shows one.
    void take(MediaPlayer *player, Use use, const QString &channel);
    // A player's answer (its snapshotTaken); throws AppError when the
    // frame could not be had or written.
    void taken(MediaPlayer *sender, quint64 request, const QImage &image, const QString &error);
    // What this player still owes is not waited for.
    void forget(const MediaPlayer *player);
    // Nothing owed is waited for, and files being written are finished but
    // nothing more is said of them.
    void forgetAll();

signals:
    // A snapshot was written to this file.
    void saved(const QString &path);

private:
    void written(const QString &path, const QString &error);

    struct Pending {
        Use use;
        QString channel;
        QDateTime asked;
    };
    // By the player asked and its request number.
    std::map<std::pair<const MediaPlayer *, quint64>, Pending> m_pending;
};
