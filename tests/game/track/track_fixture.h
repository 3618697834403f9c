// A headless world with the real track content: the pool built from content/track, the track controller on
// a camera, a stand-in for the hero at the origin, and the game state on a real store in a temporary folder.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "game/core/modules.h"
#include "game/core/save_load_data.h"
#include "game/track/create_pool_terrains.h"
#include "game/track/terrain_controller.h"
#include "game/track/terrain_information.h"
#include "game/track/track_builder.h"
#include "game/track/track_content.h"
#include "platform/device/device.h"
#include "platform/scene/scene.h"
#include "platform/storage/storage.h"
#include "tests/platform/storage/temp_dir.h"

/// Counts fixed steps.
class StepProbe : public engine::Behaviour<StepProbe> {
public:
    int steps = 0;
    void FixedUpdate() override { ++steps; }
};

class TrackWorld : public ::testing::Test {
protected:
    // Members are destroyed in reverse order, so the folder outlives the store and device that
    // work in it, and both outlive the world.
    quindle_test::TempDir dir;
    std::unique_ptr<engine::KeyValueStore> store;
    std::unique_ptr<engine::Device> device;
    std::unique_ptr<engine::World> world;
    track_content::TrackContent content;
    engine::GameObject* poolObject = nullptr;
    CreatePoolTerrains* pool = nullptr;
    TerrainController* track = nullptr;
    engine::GameObject* hero = nullptr;
    StepProbe* probe = nullptr;

    static std::string ContentDir() {
        const char* src = std::getenv("QUINDLE_SOURCE_DIR");
        return std::string(src ? src : ".") + "/content/track";
    }

    void SetUp() override { Start(1); }
    void TearDown() override {
        world.reset();
        Modules::ResetToInitialValues();
        SaveLoadData::store = nullptr;
    }

    /// A start of the program on the same data folder: fresh game state, saved data loaded, the pool built.
    void Start(uint64_t seed, bool buildPool = true) {
        world.reset();
        Modules::ResetToInitialValues();
        store.reset();
        engine::KeyValueStoreSettings ks;
        ks.dataDir = dir.Path();
        store = std::make_unique<engine::KeyValueStore>(ks);
        engine::DeviceSettings ds;
        ds.dataDir = dir.Path();
        ds.language = "English";
        ds.clock = "2026-03-05T10:00:00";
        device = std::make_unique<engine::Device>(ds);
        SaveLoadData::store = store.get();
        Modules::device = device.get();
        engine::WorldSettings ws;
        ws.seed = seed;
        world = std::make_unique<engine::World>(ws);
        Modules::LoadDataSave();
        Modules::gameGuide = "NO";

        std::vector<track_content::Problem> problems;
        content = track_content::Load(ContentDir(), problems);
        ASSERT_TRUE(problems.empty()) << problems.front().file << ": " << problems.front().message;
        poolObject = track_content::BuildPool(*world, content, {});
        pool = poolObject->GetComponent<CreatePoolTerrains>();
        probe = world->CreateObject("Probe")->AddComponent<StepProbe>();
        hero = world->CreateObject("Hero");
        Modules::mainCharacter = hero;
        if (!buildPool) return;
        pool->CallStart();
        BuildPool();
        MakeTrack();
    }

    void BuildPool() {
        // The pool is filled over many steps; the cap of 10000, 200 s of world time, turns a build
        // that never ends into a failure.
        for (int i = 0; i < 10000 && !pool->IsDone(); ++i) world->Step(0.02f);
        ASSERT_TRUE(pool->IsDone());
    }

    void MakeTrack() {
        engine::GameObject* camera = world->CreateObject("Main Camera");
        track = camera->AddComponent<TerrainController>();
        track_content::ApplyController(*track, content);
    }

    void Frame(float seconds = 1.0f / 60.0f) { world->Step(seconds); }
    void Frames(int n, float seconds = 1.0f / 60.0f) {
        for (int i = 0; i < n; ++i) world->Step(seconds);
    }

    // An empty reference gives null instead of a crash, which lets searches run over lists with
    // gaps.
    static TerrainInformation* Info(const engine::Ref<engine::GameObject>& piece) {
        return piece ? piece->GetComponent<TerrainInformation>() : nullptr;
    }
    std::vector<std::string> LaidCodes() const {
        std::vector<std::string> out;
        for (const auto& p : track->listShowTerrain) out.push_back(Info(p)->codeTerrain);
        return out;
    }
    std::vector<float> LaidZ() const {
        std::vector<float> out;
        for (const auto& p : track->listShowTerrain) out.push_back(p->transform().Position().z);
        return out;
    }
    const std::vector<std::string>& SceneCodes(int scene) const {
        return pool->listSceneTerrain[static_cast<size_t>(scene)].listTerrain;
    }
    /// Pieces on the track lie end to end.
    void ExpectContiguous() const {
        const auto& list = track->listShowTerrain;
        // Positions are piece centres, so neighbours lie half of each length apart: lengths 60 and
        // 90 give 75, with runFront setting the direction. A track of one piece or none passes.
        for (size_t i = 1; i < list.size(); ++i) {
            float expected = list[i - 1]->transform().Position().z +
                             static_cast<float>(track->runFront) *
                                 (Info(list[i - 1])->lengthTerrain / 2 + Info(list[i])->lengthTerrain / 2);
            EXPECT_NEAR(list[i]->transform().Position().z, expected, 1e-2f) << "piece " << i;
        }
    }
};
