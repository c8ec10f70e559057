#pragma once

#include "platform/ui/Controls.h"

// Asks for one channel: its name and its stream URL.
class ChannelDialog final : public ui::Dialog {
    Q_OBJECT
public:
    explicit ChannelDialog(QWidget *parent = nullptr);

    // Read and write the boxes themselves.
    QString ChannelName() const;
    void SetChannelName(const QString &name);
    QString ChannelURL() const;
    void SetChannelURL(const QString &url);

    void CmdOKClick();
    void CmdCancelClick();

    ui::Label *Label1;
    ui::Edit *EditName;
    ui::Label *Label2;
    ui::Edit *EditURL;
    ui::FlatButton *CmdCancel;
    ui::FlatButton *CmdOK;
};
