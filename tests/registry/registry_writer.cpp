// SPDX-License-Identifier: GPL-2.0-or-later
// registry_writer FILE PREFIX COUNT
// Waits for FILE.go to appear, then sets COUNT string values PREFIX-<i> in
// Software\Quadview\Shared of the file store, each with its own write.

#include "platform/registry/FileRegistryStore.h"

#include <QFileInfo>
#include <QString>

#include <chrono>
#include <thread>

int main(int argc, char **argv)
{
    if (argc != 4)
        return 64;
    const QString file = QString::fromLocal8Bit(argv[1]);
    const QString prefix = QString::fromLocal8Bit(argv[2]);
    const int count = QString::fromLocal8Bit(argv[3]).toInt();

    for (int waited = 0; !QFileInfo::exists(file + QStringLiteral(".go")); ++waited) {
        if (waited > 20000)
            return 65;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    FileRegistryStore store(file);
    const QString key = QStringLiteral("Software\\Quadview\\Shared");
    if (!store.createKey(key))
        return 1;
    for (int i = 0; i < count; ++i) {
        const QString name = prefix + u'-' + QString::number(i);
        if (!store.setString(key, name, name + QStringLiteral(" value")))
            return 2;
    }
    return 0;
}
