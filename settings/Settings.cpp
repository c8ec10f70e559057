// SPDX-License-Identifier: GPL-2.0-or-later
#include "settings/Settings.h"

#include "platform/file/AtomicFile.h"
#include "platform/file/FileLock.h"
#include "platform/inifile/IniFile.h"
#include "platform/registry/RegistryStore.h"
#include "platform/text/AppError.h"
#include "platform/text/Log.h"
#include "platform/text/Text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <map>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Keeps the channel list in an INI file and the other settings as text values in a RegistryStore.
// Saving, merging and changing the list each take ChannelFileTurn's lock and end in
// writeChannelFile; merging and changing hold it from their read to their write, so that no other
// holder of the lock writes in between. Settings forwards its channel calls to these functions
// with its own file path. Its values are saved as a batch: beginSave, the writeText calls, then
// commitSave, which throws if the batch fails. The numeric decoders use a fallback for text that
// is no number.
const QString kRoot = QStringLiteral("Software\\Quadview");
const QString kProfiles = QStringLiteral("Profiles");
const QString kConfig = QStringLiteral("Config");
const QString kChannels = QStringLiteral("CHANNELS");
const QString kCloseUp = QStringLiteral("CLOSE-UP");
const QString kMotion = QStringLiteral("MOTION");
const QString kOnvif = QStringLiteral("ONVIF");
// A write of the channel file takes a moment: what is older than this and
// held by no writer was left by one that was killed.
constexpr int kLeftoverAge = 60;

// Shared by tidyChannelFile and writeChannelFile, so that both judge alike what counts as a
// password.
bool holdsPassword(const QString &value)
{
    return text::userInfoOf(value).hasPassword();
}

// What a killed write left beside the file goes; a file holding a
// password that others may read is made 0600.
void tidyChannelFile(const QString &channelFile)
{
    for (const QString &leftover : files::removeLeftovers(channelFile, kLeftoverAge))
        qCDebug(lcStore) << "removed" << leftover << "left by a write of the channel file that did not finish";
    struct stat st {};
    const QByteArray path = QFile::encodeName(channelFile);
    // The mask 077 picks the permissions of group and others: 0640 leaves 040 and goes on, 0600
    // leaves nothing and returns before the file is parsed.
    if (::stat(path.constData(), &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & 077) == 0)
        return;
    if (!IniFile(channelFile).anyValue(&holdsPassword))
        return;
    const bool made = ::chmod(path.constData(), 0600) == 0;
    // Kept at once, since the string and log calls below may change errno.
    const int err = errno;
    // Without the file type bits, in octal: 0100644 is shown as "644".
    const QString mode = QString::number(st.st_mode & 0777, 8);
    if (made)
        qCWarning(lcStore).noquote() << "The channel file" << channelFile << "holds a password and could be read by"
                                     << "others (mode" << mode + QStringLiteral("); it is now readable by you alone.");
    else
        qCWarning(lcStore).noquote() << "The channel file" << channelFile << "holds a password and can be read by"
                                     << "others (mode" << mode + QStringLiteral("), and could not be made private:")
                                     << QString::fromLocal8Bit(std::strerror(err));
}

// The channel file's writers take turns by its lock, "<file>.lock" beside
// it, held while this lives; where the lock cannot be made (a folder the
// user may not write), the file is written without it.
class ChannelFileTurn final {
public:
    explicit ChannelFileTurn(const QString &channelFile)
    {
        QString why;
        if (!m_lock.acquire(channelFile + QStringLiteral(".lock"), &why))
            qCDebug(lcStore) << "channel file" << channelFile << "written without its lock:" << why;
    }

private:
    files::FileLock m_lock;
};

// saveChannelFile's write, under the lock its caller holds.
void writeChannelFile(const QString &channelFile, const ChannelList &list);

