// A small world for the running character: the real character template from content/, the main page with
// a full-screen touch area on a canvas, the event system that takes injected pointer events, physics and
// clips. Pieces of track (road, wall, low block, gaps, and the real barrier kinds of content/track) are added
// per test; a track root can move them towards the character the way the track does. The parts of the game
// around the character (camera, chaser, revive dialog, crack overlay, race) are probes that record the calls
// by name that reach them.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/core/modules.h"
#include "game/localization/all_languages.h"
#include "game/runner/character_factory.h"
#include "game/runner/hero_controller.h"
#include "game/runner/panel_show_use_item.h"
#include "game/track/barrier_controller.h"
#include "game/track/barrier_information.h"
#include "game/track/item_information.h"
#include "game/track/track_content.h"
#include "game/ui/page_main_game.h"
#include "platform/anim/anim.h"
#include "platform/physics/physics.h"
#include "platform/scene/scene.h"
#include "platform/ui/ui.h"

namespace hero_test {

constexpr float kFrame = 0.02f;  // one fixed step per frame

/// Records the calls by name that reach the object it sits on (the parts of the game around the character
/// and the page that this world leaves out).

/// The movement rules are checked at the component's declared speeds; the shipped character is tuned faster.
inline void UseDeclaredSpeeds(HeroController& hero) {
    const HeroController declared;
    hero.speedMoveLeftRight = declared.speedMoveLeftRight;
    hero.speedMoveBack = declared.speedMoveBack;
    hero.speedJumpNormal = declared.speedJumpNormal;
    hero.speedJumpPower = declared.speedJumpPower;
    hero.speedJumpRocket = declared.speedJumpRocket;
    hero.speedJumpJumper = declared.speedJumpJumper;
    hero.speedJumpCable = declared.speedJumpCable;
    hero.speedJumpBonus = declared.speedJumpBonus;
    hero.speedBalloonFly = declared.speedBalloonFly;
}

class CallProbe : public engine::Behaviour<CallProbe> {
public:
    std::vector<std::string> calls;
    std::vector<int> intArgs;
    std::vector<float> floatArgs;
    std::vector<bool> boolArgs;

    int Count(const std::string& name) const {
        int n = 0;
        for (const auto& c : calls) n += c == name;
        return n;
    }
    void UseSkis() { calls.push_back("UseSkis"); }
    // The follow camera.
    void ResetTimeFollow() { calls.push_back("ResetTimeFollow"); }
    void SetTimeFollow(float value) {
        calls.push_back("SetTimeFollow");
        floatArgs.push_back(value);
    }
    // The chaser.
    void SetNearFarPoint(bool newPointX) {
        calls.push_back("SetNearFarPoint");
        boolArgs.push_back(newPointX);
    }
    // The revive dialog, the race, the bonus road, the balloon, the board.
    void StartShowMessage() { calls.push_back("StartShowMessage"); }
    void CancelRoom() { calls.push_back("CancelRoom"); }
    void ResetRoom() { calls.push_back("ResetRoom"); }
    void SetDownBonusRoad(int typeAni) {
        calls.push_back("SetDownBonusRoad");
        intArgs.push_back(typeAni);
    }
    void LandingBalloon() { calls.push_back("LandingBalloon"); }
    void PlayParticle(bool leftSide) {
        calls.push_back("PlayParticle");
        boolArgs.push_back(leftSide);
    }
    void Play() { calls.push_back("Play"); }
    // The hoverboard ends as the power-up code ends it.
    void RemoveSkisItem(bool) {
        calls.push_back("RemoveSkisItem");
        Modules::useSkis = false;
    }
    void ButtonPauseGameClick() { calls.push_back("ButtonPauseGameClick"); }
    void ButtonSettingClick() { calls.push_back("ButtonSettingClick"); }
    void CreateButtonItemBuys() { calls.push_back("CreateButtonItemBuys"); }
    void ShowMissionsChallenge() { calls.push_back("ShowMissionsChallenge"); }
    void Enable() { calls.push_back("Enable"); }
    void Disable() { calls.push_back("Disable"); }
    void ReStart(bool) { calls.push_back("ReStart"); }
    // The flights end as the power-up code ends them.
    void RemoveJumperItem(bool) {
        calls.push_back("RemoveJumperItem");
        Modules::useJumper = false;
    }
    void RemoveRocketItem(bool) {
        calls.push_back("RemoveRocketItem");
        Modules::useRocket = false;
    }

