#include "stream/ChannelList.h"

#include "platform/text/AppError.h"
#include "platform/text/Text.h"

void ChannelList::throwIndexError(int index)
{
    throw AppError(QStringLiteral("List index out of bounds (%1)").arg(index), "EStringListError");
}

void ChannelList::checkIndex(int index) const
{
    if (index < 0 || index >= count())
        throwIndexError(index);
}

void ChannelList::replace(int index, const QString &line)
{
    checkIndex(index);
    m_lines[index] = line;
}

void ChannelList::remove(int index)
{
    checkIndex(index);
    m_lines.removeAt(index);
}

int ChannelList::indexOfName(const QString &name) const
{
    for (int i = 0; i < count(); ++i) {
        const QString &l = m_lines.at(i);
        const int eq = l.indexOf(u'=');
        if (eq >= 0 && text::sameText(l.left(eq), name))
            return i;
    }
    return -1;
}

QString ChannelList::urlOf(const QString &name) const
{
    const int i = indexOfName(name);
    return i < 0 ? QString() : urlPart(m_lines.at(i));
}

QString ChannelList::nameOf(const QString &line)
{
    const int eq = line.indexOf(u'=');
    return eq < 0 ? QString() : line.left(eq);
}

QString ChannelList::urlPart(const QString &line)
{
    const int eq = line.indexOf(u'=');
    return eq < 0 ? QString() : line.mid(eq + 1);
}
