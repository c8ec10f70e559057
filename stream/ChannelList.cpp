#include "stream/ChannelList.h"

#include "platform/text/AppError.h"
#include "platform/text/Text.h"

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
    m_channels[index] = channel;
}

void ChannelList::remove(int index)
{
    checkIndex(index);
    m_channels.removeAt(index);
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
