// The per-world lists of render components and the world's render settings.
#pragma once

#include <algorithm>
#include <vector>

#include "platform/render/render.h"

namespace engine::detail {

struct RenderWorld {
    std::vector<MeshRenderer*> renderers;  // unordered (swap-removed)
    std::vector<ParticleSystem*> particles;
    std::vector<Camera*> cameras;  // in the order they were enabled
    std::vector<Light*> lights;
    std::vector<CurvedWorld*> curves;
    RenderSettings settings;
    int screenWidth = 480;
    int screenHeight = 800;
};

/// The lists of a world, made on first use (held by a kept, hidden object of that world).
RenderWorld& RenderWorldOf(World& world);
/// The lists of a world if they exist.
RenderWorld* FindRenderWorld(const World& world);

/// Unordered lists: O(1) add and remove through the component's slot.
template <class T>
void AddUnordered(std::vector<T*>& list, T* c) {
    if (c->slot.index >= 0) return;
    c->slot.index = static_cast<int>(list.size());
    list.push_back(c);
}
template <class T>
void RemoveUnordered(std::vector<T*>& list, T* c) {
    int i = c->slot.index;
    if (i < 0 || i >= static_cast<int>(list.size()) || list[static_cast<size_t>(i)] != c) return;
    list[static_cast<size_t>(i)] = list.back();
    list[static_cast<size_t>(i)]->slot.index = i;
    list.pop_back();
    c->slot.index = -1;
}
/// Ordered lists (short): kept in the order of enabling.
template <class T>
void AddOrdered(std::vector<T*>& list, T* c) {
    if (c->slot.index >= 0) return;
    c->slot.index = 0;
    list.push_back(c);
}
template <class T>
void RemoveOrdered(std::vector<T*>& list, T* c) {
    if (c->slot.index < 0) return;
    c->slot.index = -1;
    list.erase(std::remove(list.begin(), list.end(), c), list.end());
}

}  // namespace engine::detail