// The channel file's sections into the list, without looking after the
// file.
void readChannelSections(const QString &channelFile, ChannelList &list)
{
    list.clear();
    const QList<IniFile::Entry> entries = IniFile(channelFile).readSection(kChannels);
    // Each key is a name/value assignment: it replaces the channel of that
    // name, or is appended; an empty value removes the channel. An index
    // keeps this from scanning the list for every key.
    std::map<QCollatorSortKey, int, text::SortKeyLess> byName;
    // A removed channel is only marked, as erasing it would shift the positions byName holds. With
    // the keys A=u1, B=u2, A=, A=u3 the first A is marked at 0, B is at 1 and the new A is
    // appended at 2, so the list becomes B, A.
    QList<Channel> channels;
    QList<bool> removed;
    for (const auto &[name, value] : entries) {
        const auto key = text::sortKey(name);
        const auto found = byName.find(key);
        if (value.isEmpty()) {
            if (found != byName.end()) {
                removed[found->second] = true;
                // Forgotten here, so that a later key of this name is appended anew and does not
                // land in the slot marked removed.
                byName.erase(found);
            }
            continue;
        }
        // A key holds no "=", but a value may.
        Channel channel{name, value};
        if (found != byName.end()) {
            // The channel keeps its place in the order but takes the spelling and value of the
            // later key.
            channels[found->second] = std::move(channel);
        } else {
            // The size before the append is the new channel's position; channels and removed grow
            // together.
            byName.emplace(key, int(channels.size()));
            channels.append(std::move(channel));
            removed.append(false);
        }
    }
    for (qsizetype i = 0; i < channels.size(); ++i) {
        if (!removed.at(i))
            list.add(channels.at(i));
    }
    // A setting of a name no channel has is not taken.
    const IniFile file(channelFile);
    // After the channels are in the list, since these settings attach to a channel by name.
    for (const auto &[name, value] : file.readSection(kCloseUp))
        list.setCloseUp(name, value);
    for (const auto &[name, value] : file.readSection(kMotion))
        list.setExtra(ChannelList::Extra::Motion, name, value);
    for (const auto &[name, value] : file.readSection(kOnvif))
        list.setOnvif(name, value);
}

} // namespace

namespace settings {

// Unlike readChannelFile, this may change the disk: leftovers are deleted and the file's mode may
// be tightened before it is read.
void loadChannelFile(const QString &channelFile, ChannelList &list)
{
    tidyChannelFile(channelFile);
    readChannelSections(channelFile, list);
}

std::optional<ChannelList> readChannelFile(const QString &channelFile)
{
    // The bytes are not used. Reading them tells a missing or unreadable file, which gives no
    // list, from a readable one without channels, which gives an empty list.
    QByteArray bytes;
    if (files::readFile(channelFile, &bytes) != files::Read::Ok)
        return std::nullopt;
    ChannelList list;
    readChannelSections(channelFile, list);
    return list;
}

void mergeIntoChannelFile(const QString &channelFile, const ChannelList &base, const ChannelList &ours,
                          ChannelList &merged)
{
    // A named object, as a temporary would give the lock back at the end of this line, before the
    // read and the write.
    const ChannelFileTurn turn(channelFile);
    // A file that cannot be read counts as unchanged since base, so that its absence is not taken
    // for the removal of every channel. merged is set before the write and so holds the result
    // even if that throws.
    merged = ChannelList::merged(base, ours, readChannelFile(channelFile).value_or(base));
    writeChannelFile(channelFile, merged);
}

// change runs with the lock held, on the list as the file has it now. When it returns false
// nothing is written, whatever it did to the list.
bool changeChannelFile(const QString &channelFile, const std::function<bool(ChannelList &)> &change)
{
    const ChannelFileTurn turn(channelFile);
    ChannelList list;
    readChannelSections(channelFile, list);
    if (!change(list))
        return false;
    writeChannelFile(channelFile, list);
    return true;
}

// Replaces the list without reading the file first, so channels another writer added since are
// lost; mergeIntoChannelFile is the one that keeps them.
void saveChannelFile(const QString &channelFile, const ChannelList &list)
{
    const ChannelFileTurn turn(channelFile);
    writeChannelFile(channelFile, list);
}

} // namespace settings

