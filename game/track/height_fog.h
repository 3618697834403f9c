// The height fog's reset for callers that do not draw (the fog sits on the world look, not on the camera).
#pragma once

#include "platform/scene/scene.h"

/// Puts the world's height fog and distant city back to their ground values; nothing when it has none.
void ResetHeightFog(engine::World& world);
