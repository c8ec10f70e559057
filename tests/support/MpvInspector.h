// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "pane/MpvPlayer.h"

#include <QString>

#include <clocale>
#include <mpv/client.h>

// Blocking reads of a player's libmpv state, for tests only: the program
// never reads libmpv from its GUI thread, which also draws for libmpv.
namespace inspect {

inline QString property(const MpvPlayer &player, const char *name)
{
    char *value = mpv_get_property_string(player.core().handle(), name);
    if (!value)
        return QString();
    const QString out = QString::fromUtf8(value);
    mpv_free(value);
    return out;
}

inline bool mute(const MpvPlayer &player)
{
    int flag = 0;
    return mpv_get_property(player.core().handle(), "mute", MPV_FORMAT_FLAG, &flag) >= 0 && flag;
}

// libmpv starts only under the C numeric locale; the program sets it in
// main(), a test that makes players sets it here.
inline void useCNumericLocale()
{
    std::setlocale(LC_NUMERIC, "C");
}

} // namespace inspect
