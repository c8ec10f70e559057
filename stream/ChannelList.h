#pragma once

#include <QString>
#include <QStringList>

// The channel list: ordered "name=URL" lines, duplicates allowed. A line's
// name is its text before the first "=", its URL the text after it; a line
// without "=" has the empty name and no URL.
class ChannelList final {
public:
    ChannelList() = default;
    explicit ChannelList(QStringList lines) : m_lines(std::move(lines)) {}

    int count() const { return int(m_lines.size()); }
    bool isEmpty() const { return m_lines.isEmpty(); }
    const QString &line(int index) const { return m_lines.at(index); }
    const QStringList &lines() const { return m_lines; }

    void add(const QString &line) { m_lines.append(line); }
    // Index checked: "List index out of bounds (%d)" when out of range.
    void replace(int index, const QString &line);
    void remove(int index);
    void clear() { m_lines.clear(); }
    // Empties this list and appends every line of `other`, in order.
    void assign(const ChannelList &other) { m_lines = other.m_lines; }

    // The index of the first line that contains "=" and whose name equals
    // `name` in the user's locale without regard to case; -1 when none does.
    int indexOfName(const QString &name) const;
    // The URL of that line; the empty text when there is none.
    QString urlOf(const QString &name) const;

    static QString nameOf(const QString &line);
    static QString urlPart(const QString &line);
    static QString join(const QString &name, const QString &url) { return name + u'=' + url; }

    bool operator==(const ChannelList &other) const { return m_lines == other.m_lines; }

    // The list error for an index that names no line.
    [[noreturn]] static void throwIndexError(int index);

private:
    void checkIndex(int index) const;

    QStringList m_lines;
};
