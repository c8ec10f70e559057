// SPDX-License-Identifier: GPL-2.0-or-later
#include "dialogs/CloseUpDialog.h"

#include "platform/text/Text.h"
#include "platform/ui/Connect.h"

#include <QDialog>

#include <limits>

// Asks for one address in a single box, with its password masked. setAddress() masks the stored
// address through m_address, and address() trims the typed text and unmasks it through the same
// object, so both must use that one instance. Cancel and OK only end the dialog; the caller reads
// address() afterwards.
CloseUpDialog::CloseUpDialog(const QString &channel, QWidget *parent)
    : ui::Dialog(parent, QStringLiteral("closeUpDialog"), QStringLiteral("Close-up address"), 286, 90)
{
    auto *label = new ui::Label(this, QStringLiteral("urlLabel"),
                                QStringLiteral("Sharp stream of %1 for full screen:").arg(channel));
    label->move(8, 6);
    label->adjustSize();
    // adjustSize() has made the label as wide as its text; a long channel name is cut at 286 - 16
    // = 270 pixels.
    label->resize(qMin(label->width(), width() - 16), label->height());
    m_url = new ui::Edit(this, QStringLiteral("url"));
    m_url->setGeometry(8, 21, 273, 21);
    m_url->setMaxLength(std::numeric_limits<int>::max());

    auto *cancel = new ui::FlatButton(this, QStringLiteral("cancel"), QStringLiteral("Cancel"));
    cancel->setGeometry(149, 62, 57, 22);
    ui::connect(cancel, &ui::FlatButton::activated, static_cast<QDialog *>(this), &QDialog::reject);
    auto *ok = new ui::FlatButton(this, QStringLiteral("ok"), QStringLiteral("OK"));
    ok->setGeometry(216, 62, 57, 22);
    ui::connect(ok, &ui::FlatButton::activated, static_cast<QDialog *>(this), &QDialog::accept);

    m_url->setFocus();
}

void CloseUpDialog::setAddress(const QString &url)
{
    m_url->setText(m_address.mask(url));
}

QString CloseUpDialog::address() const
{
    return m_address.unmask(text::trimBlanks(m_url->text()));
}
