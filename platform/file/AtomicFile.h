// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <sys/types.h>

// Whole-file reads and atomic replacement for the settings and channel
// files, and the folder checks they need. Every function that can fail says
// why in *why (the system's words), when asked.
namespace files {

enum class Read { Ok, Missing, Failed };

// A regular file's bytes, symbolic links followed. Missing when there is
// nothing at the path; Failed when something is there that cannot be read
// or is no regular file (a folder, a device, a folder on the way that is
// a file, a link loop).
Read readFile(const QString &path, QByteArray *out, QString *why = nullptr);

struct WriteRules {
    // The mode of a file that did not exist.
    mode_t newMode = 0600;
    // An existing file keeps its mode, owner and group, and one that is not
    // writable for the user stays as it is. Without it, the file gets
    // newMode on every write.
    bool keepMode = true;
    // When the replacement cannot be made (a folder the user may not
    // write), an existing file is overwritten in place instead; its old
    // bytes are put back if that fails half way. Readers may then see a
    // half-written file, so a file read without a lock must not allow it.
    bool inPlaceFallback = true;
    // The file is readable and writable by its owner alone (0600), whatever
    // mode it had: it holds a secret. Its owner and group are kept.
    bool privateMode = false;
};

// Replaces the file with `bytes`: a temporary file beside it is written,
// flushed and synced, then renamed over the file, and the folder synced.
// A symbolic link is followed to the file it finally names, which is
// written (made when the link points at nothing); the link stays. False
// when the file could not be written; it is then as it was.
bool replaceFile(const QString &path, const QByteArray &bytes, const WriteRules &rules, QString *why = nullptr);

// Removes what replaceFile left beside the file when it was killed half
// way: its temporary files (".NAME.XXXXXX" beside the file a link finally
// names) that no running replaceFile holds and that are at least
// `minAgeSeconds` old. A caller that holds the file's own lock knows no
// write is under way and passes 0. The names removed.
QStringList removeLeftovers(const QString &path, int minAgeSeconds);
// Whether any such temporary file is there, removable or not.
bool hasLeftovers(const QString &path);

// Makes the folder and each missing parent with mode 0700; true when the
// path is a folder afterwards.
bool makePrivateFolder(const QString &dir, QString *why = nullptr);

// Whether the user can make a file in the folder, found out by making one
// and removing it again: permission bits do not tell (root passes them,
// and a read-only mount refuses everyone).
bool canCreateIn(const QString &dir, QString *why = nullptr);

} // namespace files
