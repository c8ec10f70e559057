// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "stream/ChannelList.h"

#include <QHash>
#include <QString>

#include <functional>
#include <optional>
#include <type_traits>

class RegistryStore;

// Where a stored value lives: the Config section, or each pane's own
// section Cam1..Cam4.
enum class SettingSection { Config, Pane };

// One stored value: where it lives, its default, and how it reads from and
// writes to its stored text. Every key is in the table in Settings.
template <class T> struct SettingKey {
    SettingSection section;
    const char *name;
    T fallback;
    // The value the stored text stands for; `fallback` when none. A missing
    // value reads as the empty text.
    T (*decode)(const QString &stored, const T &fallback);
    QString (*encode)(const T &value);
};

namespace settings {
bool decodeFlag(const QString &stored, const bool &fallback);
bool decodeGrid(const QString &stored, const bool &fallback);
QString encodeFlag(const bool &value);
int decodeInteger(const QString &stored, const int &fallback);
QString encodeInteger(const int &value);
int decodePaneNumber(const QString &stored, const int &fallback);
QString encodePaneNumber(const int &value);
QString decodeText(const QString &stored, const QString &fallback);
QString encodeText(const QString &value);
} // namespace settings

// Where the program keeps what the user sets: the options and each pane's
// state as values under HKEY_CURRENT_USER\Software\Quadview (a profile's
// under Software\Quadview\Profiles\<name>, the same subkeys and values),
// and the channel list, one for every profile, as section CHANNELS of the
// channel file beside the executable. Holds
// no values itself: every read and write goes straight to the store. Reads
// and writes raise AppError with the message the user is shown.
class Settings final {
public:
    template <class T> using Key = SettingKey<T>;
    using Section = SettingSection;

    // Every value the program stores. Panes are counted from 0 here; the
    // file numbers their sections and the heard pane from 1.
    static inline const Key<bool> alwaysOnTop{Section::Config, "AlwaysOnTop", false, &settings::decodeFlag,
                                              &settings::encodeFlag};
    static inline const Key<bool> mute{Section::Config, "Mute", false, &settings::decodeFlag, &settings::encodeFlag};
    // The 2 x 2 grid: stored 1 or 0; only a low byte of 1 reads as the grid.
    static inline const Key<bool> grid{Section::Config, "Align", false, &settings::decodeGrid, &settings::encodeFlag};
    static inline const Key<int> zoom{Section::Config, "Zoom", 100, &settings::decodeInteger, &settings::encodeInteger};
    // The heard pane, stored 1 to 4; anything else reads as the first.
    static inline const Key<int> audio{Section::Config, "Audio", 0, &settings::decodePaneNumber,
                                       &settings::encodePaneNumber};
    static inline const Key<int> left{Section::Config, "Left", 0, &settings::decodeInteger, &settings::encodeInteger};
    static inline const Key<int> top{Section::Config, "Top", 0, &settings::decodeInteger, &settings::encodeInteger};
    static inline const Key<bool> paneOn{Section::Pane, "On", false, &settings::decodeFlag, &settings::encodeFlag};
    static inline const Key<QString> paneChannel{Section::Pane, "Channel", QString(), &settings::decodeText,
                                                 &settings::encodeText};

    // Opens Software\Quadview, or the profile's key when `profile` is not
    // empty (settings::isProfileName), creating it when missing; never
    // raises. When it can be neither opened nor created, the subkeys are
    // taken from the hive itself.
    Settings(RegistryStore &store, QString channelFile, const QString &profile = QString());
    Settings(const Settings &) = delete;
    Settings &operator=(const Settings &) = delete;

    // `pane` (0 to 3) picks the section of a key kept per pane.
    template <class T> T value(const Key<T> &key, int pane = 0) const
    {
        return key.decode(readText(sectionOf(key.section, pane), QLatin1StringView(key.name)), key.fallback);
    }
    // A value still as this object read it (the same text, or missing and
    // at its default) is stored only where the store has none: what another
    // copy of the program stored meanwhile stays.
    template <class T> void setValue(const Key<T> &key, const std::type_identity_t<T> &value, int pane = 0)
    {
        const QString section = sectionOf(key.section, pane);
        const QString name = QLatin1StringView(key.name);
        const QString text = key.encode(value);
        const auto read = m_read.constFind(readKey(section, name));
        const bool unchanged =
            read != m_read.cend() && (*read == text || (read->isEmpty() && key.decode(*read, key.fallback) == value));
        writeText(section, name, text, unchanged);
    }

    // Writes from here until commitSave reach the store together, in one
    // step: the exit's many values are one replacement of the file.
    void beginSave();
    // Stores them; when they could not be stored, raises what their first
    // write would have raised on its own.
    void commitSave();

