// How varied the track is: the pieces a runner meets over a stretch of play laid as the track controller
// lays them (the scene's order, alternate pieces by `percentRan`, every barrier, item and coin row by its
// `percentShow` and alternates), the speed rising as in a run, a new track scene after a balloon.
#pragma once

#include <cstdint>

#include "game/track/track_content.h"

namespace track_content {

struct VarietyFigures {
    int pieces = 0;          ///< pieces met
    int distinct = 0;        ///< different pieces-and-draws among them
    int longestRepeat = 0;   ///< pieces in the longest run of pieces-and-draws that comes again exactly
    float repeatLength = 0;  ///< its length in units
    int sceneChanges = 0;
    float distance = 0;
};

/// One run of `seconds` of play without a crash from the start of scene 0, drawn with `seed`. A balloon
/// that stands is taken one time in `balloonTakenOneIn` (the runner is in its lane about a third of the
/// time).
VarietyFigures MeasureVariety(const TrackContent& content, uint64_t seed, float seconds = 600,
                              int balloonTakenOneIn = 3);

}  // namespace track_content
