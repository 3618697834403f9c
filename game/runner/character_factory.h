// Character templates from their data files (content/characters/*.json): the runner's tuning values, its
// body collider, ray point, rigid body, layer and clips. The format is described in
// content/characters/README.md.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace engine {
class AnimationLibrary;
class GameObject;
class World;
}  // namespace engine

struct CharacterLoadResult {
    engine::GameObject* hero = nullptr;  ///< the template (never active; copy it with World::Instantiate)
    std::string error;                   ///< empty when the template was built
    explicit operator bool() const { return hero != nullptr; }
};

/// Builds a character template from the text of its data file. The clips it names are looked up in
/// `clips` (after loading its clip file, relative to `folder`, when it names one). Anything malformed
/// builds nothing and says what is wrong (also logged); never throws.
CharacterLoadResult CreateCharacterTemplate(engine::World& world, std::string_view json,
                                            engine::AnimationLibrary& clips,
                                            const std::filesystem::path& folder,
                                            std::string_view sourceName = "<text>");
/// The same from a file.
CharacterLoadResult LoadCharacterTemplate(engine::World& world, const std::filesystem::path& file,
                                          engine::AnimationLibrary& clips);
