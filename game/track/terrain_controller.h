// The endless track: lays the pieces of the current track scene one after another, moves them towards the
// hero, recycles the piece behind and lays the next, raises the game speed, counts the score, switches track
// scenes (balloon, bonus road), keeps the resume point and the score-to-beat panel. It sits on the main
// camera's object.
#pragma once

#include <string>
#include <vector>

#include "platform/scene/scene.h"

class CreatePoolTerrains;

/// Where the world resumes: track scene, code position, z of the first piece, ground height under the hero.
struct PointRunTerrain {
    float scene = 0, position = 0, z = 0, ground = 0;
};

class TerrainController : public engine::Behaviour<TerrainController> {
public:
    int indexScenesNow = 0;
    std::vector<int> listIndexScenesNormal;
    std::vector<int> listIndexScenesBonus;
    int maxShowTerrainFront = 4;  ///< pieces laid at a (re)start: the window
    int maxShowTerrainBack = 4;   ///< pieces laid at the start of a bonus track scene
    int originMaxShowFront = 4, originMaxShowBack = 4;
    int runFront = 1;                                              ///< 1 forward, -1 backward
    std::vector<engine::Ref<engine::GameObject>> listShowTerrain;  ///< on the track, oldest first
    int runCodeTerrain = 0;                                        ///< code position of the next piece to lay
    float pointCodeTerrain = 0;                    ///< z of the first piece laid on an empty track
    std::string listCodeTerrain;                   ///< codes still to replay, joined with ";"
    float numEditSpeed = 0.75f;                    ///< world units per second per unit of game speed
    float pointBySpeed = 1;                        ///< score points per world unit
    float timeChangeSpeed = 3;                     ///< seconds between speed steps
    float stepSpeedMove = 0.001f;                  ///< game-speed step
    float destanShowMore = 15;                     ///< extra distance before a piece is recycled, world units
    engine::Ref<engine::GameObject> effectAvatar;  ///< passing effect template of the score-to-beat panel
    engine::Ref<engine::GameObject> containEffectAvatar;  ///< its parent
    engine::Ref<CreatePoolTerrains> poolTerrains;
    float oldSpeedGame = 1;
    int oldIndexScenesNow = -1;
    float pointFirst = 0;
    float distanEffect = 3;     ///< length of the crash pull-back, world units
    float speedEffect = 0.25f;  ///< pull-back step per frame, world units
    float oldTimeEffect = 0, oldTimeLoad = 0;

    void Awake() override;
    void LateUpdate() override;

    /// Lays the track for the menu and the next run from the saved resume point.
    void ResetTerrain();
    /// Lays one piece at the front (running backward: at the back).
    void AddNewTerrain(bool handleSafe);
    /// Clears the track and lays a new track scene; -1 picks a normal one other than the current.
    void SetNewScene(int indexScene);
    /// Clears the track and lays a bonus track scene backward.
    void SetBonusScene();
    void UpdateSpeedMap();
    void UpdateSpeedBack();
    PointRunTerrain GetPointRunTerrain();
    /// Rebuilds listCodeTerrain from the pieces on the track.
    void GetListCodeTerrainNow();
    /// The passing effect of the score-to-beat panel (at most once per 0.2 s).
    void CreateEffectAvatar(const std::string& newSprite, const std::string& newName);
    /// Fetches a rival's picture for the panel (at most once per 0.2 s).
    void LoadImage(const std::string& url);

    /// The HUD score text: round(score) padded with zeros to seven digits.
    static std::string ScoreText(float score);

    static void RegisterMethods(engine::MethodList<TerrainController>& m) {
        m.Add<&TerrainController::UpdateSpeedMap>("UpdateSpeedMap")
            .Add<&TerrainController::UpdateSpeedBack>("UpdateSpeedBack")
            .Add<&TerrainController::ResetTerrain>("ResetTerrain")
            .Add<&TerrainController::SetNewScene>("SetNewScene")
            .Add<&TerrainController::SetBonusScene>("SetBonusScene");
    }

private:
    CreatePoolTerrains* Pool();
    bool SceneValid(int index) const;
    void ClearTrack();
    void PlaceAt(engine::GameObject* piece, bool handleSafe);
    void UpdateHighScorePanel();
    float GroundNear();
    int shownScore_ = -1;  // last score written to the HUD text
};
