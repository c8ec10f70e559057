// SPDX-License-Identifier: GPL-2.0-or-later
#include "stream/ChannelList.h"

#include "platform/text/AppError.h"
#include "platform/text/Text.h"

#include <algorithm>

// Turns stored "name=URL" lines into channels and back, edits the list, and merges two edits of
// one list. Extras (motion settings among them) are kept apart from the channels and tied to them
// only by name, so the name is the key of everything here. An extra is accepted only for a name
// the list holds, so a channel goes in before its extras, and a rename or removal must carry or
// drop them.
Channel Channel::fromLine(const QString &line)
{
    const qsizetype eq = line.indexOf(u'=');
    // Without "=" both name and URL are missing. "Door=" differs: its URL is present but empty. In
    // "Door=a=b" the first "=" splits, giving the URL "a=b".
    if (eq < 0)
        return {QString(), std::nullopt};
    return {line.left(eq), line.mid(eq + 1)};
}

// Names are neither trimmed nor checked, so empty and duplicate names can enter; the lookups by
// name must cope with them.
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

void ChannelList::addWithAddresses(const Channel &channel, const QString &closeUp, const QString &device)
{
    add(channel);
    setCloseUp(channel.name, closeUp);
    setOnvif(channel.name, device);
}

QString ChannelList::nameProblem(const QString &name) const
{
    const QString trimmed = text::trimBlanks(name);
    if (trimmed.isEmpty())
        return QStringLiteral("Type a name for the channel.");
    // fromLine ends a name at the first "=", so the rest of such a name would be read back as part
    // of the URL.
    if (trimmed.contains(u'='))
        return QStringLiteral("A channel name cannot hold \"=\".");
    if (isNameTaken(trimmed))
        return QStringLiteral("There is a channel named \"%1\" already.").arg(trimmed);
    return QString();
}

// Only the stored names are trimmed here; the caller passes its own already trimmed.
bool ChannelList::isNameTaken(const QString &trimmed) const
{
    return std::any_of(m_channels.begin(), m_channels.end(),
                       [&](const Channel &c) { return text::sameText(text::trimBlanks(c.name), trimmed); });
}

// With "Door" and "Door 2" in the list, "Door" gives "Door 3": the last number tried is count() +
// 1, here 3.
QString ChannelList::freeName(const QString &wanted) const
{
    const QString trimmed = text::trimBlanks(wanted);
    QString name = trimmed;
    // One of these count() + 1 names is free.
    for (int n = 2; isNameTaken(name) && n <= count() + 1; ++n)
        name = QStringLiteral("%1 %2").arg(trimmed).arg(n);
    return name;
}

// "Door=East" gives "Door East": simplified() then joins runs of blanks and trims the ends. The
// result may be empty or already taken.
QString ChannelList::nameFrom(const QString &said)
{
    QString out;
    out.reserve(said.size());
    for (const QChar c : said)
        out += c == u'=' || c.category() == QChar::Other_Control ? u' ' : c;
    return out.simplified();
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
    // The new channel is already in place, so dropExtraOf keeps the old name's value only if
    // another channel still bears that name, and setExtra finds the new one. A value the new name
    // already has wins over the one carried along.
    for (int e = 0; e < kExtras; ++e) {
        const auto extra = Extra(e);
        const QString value = extraOf(extra, old);
        dropExtraOf(extra, old);
        if (!value.isEmpty() && extraOf(extra, channel.name).isEmpty())
            setExtra(extra, channel.name, value);
    }
}

void ChannelList::remove(int index)
{
    checkIndex(index);
    // Copied before the removal; the extras go after it, or hasName would still find this channel
    // and keep them.
    const QString name = m_channels.at(index).name;
    m_channels.removeAt(index);
    for (int e = 0; e < kExtras; ++e)
        dropExtraOf(Extra(e), name);
}

bool ChannelList::hasName(const QString &name) const
{
    for (const Channel &c : m_channels) {
        if (text::sameText(c.name, name))
            return true;
    }
    return false;
}

// Channels of the same name share one extra, so it stays until the last of them is gone.
void ChannelList::dropExtraOf(Extra extra, const QString &name)
{
    if (hasName(name))
        return;
    m_extras[int(extra)].removeIf([&](const Channel &c) { return text::sameText(c.name, name); });
}

QString ChannelList::extraOf(Extra extra, const QString &name) const
{
    for (const Channel &c : m_extras[int(extra)]) {
        if (text::sameText(c.name, name))
            return c.url.value_or(QString());
    }
    return QString();
}

// Follows the order of the channels, not that in which values were set; a name borne twice is
// listed once, as first spelt.
QList<Channel> ChannelList::extras(Extra extra) const
{
    QList<Channel> out;
    for (const Channel &c : m_channels) {
        const QString value = extraOf(extra, c.name);
        if (value.isEmpty())
            continue;
        if (std::none_of(out.begin(), out.end(), [&](const Channel &o) { return text::sameText(o.name, c.name); }))
            out.append(Channel{c.name, value});
    }
    return out;
}

