// Values of the track content that the game cannot run with, put back to playable ones before play.
#pragma once

#include "game/track/track_content.h"

namespace track_content {

/// Replaces every value out of its range (the ranges the content check holds the files to) with its default
/// or the nearest end of its range, one log warning each; the content check still reports the file as it
/// is. Returns how many values were changed.
int KeepPlayable(TrackContent& content);

}  // namespace track_content
