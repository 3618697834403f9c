// The test world itself: the character stands on the road in the middle lane, and the same touches give
// the same run.
#include <cstdint>

#include "tests/game/runner/hero_world.h"

namespace hero_test {
namespace {

TEST_F(HeroWorld, TheCharacterStartsARunStandingInTheMiddleLane) {
    StartRun();
    EXPECT_NEAR(HeroPosition().x, 0, 1e-4);
    EXPECT_NEAR(HeroPosition().y, 0, 0.05);
    EXPECT_EQ(HeroPosition().z, 0);
    EXPECT_EQ(controller->statusHero, StatusHero::run);
    EXPECT_EQ(controller->numberLaneOld, 0);
    EXPECT_TRUE(AtRest());
    EXPECT_TRUE(controller->aniHero->IsPlaying(controller->aniRunNormal));
    // The road was recorded as the ground stood on.
    EXPECT_EQ(controller->checkEnterExitCol, world->Find("Road")->GetInstanceID());
}

class Determinism : public HeroWorld {
protected:
    /// Runs a fixed sequence of touches on a fresh world and folds the character's state of every frame
    /// into one number.
    uint64_t RunScript() {
        Build({480, 800});
        StartRun();
        uint64_t hash = 1469598103934665603ull;
        auto fold = [&](const void* data, size_t size) {
            const auto* bytes = static_cast<const unsigned char*>(data);
            for (size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 1099511628211ull;
        };
        for (int frame = 0; frame < 600; ++frame) {
            Touch(frame);
            Step();
            engine::Vector3 p = HeroPosition();
            const HeroController& c = *controller;
            int state[] = {static_cast<int>(c.statusHero),
                           static_cast<int>(c.mesAniRunNow),
                           c.numberLaneOld,
                           c.addMoreMove,
                           c.isDown,
                           c.checkFalling,
                           c.mesStartJump,
                           c.mesStartBack};
            fold(&p, sizeof p);
            fold(state, sizeof state);
        }
        return hash;
    }

    void Touch(int frame) {
        switch (frame) {
            case 10:
                events->PointerDown({240, 400});
                break;
            case 11:
                events->PointerMove({120, 410});
                break;  // left
            case 12:
                events->PointerUp({120, 410});
                break;
            case 40:
                events->PointerDown({240, 400});
                break;
            case 41:
                events->PointerMove({250, 520});
                break;  // up
            case 42:
                events->PointerUp({250, 520});
                break;
            case 60:
                events->PointerDown({240, 400});
                break;
            case 61:
                events->PointerMove({240, 250});
                break;  // down: a fast drop, a random roll clip
            case 62:
                events->PointerUp({240, 250});
                break;
            case 200:
                controller->HandleBackHero(1);
                break;  // a random look aside at its end
            case 300:
                events->PointerDown({240, 400});
                break;
            case 301:
                events->PointerMove({400, 400});
                break;  // right
            case 302:
                events->PointerUp({400, 400});
                break;
            default:
                break;
        }
    }
};

TEST_F(Determinism, TheSameTouchesGiveTheSameRun) {
    uint64_t first = RunScript();
    EXPECT_EQ(RunScript(), first);
}

}  // namespace
}  // namespace hero_test