void ChannelList::setExtra(Extra extra, const QString &name, const QString &value)
{
    QList<Channel> &kept = m_extras[int(extra)];
    kept.removeIf([&](const Channel &c) { return text::sameText(c.name, name); });
    // An empty value just removes the entry, so "not set" and "empty" are the same to extraOf.
    if (!value.isEmpty() && hasName(name))
        kept.append(Channel{name, value});
}

stream::MotionSetting ChannelList::motionOf(const QString &name) const
{
    return stream::MotionSetting::fromText(extraOf(Extra::Motion, name)).value_or(stream::MotionSetting());
}

// The default setting is kept as no entry at all.
void ChannelList::setMotion(const QString &name, const stream::MotionSetting &motion)
{
    setExtra(Extra::Motion, name, motion == stream::MotionSetting() ? QString() : motion.text());
}

ChannelList ChannelList::withExtrasOf(const ChannelList &other) const
{
    ChannelList out = *this;
    for (int e = 0; e < kExtras; ++e) {
        out.m_extras[e].clear();
        for (const Channel &c : other.m_extras[e])
            out.setExtra(Extra(e), c.name, c.url.value_or(QString()));
    }
    return out;
}

namespace {

// The first channel of that name, letter case and blanks round it aside.
const Channel *named(const ChannelList &list, const QString &name)
{
    const QString trimmed = text::trimBlanks(name);
    for (const Channel &c : list.channels()) {
        if (text::sameText(text::trimBlanks(c.name), trimmed))
            return &c;
    }
    return nullptr;
}

} // namespace

// A three-way merge: a side's change against base wins over the other side's unchanged value, and
// ours wins where both changed. Ours keeps its order; what theirs added follows.
ChannelList ChannelList::merged(const ChannelList &base, const ChannelList &ours, const ChannelList &theirs)
{
    // Each base channel ours no longer names, paired with a channel new in
    // ours with the same URL: a rename.
    QList<const Channel *> renamedFrom(ours.count(), nullptr);
    for (const Channel &b : base.channels()) {
        if (named(ours, b.name))
            continue;
        for (int i = 0; i < ours.count(); ++i) {
            const Channel &o = ours.at(i);
            // Each channel of ours is paired at most once, so two base channels sharing a URL
            // cannot both claim one rename.
            if (!renamedFrom.at(i) && !named(base, o.name) && o.url == b.url) {
                renamedFrom[i] = &b;
                break;
            }
        }
    }
    ChannelList out;
    for (int i = 0; i < ours.count(); ++i) {
        const Channel &o = ours.at(i);
        const Channel *b = renamedFrom.at(i) ? renamedFrom.at(i) : named(base, o.name);
        // Added by both: as if base had it without URL or settings.
        const QString was = b ? b->name : o.name;
        const Channel *t = named(theirs, was);
        const auto untouched = [&] {
            // Compared exactly, so even a change of letter case counts as an edit and keeps the
            // channel.
            if (!b || o.name != b->name || o.url != b->url)
                return false;
            for (int e = 0; e < kExtras; ++e) {
                if (ours.extraOf(Extra(e), o.name) != base.extraOf(Extra(e), was))
                    return false;
            }
            return true;
        };
        if (b && !t) {
            // Theirs removed it: gone, unless ours changed it.
            if (untouched())
                continue;
            out.add(o);
            for (int e = 0; e < kExtras; ++e)
                out.setExtra(Extra(e), o.name, ours.extraOf(Extra(e), o.name));
            continue;
        }
        Channel c = o;
        // Base u1, ours u1, theirs u2 gives u2; had ours become u3, u3 would stay.
        if (t && (b ? o.url == b->url : !o.url))
            c.url = t->url;
        out.add(c);
        for (int e = 0; e < kExtras; ++e) {
            const QString mine = ours.extraOf(Extra(e), o.name);
            const QString before = b ? base.extraOf(Extra(e), was) : QString();
            // Theirs is taken even when empty, so a setting they cleared and ours left alone stays
            // cleared.
            out.setExtra(Extra(e), c.name, mine != before || !t ? mine : theirs.extraOf(Extra(e), was));
        }
    }
    // What theirs added; what ours removed stays removed.
    for (const Channel &t : theirs.channels()) {
        // A name in base but not in the result was removed or renamed by ours, and stays so even
        // if theirs edited it.
        if (named(base, t.name) || named(out, t.name))
            continue;
        out.add(t);
        for (int e = 0; e < kExtras; ++e)
            out.setExtra(Extra(e), t.name, theirs.extraOf(Extra(e), t.name));
    }
    return out;
}

// Channels without a URL are passed over, which is what lets urlOf dereference the URL unchecked.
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