    static void RegisterMethods(engine::MethodList<CallProbe>& m) {
        m.Add<&CallProbe::UseSkis>("UseSkis")
            .Add<&CallProbe::ResetTimeFollow>("ResetTimeFollow")
            .Add<&CallProbe::SetTimeFollow>("SetTimeFollow")
            .Add<&CallProbe::SetNearFarPoint>("SetNearFarPoint")
            .Add<&CallProbe::StartShowMessage>("StartShowMessage")
            .Add<&CallProbe::CancelRoom>("CancelRoom")
            .Add<&CallProbe::ResetRoom>("ResetRoom")
            .Add<&CallProbe::SetDownBonusRoad>("SetDownBonusRoad")
            .Add<&CallProbe::LandingBalloon>("LandingBalloon")
            .Add<&CallProbe::PlayParticle>("PlayParticle")
            .Add<&CallProbe::Play>("Play")
            .Add<&CallProbe::RemoveSkisItem>("RemoveSkisItem")
            .Add<&CallProbe::ButtonPauseGameClick>("ButtonPauseGameClick")
            .Add<&CallProbe::ButtonSettingClick>("ButtonSettingClick")
            .Add<&CallProbe::CreateButtonItemBuys>("CreateButtonItemBuys")
            .Add<&CallProbe::ShowMissionsChallenge>("ShowMissionsChallenge")
            .Add<&CallProbe::Enable>("Enable")
            .Add<&CallProbe::Disable>("Disable")
            .Add<&CallProbe::ReStart>("ReStart")
            .Add<&CallProbe::RemoveJumperItem>("RemoveJumperItem")
            .Add<&CallProbe::RemoveRocketItem>("RemoveRocketItem");
    }
};

/// Moves its object towards -z at a fixed speed, as the track moves its pieces (slowed, or halted, by a
/// stumble's Modules::speedAddMoreUse as the track is).
class TrackMover : public engine::Behaviour<TrackMover> {
public:
    float speed = 0;  ///< units per second
    void Update() override {
        engine::Vector3 p = transform().Position();
        p.z -= speed * Modules::speedAddMoreUse * time().deltaTime;
        transform().SetPosition(p);
    }
};

class HeroWorld : public ::testing::Test {
protected:
    std::unique_ptr<engine::World> world;
    std::unique_ptr<engine::ui::EventSystem> events;
    std::unique_ptr<engine::AnimationSystem> animation;
    /// The game's clips, read once for all tests (clips do not change once read).
    static engine::AnimationLibrary& Clips() {
        static engine::AnimationLibrary library;
        return library;
    }
    GameObject* heroTemplate = nullptr;
    GameObject* hero = nullptr;
    HeroController* controller = nullptr;
    CallProbe* heroCalls = nullptr;
    PageMainGame* page = nullptr;
    CallProbe* pageCalls = nullptr;
    GameObject* track = nullptr;        // parent of the track pieces
    CallProbe* cameraCalls = nullptr;   // the follow camera (the character's cameraFollow)
    CallProbe* chaserCalls = nullptr;   // the chaser (the page's createEnemyLeft)
    CallProbe* saveMeCalls = nullptr;   // the revive dialog (Modules::mesSaveMeBox, inactive)
    CallProbe* networkCalls = nullptr;  // the race (Modules::networkManager)
    GameObject* crackGlass = nullptr;   // Modules::panelCrackGlass, inactive
    GameObject* timerBars = nullptr;    // Modules::containMesItems

    void SetUp() override { Build({480, 800}); }
    void TearDown() override {
        events.reset();
        animation.reset();
        world.reset();
        Modules::ResetToInitialValues();
    }

