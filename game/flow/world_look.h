// What the drawn game looks like: models on the track's objects and on the characters, the cameras, the
// sky, the light, the fog and the bend of the world. Applied to a scene once it is built.
#pragma once

namespace engine {
class ModelLibrary;
class World;
}  // namespace engine

namespace colour_blind {
/// What a barrier part's marks tell in the colour-blind look.
enum class Mark { jumpOver, rollUnder, keepOut };
/// The mark of a part whose bottom and top stand this high above the road: one held up off the road is
/// rolled under, a low one jumped over, and a tall one (a car, a wall) kept out of.
Mark MarkFor(float bottom, float top);
/// Name of the objects that hold the marks (shown while the colour-blind look is on).
inline constexpr const char* kMarks = "ColorBlindMarks";
}  // namespace colour_blind

/// Gives every object of the world (templates and pools included) its drawn look; objects that already
/// have one are left alone, so it can run again after more objects were made.
void ApplyWorldLook(engine::World& world, const engine::ModelLibrary& models);
