#pragma once

#include <QDateTime>
#include <QImage>
#include <QString>

// Pictures the user keeps of a stream.
namespace ui {

// "Garden 2026-12-15 10-42-07.png": the channel and the local time. The
// characters a file name cannot hold (/ \ : * ? " < > | and control
// characters) become "_"; a very long channel name is cut short.
QString snapshotFileName(const QString &channel, const QDateTime &when);

// Where snapshots go: "Quadview" in the user's pictures folder.
QString snapshotFolder();

// Writes the image as PNG into the folder (made when missing) under
// snapshotFileName, or with " (2)", " (3)" ... when that name is taken.
// Atomic: a failed write leaves no file. Returns the path written; throws
// AppError saying why it could not.
QString saveSnapshot(const QImage &image, const QString &folder, const QString &channel, const QDateTime &when);

// Puts the image on the clipboard.
void copyImage(const QImage &image);

} // namespace ui