    /// A fresh world with a screen of `screen` pixels, a road under all lanes and the character on it.
    void Build(engine::Vector2 screen) {
        events.reset();
        animation.reset();
        world.reset();
        Modules::ResetToInitialValues();
        Modules::gameGuide = "NO";
        AllLanguages::EnsureLoaded();
        world = std::make_unique<engine::World>();
        engine::ui::EventSystemSettings es;
        es.screenSize = screen;
        events = std::make_unique<engine::ui::EventSystem>(*world, es);
        animation = std::make_unique<engine::AnimationSystem>(*world);

        auto* canvas = engine::ui::CreateCanvas(*world, "Canvas", screen);
        auto* area = engine::ui::CreateUiObject(*world, "TouchArea", &canvas->transform());
        area->StretchToParent();
        area->gameObject()->AddComponent<engine::ui::Image>();
        auto* trigger = area->gameObject()->AddComponent<engine::ui::EventTrigger>();

        GameObject* pageObject = world->CreateObject("PageMainGame");
        page = pageObject->AddComponent<PageMainGame>();
        pageCalls = pageObject->AddComponent<CallProbe>();
        page->BindTouchArea(*trigger);

        track = world->CreateObject("Track");
        AddBox("Road", {0, -0.5f, 40}, {40, 1, 120}, "MCG-Terrain");

        auto root = localization::FindContentRoot();
        CharacterLoadResult loaded =
            LoadCharacterTemplate(*world, root / "characters" / "hero_001.json", Clips());
        ASSERT_TRUE(loaded) << loaded.error;
        heroTemplate = loaded.hero;
        UseDeclaredSpeeds(*heroTemplate->GetComponent<HeroController>());
        hero = world->Instantiate(heroTemplate);
        hero->transform().SetPosition({0, 0.02f, 0});
        controller = hero->GetComponent<HeroController>();
        heroCalls = hero->AddComponent<CallProbe>();
        Modules::mainCharacter = hero;

        cameraCalls = world->CreateObject("MainCamera")->AddComponent<CallProbe>();
        controller->cameraFollow = cameraCalls->gameObject();
        GameObject* chaser = world->CreateObject("Chaser");
        chaserCalls = chaser->AddComponent<CallProbe>();
        page->createEnemyLeft = chaser;
        Modules::createEnemyLeft = chaser;
        GameObject* saveMe = world->CreateObject("MesSaveMe");
        saveMeCalls = saveMe->AddComponent<CallProbe>();
        saveMe->SetActive(false);
        Modules::mesSaveMeBox = saveMe;
        GameObject* network = world->CreateObject("NetworkManager");
        networkCalls = network->AddComponent<CallProbe>();
        Modules::networkManager = network;
        crackGlass = world->CreateObject("PanelCrackGlass");
        crackGlass->SetActive(false);
        Modules::panelCrackGlass = crackGlass;
        timerBars = world->CreateObject("ContainMesItems");
        Modules::containMesItems = timerBars;
        world->Step(kFrame);
    }

    /// A barrier of a real kind of content/track, standing at (x, 0, z) under the track root, built as the
    /// track builds it: a root with its controller, and each part a unit box (or ramp wedge) scaled to its
    /// size with its barrier record, whose parent barrier is the root.
    GameObject* AddBarrier(const std::string& kind, float x, float z) {
        const track_content::BarrierKindDef* def = track_content::Shipped().FindKind(kind);
        EXPECT_NE(def, nullptr) << kind;
        GameObject* root = world->CreateObject(kind, &track->transform());
        root->transform().SetLocalPosition({x, 0, z});
        auto* barrier = root->AddComponent<BarrierController>();
        barrier->startNow = true;
        if (!def) return root;
        barrier->lengthBarrier = def->lengthBarrier;
        for (const track_content::PrimitiveDef& part : def->parts) {
            GameObject* o = world->CreateObject(part.name, &root->transform());
            o->transform().SetLocalPosition(part.at);
            o->transform().SetLocalScale(part.size);
            o->SetLayer(world->LayerFromName(part.layer));
            if (part.shape == "wedge")
                o->AddComponent<engine::ConvexCollider>()->SetPoints(
                    engine::ConvexCollider::WedgePoints({1, 1, 1}));
            else
                o->AddComponent<engine::BoxCollider>();
            if (part.info) {
                auto* info = o->AddComponent<BarrierInformation>();
                info->typeBarrier = part.info->typeBarrier;
                info->typeFalling = part.info->typeFalling;
                info->supportSkis = part.info->supportSkis;
                info->isWallLeft = part.info->isWallLeft;
                info->isWallRight = part.info->isWallRight;
                info->neverDestroy = part.info->neverDestroy;
                info->parentBarrier = root;
            }
        }
        return root;
    }
    /// The first part of a barrier (the one the hero meets in the tests).
    static GameObject* Part(GameObject* barrier, int index = 0) {
        return barrier->transform().GetChild(index)->gameObject();
    }