namespace {

void writeChannelFile(const QString &channelFile, const ChannelList &list)
{
    // One key per name as the file reads it (trimmed, letter case aside), in
    // the order the names first appear, holding the URL of the first channel
    // of that name that has one. Channels the file cannot hold are left out
    // first.
    using NameMap = std::map<QCollatorSortKey, qsizetype, text::SortKeyLess>;
    // Maps a name to its position in entries and hasUrl, which grow together.
    NameMap index;
    QList<IniFile::Entry> entries;
    QList<bool> hasUrl;
    QString leftOut;
    bool anyLeftOut = false;
    for (const Channel &channel : list.channels()) {
        const bool withUrl = channel.url.has_value();
        const QString name = text::trimBlanks(channel.name);
        const QString url = channel.url.value_or(QString());
        if (!IniFile::canHoldKey(name) || !IniFile::canHoldValue(url)) {
            if (!anyLeftOut) {
                // A flag of its own, because the name left out may itself be empty.
                anyLeftOut = true;
                leftOut = channel.name;
            }
            continue;
        }
        // Does nothing if the name is known, and then gives the earlier position. "Cam" without a
        // URL followed by "cam" with one ends as a single entry, spelled "Cam" with the second
        // one's URL.
        const auto [it, added] = index.emplace(text::sortKey(name), entries.size());
        if (added) {
            entries.append({name, url});
            hasUrl.append(withUrl);
        } else if (withUrl && !hasUrl.at(it->second)) {
            // A URL that is present but empty counts as having one, so a later channel of that
            // name does not replace it.
            entries[it->second].second = url;
            hasUrl[it->second] = true;
        }
    }
    // The settings of the channels kept, under the names written.
    const auto extras = [&](ChannelList::Extra extra) {
        QList<IniFile::Entry> out;
        for (const IniFile::Entry &entry : entries) {
            const QString value = list.extraOf(extra, entry.first);
            // A setting the file cannot hold is dropped without an error, unlike a channel.
            if (!value.isEmpty() && IniFile::canHoldValue(value))
                out.append({entry.first, value});
        }
        return out;
    };
    if (!IniFile(channelFile)
             .replaceSections({{kChannels, entries, false},
                               {kCloseUp, extras(ChannelList::Extra::CloseUp), true},
                               {kMotion, extras(ChannelList::Extra::Motion), true},
                               {kOnvif, extras(ChannelList::Extra::Onvif), true}},
                              &holdsPassword))
        throw AppError(QStringLiteral("Unable to write to %1").arg(channelFile), "EIniFileException");
    // Thrown only after the write: the channels the file can hold are already saved when the
    // caller sees this error. Only the first one left out is named.
    if (anyLeftOut)
        throw AppError(QStringLiteral("Channel \"%1\" cannot be stored in the channel file").arg(leftOut),
                       "EIniFileException");
}

} // namespace

