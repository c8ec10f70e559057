// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "platform/ui/ErrorBox.h"

#include <QObject>

// Every handler is connected through here, so that it runs inside the guard
// of ErrorBox.h: an error it raises is shown and ends only that handler. The
// connection belongs to the receiver and dies with it, so a destroyed
// receiver is never called.
namespace ui {

template <class Sender, class Signal, class Receiver, class... Args>
QMetaObject::Connection connect(const Sender *sender, Signal signal, Receiver *receiver,
                                void (Receiver::*handler)(Args...))
{
    return QObject::connect(sender, signal, receiver,
                            [receiver, handler](Args... args) { guarded([&] { (receiver->*handler)(args...); }); });
}

} // namespace ui
