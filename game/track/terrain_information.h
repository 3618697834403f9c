// One track piece: finds its barriers and items once, and puts them back in place and re-draws them each
// time the pool lays it again, at once or spread over several frames.
#pragma once

#include <string>
#include <vector>

#include "platform/math/math.h"
#include "platform/scene/scene.h"

class BarrierController;
class ItemInformation;

class TerrainInformation : public engine::Behaviour<TerrainInformation> {
public:
    std::string codeTerrain = "A00";
    float lengthTerrain = 5;                          ///< world units along z, centred on the piece
    std::vector<std::string> listTerrainRan;          ///< codes of the alternate pieces
    int percentRan = 0;                               ///< chance in percent that an alternate is laid instead
    bool supportMenu = true;                          ///< the hero may stand on it behind the menu
    engine::Ref<engine::GameObject> objectTwoSide;    ///< decoration hidden with reduced effects 2
    engine::Ref<engine::GameObject> containDisplays;  ///< direct children are shown objects
    engine::Ref<engine::GameObject> containInsteads;  ///< direct children are alternates
    engine::Ref<engine::GameObject> coinDisplays;     ///< coin rows; each row's children are shown
    engine::Ref<engine::GameObject> coinInsteads;     ///< alternate coin rows
    std::vector<engine::Ref<engine::GameObject>> listObjectChilds;
    std::vector<engine::Ref<engine::GameObject>> listDisplays;
    std::vector<engine::Ref<engine::GameObject>> listInsteads;
    std::vector<engine::Vector3> listOriginPointDisplays;
    std::vector<engine::Vector3> listOriginPointInsteads;
    int runReset = 0;
    int typeReset = 0;
    bool startReset = false;
    int handelPerTime = 10;  ///< restart steps per frame

    /// The one-time set-up: collects the shown objects and alternates and records their local positions.
    void GetStart();
    /// Puts every object back and draws again: at once (false) or over the next frames (true).
    void Restart(bool handleSafe);
    /// The spread-restart steps.
    void Update() override;

private:
    void ShowObject(size_t i);
    std::vector<engine::Ref<BarrierController>> barrierOf_;  // per shown object, or empty
    std::vector<engine::Ref<ItemInformation>> itemOf_;
};
