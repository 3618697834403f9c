// The scene data the power-ups need, made when the main scene is built: the worn model templates with their
// placement records per character body (content/characters/item_bodies.json), their coin pullers, the
// hoverboard template, the two timer-bar templates, the bonus road's full-screen backdrop, and the
// character's power-up component and bones.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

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

/// Reads the placement records from `json` and makes the templates, linking them into the game state, and
/// one board template per board of the catalogue `catalogueJson` (Modules::listSkisUse, catalogue order);
/// `canvas` receives the backdrop (none: no backdrop), each of `heroes` (character templates) the power-up
/// component, its body code, the first board and the skeleton's bones from `skeletonJson` when it has none.
/// Malformed records are reported and skipped; never throws.
SetupResult Build(engine::World& world, std::string_view json, std::string_view skeletonJson,
                  std::string_view catalogueJson, engine::Transform* canvas,
                  const std::vector<engine::GameObject*>& heroes);
/// The same from the content folder (characters/item_bodies.json, skeleton.json, catalogue.json).
SetupResult Load(engine::World& world, const std::filesystem::path& contentRoot, engine::Transform* canvas,
                 const std::vector<engine::GameObject*>& heroes);

}  // namespace power_ups
