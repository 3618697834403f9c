// The run's effects at each effect level: the lowest one leaves their bursts of light (the revive's ring
// and sparkles, a board crash's sparks, the sparks along a wall) dark and plays only the rest.
#include <gtest/gtest.h>

#include "game/core/modules.h"
#include "game/ui/run_effects.h"
#include "platform/render/render.h"
#include "platform/scene/scene.h"

namespace {

struct EffectWorld : ::testing::Test {
    engine::World world;
    void TearDown() override { Modules::reducedEffect = 0; }

    engine::ParticleSystem* Emitter(engine::GameObject* parent, const char* name) {
        auto* p = world.CreateObject(name, &parent->transform())->AddComponent<engine::ParticleSystem>();
        p->playOnAwake = false;
        p->loop = false;
        p->bursts = {{0, 4}};
        return p;
    }
};

TEST_F(EffectWorld, TheLowestLevelKeepsFlashesDarkAndPlaysTheRest) {
    engine::GameObject* crash = world.CreateObject("ParSkisCollider");
    auto* effect = crash->AddComponent<RunEffect>();
    engine::ParticleSystem* sparks = Emitter(crash, "Sparks");
    engine::ParticleSystem* smoke = Emitter(crash, "Smoke");
    effect->flashes = {sparks};
    engine::GameObject* board = world.CreateObject("Board");
    auto* wall = board->AddComponent<PlaySparksSkis>();
    wall->parLeft = Emitter(board, "SparksLeft");

    for (int level : {0, 1, 2}) {
        Modules::reducedEffect = level;
        for (engine::ParticleSystem* p : {sparks, smoke, wall->parLeft.get()}) p->Stop(true);
        effect->Play();
        wall->PlayParticle(true);
        const bool lights = level < 2;
        EXPECT_EQ(sparks->IsPlaying(), lights) << "level " << level;
        EXPECT_EQ(wall->parLeft->IsPlaying(), lights) << "level " << level;
        EXPECT_TRUE(smoke->IsPlaying()) << "level " << level << ": the smoke is no flash";
    }
}

}  // namespace
