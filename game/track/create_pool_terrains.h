// The pool of track pieces: one inactive copy of a piece for every entry of every track scene's code list,
// made one per physics step while the loading screen shows.
#pragma once

#include <string>
#include <vector>

#include "platform/scene/scene.h"

/// The piece codes of one track scene, in laying order.
struct ListCodeTerrain {
    std::vector<std::string> listTerrain;
    ListCodeTerrain() = default;
    explicit ListCodeTerrain(std::vector<std::string> list) : listTerrain(std::move(list)) {}
};

/// The pooled copies of one track scene, one per code and in the same order (an entry is empty when no
/// template has the code).
struct ListUseTerrain {
    std::vector<engine::Ref<engine::GameObject>> listTerrain;
    ListUseTerrain() = default;
    explicit ListUseTerrain(std::vector<engine::Ref<engine::GameObject>> list)
        : listTerrain(std::move(list)) {}
};

class CreatePoolTerrains : public engine::Behaviour<CreatePoolTerrains> {
public:
    std::vector<engine::Ref<engine::GameObject>> listTypeTerrain;  ///< piece templates
    std::vector<ListCodeTerrain> listSceneTerrain;                 ///< the track scenes
    std::vector<ListUseTerrain> listUseTerrain;                    ///< built: copies per track scene
    int totalObject = 0;
    int runTime = 0;
    bool mesStart = false;
    int indexI = 0, indexJ = 0;
    std::vector<engine::Ref<engine::GameObject>> listTerrainNow;

    /// Starts building the pool.
    void CallStart();
    /// Loading progress, 0 to 1.
    float GetPercent() const;
    /// True once every copy is made.
    bool IsDone() const { return mesStart && runTime >= totalObject; }
    /// Makes one copy per physics step.
    void FixedUpdate() override;

    static void RegisterMethods(engine::MethodList<CreatePoolTerrains>& m) {
        m.Add<&CreatePoolTerrains::CallStart>("CallStart");
    }
};
