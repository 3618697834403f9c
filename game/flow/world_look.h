// What the drawn game looks like: models on the track's objects and on the characters, the cameras, the
// sky, the light, the fog and the bend of the world. Applied to a scene once it is built.
#pragma once

namespace engine {
class ModelLibrary;
class World;
}  // namespace engine

/// Gives every object of the world (templates and pools included) its drawn look; objects that already
/// have one are left alone, so it can run again after more objects were made.
void ApplyWorldLook(engine::World& world, const engine::ModelLibrary& models);
