// What the renderer draws for one object of the track: a primitive shape with a model name and a colour.
// The track's objects are built from data; the renderer picks these up to draw them.
#pragma once

#include <string>

#include "platform/math/math.h"
#include "platform/scene/scene.h"

class TrackModel : public engine::Behaviour<TrackModel> {
public:
    std::string shape = "box";      ///< "box" (unit cube scaled by the object) or "wedge" (ramp rising to +z)
    std::string model;              ///< model name, e.g. "train_body", "coin", "fence_low"
    std::string color = "#808080";  ///< "#rrggbb"
};
