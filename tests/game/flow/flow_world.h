// The whole game in a headless world, as the program builds it: the start scene with the saved data on a
// real store in a temporary folder, then the main scene with the real content (track, character, chaser,
// camera, main page and its dialogs). Touches go through the event system in screen pixels.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/core/modules.h"
#include "game/core/save_load_data.h"
#include "game/flow/game_boot.h"
#include "game/runner/hero_controller.h"
#include "game/runner/run_stats.h"
#include "game/track/terrain_controller.h"
#include "game/ui/page_main_game.h"
#include "game/ui/run_dialogs.h"
#include "platform/anim/anim.h"
#include "platform/device/device.h"
#include "platform/scene/scene.h"
#include "platform/storage/storage.h"
#include "platform/ui/ui.h"
#include "tests/platform/storage/temp_dir.h"

namespace flow_test {

constexpr float kFrame = 1.0f / 60.0f;

class FlowWorld : public ::testing::Test {
protected:
    quindle_test::TempDir dir;
    std::unique_ptr<engine::KeyValueStore> store;
    std::unique_ptr<engine::Device> device;
    std::unique_ptr<engine::World> world;
    std::unique_ptr<engine::ui::EventSystem> events;
    std::unique_ptr<engine::AnimationSystem> animation;
    PageMainGame* page = nullptr;
    std::vector<std::string> openedUrls;        ///< addresses the game asked the browser to open
    engine::HttpClient* http = nullptr;         ///< the score server's requests (none when null)
    std::string serverBase;                     ///< the score server's address (empty: the default)
    std::string socialServer;                   ///< the social network's graph base (empty: the stand-in)
    std::string clock = "2026-03-05T10:00:00";  ///< the device's local time at every start
    std::string deviceLanguage = "English";     ///< the device's language, which a first start takes
    engine::AudioSystem* audio = nullptr;       ///< the sound (none: silent), with its pool of sources
    engine::AudioPool* audioPool = nullptr;
    std::string soundsDir;                         ///< the synthesised clips the game loads
    const engine::ModelLibrary* models = nullptr;  ///< drawn looks given to the scenes (none: not drawn)

    void SetUp() override { Start(7); }
    /// Called once the world is made, before any scene is built in it.
    virtual void WorldMade() {}
    void TearDown() override { Stop(); }

    void Stop() {
        events.reset();
        animation.reset();
        world.reset();
        store.reset();
        Modules::ResetToInitialValues();
        SaveLoadData::store = nullptr;
        RunStats::Get().Reset();
    }

    /// A start of the program on the test's data folder, up to the main page's menu.
    void Start(uint64_t seed) {
        Stop();
        engine::KeyValueStoreSettings ks;
        ks.dataDir = dir.Path();
        store = std::make_unique<engine::KeyValueStore>(ks);
        engine::DeviceSettings ds;
        ds.dataDir = dir.Path();
        ds.language = deviceLanguage;
        ds.clock = clock;
        ds.urlLauncher = [this](const std::string& url) {
            openedUrls.push_back(url);
            return true;
        };
        device = std::make_unique<engine::Device>(ds);
        engine::WorldSettings ws;
        ws.seed = seed;
        world = std::make_unique<engine::World>(ws);
        WorldMade();
        events = std::make_unique<engine::ui::EventSystem>(*world);
        animation = std::make_unique<engine::AnimationSystem>(*world);
        GameServices services;
        services.device = device.get();
        services.store = store.get();
        services.http = http;
        services.serverBase = serverBase;
        services.socialServer = socialServer;
        services.audio = audio;
        services.audioPool = audioPool;
        services.soundsDir = soundsDir;
        services.models = models;
        InstallGame(*world, services);
        world->LoadSceneNow("StartGame");
        // The start scene builds the track pool behind its progress bar: about 3.5 s of frames.
        for (int i = 0; i < 600 && world->ActiveSceneName() != "MainGame"; ++i) Step();
        ASSERT_EQ(world->ActiveSceneName(), "MainGame");
        Step(2);
        GameObject* main = Modules::containMainGame.get();
        ASSERT_NE(main, nullptr);
        page = main->GetComponentInChildren<PageMainGame>(true);
        ASSERT_NE(page, nullptr);
        ASSERT_EQ(Modules::statusGame, StatusGame::menu);
    }

    void Step(int frames = 1) {
        for (int i = 0; i < frames; ++i) world->Step(kFrame);
    }
    template <class F>
    int StepUntil(F done, int maxFrames = 1200) {
        for (int i = 1; i <= maxFrames; ++i) {
            Step();
            if (done()) return i;
        }
        return maxFrames + 1;
    }

    /// Presses and releases on the middle of a UI object, a frame each.
    void Tap(GameObject* object) {
        ASSERT_NE(object, nullptr);
        ASSERT_TRUE(object->activeInHierarchy()) << object->name << " is not shown";
        auto* rect = object->GetComponent<engine::ui::RectTransform>();
        ASSERT_NE(rect, nullptr);
        engine::Vector2 at = rect->ScreenRect().center();
        events->PointerDown(at);
        Step();
        events->PointerUp(at);
        Step();
    }
    /// Presses and releases at a screen point.
    void TapAt(engine::Vector2 at) {
        events->PointerDown(at);
        Step();
        events->PointerUp(at);
        Step();
    }
    /// A tap on the revive offer outside its box.
    void TapOutsideOffer() { TapAt({240, 40}); }
    /// A UI object anywhere in the scene by name (inactive ones too).
    GameObject* Ui(const std::string& name) const { return world->FindIncludingInactive(name); }
    GameObject* Child(const Ref<GameObject>& parent, const std::string& name) const {
        engine::Transform* t = parent ? parent->transform().FindDeep(name) : nullptr;
        return t ? t->gameObject() : nullptr;
    }

    HeroController* Hero() const {
        GameObject* hero = Modules::mainCharacter.get();
        return hero ? hero->GetComponent<HeroController>() : nullptr;
    }
    bool Shown(const Ref<GameObject>& box) const { return box && box->activeInHierarchy(); }

    /// The results page after the new-high-score page: that page is tapped through when it is shown.
    GameObject* PastHighScore() {
        if (Shown(Modules::containHighScore)) Tap(Child(Modules::containHighScore, "TapArea"));
        for (const Ref<GameObject>* results : {&Modules::containAchievement, &Modules::containOpenBox})
            if (Shown(*results)) return results->get();
        return nullptr;
    }

    /// Taps play on the menu and waits for the run.
    void Play() {
        Modules::gameGuide = "NO";
        Tap(Child(page->containUIMenu, "ButtonTapToPlay"));
        ASSERT_LE(StepUntil([] { return Modules::statusGame == StatusGame::play; }, 600), 600);
    }

    /// A crash in the run: the hero's crash with the revive offer after it, as the hero's contacts make it.
    void Crash() {
        ASSERT_EQ(Modules::statusGame, StatusGame::play);
        ASSERT_NE(Hero(), nullptr);
        Hero()->ColliderWithBarrier(TypeFalling::front);
        ASSERT_LE(StepUntil([&] { return Shown(Modules::mesSaveMeBox); }, 300), 300) << "no revive offer";
        Step(15);  // the dialog has opened
    }

    std::string Text(GameObject* object) const {
        auto* t = object ? object->GetComponent<engine::ui::Text>() : nullptr;
        return t ? t->text() : std::string("<none>");
    }
};

}  // namespace flow_test
