#pragma once

#include "stream/ChannelList.h"

#include <QString>

#include <optional>

class RegistryStore;

// Where the program keeps what the user sets: the options and each pane's
// state as values under HKEY_CURRENT_USER\Software\Quadview, and the channel
// list as section CHANNELS of the channel file beside the executable. Holds
// no values itself: every read and write goes straight to the store. Reads
// and writes raise AppError with the message the user is shown.
class Settings final {
public:
    // Opens Software\Quadview, creating it when missing; never raises. When
    // it can be neither opened nor created, the subkeys are taken from the
    // hive itself.
    Settings(RegistryStore &store, QString channelFile);
    Settings(const Settings &) = delete;
    Settings &operator=(const Settings &) = delete;

    bool AlwaysOnTop() const;
    void SetAlwaysOnTop(bool value);
    bool Mute() const;
    void SetMute(bool value);
    int Align() const;
    void SetAlign(int value);
    int Zoom() const;
    void SetZoom(int value);
    int Audio() const;
    void SetAudio(int value);
    int Left() const;
    void SetLeft(int value);
    int Top() const;
    void SetTop(int value);
    bool CamOn(int n) const;
    void SetCamOn(int n, bool value);
    QString CamChannel(int n) const;
    void SetCamChannel(int n, const QString &value);

    // Replaces the list's contents with the channel file's CHANNELS section;
    // a missing or unreadable file gives an empty list.
    void LoadChannels(ChannelList &list) const;
    // Rewrites the section from the list in one atomic replacement; on
    // failure the file is as it was. Lines the file cannot hold are left out
    // and reported after every other line is saved.
    void SaveChannels(const ChannelList &list) const;

    const QString &ChannelFile() const { return m_channelFile; }
    // What the user must learn about the settings file at start-up (moved
    // aside when damaged; cannot be read or written, and why), once; else
    // empty.
    QString TakeRecoveryNotice();

private:
    QString readText(const QString &section, const QString &name, const QString &def) const;
    int readInteger(const QString &section, const QString &name, int def) const;
    bool readBool(const QString &section, const QString &name, bool def) const;
    void writeText(const QString &section, const QString &name, const QString &value);
    QString keyPath(const QString &section) const;

    RegistryStore &m_store;
    QString m_root; // Software\Quadview, or the hive itself when it could not be had
    QString m_channelFile;
};

namespace settings {

// The integer a stored text stands for: leading spaces; then an optional sign
// and decimal digits, or a hexadecimal prefix ("$", "x", "X", "0x", "0X") and
// at most eight significant hexadecimal digits, read as 32 signed bits.
// Nothing may follow. Anything else gives nothing.
std::optional<int> parseInteger(const QString &text);

// The channel file for an executable: its path with the extension (the text
// from the last "." after the last "/") replaced by ".ini", or ".ini"
// appended when the file name has no ".".
QString channelFileFor(const QString &executablePath);

// The channel file the program uses: the one beside the executable
// (channelFileFor) wherever the user can make files in the executable's
// folder; else quadview.ini in `configFolder` (the folder made 0700 when
// missing), which the first time starts as a copy (0600) of a readable file
// beside the executable. Logs which one and why.
QString chooseChannelFile(const QString &executablePath, const QString &configFolder);

} // namespace settings