    /// An item on the track (a trigger box), as the track builds it.
    ItemInformation* AddItem(TypeItems type, engine::Vector3 at) {
        GameObject* o = world->CreateObject("Item", &track->transform());
        o->transform().SetPosition(at);
        auto* item = o->AddComponent<ItemInformation>();
        item->typeItem = type;
        item->startNow = true;
        auto* box = o->AddComponent<engine::BoxCollider>();
        box->SetSize({1.6f, 1.6f, 1.6f});
        box->SetTrigger(true);
        return item;
    }

    /// A timer bar of the hoverboard under the bars' container, counting a long time.
    PanelShowUseItem* AddHoverboardBar() {
        GameObject* o = world->CreateObject("BarHoverboard", &timerBars->transform());
        auto* bar = o->AddComponent<PanelShowUseItem>();
        bar->codeItemNow = TypeItems::hoverboard;
        bar->timeUseItem = {100, 100};
        return bar;
    }

    /// A static box of the track (under the track root, which may move).
    GameObject* AddBox(const std::string& name, engine::Vector3 center, engine::Vector3 size,
                       const std::string& layer, bool trigger = false) {
        GameObject* o = world->CreateObject(name, &track->transform());
        o->SetLayer(world->LayerFromName(layer));
        o->transform().SetPosition(center);
        auto* box = o->AddComponent<engine::BoxCollider>();
        box->SetSize(size);
        box->SetTrigger(trigger);
        return o;
    }

    /// The run begins: `play`, then the page hands the character its run (SetupShowMenu(0), ReStart).
    void StartRun() {
        Modules::statusGame = StatusGame::play;
        page->SetupCharacterPlay();
        Step(25);  // lands on the road and settles
    }

    void Step(int frames = 1) {
        for (int i = 0; i < frames; ++i) world->Step(kFrame);
    }
    /// Steps until `done` holds or `maxFrames` went by; returns the frames stepped (maxFrames + 1 if never).
    template <class F>
    int StepUntil(F done, int maxFrames = 2000) {
        for (int i = 1; i <= maxFrames; ++i) {
            Step();
            if (done()) return i;
        }
        return maxFrames + 1;
    }

    // -- pointer events in screen pixels, delivered at the next frame
    void Press(engine::Vector2 p, int id = 0) {
        events->PointerDown(p, id);
        Step();
    }
    void MoveTo(engine::Vector2 p, int id = 0) {
        events->PointerMove(p, id);
        Step();
    }
    void Release(engine::Vector2 p, int id = 0) {
        events->PointerUp(p, id);
        Step();
    }
    /// Press at `from`, move to `to`, release there: one frame each.
    void Swipe(engine::Vector2 from, engine::Vector2 to) {
        Press(from);
        MoveTo(to);
        Release(to);
    }
    void SwipeLeft() { Swipe({240, 400}, {140, 400}); }
    void SwipeRight() { Swipe({240, 400}, {340, 400}); }
    void SwipeUp() { Swipe({240, 400}, {240, 500}); }
    void SwipeDown() { Swipe({240, 400}, {240, 300}); }

    /// The command the character has just taken up: "left", "right", "up", "down" or "".
    std::string Command() const {
        if (controller->mesStartMove)
            return controller->numberLaneNew < controller->numberLaneOld ? "left" : "right";
        if (controller->mesStartJump) return "up";
        if (controller->isDown) return "down";
        return "";
    }

    engine::Vector3 HeroPosition() const { return hero->transform().Position(); }
    bool AtRest() const {
        return controller->doneMoveLeftRight && controller->doneJumpHero && controller->doneBackHero &&
               !controller->checkFalling && !controller->isDown;
    }
};

}  // namespace hero_test
