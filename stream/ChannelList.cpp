// SPDX-License-Identifier: GPL-2.0-or-later
#include "stream/ChannelList.h"

#include "platform/text/AppError.h"
#include "platform/text/Text.h"

#include <algorithm>

Channel Channel::fromLine(const QString &line)
{
    const qsizetype eq = line.indexOf(u'=');
    if (eq < 0)
        return {QString(), std::nullopt};
    return {line.left(eq), line.mid(eq + 1)};
}

ChannelList ChannelList::fromLines(const QStringList &lines)
{
    ChannelList list;
    list.m_channels.reserve(lines.size());
    for (const QString &line : lines)
        list.m_channels.append(Channel::fromLine(line));
    return list;
}

QStringList ChannelList::lines() const
{
    QStringList out;
    out.reserve(m_channels.size());
    for (const Channel &c : m_channels)
        out.append(c.line());
    return out;
}

void ChannelList::throwIndexError(int index)
{
    throw AppError(QStringLiteral("List index out of bounds (%1)").arg(index), "EStringListError");
}

void ChannelList::checkIndex(int index) const
{
    if (index < 0 || index >= count())
        throwIndexError(index);
}

void ChannelList::replace(int index, const Channel &channel)
{
    checkIndex(index);
    const QString old = m_channels.at(index).name;
    m_channels[index] = channel;
    if (text::sameText(old, channel.name))
        return;
    const QString closeUp = closeUpOf(old);
    dropCloseUpOf(old);
    if (!closeUp.isEmpty() && closeUpOf(channel.name).isEmpty())
        setCloseUp(channel.name, closeUp);
}

void ChannelList::remove(int index)
{
    checkIndex(index);
    const QString name = m_channels.at(index).name;
    m_channels.removeAt(index);
    dropCloseUpOf(name);
}

bool ChannelList::hasName(const QString &name) const
{
    for (const Channel &c : m_channels) {
        if (text::sameText(c.name, name))
            return true;
    }
    return false;
}

void ChannelList::dropCloseUpOf(const QString &name)
{
    if (hasName(name))
        return;
    m_closeUps.removeIf([&](const Channel &c) { return text::sameText(c.name, name); });
}

QString ChannelList::closeUpOf(const QString &name) const
{
    for (const Channel &c : m_closeUps) {
        if (text::sameText(c.name, name))
            return c.url.value_or(QString());
    }
    return QString();
}

QList<Channel> ChannelList::closeUps() const
{
    QList<Channel> out;
    for (const Channel &c : m_channels) {
        const QString url = closeUpOf(c.name);
        if (url.isEmpty())
            continue;
        if (std::none_of(out.begin(), out.end(), [&](const Channel &o) { return text::sameText(o.name, c.name); }))
            out.append(Channel{c.name, url});
    }
    return out;
}

void ChannelList::setCloseUp(const QString &name, const QString &url)
{
    m_closeUps.removeIf([&](const Channel &c) { return text::sameText(c.name, name); });
    if (!url.isEmpty() && hasName(name))
        m_closeUps.append(Channel{name, url});
}

ChannelList ChannelList::withCloseUpsOf(const ChannelList &other) const
{
    ChannelList out = *this;
    out.m_closeUps.clear();
    for (const Channel &c : other.m_closeUps)
        out.setCloseUp(c.name, c.url.value_or(QString()));
    return out;
}

int ChannelList::indexOfName(const QString &name) const
{
    for (int i = 0; i < count(); ++i) {
        const Channel &c = m_channels.at(i);
        if (c.url && text::sameText(c.name, name))
            return i;
    }
    return -1;
}

QString ChannelList::urlOf(const QString &name) const
{
    const int i = indexOfName(name);
    return i < 0 ? QString() : *m_channels.at(i).url;
}
