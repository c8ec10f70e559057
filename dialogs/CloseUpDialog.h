// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "dialogs/MaskedAddress.h"
#include "platform/ui/Controls.h"

// Asks for a channel's close-up address: the sharp stream shown when the
// channel is looked at full screen. The password of the address is shown
// masked, as in the channel list; left masked, it stays what it was.
class CloseUpDialog final : public ui::Dialog {
    Q_OBJECT
public:
    CloseUpDialog(const QString &channel, QWidget *parent = nullptr);

    // The address as stored; shown with its password masked.
    void setAddress(const QString &url);
    // The address typed, its password put back where it was left masked;
    // the empty text when the box is left empty (no close-up address).
    QString address() const;

private:
    ui::Edit *m_url;
    MaskedAddress m_address;
};
