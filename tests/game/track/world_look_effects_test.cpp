// The world's look while the game runs: the bend of the horizon, the sky, traffic lights, the fog of the
// balloon flight and the speed lines' angle.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "game/core/modules.h"
#include "game/track/track_builder.h"
#include "game/track/track_content.h"
#include "game/track/world_look_effects.h"

namespace {

// Steps a bare engine world at 60 frames per second and checks the components that change the
// scenery while the game runs. Each test writes the Modules values a component reacts to, such as
// status, speed or effect level, steps the world, and reads the result from the object, material
// or render settings the component drives. The angle of the speed lines is computed from plain
// numbers and needs no world.
constexpr float kFrame = 1.0f / 60.0f;

// Modules is static and outlives a test, so it is reset on both sides; otherwise a status or speed
// set here would leak into the next test.
class WorldLookTest : public ::testing::Test {
protected:
    engine::World world;
    void SetUp() override { Modules::ResetToInitialValues(); }
    void TearDown() override { Modules::ResetToInitialValues(); }
    void Step(int frames) {
        for (int i = 0; i < frames; ++i) world.Step(kFrame);
    }
    // The controller sits on the same object as the CurvedWorld it drives, so a test can reach the
    // bend values through the returned controller's object.
    CurvedController* Bend() {
        engine::GameObject* o = world.CreateObject("CurvedWorld");
        auto* curved = o->AddComponent<engine::CurvedWorld>();
        curved->horizontalBend = 0.5f;
        curved->verticalBend = -1;
        curved->horizontalBias = 10;
        curved->verticalBias = 10;
        return o->AddComponent<CurvedController>();
    }
};

TEST_F(WorldLookTest, WithTheCurvedWorldSettingOffTheHorizonNeverBends) {
    Modules::curvedWorld = 0;
    Modules::statusGame = StatusGame::play;
    CurvedController* controller = Bend();
    Step(300);
    // The controller switches its own object off, which also leaves the world without an active
    // CurvedWorld.
    EXPECT_FALSE(controller->gameObject()->activeSelf());
    EXPECT_EQ(engine::CurvedWorld::Active(world), nullptr) << "no bend is applied";
}

TEST_F(WorldLookTest, TheBendWandersBetweenItsLimitsFasterAtHigherSpeed) {
    Modules::curvedWorld = 1;
    Modules::statusGame = StatusGame::play;
    Modules::speedGame = 3;
    CurvedController* c = Bend();
    engine::CurvedWorld* curved = c->gameObject()->GetComponent<engine::CurvedWorld>();
    // The extremes start far outside any bend, so the first frame replaces both.
    float lowX = 1e9f, highX = -1e9f;
    for (int i = 0; i < 60 * 60; ++i) {
        // Stepping one frame at a time checks the limits after every change, not only at the end
        // of the simulated minute.
        Step(1);
        ASSERT_GE(curved->horizontalBend, c->minXBend);
        ASSERT_LE(curved->horizontalBend, c->maxXBend);
        ASSERT_GE(curved->verticalBend, c->minYBend);
        ASSERT_LE(curved->verticalBend, c->maxYBend);
        ASSERT_GE(curved->horizontalBias, c->minXBias);
        ASSERT_LE(curved->verticalBias, c->maxYBias);
        lowX = std::min(lowX, curved->horizontalBend);
        highX = std::max(highX, curved->horizontalBend);
    }
    EXPECT_GT(highX - lowX, 0.5f) << "the horizon moved";
    // With a range of 0.01 and speed 3, one step is at most 0.03 in either direction.
    EXPECT_LE(std::abs(c->valueXBend), 0.01f * 3 + 1e-6f) << "a step is drawn from its range times the speed";

    Modules::statusGame = StatusGame::menu;
    const float held = curved->horizontalBend;
    Step(120);
    EXPECT_EQ(curved->horizontalBend, held) << "it drifts only during play";
}

TEST_F(WorldLookTest, TheSkyTurnsUnlessEffectsAreReducedToTwo) {
    auto sky = engine::Materials::Sky();
    auto* rotate = world.CreateObject("Sky")->AddComponent<RotateSkyBox>();
    rotate->myMatSky = sky;
    rotate->speed = 2;
    Modules::reducedEffect = 2;
    Step(120);
    EXPECT_EQ(sky->GetFloat("_Rotation", 0), 0) << "the sky stands still";
    Modules::reducedEffect = 1;
    Step(60);
    // The angle is world time times speed, not a sum of per-frame turns. The 120 still frames
    // count as well: 180 frames are about 3 s, which at speed 2 gives 6 and not 2.
    EXPECT_NEAR(sky->GetFloat("_Rotation", 0), world.time().time * 2, 0.05);
}

TEST_F(WorldLookTest, TrafficLightsChangeRedGreenYellowOrRedGreenWithoutYellow) {
    struct Case {
        bool yellow;
        std::vector<std::string> order;
    } cases[] = {{false, {"red", "green", "red", "green", "red"}},
                 {true, {"red", "green", "yellow", "red", "green", "yellow"}}};
    for (const Case& c : cases) {
        engine::GameObject* o = world.CreateObject("Light");
        auto* renderer = o->AddComponent<engine::MeshRenderer>();
        auto* light = o->AddComponent<ChangeLightFence>();
        light->lightRed = engine::Materials::Unlit(engine::Color{1, 0, 0, 1});
        light->lightRed->name = "red";
        light->lightGreen = engine::Materials::Unlit(engine::Color{0, 1, 0, 1});
        light->lightGreen->name = "green";
        // With lightYellow left unset, green is followed directly by red.
        if (c.yellow) {
            light->lightYellow = engine::Materials::Unlit(engine::Color{1, 1, 0, 1});
            light->lightYellow->name = "yellow";
        }
        light->timeChange = {1, 2};
        // One frame lets the light show its first material before the sequence is recorded.
        Step(1);
        std::vector<std::string> seen{renderer->material->name};
        double lastChange = world.time().time;
        while (seen.size() < c.order.size()) {
            Step(1);
            // Neighbouring colours in the order differ, so a new name marks each change.
            if (renderer->material->name == seen.back()) continue;
            const double gap = world.time().time - lastChange;
            // The 0.05 s tolerance is three frames, as a change can be seen only on a frame
            // boundary.
            EXPECT_GE(gap, 1 - 0.05) << "a change waits its random time";
            EXPECT_LE(gap, 2 + 0.05);
            lastChange = world.time().time;
            seen.push_back(renderer->material->name);
        }
        EXPECT_EQ(seen, c.order) << (c.yellow ? "with yellow" : "without yellow");
        world.Destroy(o);
    }
}

TEST_F(WorldLookTest, TrafficLightsStandBesideTheStreetsAndChangeWithoutMovingTheTracksDraws) {
    const char* src = std::getenv("QUINDLE_SOURCE_DIR");
    std::vector<track_content::Problem> problems;
    const track_content::TrackContent content =
        track_content::Load(std::string(src ? src : ".") + "/content/track", problems);
    ASSERT_TRUE(problems.empty());
    int lights = 0;
    for (const auto& piece : content.pieces)
        for (const auto& light : piece.trafficLights) {
            ++lights;
            EXPECT_GT(std::fabs(light.at.x), 8.5f) << piece.code << ": beside the road, outside its walls";
        }
    EXPECT_GE(lights, 20);

    // A street piece laid alone: its lamps go through their colours in turn.
    const track_content::PieceDef* street = content.FindPiece("DT05");
    ASSERT_TRUE(street && street->trafficLights.size() >= 2);
    track_content::BuildOptions options;
    options.colliders = false;
    engine::GameObject* tpl = track_content::BuildPieceTemplate(world, content, *street, options);
    engine::GameObject* piece = world.Instantiate(tpl, nullptr, false);
    piece->SetActive(true);
    std::vector<ChangeLightFence*> lamps;
    piece->GetComponentsInChildren(lamps, true);
    ASSERT_EQ(lamps.size(), street->trafficLights.size());
    const engine::Random before = world.random();
    std::vector<const engine::Material*> seen;
    for (int i = 0; i < 60 * 50; ++i) {
        Step(1);
        const engine::Material* now = lamps[0]->Current().get();
        if (seen.empty() || seen.back() != now) seen.push_back(now);
    }
    ASSERT_GE(seen.size(), 5u) << "a change every 5 to 10 s";
    EXPECT_EQ(seen[0], lamps[0]->lightRed.get());
    EXPECT_EQ(seen[1], lamps[0]->lightGreen.get());
    EXPECT_EQ(seen[2], lamps[0]->lightYellow ? lamps[0]->lightYellow.get() : lamps[0]->lightRed.get());
    engine::Random after = world.random();
    engine::Random expected = before;
    EXPECT_EQ(after.NextUInt(), expected.NextUInt()) << "the lights draw nothing from the world's source";
}

TEST_F(WorldLookTest, TheBalloonFlightClosesTheFogAndFadesTheCityThenPutsThemBack) {
    engine::GameObject* hero = world.CreateObject("Hero");
    Modules::mainCharacter = hero;
    auto* fog = world.CreateObject("Fog")->AddComponent<ChangeHeightFog>();
    fog->matBGFakeCity = engine::Materials::Transparent(engine::Color::White());
    engine::RenderSettings& settings = engine::RenderSettings::Of(world);
    // At height 25 start, end and alpha are half their ground values of 70, 130 and 1. From 50
    // upward start and alpha stay at 0, while end stops at 30.
    struct Case {
        float y, start, end, alpha;
    } cases[] = {{0, 70, 130, 1}, {25, 35, 65, 0.5f}, {50, 0, 30, 0}, {80, 0, 30, 0}};
    Modules::statusGame = StatusGame::flyScene;
    for (const Case& c : cases) {
        hero->transform().SetPosition({0, c.y, 0});
        Step(2);
        EXPECT_NEAR(settings.fogStartDistance, c.start, 1e-3) << c.y;
        EXPECT_NEAR(settings.fogEndDistance, c.end, 1e-3) << c.y;
        EXPECT_NEAR(fog->matBGFakeCity->color.a, c.alpha, 1e-3) << c.y;
    }
    // The hero is still at height 80, so it is the change of status that restores the ground
    // values, not the height.
    Modules::statusGame = StatusGame::play;  // landed
    Step(2);
    EXPECT_EQ(settings.fogStartDistance, 70);
    EXPECT_EQ(settings.fogEndDistance, 130);
    EXPECT_EQ(fog->matBGFakeCity->color.a, 1);
}

TEST(RotateParticleSpeed, TheSpeedLinesFollowTheScreenShape) {
    // The expected angles fit -135 + 25 * width / height: 480 by 800 has the ratio 0.6 and gives
    // -120, and 300 by 800 has 0.375 and gives -125.625.
    EXPECT_NEAR(RotateParticleSpeed::AngleFor(15, 480, 800), -120, 1e-4);
    // A ratio of 1.67 would give about -93.3 by the same line; the result stays at -110, its value
    // for a square screen.
    EXPECT_NEAR(RotateParticleSpeed::AngleFor(15, 800, 480), -110, 1e-4) << "clamped";
    EXPECT_NEAR(RotateParticleSpeed::AngleFor(15, 300, 800), -125.625f, 1e-3);
    EXPECT_NEAR(RotateParticleSpeed::AngleFor(15, 100, 1000), -132.5f, 1e-3);
}

}  // namespace
