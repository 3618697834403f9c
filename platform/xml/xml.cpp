#include "platform/xml/xml.h"

#include <tinyxml2.h>

namespace engine {
namespace {

bool Copy(const tinyxml2::XMLElement& from, XmlElement& to, int depth, int maxDepth) {
    if (depth > maxDepth) return false;
    to.name = from.Name() ? from.Name() : "";
    if (const char* text = from.GetText()) to.text = text;
    for (const tinyxml2::XMLElement* child = from.FirstChildElement(); child;
         child = child->NextSiblingElement()) {
        to.children.emplace_back();
        if (!Copy(*child, to.children.back(), depth + 1, maxDepth)) return false;
    }
    return true;
}

const XmlElement* Find(const XmlElement& at, std::string_view name) {
    if (at.name == name) return &at;
    for (const XmlElement& child : at.children)
        if (const XmlElement* found = Find(child, name)) return found;
    return nullptr;
}

}  // namespace

const XmlElement* XmlElement::Child(std::string_view childName) const {
    for (const XmlElement& child : children)
        if (child.name == childName) return &child;
    return nullptr;
}

const XmlElement* XmlDocument::FindFirst(std::string_view name) const {
    return Find(root, name);
}

std::optional<XmlDocument> ParseXml(std::string_view text, const XmlLimits& limits, std::string* error) {
    auto fail = [&](std::string why) -> std::optional<XmlDocument> {
        if (error) *error = std::move(why);
        return std::nullopt;
    };
    if (text.size() > limits.maxBytes)
        return fail("longer than " + std::to_string(limits.maxBytes) + " bytes");
    tinyxml2::XMLDocument doc;
    if (doc.Parse(text.data(), text.size()) != tinyxml2::XML_SUCCESS)
        return fail(doc.ErrorStr() ? doc.ErrorStr() : "not well-formed");
    const tinyxml2::XMLElement* root = doc.RootElement();
    if (!root) return fail("no root element");
    XmlDocument out;
    if (!Copy(*root, out.root, 1, limits.maxDepth))
        return fail("nested deeper than " + std::to_string(limits.maxDepth));
    return out;
}

}  // namespace engine
