// SPDX-License-Identifier: GPL-2.0-or-later
#include "dialogs/ChannelDialog.h"

#include "platform/ui/Connect.h"

#include <QDialog>

#include <limits>

// Lets the user edit a name and a URL, and keeps the URL's password out of sight until the check
// box asks for it. setUrl() passes the URL through m_address, which masks it for the box; url()
// and showPassword() turn the shown text back through the same object. The check box therefore
// tells what the URL box holds: the whole URL when checked, the masked one when not. Code that
// fills the box must keep to that, or url() would return the wrong form.
ChannelDialog::ChannelDialog(QWidget *parent)
    : ui::Dialog(parent, QStringLiteral("channelDialog"), QStringLiteral("Channel"), 286, 137)
{
    auto *nameLabel = new ui::Label(this, QStringLiteral("nameLabel"), QStringLiteral("Name:"));
    nameLabel->move(8, 6);
    nameLabel->adjustSize();
    m_name = new ui::Edit(this, QStringLiteral("name"));
    m_name->setGeometry(8, 21, 273, 21);

    auto *urlLabel = new ui::Label(this, QStringLiteral("urlLabel"), QStringLiteral("Url:"));
    urlLabel->move(8, 53);
    urlLabel->adjustSize();
    m_url = new ui::Edit(this, QStringLiteral("url"));
    m_url->setGeometry(8, 68, 273, 21);
    // Out of the Tab order: the focus stays in the box typed in.
    m_showPassword = new ui::CheckBox(this, QStringLiteral("showPassword"), QStringLiteral("Show password"));
    m_showPassword->move(8, 93);
    m_showPassword->adjustSize();
    m_showPassword->setFocusPolicy(Qt::NoFocus);
    ui::connect(m_showPassword, &ui::CheckBox::checkedChanged, this, &ChannelDialog::showPassword);

    auto *cancel = new ui::FlatButton(this, QStringLiteral("cancel"), QStringLiteral("Cancel"));
    cancel->setGeometry(149, 112, 57, 22);
    ui::connect(cancel, &ui::FlatButton::activated, static_cast<QDialog *>(this), &QDialog::reject);
    auto *ok = new ui::FlatButton(this, QStringLiteral("ok"), QStringLiteral("OK"));
    ok->setGeometry(216, 112, 57, 22);
    ui::connect(ok, &ui::FlatButton::activated, static_cast<QDialog *>(this), &QDialog::accept);

    // No length limit (a line edit stops at 32767 characters otherwise).
    m_name->setMaxLength(std::numeric_limits<int>::max());
    m_url->setMaxLength(std::numeric_limits<int>::max());

    setTabOrder(m_name, m_url);
    m_name->setFocus();
}

QString ChannelDialog::name() const
{
    return m_name->text();
}

void ChannelDialog::setName(const QString &name)
{
    m_name->setText(name);
}

QString ChannelDialog::url() const
{
    // With the box checked the text is already whole and is taken as typed; only masked text goes
    // through unmask().
    return m_showPassword->isChecked() ? m_url->text() : m_address.unmask(m_url->text());
}

void ChannelDialog::setUrl(const QString &url)
{
    // Done even when the box is checked and the result goes unused. unmask() is given only the
    // shown text, so the password it puts back has to come from what m_address was handed here.
    const QString masked = m_address.mask(url);
    m_url->setText(m_showPassword->isChecked() ? url : masked);
}

void ChannelDialog::showPassword()
{
    // The text is still in the form of the former state: masked if the box has just been checked,
    // whole if just unchecked. It is converted from what is in the box now, so edits survive the
    // switch.
    if (m_showPassword->isChecked())
        m_url->setText(m_address.unmask(m_url->text()));
    else
        m_url->setText(m_address.mask(m_url->text()));
}
