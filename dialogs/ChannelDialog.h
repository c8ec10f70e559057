// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "platform/ui/Controls.h"

// Asks for one channel: its name and its stream URL.
class ChannelDialog final : public ui::Dialog {
    Q_OBJECT
public:
    explicit ChannelDialog(QWidget *parent = nullptr);

    // Read and write the boxes themselves.
    QString name() const;
    void setName(const QString &name);
    QString url() const;
    void setUrl(const QString &url);

private:
    ui::Edit *m_name;
    ui::Edit *m_url;
};
