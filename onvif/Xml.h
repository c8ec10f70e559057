// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QByteArrayView>
#include <QList>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace onvif {

// A camera's XML answer as a small tree: what the SOAP readers look into.
// Names are matched by local name, and by namespace where two services
// share a name.
struct Element {
    QString ns;                                    // namespace URI
    QString name;                                  // local name
    QString text;                                  // the element's own text, trimmed
    QList<std::pair<QString, QString>> attributes; // local name, value
    std::vector<Element> children;

    const Element *child(QStringView localName) const;
    const Element *child(QStringView nameSpace, QStringView localName) const;
    // The text of the descendant reached by these local names; empty when
    // there is none.
    QString textAt(std::initializer_list<QStringView> path) const;
    QString attribute(QStringView localName) const;
};

// An answer is read whole or not at all: nullopt when it is no well-formed
// XML, declares a DTD (entity expansion) or goes deeper or wider than any
// camera's answer does.
std::optional<Element> parseXml(QByteArrayView bytes);

inline constexpr int kMaxXmlDepth = 48;
inline constexpr int kMaxXmlElements = 50000;

} // namespace onvif
