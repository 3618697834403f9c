// The game state's shared operations.
#include <gtest/gtest.h>

#include "game/runner/panel_show_use_item.h"
#include "platform/audio/audio.h"
#include "tests/game/core/game_fixture.h"

namespace {

using engine::GameObject;

// Checks the static functions of Modules: item durations, number helpers, revives, models worn by
// a hero, coin sounds and the bars for items in use. Modules keeps its state in static members
// that outlive a test, so tests which depend on it first call ResetToInitialValues or get a fresh
// state from the fixture. Objects live in a local or fixture world, and time moves only when a
// test advances it. The bar tests share a container and two templates, which Modules must point to
// before SetPanelShowItem is called.
TEST(ModulesTest, PowerUpDurationsByKindAndLevel) {
    Modules::ResetToInitialValues();
    struct Case {
        TypeItems kind;
        // Points at the static level that the duration is worked out from, so one loop can set it
        // for each kind.
        int* level;
        float min, max;
    };
    // Hoverboard, coin and key share the skis level and the range 10 to 12; the other five kinds
    // each have a level of their own and start from 5 to 10.
    for (const Case& c : {Case{TypeItems::sneaker, &Modules::levelUpgradePower, 5, 10},
                          Case{TypeItems::magnet, &Modules::levelUpgradeMagnet, 5, 10},
                          Case{TypeItems::jetpack, &Modules::levelUpgradeRocket, 5, 10},
                          Case{TypeItems::xpoint, &Modules::levelUpgradeXPoint, 5, 10},
                          Case{TypeItems::hoverbike, &Modules::levelUpgradeCable, 5, 10},
                          Case{TypeItems::hoverboard, &Modules::levelUpgradeSkis, 10, 12},
                          Case{TypeItems::coin, &Modules::levelUpgradeSkis, 10, 12},
                          Case{TypeItems::key, &Modules::levelUpgradeSkis, 10, 12}}) {
        *c.level = 0;
        EXPECT_EQ(Modules::GetTimeItemUse(c.kind), (engine::Vector2{c.min, c.max}));
        *c.level = 10;
        // Each level adds 3 to both ends: at level 10 the magnet's 5 to 10 becomes 35 to 40.
        EXPECT_EQ(Modules::GetTimeItemUse(c.kind), (engine::Vector2{c.min + 30, c.max + 30}));
        *c.level = 0;
    }
    // A level in between: 5 + 4 * 3 = 17 and 10 + 4 * 3 = 22.
    Modules::levelUpgradeMagnet = 4;
    EXPECT_EQ(Modules::GetTimeItemUse(TypeItems::magnet), (engine::Vector2{17, 22}));
}

TEST(ModulesTest, StepsParsingAndReviveCosts) {
    engine::World world;
    // A second is 50 steps of 0.02 s. A part step is rounded: 0.03 s is 1.5 steps and gives 2.
    EXPECT_EQ(Modules::SecondsToTimePerFrame(1), 50);
    EXPECT_EQ(Modules::SecondsToTimePerFrame(3), 150);
    EXPECT_EQ(Modules::SecondsToTimePerFrame(0.03f), 2);
    // Empty text reads as 0 and leading zeros don't matter, so a code like "001" reads as 1.
    EXPECT_EQ(Modules::IntParseFast(""), 0);
    EXPECT_EQ(Modules::IntParseFast("001"), 1);
    EXPECT_EQ(Modules::IntParseFast("5000"), 5000);

    Modules::ResetToInitialValues();
    Modules::ResetGame();
    Modules::RebornGame();
    Modules::RebornGame();
    EXPECT_EQ(Modules::timeSaveMe, 2) << "each revive doubles the next cost";
    EXPECT_EQ(Modules::distanceEnemy, 2);
    EXPECT_EQ(Modules::statusGame, StatusGame::play);
    // A revive goes on with the same run and keeps its coins; ResetGame ends the run, clears them
    // and goes back to the menu.
    Modules::coinPlayer = 40;
    Modules::RebornGame();
    EXPECT_EQ(Modules::coinPlayer, 40);
    Modules::ResetGame();
    EXPECT_EQ(Modules::timeSaveMe, 0);
    EXPECT_EQ(Modules::coinPlayer, 0);
    EXPECT_EQ(Modules::statusGame, StatusGame::menu);
}

TEST(ModulesTest, ChildrenByNameDepthFirstAndItemModels) {
    engine::World world;
    GameObject* hero = world.CreateObject("Hero");
    GameObject* spine = world.CreateObject("Spine", &hero->transform());
    GameObject* handL = world.CreateObject("Hand", &spine->transform());
    GameObject* feet = world.CreateObject("Feet", &hero->transform());
    world.CreateObject("Hand", &feet->transform());
    EXPECT_EQ(Modules::FindChildByName(hero, "Hand"), handL) << "depth first, first match wins";
    EXPECT_EQ(Modules::FindChildByName(hero, "Nope"), nullptr);

    GameObject* board = world.CreateTemplate("BoardTemplate");
    board->transform().SetLocalScale({2, 2, 2});
    auto* add = board->AddComponent<ItemAddHero>();
    add->setupItem = {{"N01", "Feet", {0, -0.1f, 0}, {0, 90, 0}, {0.5f, 1, 1}}};
    feet->transform().SetLocalPosition({0, 1, 0});
    GameObject* attached = Modules::SetModelUseItem(hero, "N01", board, "Skis", true);
    ASSERT_NE(attached, nullptr);
    EXPECT_EQ(attached->name, "Skis");
    EXPECT_EQ(attached->transform().Parent(), &feet->transform());
    EXPECT_EQ(attached->transform().LocalPosition(), (engine::Vector3{0, -0.1f, 0}));
    EXPECT_EQ(attached->transform().LocalScale(), (engine::Vector3{1, 2, 2}));
    EXPECT_EQ(Modules::SetModelUseItem(hero, "N99", board, "Skis", true), nullptr)
        << "no record for the body";
    EXPECT_EQ(Modules::HideModelUseItem(hero, "Skis"), attached);
    EXPECT_FALSE(attached->activeSelf());
    engine::Ref<GameObject> link = attached;
    Modules::RemoveModelUseItem(hero, "Skis");
    EXPECT_EQ(link.get(), attached) << "taken off at the end of the frame, as a destroyed copy";
    world.Step(0.02f);
    EXPECT_EQ(Modules::FindChildByName(hero, "Skis"), nullptr);
    EXPECT_EQ(link.get(), nullptr) << "links to a model taken off read as null";

    // Worn again: the kept copy, placed and scaled as a new one, switched on.
    feet->transform().SetLocalPosition({0, 2, 0});
    GameObject* again = Modules::SetModelUseItem(hero, "N01", board, "Skis", true);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again, attached) << "kept, not made anew";
    EXPECT_EQ(again->name, "Skis");
    EXPECT_TRUE(again->activeSelf());
    EXPECT_EQ(again->transform().Parent(), &feet->transform());
    EXPECT_EQ(again->transform().LocalPosition(), (engine::Vector3{0, -0.1f, 0}));
    EXPECT_EQ(again->transform().LocalScale(), (engine::Vector3{1, 2, 2}));
    EXPECT_EQ(Modules::FindChildByName(hero, "Skis"), again);
    GameObject* second = Modules::SetModelUseItem(hero, "N01", board, "Skis2", true);
    EXPECT_NE(second, again) << "a second one worn at once is a new copy";

