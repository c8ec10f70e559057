// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

// Value types as the registry numbers them; any other number is kept as is.
namespace reg {
constexpr std::uint32_t REG_NONE = 0;
constexpr std::uint32_t REG_SZ = 1;
constexpr std::uint32_t REG_EXPAND_SZ = 2;
constexpr std::uint32_t REG_BINARY = 3;
constexpr std::uint32_t REG_DWORD = 4;
constexpr std::uint32_t REG_MULTI_SZ = 7;
} // namespace reg

// The current user's registry hive: keys addressed by backslash-separated
// paths below HKEY_CURRENT_USER ("Software\\Quadview\\Config"; "" is the hive
// itself), key and value names compared without regard to case. String
// types (REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ) are handed over as UTF-8 bytes
// with their zero terminators, as the registry's ANSI calls give them; other
// types as their raw bytes. What is set reads back with the same type and
// the same bytes. Each call
// stands for opening the key with full access, doing one thing and closing
// it again, so a key that may not be opened fails every call.
class RegistryStore {
public:
    struct ValueInfo {
        std::uint32_t type = reg::REG_NONE;
        std::uint32_t size = 0; // bytes of data
    };

    RegistryStore() = default;
    // A store stands for one hive (and one file): never copied.
    RegistryStore(const RegistryStore &) = delete;
    RegistryStore &operator=(const RegistryStore &) = delete;
    virtual ~RegistryStore() = default;

    // Whether the key exists and may be opened with full access.
    virtual bool openKey(const QString &path) = 0;
    // Creates the key and any missing parents, or opens it when it exists;
    // false when it can be neither created nor opened with full access.
    virtual bool createKey(const QString &path) = 0;
    // The type and size of a value; nothing when the key cannot be opened
    // or has no such value. An empty name is the key's default value.
    virtual std::optional<ValueInfo> queryValue(const QString &path, const QString &name) = 0;
    // The value's data; nothing when it cannot be fetched.
    virtual std::optional<QByteArray> getValue(const QString &path, const QString &name) = 0;
    // Stores a value of any type (REG_SZ data is the text's bytes and one zero
    // byte, as setString writes it); false when the key cannot be opened or
    // the store cannot keep the value.
    virtual bool setValue(const QString &path, const QString &name, std::uint32_t type, const QByteArray &data) = 0;

    // Stores the value only when the key holds none of that name when the
    // write reaches the store (within a batch: when the batch is stored);
    // else it succeeds and leaves the value there as it is.
    virtual bool addValue(const QString &path, const QString &name, std::uint32_t type, const QByteArray &data)
    {
        if (queryValue(path, name))
            return openKey(path);
        return setValue(path, name, type, data);
    }

    // A REG_SZ value whose data is the UTF-8 text and one zero byte; with
    // `onlyIfMissing`, as addValue.
    bool setString(const QString &path, const QString &name, const QString &text, bool onlyIfMissing = false)
    {
        QByteArray data = text.toUtf8();
        data.append('\0');
        return onlyIfMissing ? addValue(path, name, reg::REG_SZ, data) : setValue(path, name, reg::REG_SZ, data);
    }

    // Writes from here until commitBatch go to the store together, in one
    // step (a file store: one lock, one read, one replacement). Until then
    // they are answered as done; errors a write can know at once it still
    // reports at once.
    virtual void beginBatch() {}
    // Stores the batch; false when it could not be stored, and then none of
    // its writes is.
    virtual bool commitBatch() { return true; }

    // What the user must learn about the store's file when it was opened:
    // a damaged file moved aside or repaired (naming both files and the
    // damage), or a file that cannot be read or written (naming it and the
    // reason). Empty when all is well. Said once.
    virtual QString takeRecoveryNotice() { return QString(); }
};