namespace settings {

bool decodeFlag(const QString &stored, const bool &fallback)
{
    // Any number but zero is true, "-1" and "$FF" included; an empty text or "yes" gives the
    // fallback.
    return parseInteger(stored).value_or(fallback ? 1 : 0) != 0;
}

bool decodeGrid(const QString &stored, const bool &fallback)
{
    // Only the low byte counts and it must be exactly 1: "257" is 0x101 and gives true, while "2"
    // gives false, though decodeFlag would take it as true.
    return (parseInteger(stored).value_or(fallback ? 1 : 0) & 0xFF) == 1;
}

QString encodeFlag(const bool &value)
{
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

int decodeInteger(const QString &stored, const int &fallback)
{
    return parseInteger(stored).value_or(fallback);
}

QString encodeInteger(const int &value)
{
    return QString::number(value);
}

int decodePaneNumber(const QString &stored, const int &fallback)
{
    // Stored from 1 to 4, used from 0 to 3: "3" gives 2. Text that is no number becomes 0, which
    // is out of range, so it takes the fallback just as "0" and "5" do. The fallback itself counts
    // from 0.
    const int number = parseInteger(stored).value_or(0);
    return number >= 1 && number <= 4 ? number - 1 : fallback;
}

QString encodePaneNumber(const int &value)
{
    return QString::number(value + 1);
}

// The fallback is ignored: an empty stored text stays empty.
QString decodeText(const QString &stored, const QString &)
{
    return stored;
}

QString encodeText(const QString &value)
{
    return value;
}

// Takes leading spaces, then either hex digits after "$", "x" or "0x", or decimal digits with an
// optional sign. Anything left over refuses the whole text: "  -12" is -12, but "12 " and "-$10"
// give nothing.
std::optional<int> parseInteger(const QString &text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text.at(i) == u' ')
        ++i;
    if (i == n)
        return std::nullopt;

    // Needs i < n, which the check above ensures. Returns the length of the prefix, or 0 for a
    // decimal number.
    auto hexPrefix = [&]() -> qsizetype {
        const QChar c = text.at(i);
        if (c == u'$' || c == u'x' || c == u'X')
            return 1;
        if (c == u'0' && i + 1 < n && (text.at(i + 1) == u'x' || text.at(i + 1) == u'X'))
            return 2;
        return 0;
    };

    if (const qsizetype prefix = hexPrefix()) {
        i += prefix;
        if (i == n)
            return std::nullopt;
        quint64 value = 0;
        int significant = 0;
        for (; i < n; ++i) {
            const int d = text::hexDigit(text.at(i).unicode());
            if (d < 0)
                return std::nullopt;
            // Leading zeros do not count towards the eight digits that fit 32 bits: "$00000000FF"
            // is 255, while "$100000000" is refused.
            if (value != 0 || d != 0)
                ++significant;
            if (significant > 8)
                return std::nullopt;
            value = value * 16 + quint64(d);
        }
        // The 32 bits are taken as they are, so "$FFFFFFFF" gives -1 and "$80000000" the smallest
        // int.
        return int(quint32(value));
    }

    bool negative = false;
    if (text.at(i) == u'+' || text.at(i) == u'-') {
        negative = text.at(i) == u'-';
        ++i;
    }
    if (i == n)
        return std::nullopt;
    qint64 value = 0;
    for (; i < n; ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c - u'0');
        // Checked at each digit, so that a long row of digits cannot overflow the 64 bits. One
        // more than INT32_MAX is let through because "-2147483648" needs it before the sign is
        // applied; the range check below refuses it without the sign.
        if (value > qint64(INT32_MAX) + 1)
            return std::nullopt;
    }
    if (negative)
        value = -value;
    if (value > INT32_MAX || value < INT32_MIN)
        return std::nullopt;
    return int(value);
}