    Modules::SetLayer(hero, "MCG-Night", true);
    EXPECT_EQ(handL->layer(), world.FindLayer("MCG-Night"));
}

TEST(ModulesTest, CoinSoundsStepTheirPitchAndAreLimited) {
    engine::World world;
    Modules::ResetToInitialValues();
    engine::AudioSettings as;
    // The null backend needs no sound device; the test moves the sounds on itself with Update.
    as.backend = engine::AudioBackend::Null;
    engine::AudioSystem audio(as);
    engine::AudioPool pool(audio, 4);
    std::vector<float> samples(441, 0.1f);  // 10 ms clips free their source quickly
    engine::AudioClipId coin = audio.CreateClip("EatCoin", samples, 1, 44100);
    Modules::audio = &audio;
    Modules::audioSource = &pool;

    // Gives the pitch of the busy source, or -1 when none is busy. It needs at most one sound
    // playing, which the Update before each play ensures.
    auto lastPitch = [&] {
        float p = -1;
        for (int i = 0; i < pool.Size(); ++i)
            if (pool.IsBusy(i)) p = audio.Pitch(pool.Source(i));
        return p;
    };
    std::vector<float> pitches;
    for (int i = 0; i < 8; ++i) {
        // Two clocks move apart here: the world's time decides how far apart coin sounds are, and
        // the audio system's time ends the clips. A gap of 0.1 s is still enough to be heard.
        world.Advance(0.1f, 0.05f);  // frames of 0.05 s: each coin 0.1 s after the last
        audio.Update(1.0);           // every earlier sound has ended
        Modules::PlayAudioClipFree(coin, true);
        pitches.push_back(lastPitch());
    }
    // The pitch rises by 0.04 a coin from 0.75 and stays at 0.95 from the sixth on.
    std::vector<float> expected{0.75f, 0.79f, 0.83f, 0.87f, 0.91f, 0.95f, 0.95f, 0.95f};
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(pitches[i], expected[i], 1e-4) << i;

    // Frees the sources first, so a busy count of 0 afterwards means that the request made no
    // sound.
    audio.Update(1.0);
    world.Advance(0.05f, 0.05f);
    Modules::PlayAudioClipFree(coin, true);
    EXPECT_EQ(pool.BusyCount(), 0) << "closer than 0.1 s to the last coin sound: silent";

    world.Advance(1.0f, 0.05f);
    audio.Update(1.0);
    Modules::PlayAudioClipFree(coin, true);
    EXPECT_NEAR(lastPitch(), 0.75f, 1e-4) << "a pause starts again at the lowest pitch";

    Modules::volumeAction = 0;
    audio.Update(1.0);
    Modules::PlayAudioClipFree(coin, false);
    EXPECT_EQ(pool.BusyCount(), 0) << "sound effects off";
    // Modules holds plain pointers to the local audio system and pool, so the reset comes while
    // both still exist.
    Modules::ResetToInitialValues();
}

