// Counters of the runs played since the program started, for the run report: runs, score and coins,
// distance, stumbles, crashes by kind, revives and the keys they cost.
//
// The run flow counts what it does itself (ends of runs, revives); RunStatsRecorder, a component that sits
// outside the pages, watches the game state for what the character's contacts do (stumbles, crashes) and for
// the distance the track moved.
#pragma once

#include <array>
#include <cstdint>

#include "platform/scene/scene.h"

class TerrainController;

/// Crash kinds as the report names them: the four crashes of a contact, and leaving the world.
enum class CrashKind { front = 0, back = 1, backScene = 2, policeCatch = 3, leftWorld = 4 };

struct RunStats {
    int runs = 0;            ///< runs that ended (game over or home from the pause dialog)
    int64_t lastScore = 0;   ///< rounded score of the last run that ended
    int64_t totalScore = 0;  ///< sum of the rounded scores of every run
    int lastCoins = 0;       ///< coins picked up in the last run
    int64_t totalCoins = 0;
    double distance = 0;           ///< world units the track moved towards the character while playing
    int stumbles = 0;              ///< times the chaser came nearer
    std::array<int, 5> crashes{};  ///< by CrashKind
    int revives = 0;
    int keysSpent = 0;
    int fullScreenAdverts = 0;  ///< full-screen adverts the pacing showed
    /// Rewarded videos watched to the end, and what their rewards paid.
    int rewardedVideos = 0;
    int64_t rewardedCoins = 0;
    int rewardedKeys = 0, rewardedHoverboards = 0;
    int runsAtSpeedCap = 0;  ///< runs whose game speed reached Modules::maxSpeedGame (also the one going on)
    float topSpeed = 0;      ///< highest game speed of any run
    float runTopSpeed = 0;   ///< highest game speed of the run now going on
    std::array<int, 20>
        itemsTaken{};  ///< items and power-ups taken, by TypeItems (boards ridden count as hoverboard)

    /// The counters of this program run.
    static RunStats& Get();
    void Reset() { *this = RunStats{}; }

    /// A run ended with this score and these coins.
    void EndRun(float score, int coins);
    /// The run that is over now crashed: its kind is read from the character's state (once per crash).
    void NoteCrash();
    /// A new crash may be counted (the run went back to play, or a new run began).
    void ClearCrash() { crashNoted_ = false; }

    static const char* CrashName(CrashKind kind);
    /// The report's name of an item kind by its number ("magnet"); "?" for none.
    static const char* ItemName(int kind);

private:
    bool crashNoted_ = false;
};

/// Watches the game state each frame and each physics step: a nearer chaser is a stumble, a change to `over`
/// a crash, and the newest track piece's movement towards the character is distance.
class RunStatsRecorder : public engine::Behaviour<RunStatsRecorder> {
public:
    void FixedUpdate() override;
    void Update() override;

private:
    void Watch();
    int oldDistanceEnemy_ = 1;
    int oldStatus_ = 0;
    engine::Ref<TerrainController> track_;
    engine::Ref<engine::GameObject> piece_;  // the newest piece on the track at the last frame
    float pieceZ_ = 0;
};
