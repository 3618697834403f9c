// Builds the track's scene objects from its content: one template per piece (ground, scenery, barriers,
// items, coin rows and their alternates, with colliders on the track's layers), the piece pool, and the
// track controller's settings.
#pragma once

#include "game/track/track_content.h"
#include "platform/audio/audio.h"
#include "platform/scene/scene.h"

class TerrainController;

namespace track_content {

struct BuildOptions {
    engine::AudioClipId horn;  ///< the trains' horn
    bool colliders = true;     ///< false builds the objects without physics (tools, measurements)
};

/// The template of one piece.
engine::GameObject* BuildPieceTemplate(engine::World& world, const TrackContent& content,
                                       const PieceDef& piece, const BuildOptions& options);
/// The pool object "PoolTerrains" with a template for every piece and the track scenes' code lists; kept
/// across scene loads and linked as Modules::poolTerrains. The copies are made once CallStart runs.
engine::GameObject* BuildPool(engine::World& world, const TrackContent& content, const BuildOptions& options);
/// Gives the controller the track scenes' kinds, its window sizes and its speed settings.
void ApplyController(TerrainController& controller, const TrackContent& content);

}  // namespace track_content
