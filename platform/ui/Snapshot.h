// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QDateTime>
#include <QFutureWatcher>
#include <QImage>
#include <QObject>
#include <QString>

// Pictures the user keeps of a stream.
namespace ui {

// "Garden 2026-12-15 10-42-07.png": the channel and the local time. The
// characters a file name cannot hold (/ \ : * ? " < > | and control
// characters) become "_", a password in the name (one named after its
// address) is left out, and a very long channel name is cut short.
QString snapshotFileName(const QString &channel, const QDateTime &when);
// The same for a clip of the stream: "Garden 2026-12-15 10-42-07.mkv".
QString clipFileName(const QString &channel, const QDateTime &when);

// Where snapshots go: "Quadview" in the user's pictures folder.
QString snapshotFolder();
// Where saved clips and recordings go: "Quadview" in the user's videos
// folder (the home folder when there is none).
QString clipFolder();

// Makes the folder (and any above it) and an empty file in it under
// clipFileName, or with " (2)", " (3)" ... when that name is taken, so that
// two clips of one second get two names; whoever writes the clip replaces
// it. Returns its path; throws AppError saying why not.
QString newClipFile(const QString &folder, const QString &channel, const QDateTime &when);

// Writes the image as PNG into the folder (made when missing) under
// snapshotFileName, or with " (2)", " (3)" ... when that name is taken.
// Atomic: a failed write leaves no file. Returns the path written; throws
// AppError saying why it could not.
QString saveSnapshot(const QImage &image, const QString &folder, const QString &channel, const QDateTime &when);

// Writes a snapshot as saveSnapshot does, on a worker thread (encoding a
// large PNG takes long enough to stall every pane's drawing), one file at a
// time in the whole program so that two snapshots in one second get two
// names. Tells the outcome on the thread that started it, then deletes
// itself.
class SnapshotWriter final : public QObject {
    Q_OBJECT
public:
    // Connect to written before control goes back to the event loop.
    static SnapshotWriter *start(const QImage &image, const QString &folder, const QString &channel,
                                 const QDateTime &when, QObject *parent);

signals:
    // The path written, or an empty path and why not.
    void written(const QString &path, const QString &error);

private:
    struct Outcome {
        QString path;
        QString error;
    };
    explicit SnapshotWriter(QObject *parent);

    QFutureWatcher<Outcome> m_watch;
};

// Puts the image on the clipboard.
void copyImage(const QImage &image);

} // namespace ui
