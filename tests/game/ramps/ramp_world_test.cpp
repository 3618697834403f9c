// The running character on the real track: the pool and the track controller built from content/track, the
// character from content/characters, and the pieces with a ramp up to a train car's and a container's roof
// laid in front of it. The track runs at the game's own speed (numEditSpeed x speedGame) in frames of 1/60 s,
// as the game does, and the character is never steered: it must run up the ramp, along the roof and off its
// end without a crash, and the autopilot must see that way as clear. The autopilot also judges a driving
// train that still stands where it will be once it drives.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "game/autopilot/autopilot.h"
#include "game/core/modules.h"
#include "game/localization/all_languages.h"
#include "game/runner/character_factory.h"
#include "game/runner/hero_controller.h"
#include "game/track/barrier_controller.h"
#include "game/track/barrier_information.h"
#include "platform/anim/anim.h"
#include "platform/physics/physics.h"
#include "tests/game/track/track_fixture.h"

namespace {

using engine::GameObject;

constexpr float kBodyRoom = 0.6f;  // the character's body reaches this far ahead of and behind its depth

struct RampCase {
    const char* code;  // a piece with the ramp in lane 0, no other obstacle in that lane, and no alternates
    const char* roof;  // the part of the ramp's barrier the ramp leads onto
    float speed;       // 0: the game speed a run starts with, 1: the top speed (maxSpeedGame)
};

std::string CaseName(const ::testing::TestParamInfo<RampCase>& info) {
    return std::string(info.param.code) + "_speed" + std::to_string(static_cast<int>(info.param.speed * 100));
}

class RampRun : public TrackWorld, public ::testing::WithParamInterface<RampCase> {
protected:
    std::unique_ptr<engine::AnimationSystem> animation;
    GameObject* character = nullptr;
    HeroController* controller = nullptr;

    static engine::AnimationLibrary& Clips() {
        static engine::AnimationLibrary library;
        return library;
    }

    void SetUp() override {
        TrackWorld::SetUp();
        ASSERT_NE(track, nullptr);
        animation = std::make_unique<engine::AnimationSystem>(*world);
        CharacterLoadResult loaded = LoadCharacterTemplate(
            *world, localization::FindContentRoot() / "characters" / "hero_001.json", Clips());
        ASSERT_TRUE(loaded) << loaded.error;
        character = world->Instantiate(loaded.hero);
        character->transform().SetPosition({0, 0.02f, 0});
        controller = character->GetComponent<HeroController>();
        ASSERT_NE(controller, nullptr);
        Modules::mainCharacter = character;
    }
    void TearDown() override {
        animation.reset();
        TrackWorld::TearDown();
    }

