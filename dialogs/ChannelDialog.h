// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "dialogs/MaskedAddress.h"
#include "platform/ui/Controls.h"

// Asks for one channel: its name and its stream URL. The URL's password is
// shown masked unless "Show password" is checked; left masked, it stays
// what it was.
class ChannelDialog final : public ui::Dialog {
    Q_OBJECT
public:
    explicit ChannelDialog(QWidget *parent = nullptr);

    // The name box itself.
    QString name() const;
    void setName(const QString &name);
    // The URL typed, its password put back where it is left masked.
    QString url() const;
    // The URL as stored; shown with its password masked.
    void setUrl(const QString &url);

private:
    // Shows the URL whole or masked, as the check box says, keeping what
    // was typed.
    void showPassword();

    ui::Edit *m_name;
    ui::Edit *m_url;
    ui::CheckBox *m_showPassword;
    MaskedAddress m_address;
};
