// Shared by the UI sources: the process-wide registry (enabled canvases, event systems, and the enabled UI
// components of each object, so that hot paths look components up without casts), cached rectangle
// look-ups, property-name matching for animated floats, and UTF-8 helpers.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/ui/ui.h"

namespace engine::ui::detail {

/// The active and enabled UI components of one object (components add and remove themselves in
/// OnEnable / OnDisable).
struct ObjectEntry {
    std::vector<RectTransform*> rects;
    std::vector<Graphic*> graphics;
    std::vector<RectMask*> masks;
    std::vector<CanvasGroup*> groups;
    std::vector<LayoutElement*> layoutElements;
    std::vector<LayoutGroup*> layoutGroups;
    std::vector<ContentSizeFitter*> fitters;
    bool Empty() const {
        return rects.empty() && graphics.empty() && masks.empty() && groups.empty() &&
               layoutElements.empty() && layoutGroups.empty() && fitters.empty();
    }
};

struct Registry {
    std::vector<Canvas*> canvases;  ///< enabled canvases (all worlds) in the order they were enabled
    std::vector<EventSystem*> eventSystems;
    std::unordered_map<const GameObject*, ObjectEntry> objects;
    std::vector<Component*> layout;  ///< enabled layout groups and content size fitters
    /// Bumped whenever a RectTransform or Canvas is made or destroyed (invalidates cached look-ups).
    uint64_t structureGeneration = 1;
    /// Bumped whenever an element's anchors or sizeDelta change (invalidates cached sizes).
    uint64_t sizeGeneration = 1;
    std::vector<Canvas*> roots;  ///< scratch of Canvas::UpdateAll (keeps its room from frame to frame)
    bool updatingAll = false;
};
Registry& GetRegistry();

inline const ObjectEntry* FindEntry(const GameObject& o) {
    auto& m = GetRegistry().objects;
    auto it = m.find(&o);
    return it == m.end() ? nullptr : &it->second;
}

template <class T>
void Enlist(const GameObject& o, std::vector<T*> ObjectEntry::*list, T* c) {
    auto& v = GetRegistry().objects[&o].*list;
    if (std::find(v.begin(), v.end(), c) == v.end()) v.push_back(c);
}

template <class T>
void Delist(const GameObject& o, std::vector<T*> ObjectEntry::*list, T* c) {
    auto& m = GetRegistry().objects;
    auto it = m.find(&o);
    if (it == m.end()) return;
    // The entry stays while the object lives, empty or not: an object switched off and on again (a kept
    // copy) finds its lists with their room. Forget drops it when the object's components go.
    std::erase(it->second.*list, c);
}

/// Drops the entry of `o` once its lists are empty (from the UI components' OnDestroy).
inline void Forget(const GameObject& o) {
    auto& m = GetRegistry().objects;
    auto it = m.find(&o);
    if (it != m.end() && it->second.Empty()) m.erase(it);
}

/// The RectTransform of a component's own object, looked up again only after the structure changed.
RectTransform* OwnRect(const Component& c, RectTransform*& rect, uint64_t& generation);

/// A world point in an element's own space, from its current Transform (no syncing); false when the
/// element is degenerate (zero scale).
bool WorldPointToLocal(const RectTransform& rt, Vector3 world, Vector2& local);

/// True when `property` is `name` or "<typeName>.<name>".
inline bool IsProperty(std::string_view property, std::string_view typeName, std::string_view name) {
    if (property == name) return true;
    return property.size() == typeName.size() + 1 + name.size() && property.starts_with(typeName) &&
           property[typeName.size()] == '.' && property.ends_with(name);
}

inline float Component2(Vector2 v, int axis) {
    return axis == 0 ? v.x : v.y;
}
inline void SetComponent2(Vector2& v, int axis, float value) {
    (axis == 0 ? v.x : v.y) = value;
}

/// The active and enabled CanvasGroups above `object` (nearest first, its own included), stopping after
/// one that ignores its parents.
template <class Fn>
void ForEachGroup(const GameObject& object, Fn&& fn) {
    for (const Transform* t = &object.transform(); t; t = t->Parent()) {
        const ObjectEntry* e = FindEntry(*t->gameObject());
        if (!e) continue;
        bool stop = false;
        for (CanvasGroup* g : e->groups) {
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
