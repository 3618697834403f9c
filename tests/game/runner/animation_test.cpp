// The character's clip choice on the real character and clips: which clip each action plays in each run set,
// its speed and wrap, the tag it leaves for the movement's gates, and what a missing clip changes (nothing).
#include <algorithm>
#include <functional>

#include "tests/game/runner/hero_world.h"

namespace hero_test {
namespace {

/// The clip now playing on the character (empty when none).
std::string Playing(HeroController& c) {
    for (const std::string* name : {&c.aniRunNormal,
                                    &c.aniRunMagnet,
                                    &c.aniRunSkis,
                                    &c.aniRunSkisMagnet,
                                    &c.aniRunRocket,
                                    &c.aniRunRocketMagnet,
                                    &c.aniRunJumper,
                                    &c.aniRunCable,
                                    &c.aniRunCableMagnet,
                                    &c.aniRunBonus,
                                    &c.aniLeftNormal,
                                    &c.aniRightNormal,
                                    &c.aniLeftMagnet,
                                    &c.aniRightMagnet,
                                    &c.aniLeftSkis,
                                    &c.aniRightSkis,
                                    &c.aniLeftSkisMagnet,
                                    &c.aniRightSkisMagnet,
                                    &c.aniLeftRocket,
                                    &c.aniRightRocket,
                                    &c.aniLeftRocketMagnet,
                                    &c.aniRightRocketMagnet,
                                    &c.aniLeftSkisWall,
                                    &c.aniRightSkisWall,
                                    &c.aniLeftSkisWallMagnet,
                                    &c.aniRightSkisWallMagnet,
                                    &c.aniFallNormal,
                                    &c.aniFallMagnet,
                                    &c.aniFallSkis,
                                    &c.aniFallSkisMagnet,
                                    &c.aniFallRocket,
                                    &c.aniFallJumper,
                                    &c.aniFallCable,
                                    &c.aniDieFront,
                                    &c.aniDieBack,
                                    &c.aniDieBackScene,
                                    &c.aniDieCatch,
                                    &c.aniMoveUp,
                                    &c.aniMoveDown,
                                    &c.aniDriver,
                                    &c.aniCallSkis,
                                    &c.aniSideLeft,
                                    &c.aniSideRight,
                                    &c.aniIdleMenu,
                                    &c.aniActionMenu,
                                    &c.aniOhNoMenu})
        if (!name->empty() && c.aniHero->IsPlaying(*name)) return *name;
    for (const auto* list :
         {&c.aniJumpNormal, &c.aniJumpMagnet, &c.aniJumpSkis, &c.aniJumpSkisMagnet, &c.aniJumpPower,
          &c.aniJumpMagnetPower, &c.aniJumpSkisPower, &c.aniJumpSkisMagnetPower, &c.aniDownNormal,
          &c.aniDownMagnet, &c.aniDownSkis, &c.aniDownSkisMagnet, &c.aniLeftCable, &c.aniRightCable,
          &c.aniLeftCableMagnet, &c.aniRightCableMagnet})
        for (const std::string& name : *list)
            if (c.aniHero->IsPlaying(name)) return name;
    return "";
}

bool In(const std::vector<std::string>& list, const std::string& name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

class Clips : public HeroWorld {
protected:
    engine::AnimationState* State() {
        std::string name = Playing(*controller);
        return name.empty() ? nullptr : controller->aniHero->GetState(name);
    }
};

// With the base clip speed 3 and the defaults (no extra run speed, cap 1.75), each action's clip speed.
TEST_F(Clips, EachActionPlaysAtItsSpeed) {
    struct Case {
        const char* name;
        std::function<void()> act;
        float speed;
        bool loops;
    };
    const Case cases[] = {
        {"run, at the cap", [] {}, 1.75f, true},
        {"jump", [this] { SwipeUp(); }, 5.25f, false},
        {"super-sneaker jump",
         [this] {
             Modules::usePower = true;
             SwipeUp();
         },
         6, true},
        {"side step", [this] { SwipeLeft(); }, 2.25f, false},
        {"roll", [this] { SwipeDown(); }, 3, false},
        {"fall", [this] { controller->SetAniFalling(); }, 3, false},
        {"crash", [this] { controller->ColliderWithBarrier(TypeFalling::front); }, 3, false},
        {"balloon flight, at the cap", [this] { controller->PlayAniBalloonDriver(); }, 1.75f, true},
        {"idle after a won race, capped at 1", [this] { controller->PlayAniIdleMenu(); }, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Build({480, 800});
        StartRun();
        c.act();
        engine::AnimationState* state = State();
        ASSERT_NE(state, nullptr);
        EXPECT_FLOAT_EQ(state->speed, c.speed);
        EXPECT_EQ(state->wrapMode, c.loops ? engine::WrapMode::Loop : engine::WrapMode::Once);
        EXPECT_TRUE(state->isPlaying());
    }
}

// Every run set against every action: the clip field it draws from and the tag it leaves. Sets without a
// clip for an action play nothing and keep the tag.
TEST_F(Clips, EachRunSetHasItsClipAndTagForEachAction) {
    using T = TypeAniRun;
    struct Row {
        T runSet;
        T left, right, jump, power, roll;  // T::none: no clip, the tag stays
    };
    const Row rows[] = {
        {T::runNormal, T::moveNormalLeft, T::moveNormalRight, T::jumpNormal, T::jumpPower, T::downNormal},
        {T::runMagnet, T::moveMagnetLeft, T::moveMagnetRight, T::jumpMagnet, T::jumpMagnetPower,
         T::downMagnet},
        {T::runSkis, T::moveSkisLeft, T::moveSkisRight, T::jumpSkis, T::jumpSkisPower, T::downSkis},
        {T::runSkisMagnet, T::moveSkisMagnetLeft, T::moveSkisMagnetRight, T::jumpSkisMagnet,
         T::jumpSkisMagnetPower, T::downSkisMagnet},
        {T::runRocket, T::moveRocketLeft, T::moveRocketRight, T::none, T::none, T::none},
        {T::runRocketMagnet, T::moveRocketMagnetLeft, T::moveRocketMagnetRight, T::none, T::none, T::none},
        {T::runCable, T::moveCableLeft, T::moveCableRight, T::none, T::none, T::none},
        {T::runCableMagnet, T::moveCableMagnetLeft, T::moveCableMagnetRight, T::none, T::none, T::none},
        {T::runJumper, T::none, T::none, T::none, T::none, T::none},
        {T::runBonus, T::none, T::none, T::none, T::none, T::none},
    };
    StartRun();
    HeroController& c = *controller;
    const T before = T::seeSideRight;  // a tag no action here leaves
    auto expect = [&](T tag, const std::string& clip, bool fromField) {
        if (tag == T::none) {
            EXPECT_EQ(c.mesAniRunNow, before);
        } else {
            EXPECT_EQ(c.mesAniRunNow, tag);
            EXPECT_TRUE(fromField) << "playing " << clip;
        }
    };
    auto side = [&](bool left) -> const std::string& {
        static const std::string none;
        switch (c.typeAniRun) {
            case T::runNormal:
                return left ? c.aniLeftNormal : c.aniRightNormal;
            case T::runMagnet:
                return left ? c.aniLeftMagnet : c.aniRightMagnet;
            case T::runSkis:
                return left ? c.aniLeftSkis : c.aniRightSkis;
            case T::runSkisMagnet:
                return left ? c.aniLeftSkisMagnet : c.aniRightSkisMagnet;
            case T::runRocket:
                return left ? c.aniLeftRocket : c.aniRightRocket;
            case T::runRocketMagnet:
                return left ? c.aniLeftRocketMagnet : c.aniRightRocketMagnet;
            default:
                return none;
        }
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(static_cast<int>(r.runSet));
        c.typeAniRun = r.runSet;
        for (bool left : {true, false}) {
            c.mesAniRunNow = before;
            c.PlaySideClip(left);
            const std::string clip = Playing(c);
            bool fromField = clip == side(left);
            if (r.runSet == T::runCable) fromField = In(left ? c.aniLeftCable : c.aniRightCable, clip);
            if (r.runSet == T::runCableMagnet)
                fromField = In(left ? c.aniLeftCableMagnet : c.aniRightCableMagnet, clip);
            expect(left ? r.left : r.right, clip, fromField);
        }
        for (bool power : {false, true}) {
            Modules::usePower = power;
            c.mesAniRunNow = before;
            c.PlayJumpClip();
            const std::string clip = Playing(c);
            const std::vector<std::string>* list = nullptr;
            switch (r.runSet) {
                case T::runNormal:
                    list = power ? &c.aniJumpPower : &c.aniJumpNormal;
                    break;
                case T::runMagnet:
                    list = power ? &c.aniJumpMagnetPower : &c.aniJumpMagnet;
                    break;
                case T::runSkis:
                    list = power ? &c.aniJumpSkisPower : &c.aniJumpSkis;
                    break;
                case T::runSkisMagnet:
                    list = power ? &c.aniJumpSkisMagnetPower : &c.aniJumpSkisMagnet;
                    break;
                default:
                    break;
            }
            expect(power ? r.power : r.jump, clip, list && In(*list, clip));
        }
        Modules::usePower = false;
        c.mesAniRunNow = before;
        c.PlayDownClip();
        const std::string clip = Playing(c);
        const std::vector<std::string>* rolls = r.runSet == T::runNormal       ? &c.aniDownNormal
                                                : r.runSet == T::runMagnet     ? &c.aniDownMagnet
                                                : r.runSet == T::runSkis       ? &c.aniDownSkis
                                                : r.runSet == T::runSkisMagnet ? &c.aniDownSkisMagnet
                                                                               : nullptr;
        expect(r.roll, clip, rolls && In(*rolls, clip));
    }
}

TEST_F(Clips, FallsAndTheEndsOfFlightsHaveTheirClipsAndTheRunSetFollowsThePowerUps) {
    using T = TypeAniRun;
    struct Case {
        T runSet;
        bool flight;  // the end of a flight, else a fall
        T tag;        // T::none: no clip, the tag stays
        bool skis, magnet;
        T after;  // the run set afterwards
    };
    const Case cases[] = {
        {T::runNormal, false, T::fallNormal, false, false, T::runNormal},
        {T::runMagnet, false, T::fallMagnet, false, true, T::runMagnet},
        {T::runSkis, false, T::fallSkis, true, false, T::runSkis},
        {T::runSkisMagnet, false, T::fallSkisMagnet, true, true, T::runSkisMagnet},
        {T::runJumper, false, T::none, false, false, T::runJumper},
        {T::runRocket, true, T::fallRocket, false, false, T::runNormal},
        {T::runRocketMagnet, true, T::fallRocket, false, true, T::runMagnet},
        {T::runJumper, true, T::fallJumper, true, false, T::runSkis},
        {T::runCable, true, T::fallCable, true, true, T::runSkisMagnet},
        {T::runCableMagnet, true, T::fallCable, false, true, T::runMagnet},
        {T::runNormal, true, T::none, false, false, T::runNormal},
    };
    StartRun();
    HeroController& c = *controller;
    for (const Case& k : cases) {
        SCOPED_TRACE(static_cast<int>(k.runSet) * 10 + k.flight);
        c.typeAniRun = k.runSet;
        c.mesAniRunNow = T::seeSideLeft;
        c.statusHero = StatusHero::run;
        Modules::useSkis = k.skis;
        Modules::useMagnet = k.magnet;
        if (k.flight)
            c.PlayAniEndFlight();
        else
            c.SetAniFalling();
        EXPECT_EQ(c.mesAniRunNow, k.tag == T::none ? T::seeSideLeft : k.tag);
        EXPECT_EQ(c.typeAniRun, k.after);
        if (!k.flight) {
            EXPECT_EQ(c.statusHero, StatusHero::fall);
        }
        if (k.tag != T::none) {
            EXPECT_FLOAT_EQ(State()->speed, c.numSpeedAni);
            EXPECT_EQ(State()->wrapMode, engine::WrapMode::Once);
        }
    }
}

// A missing clip plays nothing and changes no tag; the action and its state change still happen.
TEST_F(Clips, AMissingClipLeavesTheLastClipAndItsTag) {
    controller->aniFallNormal.clear();
    controller->aniLeftNormal.clear();
    StartRun();
    const std::string run = Playing(*controller);
    controller->SetAniFalling();
    EXPECT_EQ(controller->statusHero, StatusHero::fall);
    EXPECT_EQ(controller->mesAniRunNow, TypeAniRun::runNormal);
    EXPECT_EQ(Playing(*controller), run);
    controller->statusHero = StatusHero::run;
    SwipeLeft();
    EXPECT_EQ(Command(), "left");
    EXPECT_EQ(controller->mesAniRunNow, TypeAniRun::runNormal);
    EXPECT_EQ(Playing(*controller), run);
    // Without a player nothing plays and nothing is tagged.
    controller->aniHero = nullptr;
    controller->CallAniNew(controller->aniRunMagnet, TypeAniRun::runMagnet, true, 1, 0, -1);
    EXPECT_EQ(controller->mesAniRunNow, TypeAniRun::runNormal);
    EXPECT_EQ(controller->CallAniMenu(controller->aniIdleMenu, 1, true), 0);
}

// The tags the movement relies on: a clip played once keeps its tag after it ends; in a run the per-frame
// step then returns to the run clip, except after a jump, whose tag holds until the landing; a contact
// clears the tag, which lets the next jump through the gate.
TEST_F(Clips, TheTagsTheMovementReliesOn) {
    StartRun();
    // A side step: once it has stopped the run clip comes back.
    SwipeLeft();
    EXPECT_EQ(controller->mesAniRunNow, TypeAniRun::moveNormalLeft);
    StepUntil([&] { return !controller->aniHero->IsPlaying(controller->aniLeftNormal); }, 200);
    EXPECT_EQ(controller->mesAniRunNow, TypeAniRun::moveNormalLeft);  // kept after its end
    Step();                                                           // the next frame's per-frame step
    EXPECT_EQ(controller->mesAniRunNow, TypeAniRun::runNormal);
    EXPECT_EQ(Playing(*controller), controller->aniRunNormal);
    StepUntil([&] { return controller->doneMoveLeftRight; });

    // A jump: its clip ends in the air, the tag stays and blocks the return until the landing.
    SwipeUp();
    const TypeAniRun jumpTag = controller->mesAniRunNow;
    ASSERT_EQ(jumpTag, TypeAniRun::jumpNormal);
    StepUntil([&] { return !controller->aniHero->isPlaying(); }, 300);
    ASSERT_FALSE(controller->doneJumpHero);  // still in the air
    Step(5);
    EXPECT_EQ(controller->mesAniRunNow, jumpTag);
    EXPECT_FALSE(controller->aniHero->isPlaying());
    // A second jump is refused by the gate while the tag holds (and by the running jump).
    EXPECT_FALSE(controller->CheckAniAllowJump());
    StepUntil([&] { return controller->doneJumpHero && !controller->checkFalling; }, 500);
    EXPECT_EQ(controller->mesAniRunNow, TypeAniRun::runNormal);
    EXPECT_EQ(Playing(*controller), controller->aniRunNormal);

    // In the air, touching scenery clears the tag and the jump, so the next jump is let through.
    SwipeUp();
    Step(10);
    ASSERT_FALSE(controller->doneJumpHero);
    GameObject* sign = AddBox("Sign", {0, 3, 20}, {4, 2, 1}, "Default");
    engine::Collision c;
    c.gameObject = sign;
    c.transform = &sign->transform();
    c.otherInstanceId = sign->GetInstanceID();
    c.contacts.push_back({controller->myCollider->transform().TransformPoint({0, 0.3f, 0.5f}), {0, 0, -1}});
    controller->OnCollisionEnter(c);
    EXPECT_EQ(controller->mesAniRunNow, TypeAniRun::none);
    EXPECT_TRUE(controller->CheckAniAllowJump());
    SwipeUp();
    EXPECT_EQ(controller->mesAniRunNow, TypeAniRun::jumpNormal);
    EXPECT_EQ(Command(), "up");
}

TEST_F(Clips, SingleClipsOfTheOtherMoments) {
    using T = TypeAniRun;
    struct Case {
        const char* name;
        std::function<void()> play;
        const std::string* clip;
        T tag;
        bool loops;
        T runSetAfter;
    };
    HeroController& c = *controller;
    const Case cases[] = {
        {"bonus road's run, once", [&] { c.PlayAniRunBonus(); }, &c.aniRunBonus, T::runBonus, false,
         T::runNormal},
        {"trampoline take-off, once",
         [&] {
             c.typeAniRun = T::runJumper;
             c.PlayRunClipOnce();
         },
         &c.aniRunJumper, T::runJumper, false, T::runJumper},
        {"board run, looped",
         [&] {
             c.typeAniRun = T::runSkis;
             c.PlayRunClip();
         },
         &c.aniRunSkis, T::runSkis, true, T::runSkis},
        {"hoverboard call-up", [&] { c.PlayAniCallSkis(); }, &c.aniCallSkis, T::callSkis, false,
         T::runNormal},
        {"wall ride right", [&] { c.PlayAniWall(false); }, &c.aniRightSkisWall, T::wallRightSkis, false,
         T::runNormal},
        {"wall ride right with the magnet",
         [&] {
             Modules::useMagnet = true;
             c.PlayAniWall(false);
         },
         &c.aniRightSkisWallMagnet, T::wallRightSkisMagnet, false, T::runNormal},
        {"balloon rise", [&] { c.PlayAniBalloonUp(); }, &c.aniMoveUp, T::balloonUp, false, T::runNormal},
        {"balloon landing", [&] { c.PlayAniBalloonDown(); }, &c.aniMoveDown, T::balloonDown, false,
         T::runNormal},
        {"crash after a catch", [&] { c.PlayAniDie(TypeFalling::policeCatch); }, &c.aniDieCatch, T::dieCatch,
         false, T::runNormal},
    };
    StartRun();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        c.typeAniRun = T::runNormal;
        Modules::useMagnet = false;
        k.play();
        EXPECT_EQ(c.mesAniRunNow, k.tag);
        EXPECT_EQ(Playing(c), *k.clip);
        EXPECT_EQ(State()->wrapMode, k.loops ? engine::WrapMode::Loop : engine::WrapMode::Once);
        EXPECT_EQ(c.typeAniRun, k.runSetAfter);
    }
    // The look aside after a move back: either side, by even chance.
    int lefts = 0;
    for (int i = 0; i < 200; ++i) {
        c.PlayAniSeeSide();
        ASSERT_TRUE(c.mesAniRunNow == T::seeSideLeft || c.mesAniRunNow == T::seeSideRight);
        lefts += c.mesAniRunNow == T::seeSideLeft;
    }
    EXPECT_GT(lefts, 70);
    EXPECT_LT(lefts, 130);
}

// Menu clips play at the speed the menu gives, untagged, and say how long they last at that speed.
TEST_F(Clips, AMenuClipReturnsItsLengthAtItsSpeed) {
    HeroController& c = *controller;
    const float length = c.aniHero->GetState(c.aniOhNoMenu)->length();
    const TypeAniRun tag = c.mesAniRunNow;
    EXPECT_FLOAT_EQ(c.CallAniMenu(c.aniOhNoMenu, 2, false), length / 2);
    EXPECT_EQ(c.mesAniRunNow, tag);
    EXPECT_EQ(State()->speed, 2);
    EXPECT_EQ(State()->wrapMode, engine::WrapMode::Once);
    EXPECT_GT(c.CallAniMenu(c.aniActionMenu, 1, true), 0);
    EXPECT_EQ(State()->wrapMode, engine::WrapMode::Loop);
    EXPECT_EQ(c.CallAniMenu("NoSuchClip", 1, true), 0);
    EXPECT_EQ(c.CallAniMenu("", 1, true), 0);
}

}  // namespace
}  // namespace hero_test
