#include "game/runner/run_stats.h"

#include <algorithm>
#include <cmath>

#include "game/core/modules.h"
#include "game/runner/hero_controller.h"
#include "game/track/terrain_controller.h"

RunStats& RunStats::Get() {
    static RunStats stats;
    return stats;
}

void RunStats::EndRun(float score, int coins) {
    ++runs;
    lastScore = static_cast<int64_t>(std::llround(score));
    totalScore += lastScore;
    lastCoins = coins;
    totalCoins += coins;
    runTopSpeed = 0;
}

void RunStats::NoteCrash() {
    if (crashNoted_) return;
    crashNoted_ = true;
    CrashKind kind = CrashKind::leftWorld;
    GameObject* character = Modules::mainCharacter.get();
    if (HeroController* hero = character ? character->GetComponent<HeroController>() : nullptr) {
        switch (hero->statusHero) {
            case StatusHero::fallC:
                kind = CrashKind::policeCatch;
                break;
            case StatusHero::fallB:
                kind = CrashKind::backScene;
                break;
            case StatusHero::fallA:
                kind = hero->mesAniRunNow == TypeAniRun::dieBack ? CrashKind::back : CrashKind::front;
                break;
            default:
                break;
        }
    }
    ++crashes[static_cast<size_t>(kind)];
}

const char* RunStats::CrashName(CrashKind kind) {
    switch (kind) {
        case CrashKind::front:
            return "front";
        case CrashKind::back:
            return "back";
        case CrashKind::backScene:
            return "backScene";
        case CrashKind::policeCatch:
            return "policeCatch";
        case CrashKind::leftWorld:
            return "leftWorld";
    }
    return "unknown";
}

// -------------------------------------------------------------------------------------------- recorder

void RunStatsRecorder::FixedUpdate() {
    Watch();
}

void RunStatsRecorder::Watch() {
    RunStats& stats = RunStats::Get();
    const StatusGame status = Modules::statusGame;
    const int distance = Modules::distanceEnemy;
    if (status == StatusGame::play && distance < oldDistanceEnemy_)
        stats.stumbles += oldDistanceEnemy_ - distance;
    // A stumble in the very step that crashed counts too; a new run starts the chaser afresh.
    else if (status == StatusGame::over && oldStatus_ == static_cast<int>(StatusGame::play) &&
             distance < oldDistanceEnemy_)
        stats.stumbles += oldDistanceEnemy_ - distance;
    oldDistanceEnemy_ = distance;

    if (status == StatusGame::play) {
        // A run counts at the cap the moment it gets there, so the run still going at the end counts too.
        const float cap = Modules::maxSpeedGame - 1e-4f;
        if (stats.runTopSpeed < cap && Modules::speedGame >= cap) ++stats.runsAtSpeedCap;
        stats.runTopSpeed = std::max(stats.runTopSpeed, Modules::speedGame);
        stats.topSpeed = std::max(stats.topSpeed, Modules::speedGame);
    }
    if (status == StatusGame::over && oldStatus_ != static_cast<int>(StatusGame::over)) stats.NoteCrash();
    if (status == StatusGame::play || status == StatusGame::menu) stats.ClearCrash();
    oldStatus_ = static_cast<int>(status);
}

void RunStatsRecorder::Update() {
    Watch();
    // Distance: how far the newest piece on the track came towards the character since the last frame.
    GameObject* main = Modules::containMainGame.get();
    if (!track_ && main) track_ = main->GetComponentInChildren<TerrainController>(true);
    TerrainController* track = track_.get();
    if (!track || !track->isActiveAndEnabled() || track->listShowTerrain.empty()) {
        piece_ = nullptr;
        return;
    }
    GameObject* newest = track->listShowTerrain.back().get();
    if (!newest) return;
    float z = newest->transform().Position().z;
    if (Modules::statusGame == StatusGame::play && piece_.get() == newest && pieceZ_ > z)
        RunStats::Get().distance += pieceZ_ - z;
    piece_ = newest;
    pieceZ_ = z;
}

const char* RunStats::ItemName(int kind) {
    static const char* const names[20] = {
        "coin",       "key",          "sneaker",   "magnet",     "jetpack",     "trampoline", "xpoint",
        "hoverboard", "scoreBooster", "headStart", "mysteryBox", "hoverbike",   "balloon",    "missions",
        "challenge",  "nextGate",     "roadBonus", "boxBonus",   "startTunner", "endTunner"};
    return kind >= 0 && kind < 20 ? names[kind] : "?";
}