class PanelSlotsTest : public GameStateTest {
protected:
    GameObject* container = nullptr;
    void SetUp() override {
        GameStateTest::SetUp();
        container = world->CreateObject("ContainMesItems");
        Modules::containMesItems = container;
        for (const char* name : {"PanelLeft", "PanelRight"}) {
            GameObject* tpl = world->CreateTemplate(name);
            for (const char* child : {"Icon", "RunTime", "Number"})
                world->CreateObject(child, &tpl->transform());
            (std::string(name) == "PanelLeft" ? Modules::panelShowEatItemsLeft
                                              : Modules::panelShowEatItemsRight) = tpl;
        }
    }
    std::vector<int> Slots() {
        std::vector<int> slots;
        for (engine::Transform* t : container->transform().Children())
            if (auto* p = t->gameObject()->GetComponent<PanelShowUseItem>()) slots.push_back(p->numberSlot);
        return slots;
    }
};

// Even slots are on the left and odd ones on the right. With a head start in stock the bars take 1
// and 3, and slot 3 is one row up, at y = 60.
TEST_F(PanelSlotsTest, HeadStartsKeepTheLeftColumnFree) {
    Modules::totalHeadStart = 1;
    Modules::SetPanelShowItem(TypeItems::magnet, "IconMagnet");
    Modules::SetPanelShowItem(TypeItems::xpoint, "IconXPoint");
    EXPECT_EQ(Slots(), (std::vector<int>{1, 3}));
    EXPECT_EQ(container->transform().GetChild(1)->LocalPosition(), (engine::Vector3{250, 60, 0}));
}

TEST_F(PanelSlotsTest, WithoutStockBarsFillBothColumnsAndATakenAgainRestarts) {
    Modules::totalHeadStart = 0;
    Modules::totalScoreBooster = 0;
    Modules::SetPanelShowItem(TypeItems::magnet, "IconMagnet");
    Modules::SetPanelShowItem(TypeItems::sneaker, "IconPower");
    EXPECT_EQ(Slots(), (std::vector<int>{0, 1}));
    EXPECT_EQ(container->transform().GetChild(0)->LocalPosition(), (engine::Vector3{-490, 0, 0}));
    // A frame passes so that the bar is already running when its item is taken again.
    world->Step(0.02f);
    auto* magnet = container->transform().GetChild(0)->gameObject()->GetComponent<PanelShowUseItem>();
    // Any value other than 0 would do: it makes the restart visible.
    magnet->runTimeCool = 30;
    Modules::SetPanelShowItem(TypeItems::magnet, "IconMagnet");
    EXPECT_EQ(Slots().size(), 2u) << "no second bar";
    EXPECT_EQ(magnet->runTimeCool, 0) << "its time restarts";
}

// The timer look-up the bars' loops use gives what GetComponent gives: on a bar with a timer, a copy of one,
// a bar whose timer was destroyed, and one that never had a timer; also with more timers than it keeps track
// of.
TEST_F(PanelSlotsTest, TimerLookUpMatchesGetComponent) {
    auto same = [](GameObject* o) { return PanelShowUseItem::On(o) == o->GetComponent<PanelShowUseItem>(); };
    GameObject* with = world->CreateObject("with", &container->transform());
    with->AddComponent<PanelShowUseItem>();
    GameObject* tpl = world->CreateTemplate("tpl");
    tpl->AddComponent<PanelShowUseItem>();
    GameObject* copy = world->Instantiate(tpl);
    GameObject* gone = world->CreateObject("gone");
    // Destruction is delayed until FlushDestroyed, so this object is compared once while that is
    // pending and again when the timer is gone.
    world->Destroy(gone->AddComponent<PanelShowUseItem>());
    GameObject* without = world->CreateObject("without");
    for (GameObject* o : {with, tpl, copy, gone, without}) EXPECT_TRUE(same(o)) << o->name;
    world->FlushDestroyed();
    // The comparison alone would also pass if both look-ups were wrong in the same way, so the two
    // outcomes are stated outright.
    EXPECT_EQ(PanelShowUseItem::On(gone), nullptr);
    EXPECT_NE(PanelShowUseItem::On(copy), nullptr);
    std::vector<GameObject*> many;
    for (int i = 0; i < 40; ++i) {
        many.push_back(world->CreateObject("many"));
        many.back()->AddComponent<PanelShowUseItem>();
    }
    // The first objects are looked up again after forty newer timers, when they may no longer be
    // among those kept track of.
    for (GameObject* o : {with, tpl, copy, gone, without, many.back()}) EXPECT_TRUE(same(o)) << o->name;
    for (GameObject* o : many) world->Destroy(o);
    world->FlushDestroyed();
    for (GameObject* o : {with, copy, without}) EXPECT_TRUE(same(o)) << o->name;
}

}  // namespace
