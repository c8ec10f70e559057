// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "stream/MotionDetector.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <array>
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
// settings of its own, each kept by channel name (letter case aside) as the
// text its section of the channel file holds, and following the channel
// through renames and removal: a close-up address (a second, sharper
// stream of the same camera, shown when the channel is looked at full
// screen) and how its picture is watched for motion.
class ChannelList final {
public:
    // A channel's own settings, each a section of the channel file.
    enum class Extra { CloseUp, Motion, Onvif };
    static constexpr int kExtras = 3;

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
    // Adds a channel with its close-up and camera addresses (either may be
    // empty).
    void addWithAddresses(const Channel &channel, const QString &closeUp, const QString &device);
    // Index checked: "List index out of bounds (%d)" when out of range. A
    // channel given another name takes its own settings along; one whose
    // name no channel has any more loses them.
    void replace(int index, const Channel &channel);
    void remove(int index);
    void clear()
    {
        m_channels.clear();
        for (QList<Channel> &extra : m_extras)
            extra.clear();
    }

    // The index of the first channel with a URL whose name equals `name` in
    // the user's locale without regard to case; -1 when none does.
    int indexOfName(const QString &name) const;
    // The URL of that channel; the empty text when there is none.
    QString urlOf(const QString &name) const;

    // What keeps `name` from being a new channel's: nothing typed, an "="
    // (which would end the name in the channel file), or a channel that has
    // it already (letter case and blanks round it aside); empty when
    // nothing does.
    QString nameProblem(const QString &name) const;
    // `wanted`, or the first of "wanted 2", "wanted 3"... that no channel has.
    QString freeName(const QString &wanted) const;
    // Words a device gave about itself as a channel name: on one line,
    // without "=".
    static QString nameFrom(const QString &said);

    // One of a channel's own settings by name, as its section holds it;
    // empty when it has none.
    QString extraOf(Extra extra, const QString &name) const;
    // Sets it; the empty text removes it. A name no channel has is ignored.
    void setExtra(Extra extra, const QString &name, const QString &value);
    // Every one of them as a channel: the name of the first channel it
    // belongs to and its text, in the channels' order.
    QList<Channel> extras(Extra extra) const;

    // The close-up address of the channel of that name; empty when none.
    QString closeUpOf(const QString &name) const { return extraOf(Extra::CloseUp, name); }
    void setCloseUp(const QString &name, const QString &url) { setExtra(Extra::CloseUp, name, url); }
    QList<Channel> closeUps() const { return extras(Extra::CloseUp); }
    // How the channel's picture is watched for motion: the default where
    // the channel has no setting, or one that cannot be read (which is kept
    // as it is until another is set).
    stream::MotionSetting motionOf(const QString &name) const;
    // The default removes the channel's setting.
    void setMotion(const QString &name, const stream::MotionSetting &motion);
    // The device service address of the camera the channel was added from;
    // empty when none.
    QString onvifOf(const QString &name) const { return extraOf(Extra::Onvif, name); }
    void setOnvif(const QString &name, const QString &url) { setExtra(Extra::Onvif, name, url); }

    // This list with the settings of its own that `other` has for its
    // channels' names (the list in another order keeps them).
    ChannelList withExtrasOf(const ChannelList &other) const;

    // `ours`, an edit of `base`, applied as a change to `theirs`, the list
    // another writer made of `base` meanwhile. Channels go by name (letter
    // case and blanks round it aside), a channel's URL and each of its own
    // settings one by one: what ours changed is ours, what it left as in
    // base is theirs, so a channel theirs added or changed and ours left
    // alone stays, and one ours removed goes. A channel ours renamed (a new
    // name for the same URL) takes theirs' changes to its settings along.
    // Ours in ours' order, theirs' new channels after it.
    static ChannelList merged(const ChannelList &base, const ChannelList &ours, const ChannelList &theirs);

    bool operator==(const ChannelList &other) const
    {
        if (m_channels != other.m_channels)
            return false;
        for (int e = 0; e < kExtras; ++e) {
            if (extras(Extra(e)) != other.extras(Extra(e)))
                return false;
        }
        return true;
    }

    // The list error for an index that names no channel.
    [[noreturn]] static void throwIndexError(int index);

private:
    void checkIndex(int index) const;
    bool hasName(const QString &name) const;
    bool isNameTaken(const QString &trimmed) const;
    // Drops the setting of a name no channel has any more.
    void dropExtraOf(Extra extra, const QString &name);

    QList<Channel> m_channels;
    std::array<QList<Channel>, kExtras> m_extras; // as set, by name
};
