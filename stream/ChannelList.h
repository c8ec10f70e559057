// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// One channel: a name and the URL of its stream. The channel file holds it
// as the line "name=URL", so a name ends at its first "=". A text line
// without "=" stands for a channel with the empty name and no URL.
struct Channel {
    QString name;
    std::optional<QString> url;

    // The channel the line "name=URL" stands for.
    static Channel fromLine(const QString &line);
    // The channel a name and URL typed by the user become once written as
    // a line and read back.
    static Channel typed(const QString &name, const QString &url) { return fromLine(name + u'=' + url); }
    // The line "name=URL"; the name alone for one without URL.
    QString line() const { return url ? name + u'=' + *url : name; }

    bool operator==(const Channel &other) const = default;
};

// The channel list, in order, duplicates allowed. A channel may also have
// a close-up address: a second, sharper stream of the same camera, shown
// when the channel is looked at full screen. Close-up addresses are kept by
// channel name (letter case aside) and follow the channel through renames
// and removal.
class ChannelList final {
public:
    ChannelList() = default;
    explicit ChannelList(QList<Channel> channels) : m_channels(std::move(channels)) {}
    // The list the lines "name=URL" stand for.
    static ChannelList fromLines(const QStringList &lines);

    int count() const { return int(m_channels.size()); }
    bool isEmpty() const { return m_channels.isEmpty(); }
    const Channel &at(int index) const { return m_channels.at(index); }
    const QList<Channel> &channels() const { return m_channels; }
    // Every channel as its line "name=URL".
    QStringList lines() const;

    void add(const Channel &channel) { m_channels.append(channel); }
    // Index checked: "List index out of bounds (%d)" when out of range. A
    // channel given another name takes its close-up address along; one
    // whose name no channel has any more loses it.
    void replace(int index, const Channel &channel);
    void remove(int index);
    void clear()
    {
        m_channels.clear();
        m_closeUps.clear();
    }

    // The index of the first channel with a URL whose name equals `name` in
    // the user's locale without regard to case; -1 when none does.
    int indexOfName(const QString &name) const;
    // The URL of that channel; the empty text when there is none.
    QString urlOf(const QString &name) const;

    // The close-up address of the channel of that name; empty when none.
    QString closeUpOf(const QString &name) const;
    // Sets the close-up address of a channel by name; the empty address
    // removes it. A name no channel has is ignored.
    void setCloseUp(const QString &name, const QString &url);
    // Every close-up address as a channel: the name of the first channel
    // it belongs to and that address, in the channels' order.
    QList<Channel> closeUps() const;
    // This list with the close-up addresses of `other` its channels' names
    // have (the list in another order keeps them).
    ChannelList withCloseUpsOf(const ChannelList &other) const;

    bool operator==(const ChannelList &other) const
    {
        return m_channels == other.m_channels && closeUps() == other.closeUps();
    }

    // The list error for an index that names no channel.
    [[noreturn]] static void throwIndexError(int index);

private:
    void checkIndex(int index) const;
    bool hasName(const QString &name) const;
    // Drops the close-up address of a name no channel has any more.
    void dropCloseUpOf(const QString &name);

    QList<Channel> m_channels;
    QList<Channel> m_closeUps; // as set, by name
};
