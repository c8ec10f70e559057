#include "dialogs/ChannelDialog.h"

#include "platform/ui/Connect.h"

#include <limits>

ChannelDialog::ChannelDialog(QWidget *parent)
    : ui::Dialog(parent, QStringLiteral("ChannelDlg"), QStringLiteral("Channel"), 286, 137)
{
    Label1 = new ui::Label(this, QStringLiteral("Label1"), QStringLiteral("Name:"));
    Label1->move(8, 6);
    Label1->adjustSize();
    EditName = new ui::Edit(this, QStringLiteral("EditName"));
    EditName->setGeometry(8, 21, 273, 21);

    Label2 = new ui::Label(this, QStringLiteral("Label2"), QStringLiteral("Url:"));
    Label2->move(8, 53);
    Label2->adjustSize();
    EditURL = new ui::Edit(this, QStringLiteral("EditURL"));
    EditURL->setGeometry(8, 68, 273, 21);

    CmdCancel = new ui::FlatButton(this, QStringLiteral("CmdCancel"), QStringLiteral("Cancel"));
    CmdCancel->setGeometry(149, 112, 57, 22);
    ui::connect(CmdCancel, &ui::FlatButton::activated, this, &ChannelDialog::CmdCancelClick);
    CmdOK = new ui::FlatButton(this, QStringLiteral("CmdOK"), QStringLiteral("OK"));
    CmdOK->setGeometry(216, 112, 57, 22);
    ui::connect(CmdOK, &ui::FlatButton::activated, this, &ChannelDialog::CmdOKClick);

    // No length limit (a line edit stops at 32767 characters otherwise).
    EditName->setMaxLength(std::numeric_limits<int>::max());
    EditURL->setMaxLength(std::numeric_limits<int>::max());

    setTabOrder(EditName, EditURL);
    EditName->setFocus();
}

QString ChannelDialog::ChannelName() const
{
    return EditName->text();
}

void ChannelDialog::SetChannelName(const QString &name)
{
    EditName->setText(name);
}

QString ChannelDialog::ChannelURL() const
{
    return EditURL->text();
}

void ChannelDialog::SetChannelURL(const QString &url)
{
    EditURL->setText(url);
}

void ChannelDialog::CmdOKClick()
{
    done(Accepted);
}

void ChannelDialog::CmdCancelClick()
{
    done(Rejected);
}
