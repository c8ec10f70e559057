// SPDX-License-Identifier: GPL-2.0-or-later
#include "onvif/Xml.h"

#include <QXmlStreamReader>

namespace onvif {

// Looks at direct children only, and the first match in document order wins. The pointer leads
// into this element's own vector, so it holds only while the tree lives unchanged.
const Element *Element::child(QStringView localName) const
{
    for (const Element &c : children) {
        if (c.name == localName)
            return &c;
    }
    return nullptr;
}

const Element *Element::child(QStringView nameSpace, QStringView localName) const
{
    for (const Element &c : children) {
        if (c.name == localName && c.ns == nameSpace)
            return &c;
    }
    return nullptr;
}

// Takes the first match at each step and never goes back: for the path a, b it is empty when the
// first a has no b, even if a second a has one.
QString Element::textAt(std::initializer_list<QStringView> path) const
{
    const Element *at = this;
    for (const QStringView name : path) {
        at = at->child(name);
        if (!at)
            return {};
    }
    return at->text;
}

QString Element::attribute(QStringView localName) const
{
    for (const auto &[name, value] : attributes) {
        if (name == localName)
            return value;
    }
    return {};
}

std::optional<Element> parseXml(QByteArrayView bytes)
{
    QXmlStreamReader reader(bytes.toByteArray());
    // Nothing in a SOAP answer needs entities of its own; refusing the DTD
    // keeps a hostile camera from expanding them.
    reader.setEntityResolver(nullptr);
    Element root;
    // These pointers survive the growth of `children`: a vector gains an element only while its
    // owner is the innermost open one, when its earlier children are closed and no longer listed
    // here.
    std::vector<Element *> open; // the path from the root to the element being read
    std::vector<QString> texts;  // the text gathered for each open element
    int elements = 0;
    bool seenRoot = false;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::DTD: return std::nullopt;
        case QXmlStreamReader::StartElement: {
            // The size is that of the path above the new element, so 48 nested levels pass and the
            // 49th is refused.
            if (++elements > kMaxXmlElements || int(open.size()) >= kMaxXmlDepth)
                return std::nullopt;
            Element *e = nullptr;
            if (open.empty()) {
                if (seenRoot)
                    return std::nullopt;
                seenRoot = true;
                e = &root;
            } else {
                e = &open.back()->children.emplace_back();
            }
            e->ns = reader.namespaceUri().toString();
            e->name = reader.name().toString();
            for (const QXmlStreamAttribute &a : reader.attributes())
                e->attributes.append({a.name().toString(), a.value().toString()});
            open.push_back(e);
            texts.emplace_back();
            break;
        }
        case QXmlStreamReader::EndElement:
            // Trimmed only once whole: pieces on both sides of a child element are joined, so
            // a<b/>c gives "ac".
            open.back()->text = texts.back().trimmed();
            open.pop_back();
            texts.pop_back();
            break;
        case QXmlStreamReader::Characters:
            if (!texts.empty())
                texts.back() += reader.text();
            break;
        default: break;
        }
    }
    // An error ends the loop too, as with an answer cut short; the part read until then is dropped
    // here.
    if (reader.hasError() || !seenRoot)
        return std::nullopt;
    return root;
}

} // namespace onvif
