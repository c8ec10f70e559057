// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QObject>
#include <QtGlobal>

namespace support {

// A window's control by its object name. A control that is not there ends
// the test run at once, so a renamed control never goes unnoticed.
template <class T> T *child(const QObject *parent, const char *name)
{
    T *found = parent->findChild<T *>(QString::fromLatin1(name));
    if (!found)
        qFatal("%s has no %s", qPrintable(parent->objectName()), name);
    return found;
}

} // namespace support
