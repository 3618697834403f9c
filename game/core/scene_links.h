// The game state's links to scene objects, by name: the list that the wiring checks walk, and a checked read
// that logs an empty link once instead of letting its reader skip its work without a word.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "game/core/modules.h"

/// Who sets a link of the game state, and so whether an empty one is a fault.
enum class LinkSetBy : uint8_t {
    StartScene,  ///< the start scene (the resource list); kept across the load of the main scene
    MainScene,   ///< the main scene as it is built (pages, run display, templates, effects)
    FirstReset,  ///< the main page's reset before the first run (the character of the run)
    Later,       ///< a page or service that is not built yet: empty on purpose until then
    Optional,    ///< only sometimes there (the frame-rate display)
};

struct SceneLinkInfo {
    std::string_view name;  ///< the field's name in Modules
    Ref<GameObject>* link;
    LinkSetBy setBy;
};

/// Every Ref<GameObject> field of Modules, in the order Modules declares them.
std::span<const SceneLinkInfo> SceneLinks();

/// The name of a Modules link field ("?" for a Ref that is not one).
std::string_view SceneLinkName(const Ref<GameObject>& link);

/// The object of a game-state link. An empty link that should be set (see LinkSetBy) is logged as a warning
/// once per link name and reader, with the reader's object path; the result is then null and the caller
/// skips its work as before.
GameObject* Linked(const Ref<GameObject>& link, const engine::Component* reader = nullptr);
