// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "platform/registry/RegistryTree.h"

#include <QByteArray>
#include <QString>

// The registry editor's export text, version 5.00. Key paths in the tree
// start with the hive ("HKEY_CURRENT_USER"). String types are UTF-8 in the
// tree and UTF-16LE in hex lists; bytes that are not UTF-8 travel as lone
// surrogates U+DC80..U+DCFF, so that any data comes back byte for byte.
namespace regfile {

// The tree a file holds; false with the reason when the text is not an
// export we can read exactly (deletion entries included). Reads UTF-8 with
// or without a byte-order mark, and UTF-16LE with one; CRLF or LF.
bool parse(const QByteArray &bytes, regtree::Tree &tree, QString *error);
// UTF-8 text with LF line ends; hex lists wrapped at 80 columns.
QByteArray format(const regtree::Tree &tree);

// UTF-8 (with escapes) to UTF-16LE and back; utf16ToUtf8(utf8ToUtf16(x)) == x.
QByteArray utf8ToUtf16(const QByteArray &utf8);
QByteArray utf16ToUtf8(const QByteArray &utf16);

} // namespace regfile
