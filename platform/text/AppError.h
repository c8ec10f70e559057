// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QString>
#include <stdexcept>

// The one error type of the program: a message for the user's error box and
// the name of the kind of failure, which only the last-chance report shows.
class AppError final : public std::runtime_error {
public:
    // Not inlined, so that the return address is the code that raised it.
    [[gnu::noinline]] explicit AppError(const QString &message, const char *kind = "Exception")
        : std::runtime_error(message.toStdString()), m_message(message), m_kind(kind),
          m_where(__builtin_return_address(0))
    {
    }

    QString message() const { return m_message; }
    const char *kind() const { return m_kind; }
    // Where in the program it was raised.
    const void *where() const { return m_where; }

private:
    QString m_message;
    const char *m_kind;
    const void *m_where;
};
