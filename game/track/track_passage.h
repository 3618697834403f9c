// The proof that the track can always be run: a model of the default character as it moves (lane changes,
// jumps and rolls taking their real time and height at each game speed, the state of one carried into the
// next) played through every piece with every draw of its barriers, and through every seam between two
// pieces that can follow each other in a track scene (alternates included), with the barriers that drive
// swept along their whole path, across pieces.
#pragma once

#include <string>
#include <vector>

#include "game/track/track_content.h"

namespace track_content {

/// How the default character moves (its tuning as HeroController runs it).
struct RunnerMotion {
    float laneSpeed = 12;  ///< units per second sideways (numSpeedAct × speedMoveLeftRight)
    float riseSpeed = 13;  ///< jump rise at take-off, units per second (numSpeedAct × speedJumpNormal)
    float riseSlowPerFrame = 0.01f;  ///< the rise's divisor grows by this every frame...
    float riseSlowMax = 1.5f;        ///< ...up to this
    float jumpHeight = 5;            ///< above the take-off point
    float hoverSeconds = 0.2f;       ///< wait at the top of a jump
    float fallPush = 14;             ///< downward speed per unit of game speed as a fall begins
    float rollPush = 40;             ///< the same for a roll in the air
    float rollSeconds = 0.8f;        ///< a roll keeps the body low this long
    float gravity = 9.81f;
    float bodyDepth = 0.5f;          ///< half the body's depth along z
    float frameSeconds = 1.0f / 60;  ///< the model's step is about one frame
    /// Commands are given at most this often (a player's swipes are no closer; fewer moments to try keep
    /// the walk small, and a way found with fewer is a way all the same).
    float commandSeconds = 0.05f;
    float startSpeed = 0.78f;  ///< game speed at the start of a run
    float topSpeed = 1.5f;     ///< the cap
    int speedSamples = 5;      ///< game speeds checked, evenly from the start to the cap
    float physicsStepsPerSecond = 50;
};

/// A solid of a laid stretch of track, in the stretch's own z (the first piece starts at 0).
struct PassageSolid {
    float x0, x1, y0, y1, z0, z1;
    bool wedge = false;  ///< a ramp rising towards +z from y0 to y1
    bool slow = false;   ///< a stumble, not a crash
    float drive = 0;     ///< z moved per unit the runner travels once it drives (negative: towards it)
    float trigger = 0;   ///< the runner's z at which it sets off
    std::string what;
    float TopAt(float z) const;
};

/// What one walk through a stretch found.
struct PassageRun {
    bool passable = true;
    float blockedAt = 0;     ///< z of the stretch where no way was left
    std::string blockers;    ///< what stopped the ways there
    float convergedAt = -1;  ///< z from which the walk was the one it was compared with
};

/// The finding of the whole check.
struct PassageReport {
    std::vector<Problem> problems;
    float margin = 0;  ///< units every blocking solid could grow at both ends and leave a way through
    float marginSpeed = 0;
    std::string marginWhere;  ///< the piece or the pair of pieces where it is smallest
    int cases = 0;            ///< stretches walked (piece or pair, draw, speed)
};

/// Every combination of barrier draws a piece can stand with, as the ids standing (items and coin rows
/// left out); at most `limit`, more than that returns limit + 1 entries.
std::vector<std::vector<const PlacedDef*>> BarrierDraws(const PieceDef& piece, size_t limit);

/// The solids of a piece centred at z 0 with every barrier of it placed, alternates included; each is named
/// "'<code>' <what>".
std::vector<PassageSolid> AllSolidsOf(const TrackContent& content, const PieceDef& piece);

/// The whole proof over the content's pieces and track scenes.
PassageReport CheckPassage(const TrackContent& content, const RunnerMotion& motion = {});

}  // namespace track_content
