// A fresh game state on a real store in a temporary data folder, a device with a set clock and language,
// and a world to step.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "game/core/modules.h"
#include "game/core/save_load_data.h"
#include "game/localization/all_languages.h"
#include "platform/device/device.h"
#include "platform/scene/scene.h"
#include "platform/storage/storage.h"
#include "tests/platform/storage/temp_dir.h"

class GameStateTest : public ::testing::Test {
protected:
    quindle_test::TempDir dir;
    std::unique_ptr<engine::KeyValueStore> store;
    std::unique_ptr<engine::Device> device;
    std::unique_ptr<engine::World> world;

    void SetUp() override { Start("English", "2026-03-05T10:00:00"); }
    void TearDown() override {
        Modules::ResetToInitialValues();
        SaveLoadData::store = nullptr;
    }

    /// A start of the program: a fresh game state on the same data folder.
    void Start(const std::string& language, const std::string& clock) {
        Modules::ResetToInitialValues();
        AllLanguages::EnsureLoaded();
        world.reset();
        device.reset();
        store.reset();
        engine::KeyValueStoreSettings ks;
        ks.dataDir = dir.Path();
        store = std::make_unique<engine::KeyValueStore>(ks);
        engine::DeviceSettings ds;
        ds.dataDir = dir.Path();
        ds.language = language;
        ds.clock = clock;
        device = std::make_unique<engine::Device>(ds);
        device->GetClock().SetPaused(true);  // the clock stands still unless a test moves it
        world = std::make_unique<engine::World>();
        SaveLoadData::store = store.get();
        Modules::device = device.get();
    }
};