// The name becomes one level of the key path in Settings' constructor, where a backslash would
// split it in two and an empty name means no profile.
bool isProfileName(const QString &name)
{
    if (name.isEmpty())
        return false;
    for (const QChar c : name) {
        if (c == u'\\' || c == u'[' || c == u']' || c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

QString channelFileFor(const QString &executablePath)
{
    const qsizetype slash = executablePath.lastIndexOf(u'/');
    const qsizetype dot = executablePath.lastIndexOf(u'.');
    // A dot before the last slash belongs to a folder: "/opt/v1.2/quadview" becomes
    // "/opt/v1.2/quadview.ini", while "/opt/quadview.bin" becomes "/opt/quadview.ini". With
    // neither dot nor slash both are -1, and the ending is appended.
    if (dot > slash)
        return executablePath.left(dot) + QStringLiteral(".ini");
    return executablePath + QStringLiteral(".ini");
}

namespace {

bool isUnder(const QString &path, const QString &folder)
{
    const QString f = QDir::cleanPath(folder);
    // Compared with a slash at the end, so that "/usr" holds "/usr/bin" but not "/usrlocal"; "/"
    // already ends in one. An empty folder holds nothing. The path must come in cleaned.
    return !f.isEmpty() && (path == f || path.startsWith(f.endsWith(u'/') ? f : f + u'/'));
}

// Why the program's own folder is no place for the user's list; empty when
// it is.
QString notBeside(const QString &programFolder, const InstallLayout &installed)
{
    const QString folder = QFileInfo(programFolder).canonicalFilePath();
    // canonicalFilePath() resolves links but is empty for a path that does not exist; the cleaned
    // path then stands in.
    const QString real = folder.isEmpty() ? QDir::cleanPath(programFolder) : folder;
    if (!installed.prefix.isEmpty()) {
        const QString prefix = QFileInfo(installed.prefix).canonicalFilePath();
        if (isUnder(real, prefix.isEmpty() ? installed.prefix : prefix))
            return QStringLiteral("is installed under %1").arg(installed.prefix);
    }
    // Finds an installation outside the known prefix by its layout: a program in "/opt/app/bin"
    // with its desktop entry in "/opt/app/share/applications".
    const QDir up(real + QStringLiteral("/.."));
    if (!installed.desktopEntry.isEmpty() && QFileInfo(real).fileName() == u"bin"
        && QFileInfo::exists(up.filePath(QStringLiteral("share/applications/") + installed.desktopEntry)))
        return QStringLiteral("is installed under %1").arg(QDir::cleanPath(up.path()));
    struct stat st {};
    // When stat fails the owner is not known, and the attempt to create a file below decides.
    if (::stat(QFile::encodeName(real).constData(), &st) == 0 && st.st_uid != ::geteuid())
        return QStringLiteral("is not the user's");
    // Tried, not looked up: root passes every permission check, and a
    // read-only mount refuses everyone.
    QString why;
    if (!files::canCreateIn(programFolder, &why))
        return QStringLiteral("is not writable: ") + why;
    return QString();
}

} // namespace

// Always returns a path, even when the folder cannot be made or the file cannot be read or
// written; here such failures only go to the log.
QString chooseChannelFile(const QString &executablePath, const QString &configFolder, const InstallLayout &installed)
{
    const QString beside = channelFileFor(executablePath);
    const QString programFolder = QFileInfo(executablePath).path();
    const QString reason = notBeside(programFolder, installed);
    if (reason.isEmpty()) {
        qCDebug(lcStore) << "channel file" << beside << "beside the program: its folder is writable";
        return beside;
    }
    QString why;
    const QString own = QDir(configFolder).filePath(QStringLiteral("quadview.ini"));
    qCDebug(lcStore).noquote() << "channel file" << own << "in the configuration folder: the program's folder"
                               << programFolder << reason;
    if (!files::makePrivateFolder(configFolder, &why)) {
        qCDebug(lcStore) << "no configuration folder" << configFolder << ":" << why;
        return own;
    }
    QByteArray bytes;
    // Only a missing file goes on to the copy. One that is there but cannot be read is left alone,
    // since a copy over it would destroy the user's list.
    switch (files::readFile(own, &bytes, &why)) {
    case files::Read::Ok: return own;
    case files::Read::Failed: qCDebug(lcStore) << "channel file" << own << "cannot be read:" << why; return own;
    case files::Read::Missing: break;
    }
    // The first start: a list an administrator put beside the program is
    // where the user's own list begins.
    switch (files::readFile(beside, &bytes, &why)) {
    case files::Read::Missing: break;
    case files::Read::Failed:
        qCDebug(lcStore) << "channel file" << beside << "beside the program not copied: cannot read it:" << why;
        break;
    case files::Read::Ok:
        // From the next start the copy is found above, so later changes to the file beside the
        // program no longer reach this user.
        if (files::replaceFile(own, bytes, files::WriteRules{}, &why))
            qCDebug(lcStore) << "channel file" << own << "starts as a copy of" << beside;
        else
            qCDebug(lcStore) << "channel file" << own << "not written:" << why;
        break;
    }
    return own;
}

} // namespace settings

Settings::Settings(RegistryStore &store, QString channelFile, const QString &profile)
    : m_store(store), m_channelFile(std::move(channelFile))
{
    // The profile "Work" lives under "Software\Quadview\Profiles\Work". If the key cannot be made,
    // m_root stays empty and keyPath gives the bare section name.
    const QString root = profile.isEmpty() ? kRoot : kRoot + u'\\' + kProfiles + u'\\' + profile;
    m_root = m_store.createKey(root) ? root : QString();
}

QString Settings::keyPath(const QString &section) const
{
    return m_root.isEmpty() ? section : m_root + u'\\' + section;
}

QString Settings::sectionOf(Section section, int pane)
{
    // Panes count from 0 in the code but from 1 in the store: pane 0 is "Cam1". For the other
    // section the pane is ignored.
    return section == Section::Pane ? QStringLiteral("Cam") + QString::number(pane + 1) : kConfig;
}

QString Settings::readText(const QString &section, const QString &name) const
{
    QString text = storedText(section, name);
    // Remembers what the store gave, an empty text for a missing value included. If storedText
    // throws, nothing is noted.
    m_read.insert(readKey(section, name), text);
    return text;
}

// A missing key, a missing value and an empty one all read as an empty text. It throws only for a
// value that is there but cannot be fetched or is not a string.
QString Settings::storedText(const QString &section, const QString &name) const
{
    const QString key = keyPath(section);
    if (!m_store.openKey(key))
        return QString();
    const auto info = m_store.queryValue(key, name);
    if (!info)
        return QString();
    // Comes before the type check, so an empty value of any type reads as empty and does not
    // throw.
    if (info->size == 0)
        return QString();
    const auto data = m_store.getValue(key, name);
    if (!data)
        throw AppError(QStringLiteral("Failed to get data for '%1'").arg(name), "ERegistryException");
    if (info->type != reg::REG_SZ && info->type != reg::REG_EXPAND_SZ)
        throw AppError(QStringLiteral("Invalid data type for '%1'").arg(name), "ERegistryException");
    // The data may carry a terminating zero; the text ends at the first one.
    const qsizetype zero = data->indexOf('\0');
    return QString::fromUtf8(zero < 0 ? *data : data->left(zero));
}

void Settings::writeText(const QString &section, const QString &name, const QString &value, bool onlyIfMissing)
{
    const QString key = keyPath(section);
    const QString cannotCreate = QStringLiteral("Failed to create key %1").arg(section);
    const QString cannotSet = QStringLiteral("Failed to set data for '%1'").arg(name);
    // Asked before createKey, after which the key would be there in any case. It only picks the
    // message kept for commitSave.
    const bool existed = m_store.openKey(key);
    if (!m_store.createKey(key))
        throw AppError(cannotCreate, "ERegistryException");
    if (!m_store.openKey(key))
        return;
    if (!m_store.setString(key, name, value, onlyIfMissing))
        throw AppError(cannotSet, "ERegistryException");
    // With onlyIfMissing the store may have kept an older value, so it is not certain that this
    // one is there now.
    if (!onlyIfMissing)
        m_read.insert(readKey(section, name), value);
    // Nothing has failed yet: within a batch the outcome is known only at commitSave. The message
    // that suits the first write is kept for it, about the key if that was new, otherwise about
    // the value.
    if (m_saving && m_firstFailure.isEmpty())
        m_firstFailure = existed ? cannotSet : cannotCreate;
}

void Settings::beginSave()
{
    m_store.beginBatch();
    m_saving = true;
    m_firstFailure.clear();
}

void Settings::commitSave()
{
    m_saving = false;
    // Taken out and cleared before the commit, so that a throw leaves no old message behind for
    // the next save.
    const QString failure = std::exchange(m_firstFailure, QString());
    if (!m_store.commitBatch())
        throw AppError(failure.isEmpty() ? QStringLiteral("Failed to save the settings") : failure,
                       "ERegistryException");
}

QString Settings::takeRecoveryNotice()
{
    return m_store.takeRecoveryNotice();
}

void Settings::loadChannels(ChannelList &list) const
{
    settings::loadChannelFile(m_channelFile, list);
}

std::optional<ChannelList> Settings::readChannels() const
{
    return settings::readChannelFile(m_channelFile);
}

void Settings::saveMerged(const ChannelList &base, const ChannelList &ours, ChannelList &merged) const
{
    settings::mergeIntoChannelFile(m_channelFile, base, ours, merged);
}

// Overwrites the file's list outright; saveMerged also takes in what the file holds by now.
void Settings::saveChannels(const ChannelList &list) const
{
    settings::saveChannelFile(m_channelFile, list);
}
