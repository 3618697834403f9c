// The changing lamp of a traffic light laid with a track piece, for builders that cannot see the renderer's
// types.
#pragma once

#include "platform/math/math.h"

namespace engine {
class GameObject;
}

/// Makes `lamp` a traffic light's lamp: a ChangeLightFence with red, green and (when `yellow`) yellow lamp
/// materials, changing after `timeChange` seconds.
void MakeTrafficLamp(engine::GameObject& lamp, bool yellow, engine::Vector2 timeChange);
