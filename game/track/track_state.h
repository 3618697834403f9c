// Where the track resumes at the next start (saved). Includes only the standard library (see
// game/core/core_state.h).
#pragma once

#include <string>

struct TrackResumeState {
    int indexTypeTerrain = 0;
    int indexRunTerrain = 0;
    float pointRunTerrain = 0;
    float pointHeroTerrain = 0;  ///< also the height of the menu character, camera and chaser
    std::string listCodeTerrain;
};
