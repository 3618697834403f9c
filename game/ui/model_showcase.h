// Characters shown in a menu picture: a copy of a character kept from play, on a layer of its own, and a
// camera that draws only that layer into a picture a RawImage shows. The character page's turning showcase
// and the race's result model both stand this way.
#pragma once

#include <cstdint>
#include <string>

#include "platform/math/math.h"
#include "platform/scene/scene.h"

class HeroController;
namespace engine {
class Camera;
}

namespace model_showcase {

/// The character template of `Modules::listHeroUse` with the code `code` and its place in that list
/// (`index`, when given); null when there is none.
const HeroController* FindCharacter(const std::string& code, int* index = nullptr);

/// Puts `object` and everything under it on `layer`.
void SetLayerDeep(engine::GameObject& object, int layer);

/// A camera named `name` under `parent` at `localPosition` (looking along the parent's forward) that draws
/// only `layer` into a picture of `width` × `height` pixels, on a clear background.
engine::Camera* MakeCamera(engine::World& world, engine::Transform& parent, const char* name,
                           engine::Vector3 localPosition, int width, int height, int layer);

/// The picture `camera` draws into, as a RawImage texture id (0: none).
uint32_t PictureOf(const engine::Camera& camera);

/// A copy of `hero` named `name` under `parent` (kept at its local placement), kept from play: no body,
/// no collider, no shadow. Inactive; the caller places it and shows it.
engine::GameObject* CopyCharacter(engine::World& world, const HeroController& hero, engine::Transform& parent,
                                  const char* name);

}  // namespace model_showcase
