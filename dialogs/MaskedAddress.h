// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QString>

// An address shown in a box with its password masked, and the password put
// back where the user leaves the mask in place; what the channel and
// close-up dialogs show of a stored address.
class MaskedAddress final {
public:
    // Keeps `address` as the one whose password is put back; the text to
    // show for it (an address without a password unchanged).
    QString mask(const QString &address);
    // What the box holds with a password left as the mask put back as it
    // was kept; as typed when it has none, or nothing was kept.
    QString unmask(const QString &typed) const;

private:
    QString m_kept;
};
