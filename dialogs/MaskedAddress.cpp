// SPDX-License-Identifier: GPL-2.0-or-later
#include "dialogs/MaskedAddress.h"

#include "platform/text/Text.h"

namespace {

const QString kMask = QStringLiteral("***");

QStringView passwordOf(QStringView url, const text::UserInfo &info)
{
    return url.mid(info.colon + 1, info.at - info.colon - 1);
}

} // namespace

QString MaskedAddress::mask(const QString &address)
{
    m_kept = address;
    return text::maskPassword(address, kMask);
}

QString MaskedAddress::unmask(const QString &typed) const
{
    const text::UserInfo info = text::userInfoOf(typed);
    const text::UserInfo kept = text::userInfoOf(m_kept);
    // The password must equal the whole mask: one edited to ***x is returned as typed.
    if (!info.hasPassword() || !kept.hasPassword() || passwordOf(typed, info) != kMask)
        return typed;
    // User name, host and path come from the typed text, so edits to them survive.
    return typed.left(info.colon + 1) + passwordOf(m_kept, kept).toString() + typed.mid(info.at);
}
