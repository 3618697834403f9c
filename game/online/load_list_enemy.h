// The rivals of the coming run: before each run the player's best score and race counters are posted, then
// the country list is read and the players at or above the best score become the rivals (highest first, so
// the last one is the next to beat). The component sits on the resource list, which lives for the whole
// game, and polls the online services once a frame.
#pragma once

#include <string>

#include "platform/scene/scene.h"

class LoadListEnemy : public engine::Behaviour<LoadListEnemy> {
public:
    engine::Ref<engine::GameObject> fbController;
    bool statusPost = false;

    /// Starts building the rivals of the coming run (the game reset calls it before each run).
    void CallStart();
    engine::Routine PostScore();
    void PostScoreWorld();
    engine::Routine GetScoreCountry();
    void PostScoreFBNew();
    void GetScoreFBNew();
    /// Shows a rival's picture on the score-to-beat panel (its "Avatar").
    void LoadImage(const std::string& url);
    /// Posts the best score with the race counters now (after a race ends); one not acknowledged is sent
    /// again at the next chance, as every post is.
    void PostRaceCounters();

    void Start() override;
    void Update() override;

    static void RegisterMethods(engine::MethodList<LoadListEnemy>& m) {
        m.Add<&LoadListEnemy::CallStart>("CallStart");
        m.Add<&LoadListEnemy::PostScoreWorld>("PostScoreWorld");
        m.Add<&LoadListEnemy::PostScoreFBNew>("PostScoreFBNew");
        m.Add<&LoadListEnemy::GetScoreFBNew>("GetScoreFBNew");
        m.Add<&LoadListEnemy::LoadImage>("LoadImage");
        m.Add<&LoadListEnemy::PostRaceCounters>("PostRaceCounters");
    }

private:
    int generation_ = 0;  ///< CallStart count: a list that answers after the next CallStart is dropped
};

namespace online {
/// Posts the player's best score and race counters (the one post of every poster). `acknowledged` becomes
/// true when the server took it; the counters are then reset, otherwise kept and marked for the next
/// chance (saved, so that the next start posts them).
engine::Routine PostScoreExchange(bool* acknowledged);
}  // namespace online