    // The channel file's: settings::loadChannelFile and saveChannelFile.
    // Replaces the list's contents with the channel file's CHANNELS section,
    // the close-up addresses of section CLOSE-UP, the motion settings of
    // section MOTION and the camera addresses of section ONVIF; a missing or
    // unreadable file gives an empty list. As it is read at start-up, a
    // file holding a password that others may read is made 0600 (and the
    // log says so), and what a killed write left beside it is removed.
    void loadChannels(ChannelList &list) const;
    // Rewrites those sections from the list in one atomic replacement (no
    // CLOSE-UP, MOTION or ONVIF section when no channel has a setting there),
    // every other line kept; on failure the file is as it was. A file
    // holding a password is written 0600. Lines the file cannot hold are left out and reported
    // after every other line is saved.
    void saveChannels(const ChannelList &list) const;
    // The list the channel file holds now, read as loadChannels reads it
    // but leaving the file alone; nothing when it is missing or cannot be
    // read.
    std::optional<ChannelList> readChannels() const;
    // `ours`, an edit of `base`, merged into the list the file holds now
    // (ChannelList::merged) and saved as saveChannels saves, the file read
    // and written under the lock its other writers take. Base stands for a
    // file that is missing or cannot be read, so that such a file drops
    // nothing. `merged` is set before any failure is raised.
    void saveMerged(const ChannelList &base, const ChannelList &ours, ChannelList &merged) const;

    const QString &channelFile() const { return m_channelFile; }
    // What the user must learn about the settings file at start-up (moved
    // aside when damaged; cannot be read or written, and why), once; else
    // empty.
    QString takeRecoveryNotice();

private:
    static QString sectionOf(Section section, int pane);
    // The stored text; the empty text when the value is missing.
    QString readText(const QString &section, const QString &name) const;
    QString storedText(const QString &section, const QString &name) const;
    void writeText(const QString &section, const QString &name, const QString &value, bool onlyIfMissing);
    static QString readKey(const QString &section, const QString &name) { return section + u'\n' + name; }
    QString keyPath(const QString &section) const;

    RegistryStore &m_store;
    QString m_root; // Software\Quadview, or the hive itself when it could not be had
    QString m_channelFile;
    // The text each value had when this object last read or wrote it.
    mutable QHash<QString, QString> m_read;
    bool m_saving = false;
    QString m_firstFailure; // of the batch's first write, raised if it fails
};

namespace settings {

// Whether a profile can be named so: its name is one key of the key path,
// so it holds at least one character and no backslash (the separator),
// no square bracket (a key's header in the settings file is bracketed) and
// no control character (a line break would end the header). Anything else
// goes; as with every key, letter case does not tell two profiles apart.
bool isProfileName(const QString &name);

// The integer a stored text stands for: leading spaces; then an optional sign
// and decimal digits, or a hexadecimal prefix ("$", "x", "X", "0x", "0X") and
// at most eight significant hexadecimal digits, read as 32 signed bits.
// Nothing may follow. Anything else gives nothing.
std::optional<int> parseInteger(const QString &text);

// Settings::loadChannels, saveChannels, readChannels and saveMerged on
// the channel file alone, with no settings store: what a command that only
// adds a channel uses. Every write takes the file's lock, "<file>.lock".
void loadChannelFile(const QString &channelFile, ChannelList &list);
void saveChannelFile(const QString &channelFile, const ChannelList &list);
std::optional<ChannelList> readChannelFile(const QString &channelFile);
void mergeIntoChannelFile(const QString &channelFile, const ChannelList &base, const ChannelList &ours,
                          ChannelList &merged);
// The list the file holds, changed by `change` and saved, all under the
// lock: no other writer comes between the read and the write. Nothing is
// saved when `change` answers false.
bool changeChannelFile(const QString &channelFile, const std::function<bool(ChannelList &)> &change);

// The channel file for an executable: its path with the extension (the text
// from the last "." after the last "/") replaced by ".ini", or ".ini"
// appended when the file name has no ".".
QString channelFileFor(const QString &executablePath);

// How an installed program lies: under the prefix it was built for, or in
// "<prefix>/bin" beside "<prefix>/share/applications/<desktopEntry>" (an
// install elsewhere, as `cmake --install --prefix` makes it).
struct InstallLayout {
    QString prefix;
    QString desktopEntry;
};

// The channel file the program uses: the one beside the executable
// (channelFileFor) where the program is not installed (`installed`), the
// user owns the executable's folder and can make files in it; else
// quadview.ini in `configFolder` (the folder made 0700 when missing), which
// the first time starts as a copy (0600) of a readable file beside the
// executable. Logs which one and why.
QString chooseChannelFile(const QString &executablePath, const QString &configFolder,
                          const InstallLayout &installed = {});

} // namespace settings
