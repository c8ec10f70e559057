// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/support/LogCapture.h"

#include <QLoggingCategory>
#include <QMutex>
#include <QMutexLocker>

namespace support {

namespace {

// Shared with the handler, which may run on any thread at any time.
QMutex g_mutex;
bool g_active = false;
QStringList g_lines;
QtMessageHandler g_previous = nullptr;

// While a capture is active, messages are kept here and not passed on; otherwise they go to the
// handler installed before.
void record(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    QMutexLocker lock(&g_mutex);
    if (!g_active) {
        // Released first, so other threads that log do not wait for the previous handler.
        lock.unlock();
        if (g_previous)
            g_previous(type, context, message);
        return;
    }
    g_lines.append(QString::fromLatin1(context.category ? context.category : "default") + QStringLiteral(": ")
                   + message);
}

} // namespace

LogCapture::LogCapture(const QString &rules)
{
    {
        QMutexLocker lock(&g_mutex);
        Q_ASSERT(!g_active);
        g_active = true;
        g_lines.clear();
    }
    // Installed after g_active is set and before the rules, so the messages those rules switch on
    // are recorded from the first.
    g_previous = qInstallMessageHandler(record);
    QLoggingCategory::setFilterRules(rules);
}

// Undoes the constructor in reverse; a record() call that gets the lock after g_active falls
// forwards its message to g_previous.
LogCapture::~LogCapture()
{
    QLoggingCategory::setFilterRules(QString());
    qInstallMessageHandler(g_previous);
    QMutexLocker lock(&g_mutex);
    g_active = false;
    g_lines.clear();
}

// Returns a copy made under the lock, which later messages do not change.
QStringList LogCapture::lines() const
{
    QMutexLocker lock(&g_mutex);
    return g_lines;
}

QStringList LogCapture::matching(const QString &category, const QStringList &parts) const
{
    QStringList out;
    // The colon ends the category, so "a.b" does not match lines of "a.b.c".
    const QString prefix = category + QStringLiteral(": ");
    for (const QString &line : lines()) {
        if (!line.startsWith(prefix))
            continue;
        // Stays true for an empty `parts`, which gives every line of the category.
        bool all = true;
        for (const QString &part : parts)
            all = all && line.contains(part);
        if (all)
            out.append(line);
    }
    return out;
}

void LogCapture::clear()
{
    QMutexLocker lock(&g_mutex);
    g_lines.clear();
}

} // namespace support