    /// Lays the track from the piece `code` on, its middle at `z`, the way a saved resume point lays it.
    GameObject* LayFrom(const std::string& code, float z) {
        for (size_t scene = 0; scene < pool->listSceneTerrain.size(); ++scene) {
            const auto& codes = SceneCodes(static_cast<int>(scene));
            auto at = std::find(codes.begin(), codes.end(), code);
            if (at == codes.end()) continue;
            Modules::indexTypeTerrain = static_cast<int>(scene);
            Modules::indexRunTerrain = static_cast<int>(at - codes.begin());
            Modules::pointRunTerrain = z;
            Modules::listCodeTerrain.clear();
            track->ResetTerrain();
            GameObject* first = track->listShowTerrain.front().get();
            EXPECT_EQ(Info(first)->codeTerrain, code);
            return first;
        }
        ADD_FAILURE() << "no track scene holds " << code;
        return nullptr;
    }
    float HeroY() const { return character->transform().Position().y; }
    /// Switches off every obstacle on the laid pieces but the ramp's barrier `keep`.
    void OnlyTheRamp(engine::Transform* keep) {
        std::vector<BarrierInformation*> parts;
        for (const auto& piece : track->listShowTerrain) {
            if (!piece) continue;
            piece->GetComponentsInChildren(parts, false);
            for (BarrierInformation* part : parts)
                if (!part->transform().IsChildOf(keep)) part->gameObject()->SetActive(false);
        }
    }
};

TEST_P(RampRun, TheCharacterRunsUpTheRampAlongTheRoofAndOffItsEndWithoutACrash) {
    const RampCase& c = GetParam();
    // The piece begins just behind the character, so the ramp's foot is some 20 ahead of it. It is laid as in
    // a run (in the menu the track leaves out what stands this near), then the character settles on its road.
    Modules::statusGame = StatusGame::play;
    GameObject* piece = LayFrom(c.code, 38);
    Modules::statusGame = StatusGame::menu;
    ASSERT_NE(piece, nullptr);
    engine::Transform* barrier = piece->transform().Find("Displays/b0");
    ASSERT_NE(barrier, nullptr);
    engine::Transform* ramp = barrier->Find("Ramp");
    engine::Transform* roof = barrier->Find(c.roof);
    ASSERT_NE(ramp, nullptr);
    ASSERT_NE(roof, nullptr);
    ASSERT_TRUE(ramp->gameObject()->activeInHierarchy() && roof->gameObject()->activeInHierarchy());
    ASSERT_NEAR(ramp->Position().x, 0, 1e-4f) << "in the character's lane";
    const float roofTop = roof->Position().y + roof->LocalScale().y / 2;
    const float roofHalf = roof->LocalScale().z / 2;
    const float rampFoot = ramp->Position().z - ramp->LocalScale().z / 2;
    ASSERT_GT(rampFoot, 10);

    // The character stands on the piece's road in the menu, then its run begins at the speed of the case.
    Frames(30);
    ASSERT_NEAR(HeroY(), 0, 0.05f);
    const float startSpeed = Modules::speedGame;  // as a run begins
    ASSERT_LT(startSpeed, Modules::maxSpeedGame);
    Modules::speedGame = startSpeed + c.speed * (Modules::maxSpeedGame - startSpeed);
    Modules::statusGame = StatusGame::play;
    controller->SetupShowMenu(0);
    controller->ReStart();

    // The autopilot (without an event system it only looks) sees the way up the ramp and along the roof as
    // clear: it would give no command. What else the track lays is taken away for it.
    Modules::gameGuide = "NO";
    Modules::containMainGame = track->gameObject();
    auto* autopilot = world->CreateObject("Autopilot")->AddComponent<Autopilot>();
    int commands = 0;

    // Until the roof's end has passed the character.
    float lowestOnRoof = roofTop, highest = 0;
    int framesOnRoof = 0;
    bool runningOnRoof = true;
    for (int i = 0; i < 600 && Modules::statusGame == StatusGame::play; ++i) {
        OnlyTheRamp(barrier);
        if (roof->Position().z + roofHalf > 2 && autopilot->Decide() != 0) ++commands;
        Frame();
        const float z = roof->Position().z;
        highest = std::max(highest, HeroY());
        if (z - roofHalf < -kBodyRoom && z + roofHalf > kBodyRoom) {  // the roof is under the whole body
            lowestOnRoof = std::min(lowestOnRoof, HeroY());
            runningOnRoof &= controller->statusHero == StatusHero::run && !controller->checkFalling;
            ++framesOnRoof;
        }
        if (z + roofHalf < -1) break;
    }
    ASSERT_EQ(Modules::statusGame, StatusGame::play) << "crashed at y " << HeroY() << ", highest " << highest;
    EXPECT_LT(roof->Position().z + roofHalf, -1) << "the roof has gone by";
    // Along the whole roof, standing on it and running: the roof goes by in (its length / the track's speed).
    const float seconds = (2 * roofHalf - 2 * kBodyRoom) / (track->numEditSpeed * Modules::speedGame);
    EXPECT_GE(framesOnRoof, static_cast<int>(seconds * 60) - 1);
    EXPECT_GT(lowestOnRoof, roofTop - 0.1f);
    EXPECT_TRUE(runningOnRoof);
    EXPECT_LT(highest, roofTop + 0.1f) << "lifted onto the roof, not thrown up";
    EXPECT_EQ(commands, 0) << "the autopilot would have turned away from the ramp";
    Modules::containMainGame = nullptr;

    // Off the roof's end it drops to the road and runs on.
    for (int i = 0; i < 120 && !(HeroY() < 0.05f && !controller->checkFalling); ++i) Frame();
    EXPECT_EQ(Modules::statusGame, StatusGame::play);
    EXPECT_NEAR(HeroY(), 0, 0.05f);
    EXPECT_FALSE(controller->checkFalling);
    EXPECT_EQ(controller->statusHero, StatusHero::run);
}

/// The long train of RY06 drives down lane 0 at the character once its near end is within rangeRunObj; until
/// then it stands. Alone on the track, at the speed a run starts with.
class TrainAhead : public RampRun {
protected:
    /// What the autopilot would do with the train's near end `distance` ahead of the character.
    int DecideWithTrainAt(float distance) {
        // Laid once (a second lay may draw one of its alternates), then moved.
        Modules::statusGame = StatusGame::play;
        if (!piece) piece = LayFrom("RY06", 0);
        EXPECT_NE(piece, nullptr);
        if (!piece) return -1;
        engine::Transform* train = piece->transform().Find("Displays/b0");
        EXPECT_NE(train, nullptr);
        if (!train) return -1;
        auto* driver = train->gameObject()->GetComponent<BarrierController>();
        EXPECT_TRUE(driver && driver->startNow && driver->speedMove < 0);
        const float nearEnd = train->Position().z - driver->lengthBarrier / 2;
        piece->transform().SetPosition(piece->transform().Position() +
                                       engine::Vector3{0, 0, distance - nearEnd});
        OnlyTheRamp(train);
        // One frame outside play for the colliders to follow; the track and the train stand still then.
        Modules::statusGame = StatusGame::menu;
        Frame();
        Modules::statusGame = StatusGame::play;
        Modules::gameGuide = "NO";
        Modules::containMainGame = track->gameObject();
        auto* autopilot = world->CreateObject("Autopilot")->AddComponent<Autopilot>();
        const int command = autopilot->Decide();
        Modules::containMainGame = nullptr;
        return command;
    }
    GameObject* piece = nullptr;
};

TEST_F(TrainAhead, ATrainThatStillStandsIsJudgedWhereItWillBeOnceItDrives) {
    ASSERT_NEAR(Modules::speedGame, 0.78f, 1e-4f);
    // Closing at the track's 31.2 plus its own 19.5 a second, it reaches the character 3.3 s from 165 ahead
    // if it drove already; standing its first 65, it takes 4.1 s, beyond the 3.5 s the autopilot looks ahead
    // while nothing is in the way. From 130 it comes within 2.9 s.
    EXPECT_EQ(DecideWithTrainAt(165), 0) << "no lane change for a train that is not yet coming";
    const int command = DecideWithTrainAt(130);
    EXPECT_TRUE(command == 1 || command == 2) << "out of its lane, got " << command;
}

// The train car's ramp (railyard) and the container's (harbour), at the speed a run starts with, half way and
// at the top speed.
INSTANTIATE_TEST_SUITE_P(Ramps, RampRun,
                         ::testing::Values(RampCase{"RY03", "Car", 0}, RampCase{"RY03", "Car", 0.5f},
                                           RampCase{"RY03", "Car", 1}, RampCase{"HB03", "Container", 0},
                                           RampCase{"HB03", "Container", 0.5f},
                                           RampCase{"HB03", "Container", 1}),
                         CaseName);

}  // namespace
