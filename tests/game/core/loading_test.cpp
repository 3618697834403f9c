// The loading screen: the progress bar's fill and colour while the track pool is built, the scene change
// after it; the animated loading text; the frame-rate display's line cap.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "game/flow/debug_controller.h"
#include "game/flow/game_boot.h"
#include "game/flow/load_controller.h"
#include "game/flow/text_loading.h"
#include "game/track/create_pool_terrains.h"
#include "platform/ui/ui.h"
#include "tests/game/core/game_fixture.h"

namespace {

namespace ui = engine::ui;
// Runs the loading screen's components in small object trees built by hand in the fixture's world.
// The tests set the controllers' public fields, call CallStart or CheckProgress themselves or
// switch a holder object on, and then step the world; nothing waits in real time. Waits are
// therefore counted in frames of 1/60 s, 60 to a second, and the expected moments are checked a
// few frames to either side.
constexpr float kFrame = 1.0f / 60.0f;

class LoadingTest : public GameStateTest {
protected:
    void Step(int frames = 1) {
        for (int i = 0; i < frames; ++i) world->Step(kFrame);
    }
};

// Compares red, green and blue with a small tolerance, since interpolated floats can differ in
// their last digits. Alpha is left out.
bool Near(engine::Color a, engine::Color b) {
    return std::abs(a.r - b.r) < 1e-4f && std::abs(a.g - b.g) < 1e-4f && std::abs(a.b - b.b) < 1e-4f;
}

TEST_F(LoadingTest, TheBarFillsFromColorStartToColorEndThenTheNextSceneLoads) {
    bool mainLoaded = false;
    world->RegisterScene("MainGame", [&](engine::World&) { mainLoaded = true; });
    engine::GameObject* poolObject = world->CreateObject("PoolTerrains");
    auto* pool = poolObject->AddComponent<CreatePoolTerrains>();
    // Codes without templates still count as copies: eight physics steps of building.
    pool->listSceneTerrain = {ListCodeTerrain({"a", "b", "c", "d"}),
                              ListCodeTerrain(std::vector<std::string>{}),
                              ListCodeTerrain({"e", "f", "g", "h"})};
    engine::GameObject* bar =
        ui::CreateUiObject(*world, "Bar", &ui::CreateCanvas(*world, "Canvas")->transform())->gameObject();
    auto* image = bar->AddComponent<ui::Image>();
    image->type = ui::ImageType::Filled;
    image->SetFillAmount(0);
    engine::GameObject* panel = world->CreateObject("Panel");
    panel->SetActive(false);
    auto* loader = world->CreateObject("Loader")->AddComponent<LoadController>();
    loader->poolTerrains = poolObject;
    loader->imgProgress = bar;
    loader->effectPanel = panel;

    loader->CallStart();
    EXPECT_EQ(Modules::poolTerrains.get(), poolObject);
    Step(59);
    EXPECT_FALSE(pool->mesStart) << "building starts 1 s after CallStart";
    bool sawPart = false;
    float last = 0;
    for (int i = 0; i < 120 && image->fillAmount() < 1; ++i) {
        Step();
        if (!pool->mesStart) continue;
        EXPECT_GE(image->fillAmount(), last);
        last = image->fillAmount();
        sawPart |= last > 0 && last < 1;
        if (last > 0) {
            EXPECT_TRUE(Near(image->color, engine::Mathf::Lerp(loader->colorStart, loader->colorEnd, last)));
        }
    }
    EXPECT_TRUE(sawPart);
    ASSERT_FLOAT_EQ(image->fillAmount(), 1);
    EXPECT_TRUE(Near(image->color, loader->colorEnd));
    EXPECT_TRUE(panel->activeSelf()) << "the closing panel shows";
    EXPECT_TRUE(pool->IsDone());
    Step(66);
    EXPECT_FALSE(mainLoaded) << "the main scene follows 1.2 s later";
    Step(10);
    EXPECT_TRUE(mainLoaded);
}

TEST_F(LoadingTest, AnEmptyBarHasColorStart) {
    engine::GameObject* bar =
        ui::CreateUiObject(*world, "Bar", &ui::CreateCanvas(*world, "Canvas")->transform())->gameObject();
    auto* image = bar->AddComponent<ui::Image>();
    engine::GameObject* poolObject = world->CreateObject("PoolTerrains");
    poolObject->AddComponent<CreatePoolTerrains>()->listSceneTerrain = {ListCodeTerrain({"a"})};
    auto* loader = world->CreateObject("Loader")->AddComponent<LoadController>();
    loader->poolTerrains = poolObject;
    loader->imgProgress = bar;
    loader->CheckProgress();  // not started: nothing built
    EXPECT_FLOAT_EQ(image->fillAmount(), 0);
    EXPECT_TRUE(Near(image->color, loader->colorStart));
}

TEST_F(LoadingTest, TheLoadingTextGainsADotASecondAndStartsAgainAfterThree) {
    engine::GameObject* o =
        ui::CreateUiObject(*world, "Text", &ui::CreateCanvas(*world, "Canvas")->transform())->gameObject();
    auto* text = o->AddComponent<ui::Text>();
    auto* loading = o->AddComponent<TextLoading>();
    loading->CallStart();
    EXPECT_EQ(loading->originText, "Loading");
    Step(18);  // 0.3 s
    EXPECT_EQ(text->text(), "Loading.");
    const char* expected[] = {"Loading..", "Loading...", "Loading", "Loading."};
    for (const char* want : expected) {
        Step(60);
        EXPECT_EQ(text->text(), want);
    }
    loading->CallStart();  // starts again from no dot
    Step(18);
    EXPECT_EQ(text->text(), "Loading.");
}

TEST_F(LoadingTest, TheFrameRateDisplayKeepsItsLastThirtyLines) {
    struct Case {
        int lines;
        int kept;
    } cases[] = {{1, 1}, {30, 30}, {31, 30}, {100, 30}};
    for (const Case& c : cases) {
        std::string text;
        for (int i = 0; i < c.lines; ++i) {
            if (i) text += '\n';
            text += std::to_string(i);
        }
        std::string kept = DebugController::LastLines(text, DebugController::kMaxLines);
        EXPECT_EQ(std::count(kept.begin(), kept.end(), '\n') + 1, c.kept) << c.lines;
        EXPECT_EQ(kept.substr(kept.rfind('\n') + 1), std::to_string(c.lines - 1)) << "the newest line stays";
    }

    engine::GameObject* o =
        ui::CreateUiObject(*world, "Text", &ui::CreateCanvas(*world, "Canvas")->transform())->gameObject();
    auto* text = o->AddComponent<ui::Text>();
    engine::GameObject* holder = world->CreateObject("Debug");
    holder->SetActive(false);
    holder->AddComponent<DebugController>()->textDebug = o;
    holder->SetActive(true);
    EXPECT_EQ(Modules::textDebug.get(), o);
    Step(60 * 40);  // forty "FPS:" lines, cut every 3 s
    const std::string& shown = text->text();
    EXPECT_LE(std::count(shown.begin(), shown.end(), '\n') + 1, DebugController::kMaxLines + 3);
    EXPECT_NE(shown.find("FPS:"), std::string::npos);
    Step(60 * 3);
    EXPECT_LE(std::count(text->text().begin(), text->text().end(), '\n') + 1, DebugController::kMaxLines + 3);
}

TEST_F(LoadingTest, TheLoadingScreenShowsTheFrameRateOnlyWhenTheSettingAsksForIt) {
    for (bool showFps : {false, true}) {
        Start("English", "2026-03-05T10:00:00");
        GameServices services;
        services.device = device.get();
        services.store = store.get();
        services.showFps = showFps;
        InstallGame(*world, services);
        world->RegisterScene("MainGame", [](engine::World&) {});
        world->LoadSceneNow("StartGame");
        auto* fps = world->FindObjectOfType<DebugController>();
        ASSERT_NE(fps, nullptr);
        EXPECT_EQ(fps->checkFPS, showFps);
        Step(90);
        auto* text = fps->textDebug ? fps->textDebug->GetComponent<ui::Text>() : nullptr;
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->text().find("FPS:") != std::string::npos, showFps) << text->text();
    }
}

}  // namespace
