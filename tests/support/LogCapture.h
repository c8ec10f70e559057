// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QString>
#include <QStringList>

namespace support {

// Switches log categories on while it lives and records every message they
// give, from any thread, as "category: message". One at a time.
class LogCapture final {
public:
    explicit LogCapture(const QString &rules = QStringLiteral("quadview.*.debug=true"));
    ~LogCapture();
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    QStringList lines() const;
    // The lines of one category that contain every one of `parts`.
    QStringList matching(const QString &category, const QStringList &parts) const;
    void clear();
};

} // namespace support
