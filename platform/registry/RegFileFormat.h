// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "platform/registry/RegistryTree.h"

#include <QByteArray>
#include <QList>
#include <QString>

// The registry editor's export text, version 5.00. Key paths in the tree
// start with the hive ("HKEY_CURRENT_USER"). String types are UTF-8 in the
// tree and UTF-16LE in hex lists; bytes that are not UTF-8 travel as lone
// surrogates U+DC80..U+DCFF, so that any data comes back byte for byte.
namespace regfile {

// A line that could not be read, counted from 1, and why; `spoiled` values
// were skipped with it (those under a key header that cannot be read).
struct Damage {
    qsizetype line = 0;
    QString what;
    int spoiled = 0;
};

enum class Parse {
    Clean,       // every line read
    Damaged,     // the lines in `damage` skipped, the rest read
    NotAnExport, // nothing read: no export's first line (`damage` says so)
};

// The tree a file holds. Reads UTF-8 with or without a byte-order mark,
// UTF-16LE with one, and anything else as Windows-1252; CRLF or LF. A line
// that cannot be read exactly (deletion entries included) is skipped, and
// so is only what it spoils.
Parse parse(const QByteArray &bytes, regtree::Tree &tree, QList<Damage> *damage = nullptr);
// "line 4: broken value data", and how many more lines were damaged.
QString describe(const QList<Damage> &damage);
// UTF-8 text with LF line ends; hex lists wrapped at 80 columns.
QByteArray format(const regtree::Tree &tree);

// UTF-8 (with escapes) to UTF-16LE and back; utf16ToUtf8(utf8ToUtf16(x)) == x.
QByteArray utf8ToUtf16(const QByteArray &utf8);
QByteArray utf16ToUtf8(const QByteArray &utf16);

} // namespace regfile
