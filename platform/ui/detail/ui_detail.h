// Shared by the UI sources: the process-wide lists of enabled canvases and event systems, property-name
// matching for animated floats, and small helpers.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/ui.h"

namespace engine::ui::detail {

/// Enabled canvases (all worlds) in the order they were enabled, and the live event systems.
struct Registry {
    std::vector<Canvas*> canvases;
    std::vector<EventSystem*> eventSystems;
};
Registry& GetRegistry();

/// True when `property` is `name` or "<typeName>.<name>".
inline bool IsProperty(std::string_view property, std::string_view typeName, std::string_view name) {
    if (property == name) return true;
    return property.size() == typeName.size() + 1 + name.size() && property.starts_with(typeName) &&
           property[typeName.size()] == '.' && property.ends_with(name);
}

inline float Component2(Vector2 v, int axis) { return axis == 0 ? v.x : v.y; }
inline void SetComponent2(Vector2& v, int axis, float value) { (axis == 0 ? v.x : v.y) = value; }

/// The CanvasGroups above `object` (nearest first), stopping after one that ignores its parents.
template <class Fn>
void ForEachGroup(const GameObject& object, Fn&& fn) {
    for (const Transform* t = &object.transform(); t; t = t->Parent()) {
        const GameObject* o = t->gameObject();
        bool stop = false;
        for (const auto& c : o->components()) {
            auto* g = dynamic_cast<CanvasGroup*>(c.get());
            if (!g || !g->isActiveAndEnabled()) continue;
            fn(*g);
            stop |= g->ignoreParentGroups;
        }
        if (stop) return;
    }
}

/// Replaces invalid UTF-8 with U+FFFD and drops control characters (keeping '\n' when `keepNewlines`).
std::string CleanUtf8(std::string_view text, bool keepNewlines);
/// Byte length of the first `count` code points of valid UTF-8 `text`.
size_t Utf8PrefixBytes(std::string_view text, size_t count);
size_t Utf8Length(std::string_view text);

}  // namespace engine::ui::detail
