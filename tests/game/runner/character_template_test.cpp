// Character templates from their data files: the shipped character, and data files that are broken.
#include <gtest/gtest.h>

#include <string>

#include "game/localization/all_languages.h"
#include "game/runner/character_factory.h"
#include "game/runner/hero_controller.h"
#include "platform/anim/anim.h"
#include "platform/log/log.h"
#include "platform/physics/physics.h"
#include "platform/scene/scene.h"

namespace {

std::filesystem::path CharactersFolder() {
    return localization::FindContentRoot() / "characters";
}

TEST(CharacterTemplate, TheShippedCharacterCarriesItsTuningBodyRayPointAndClips) {
    engine::World world;
    engine::AnimationLibrary clips;
    CharacterLoadResult r = LoadCharacterTemplate(world, CharactersFolder() / "hero_001.json", clips);
    ASSERT_TRUE(r) << r.error;
    EXPECT_TRUE(r.hero->isTemplate());
    EXPECT_EQ(world.LayerName(r.hero->layer()), "MCG-Hero");
    auto* hero = r.hero->GetComponent<HeroController>();
    ASSERT_NE(hero, nullptr);
    EXPECT_EQ(hero->idHero, "001");
    // Sizes, heights and hover times are the ones the component declares; the speeds are the character's.
    const HeroController declared;
    for (auto field :
         {&HeroController::moveLeftRight, &HeroController::jumpNormalHeight, &HeroController::jumpPowerHeight,
          &HeroController::jumpRocketHeight, &HeroController::jumpJumperHeight,
          &HeroController::jumpCableHeight, &HeroController::jumpBonusHeight, &HeroController::balloonHeight,
          &HeroController::numSpeedAct, &HeroController::numSpeedAni, &HeroController::timeFallJumper,
          &HeroController::timeFallPower, &HeroController::timeFallNormal})
        EXPECT_EQ(hero->*field, declared.*field);

    ASSERT_TRUE(hero->myCollider);
    auto* capsule = hero->myCollider->GetComponent<engine::CapsuleCollider>();
    ASSERT_NE(capsule, nullptr);
    EXPECT_EQ(hero->myCollider->transform().Parent(), &r.hero->transform());
    EXPECT_EQ(hero->originPointY, hero->myCollider->transform().LocalPosition().y);
    EXPECT_EQ(hero->originScaleY, hero->myCollider->transform().LocalScale().y);
    ASSERT_TRUE(hero->pointCheckRay);
    // The ray point lies inside the body, also when rolled (the lower half), so its rays never hit it.
    float rayY = hero->pointCheckRay->transform().LocalPosition().y;
    EXPECT_GT(rayY, 0);
    EXPECT_LT(rayY, hero->originPointY);
    auto* body = r.hero->GetComponent<engine::Rigidbody>();
    ASSERT_NE(body, nullptr);
    EXPECT_TRUE(body->constraints().freezeRotationX && body->constraints().freezeRotationZ);
    // Each clip it names is there.
    ASSERT_TRUE(hero->aniHero);
    for (const std::string* clip : {&hero->aniRunNormal, &hero->aniLeftNormal, &hero->aniRightNormal,
                                    &hero->aniFallNormal, &hero->aniSideLeft, &hero->aniSideRight})
        EXPECT_NE(hero->aniHero->GetState(*clip), nullptr) << *clip;
    for (const auto* list : {&hero->aniJumpNormal, &hero->aniDownNormal, &hero->aniJumpPower}) {
        EXPECT_FALSE(list->empty());
        for (const std::string& clip : *list) EXPECT_NE(hero->aniHero->GetState(clip), nullptr) << clip;
    }

    // The moves last about as long as the clips that go with them: a lane change as its side step (played at
    // 0.75), the rise of a jump (slowing from its speed to two thirds of it) within its jump clip (at 1.75).
    const float laneChange = hero->moveLeftRight / (hero->numSpeedAct * hero->speedMoveLeftRight);
    const float sideStep =
        hero->aniHero->GetState(hero->aniLeftNormal)->length() / (0.75f * hero->numSpeedAni);
    EXPECT_NEAR(laneChange, sideStep, 0.15f * sideStep);
    const float rise = hero->jumpNormalHeight / (hero->numSpeedAct * hero->speedJumpNormal) * 1.25f;
    const float jumpClip =
        hero->aniHero->GetState(hero->aniJumpNormal[0])->length() / (1.75f * hero->numSpeedAni);
    EXPECT_LT(rise + hero->timeFallNormal, jumpClip);
    EXPECT_GT(rise, 0.3f * jumpClip);

    // A copy is playable and keeps its links inside the copy.
    engine::GameObject* copy = world.Instantiate(r.hero);
    auto* copied = copy->GetComponent<HeroController>();
    EXPECT_TRUE(copied->myCollider->transform().IsChildOf(&copy->transform()));
    EXPECT_EQ(copied->aniHero.get(), copy->GetComponent<engine::Animation>());
}

// The game reads its clips once; a template built with that library names them without reading them again.
TEST(CharacterTemplate, AClipLibraryThatHoldsTheClipsIsNotReadAgain) {
    engine::World world;
    engine::AnimationLibrary clips;
    ASSERT_TRUE(clips.LoadDirectory((localization::FindContentRoot() / "clips").string()));
    const size_t before = clips.ClipCount();
    engine::LogCapture log;
    CharacterLoadResult r = LoadCharacterTemplate(world, CharactersFolder() / "hero_001.json", clips);
    ASSERT_TRUE(r) << r.error;
    EXPECT_EQ(clips.ClipCount(), before);
    EXPECT_EQ(log.Text(), "");  // a clip read again would be reported as replaced
    auto* hero = r.hero->GetComponent<HeroController>();
    for (const std::string* clip :
         {&hero->aniDieFront, &hero->aniDieBack, &hero->aniDieBackScene, &hero->aniDieCatch,
          &hero->aniLeftSkisWall, &hero->aniRightSkisWall, &hero->aniIdleMenu})
        EXPECT_NE(hero->aniHero->GetState(*clip), nullptr) << *clip;
}

TEST(CharacterTemplate, BrokenDataBuildsNothingAndSaysWhy) {
    const std::string body =
        R"("body": {"collider": {"shape": "capsule"}}, "pointCheckRay": {}, "rigidbody": {})";
    struct Case {
        std::string json;
        std::string says;
    };
    const Case cases[] = {
        {"{", "not valid JSON"},
        {"[]", "expected an object, found []"},
        {R"({"idHero": "001", "name": "X", "rigidbody": {}, "pointCheckRay": {}})", "needs body"},
        {R"({"idHero": "001", "name": "X", "colour": 1, )" + body + "}", "unknown field 'colour'"},
        {R"({"idHero": "001", "name": "X", "tuning": {"numSpeedAct": "fast"}, )" + body + "}", "numSpeedAct"},
        {R"({"idHero": "001", "name": "X", "tuning": {"speedJump": 3}, )" + body + "}",
         "unknown field 'speedJump'"},
        {R"({"idHero": "001", "name": "X", "tuning": {"moveLeftRight": -5}, )" + body + "}", "moveLeftRight"},
        {R"({"idHero": "001", "name": "X", "body": {"collider": {"shape": "cone"}}, "pointCheckRay": {}, "rigidbody": {}})",
         "shape"},
        {R"({"idHero": "001", "name": "X", "body": {"localScale": [1, 0, 1], "collider": {"shape": "box"}}, "pointCheckRay": {}, "rigidbody": {}})",
         "localScale"},
        {R"({"idHero": "001", "name": "X", "clipFile": "../../etc/passwd", )" + body + "}", "relative path"},
        {R"({"idHero": "001", "name": "X", "clipFile": "/etc/passwd", )" + body + "}", "relative path"},
        {R"({"idHero": "001", "name": "X", "clipFile": "..", )" + body + "}", "relative path"},
        {R"({"idHero": "001", "name": "X", "clips": {"aniRunNormal": "NoSuchClip"}, )" + body + "}",
         "NoSuchClip"},
        {R"({"idHero": "001", "name": "X", "clips": {"aniJumpNormal": "OneClip"}, )" + body + "}", "list"},
        {R"({"idHero": "001", "name": "X", "pointCheckRay": {"localPosition": [0, "up", 0]}, "body": {"collider": {"shape": "box"}}, "rigidbody": {}})",
         "localPosition"},
        {R"({"name": "X", )" + body + "}", "needs idHero"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        engine::World world;
        engine::AnimationLibrary clips;
        CharacterLoadResult r = CreateCharacterTemplate(world, c.json, clips, CharactersFolder());
        EXPECT_FALSE(r);
        EXPECT_NE(r.error.find(c.says), std::string::npos) << r.error;
        EXPECT_EQ(world.ObjectCount(), 0u);
    }
    engine::World world;
    engine::AnimationLibrary clips;
    EXPECT_FALSE(LoadCharacterTemplate(world, CharactersFolder() / "no_such_hero.json", clips));
}

}  // namespace
