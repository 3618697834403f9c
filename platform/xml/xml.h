// A small XML reader: a parsed document as a tree of elements with their names and texts.
//
//   std::string why;
//   if (auto doc = engine::ParseXml(body, &why)) for (const auto& child : doc->root.children) ...
//
// Parsing never crashes on any input; text that is not well-formed XML gives nothing, with the reason.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

struct XmlElement {
    std::string name;
    std::string text;  ///< the element's own text (its first text child), empty when none
    std::vector<XmlElement> children;

    /// The first child element of this name; null when none.
    const XmlElement* Child(std::string_view childName) const;
};

struct XmlDocument {
    XmlElement root;
    /// The first element of this name anywhere in the document, the root included (document order).
    const XmlElement* FindFirst(std::string_view name) const;
};

struct XmlLimits {
    std::size_t maxBytes = 1024 * 1024;  ///< longer text is refused unread
    int maxDepth = 64;                   ///< deeper nesting is refused
};

std::optional<XmlDocument> ParseXml(std::string_view text, const XmlLimits& limits = {},
                                    std::string* error = nullptr);

}  // namespace engine
