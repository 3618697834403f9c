// The loading screen of the start scene: hands the pools to the game state, builds the track-piece pool one
// copy per physics step while a progress bar fills, closes with a panel and loads the main scene.
#pragma once

#include <string>

#include "platform/math/math.h"
#include "platform/scene/scene.h"

class LoadController : public engine::Behaviour<LoadController> {
public:
    std::string nameSceneLoad = "MainGame";
    engine::Ref<engine::GameObject> poolTerrains;  ///< carries CreatePoolTerrains
    engine::Ref<engine::GameObject>
        poolOthers;  ///< the pickup pool of the air; none: the main scene makes it
    engine::Ref<engine::GameObject>
        imgProgress;  ///< the progress bar (an image filled by the fraction built)
    engine::Color colorStart{0.95f, 0.35f, 0.2f, 1};  ///< bar colour when empty
    engine::Color colorEnd{0.3f, 0.85f, 0.3f, 1};     ///< bar colour when full
    engine::Ref<engine::GameObject> effectPanel;      ///< closing panel, told "CallClose"

    /// Links the pools into the game state; CallRun 1 s later.
    void CallStart();
    /// Starts building the track-piece pool; CheckProgress 0.02 s later.
    void CallRun();
    /// Fills the bar by the pool's progress; once full, closes and loads the next scene 1.2 s later.
    void CheckProgress();
    /// Cancels the pending calls and loads `nameSceneLoad`.
    void NextScene();

    static void RegisterMethods(engine::MethodList<LoadController>& m) {
        m.Add<&LoadController::CallStart>("CallStart");
        m.Add<&LoadController::CallRun>("CallRun");
        m.Add<&LoadController::CheckProgress>("CheckProgress");
        m.Add<&LoadController::NextScene>("NextScene");
    }
};
