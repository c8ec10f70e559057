// SPDX-License-Identifier: GPL-2.0-or-later
// store_probe channel EXE CONFIGFOLDER: prints the channel file chosen.
// store_probe notice SETTINGSFILE: prints the settings file's start-up notice.
// For the tests that need a folder nobody may write, which only a process
// of its own can be given.

#include "platform/registry/FileRegistryStore.h"
#include "settings/Settings.h"

#include <cstdio>

int main(int argc, char **argv)
{
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    QString out;
    if (mode == u"channel" && argc == 4) {
        out = settings::chooseChannelFile(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    } else if (mode == u"notice" && argc == 3) {
        FileRegistryStore store(QString::fromLocal8Bit(argv[2]));
        out = Settings(store, QString()).takeRecoveryNotice();
    } else {
        std::fputs("usage: store_probe channel EXE CONFIGFOLDER | notice SETTINGSFILE\n", stderr);
        return 64;
    }
    std::fputs(out.toLocal8Bit().constData(), stdout);
    return 0;
}
