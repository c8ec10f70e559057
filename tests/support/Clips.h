// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QString>
#include <QStringList>

namespace support {

// Makes a media file with ffmpeg: ffmpeg -hide_banner -loglevel error -y
// <args> <path>, for instance args {"-f", "lavfi", "-i",
// "testsrc=s=160x120:r=10:d=1", "-c:v", "libx264", "-pix_fmt", "yuv420p"}.
// False, with ffmpeg's own message or why it did not run in *why, when no
// file was made.
bool makeClip(const QString &path, const QStringList &args, QString *why, int timeoutMs = 120000);

} // namespace support
