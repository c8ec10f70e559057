// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>

// A Windows-style INI file on disk, read afresh on every call: the object
// keeps nothing in memory. UTF-8; a file that is not is read as
// Windows-1252 and written back whole as UTF-8. Section and key names are
// compared in the user's locale without regard to case. A missing or
// unreadable file reads as empty. Writes keep every other section, comment
// and unknown line as it was (within a replaced section, where it was
// among the entries), and replace the file atomically.
class IniFile final {
public:
    using Entry = QPair<QString, QString>; // key, value

    explicit IniFile(QString path) : m_path(std::move(path)) {}
    IniFile(const IniFile &) = delete;
    IniFile &operator=(const IniFile &) = delete;
    const QString &path() const { return m_path; }

    // Key names of the first section of that name, in file order, each once
    // (the first of several spellings); an empty name is a key like any other.
    QStringList keys(const QString &section) const;
    // The value of the key's first occurrence in the section, or `def`.
    QString readString(const QString &section, const QString &key, const QString &def) const;
    // Every key and value of the section, in file order, first occurrence
    // of each key only; keys(section) and readString in one read.
    QList<Entry> readSection(const QString &section) const;

    // Each returns false when the file could not be written; the file is then
    // byte for byte as it was.
    bool writeString(const QString &section, const QString &key, const QString &value);
    bool eraseSection(const QString &section);
    // The section's whole body replaced by these entries in one step; an empty
    // list leaves the section header with no keys.
    bool replaceSection(const QString &section, const QList<Entry> &entries);
    // A section and what its body becomes; with dropWhenEmpty, no entries
    // remove the section, header and all (and add none).
    struct Body {
        QString section;
        QList<Entry> entries;
        bool dropWhenEmpty = false;
    };
    // Several sections replaced in the same single write, in this order.
    // When `secret` holds for any value of the file written, the file is
    // made readable by its owner alone (0600).
    bool replaceSections(const QList<Body> &sections, const std::function<bool(const QString &)> &secret = {});
    // Whether `secret` holds for any value in the file, in any section.
    bool anyValue(const std::function<bool(const QString &)> &secret) const;

    // Whether a key or value can be written so that it reads back unchanged
    // (keys: no line break or NUL, not starting with "[" or ";" once
    // trimmed, no "="; values: no line break or NUL). Names read back with
    // the blanks at either end gone (text::trimBlanks).
    static bool canHoldKey(const QString &key);
    static bool canHoldValue(const QString &value);

private:
    QString m_path;
};
