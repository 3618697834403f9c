// The scene data the power-ups need, made when the main scene is built: the worn model templates with their
// placement records per character body (content/characters/item_bodies.json), their coin pullers, the
// hoverboard template, the two timer-bar templates, the bonus road's full-screen backdrop, and the
// character's power-up component and bones.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace engine {
class GameObject;
class Transform;
class World;
}  // namespace engine

namespace power_ups {

struct SetupResult {
    int templates = 0;  ///< worn model templates made
    std::string error;  ///< empty when the records were read
};

/// Reads the placement records from `json` and makes the templates, linking them into the game state;
/// `canvas` receives the backdrop (none: no backdrop), `hero` (a character template) the power-up
/// component, its body code, its board and the skeleton's bones from `skeletonJson` when it has none.
/// Malformed records are reported and skipped; never throws.
SetupResult Build(engine::World& world, std::string_view json, std::string_view skeletonJson,
                  engine::Transform* canvas, engine::GameObject* hero);
/// The same from the content folder.
SetupResult Load(engine::World& world, const std::filesystem::path& contentRoot, engine::Transform* canvas,
                 engine::GameObject* hero);

}  // namespace power_ups
