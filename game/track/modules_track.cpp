// The track's operation of the game state: storing the resume point of a run.
#include <cmath>

#include "game/core/modules.h"
#include "game/track/terrain_controller.h"

// Takes the resume point from the track of the current world; without a world or a track the
// stored point stays untouched.
void Modules::UpdateIndexRunTerrain() {
    engine::World* world = engine::World::Current();
    TerrainController* track = world ? world->FindObjectOfType<TerrainController>() : nullptr;
    if (!track) return;
    PointRunTerrain point = track->GetPointRunTerrain();
    // A negative rounded position means no point to store. Leaving before the first assignment
    // keeps the previous point whole.
    if (engine::Mathf::RoundToInt(point.position) < 0) return;
    indexTypeTerrain = engine::Mathf::RoundToInt(point.scene);
    indexRunTerrain = engine::Mathf::RoundToInt(point.position);
    pointRunTerrain = point.z;
    pointHeroTerrain = point.ground;
    listCodeTerrain = track->listCodeTerrain;
    SaveIndexTypeTerrain();
    SaveIndexRunTerrain();
    SavePointRunTerrain();
    SavePointHeroTerrain();
    SaveCodeRunTerrain();
}
