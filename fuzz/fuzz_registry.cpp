// SPDX-License-Identifier: GPL-2.0-or-later
// The registry file parser: any bytes; what can be read of them must format
// and parse back to the same tree, and the file store must read and keep it,
// repairing a file with damaged lines.

#include "fuzz/FuzzSupport.h"
#include "platform/registry/FileRegistryStore.h"
#include "platform/registry/RegFileFormat.h"
#include "platform/registry/RegistryTree.h"

#include <QFileInfo>

#include <cstdint>
#include <cstdio>

namespace {

// The hive the store's paths are relative to: they leave it out, while paths in a parsed tree
// begin with it.
const QString kHive = QStringLiteral("HKEY_CURRENT_USER");

// Walks both containers side by side. The size check must come first, as the loop only tests for
// the end of a. The name inside the value is compared besides the map key, so a change of spelling
// alone is seen too.
bool sameValues(const regtree::Key &a, const regtree::Key &b)
{
    if (a.values.size() != b.values.size())
        return false;
    for (auto i = a.values.cbegin(), j = b.values.cbegin(); i != a.values.cend(); ++i, ++j) {
        if (i.key() != j.key() || i->name != j->name || i->type != j->type || i->data != j->data)
            return false;
    }
    return true;
}

bool sameTree(const regtree::Tree &a, const regtree::Tree &b)
{
    if (a.keys().size() != b.keys().size())
        return false;
    for (auto i = a.keys().cbegin(), j = b.keys().cbegin(); i != a.keys().cend(); ++i, ++j) {
        if (i.key() != j.key() || i->parts != j->parts || !sameValues(*i, *j))
            return false;
    }
    return true;
}

void show(const char *what, const QByteArray &text)
{
    // Escapes all but the characters that make up the format, so damaged or binary input stays
    // readable in a terminal and stray control bytes show as %XX.
    std::fprintf(stderr, "---- %s ----\n%s\n", what, text.toPercentEncoding(" \n\"[]\\=:@,()").constData());
}

std::uint32_t hash(const QByteArray &bytes)
{
    std::uint32_t h = 2166136261u;
    // The cast keeps bytes from 0x80 up from being sign-extended, so the result is the same where
    // char is signed and where it is not. The product wraps at 32 bits by design.
    for (const char c : bytes)
        h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    return h;
}

// The written text: LF lines, hex continuation lines within 80 columns.
void checkLayout(const QByteArray &text)
{
    FUZZ_CHECK(text.startsWith("Windows Registry Editor Version 5.00\n\n"), "first line");
    FUZZ_CHECK(text.endsWith('\n'), "text ends with a line break");
    // The text ends with a line break, so the last piece is empty and passes both tests.
    for (const QByteArray &line : text.split('\n')) {
        FUZZ_CHECK(!line.endsWith('\r'), "LF line ends");
        if (line.startsWith("  "))
            FUZZ_CHECK(line.size() <= 80, "hex lines wrapped at 80 columns");
    }
}

// The input as the store's file: read every value, set one, and the rest of
// the file must still be there.
void driveStore(const QByteArray &bytes, regfile::Parse parsed, const regtree::Tree &tree)
{
    const QString dir = fuzz::scratchDir() + QStringLiteral("/reg");
    // Each run needs an empty folder: a copy kept aside for an earlier input would upset the
    // counts of user.reg.corrupt-* files below.
    QDir(dir).removeRecursively();
    FUZZ_CHECK(QDir().mkpath(dir), "make store folder");
    const QString path = dir + QStringLiteral("/user.reg");
    fuzz::writeFile(path, bytes);

    // The file must be written before this. Opening the store is what reads it, moves or copies it
    // aside, and repairs it, so the checks that follow come before anything is set.
    FileRegistryStore store(path);
    const QString notice = store.takeRecoveryNotice();
    const QStringList aside = QDir(dir).entryList({QStringLiteral("user.reg.corrupt-*")}, QDir::Files);
    if (parsed == regfile::Parse::NotAnExport) {
        FUZZ_CHECK(!notice.isEmpty(), "a damaged file is reported");
        // The store does not put a new file in its place yet; that is left to the first write
        // further down.
        FUZZ_CHECK(!QFileInfo::exists(path), "a damaged file is moved aside");
        FUZZ_CHECK(aside.size() == 1, "one file moved aside");
        FUZZ_CHECK(fuzz::readFile(dir + u'/' + aside.first()) == bytes, "moved aside byte for byte");
    } else {
        if (parsed == regfile::Parse::Damaged) {
            FUZZ_CHECK(notice.contains(QStringLiteral("could not be read (line ")), "damaged lines are reported");
            FUZZ_CHECK(aside.size() == 1, "one copy kept aside");
            FUZZ_CHECK(fuzz::readFile(dir + u'/' + aside.first()) == bytes, "copied aside byte for byte");
            // Repaired: what is there now reads whole, as what could be read.
            regtree::Tree repaired;
            // Read from disk before any value is set, which shows that the repair came from
            // opening the store and not from a later write.
            FUZZ_CHECK(regfile::parse(fuzz::readFile(path), repaired) == regfile::Parse::Clean,
                       "the repaired file reads whole");
            FUZZ_CHECK(sameTree(repaired, tree), "the repaired file holds what could be read");
        } else {
            FUZZ_CHECK(notice.isEmpty(), "no notice for a good file");
            FUZZ_CHECK(aside.isEmpty(), "a good file is not copied");
        }
        int seen = 0;
        for (const regtree::Key &key : tree.keys()) {
            // The store serves one hive, so keys of others cannot be opened through it. They still
            // count below, where every key of the tree must survive the write. Both sides go
            // through fold(), as the file may spell the hive differently.
            if (regtree::fold(key.parts.first()) != regtree::fold(kHive))
                continue;
            // Drops the hive: HKEY_CURRENT_USER, A, B becomes "A\B". The hive's own key gives an
            // empty path.
            const QString keyPath = key.parts.mid(1).join(u'\\');
            FUZZ_CHECK(store.openKey(keyPath), "a key of the file opens");
            for (const regtree::Value &v : key.values) {
                FUZZ_CHECK(store.getValue(keyPath, v.name) == v.data, "value data as parsed");
                const auto info = store.queryValue(keyPath, v.name);
                FUZZ_CHECK(info && info->type == v.type && info->size == std::uint32_t(v.data.size()),
                           "value type and size as parsed");
                // Keeps large files quick. The count runs over all keys, but the break leaves only
                // the current one: later keys are still opened, and the first value of each is
                // still compared.
                if (++seen > 64)
                    break;
            }
        }
    }

    // Runs in all three cases. After a file that was no export, the path is gone and the store has
    // to write a new file.
    const QString mine = QStringLiteral("Software\\Quadview\\Fuzz");
    // The length is given so that the array is built from exactly four bytes, the size of a
    // REG_DWORD, which is the type 4 set below.
    const QByteArray four("\x01\x02\x03\x04", 4);
    FUZZ_CHECK(store.createKey(mine), "createKey");
    FUZZ_CHECK(store.setValue(mine, QStringLiteral("Checked"), 4, four), "setValue");
    FUZZ_CHECK(store.getValue(mine, QStringLiteral("Checked")) == four, "value reads back");

    regtree::Tree after;
    QList<regfile::Damage> damage;
    // Read from the file and parsed afresh, so what is checked is what reached the disk, not what
    // the store holds in memory.
    const QByteArray written = fuzz::readFile(path);
    if (regfile::parse(written, after, &damage) != regfile::Parse::Clean) {
        show("written", written);
        std::fprintf(stderr, "%s\n", qPrintable(regfile::describe(damage)));
        FUZZ_CHECK(false, "the written file parses");
    }
    const QStringList minePath = QStringList{kHive} + mine.split(u'\\');
    const regtree::Key *mineKey = after.find(minePath);
    FUZZ_CHECK(mineKey, "new key written");
    const regtree::Value *checked = regtree::Tree::value(*mineKey, QStringLiteral("Checked"));
    FUZZ_CHECK(checked && checked->type == 4 && checked->data == four, "new value written");
    // Nothing was read from such a file, so there are no old keys or values to look for.
    if (parsed == regfile::Parse::NotAnExport)
        return;
    // The path of mine has three parts, so a file without "Software" gains three keys, and one
    // that has it gains two at most.
    FUZZ_CHECK(after.keys().size() <= tree.keys().size() + 3, "no keys beyond the new ones");
    for (const regtree::Key &key : tree.keys()) {
        const regtree::Key *now = after.find(key.parts);
        FUZZ_CHECK(now, "every key kept");
        const bool isMine = regtree::fold(key.parts) == regtree::fold(minePath);
        for (const regtree::Value &v : key.values) {
            // This value was just overwritten, so if the input had one of that name its old data
            // is rightly gone.
            if (isMine && regtree::fold(v.name) == regtree::fold(QStringLiteral("Checked")))
                continue;
            const regtree::Value *kept = regtree::Tree::value(*now, v.name);
            FUZZ_CHECK(kept && kept->type == v.type && kept->data == v.data, "every value kept");
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));

    // Holds for any bytes, not just valid UTF-8: what does not decode must still come back
    // unchanged, or damaged text could not be kept byte for byte.
    FUZZ_CHECK(regfile::utf16ToUtf8(regfile::utf8ToUtf16(bytes)) == bytes, "UTF-8 through UTF-16 and back");

    // Whatever could be read of any text, damaged lines skipped, must
    // format and read back whole.
    regtree::Tree tree;
    QList<regfile::Damage> damage;
    const regfile::Parse parsed = regfile::parse(bytes, tree, &damage);
    // Clean and an empty list must go together, since callers may go by either one.
    FUZZ_CHECK((parsed == regfile::Parse::Clean) == damage.isEmpty(), "damage listed exactly when found");
    for (const regfile::Damage &d : damage)
        FUZZ_CHECK(d.line >= 1 && !d.what.isEmpty(), "each damaged line named with its reason");
    if (parsed == regfile::Parse::NotAnExport) {
        FUZZ_CHECK(tree.keys().isEmpty(), "nothing read from what is no export");
    } else {
        // Goes from tree to text, to a second tree and to a second text. Equal trees show that
        // nothing was lost, and equal texts that writing is stable, so a file saved again without
        // changes stays the same.
        const QByteArray text = regfile::format(tree);
        checkLayout(text);
        regtree::Tree again;
        QList<regfile::Damage> formattedDamage;
        if (regfile::parse(text, again, &formattedDamage) != regfile::Parse::Clean) {
            show("formatted", text);
            std::fprintf(stderr, "%s\n", qPrintable(regfile::describe(formattedDamage)));
            FUZZ_CHECK(false, "formatted text parses whole");
        }
        const QByteArray textAgain = regfile::format(again);
        if (!sameTree(tree, again) || textAgain != text) {
            show("formatted", text);
            show("formatted again", textAgain);
            FUZZ_CHECK(false, "format and parse give the same tree");
        }
    }

    // The store writes and syncs files: only now and then.
    if (hash(bytes) % 8 == 0)
        driveStore(bytes, parsed, tree);
    // The store run above depends only on a hash of the bytes, about one input in eight, so an
    // input that fails there does so again when it is replayed.
    return 0;
}
