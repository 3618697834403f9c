#include "game/ui/page_main_game.h"

#include <cmath>

#include "game/core/modules.h"
#include "game/core/ui_access.h"
#include "game/localization/all_languages.h"
#include "game/runner/hero_controller.h"
#include "platform/ui/ui.h"

using engine::Vector2;
using engine::Vector3;

namespace {

constexpr Vector2 kNoTap{-1000, -1000};
constexpr float kDoubleTapDistance = 10;  // reference pixels between the two presses of a double tap
constexpr float kDoubleTapWindow = 0.25f; // seconds
constexpr float kAniStartSpeed = 7.5f;    // world units per second towards the run's start points

HeroController* Hero() {
    GameObject* hero = Modules::mainCharacter.get();
    return hero ? hero->GetComponent<HeroController>() : nullptr;
}

}  // namespace

// The sensitivity belongs to the game state; the distances it sets belong to the main page.
void Modules::UpdateValueSensitivity() {
    engine::World* world = engine::World::Current();
    if (!world) return;
    for (const auto& object : world->objects())
        if (auto* page = object->GetComponent<PageMainGame>()) page->UpdateValueSensitivity();
}

void PageMainGame::Awake() {
    originSwipeDistX = minSwipeDistX;
    originSwipeDistY = minSwipeDistY;
}

void PageMainGame::Start() { UpdateValueSensitivity(); }

void PageMainGame::UpdateValueSensitivity() {
    // (50 - sensitivity) / 10 * 2 is a multiple of 0.2, never halfway between two whole numbers.
    int offset = engine::Mathf::RoundToInt((50.0f - static_cast<float>(Modules::valueSensitivity)) / 10.0f * 2.0f);
    minSwipeDistX = originSwipeDistX + static_cast<float>(offset);
    minSwipeDistY = originSwipeDistY + static_cast<float>(offset);
}

void PageMainGame::BindTouchArea(engine::ui::EventTrigger& touchArea) {
    touchArea.onPointerDown.AddCall(gameObject(), "InputButtonDown");
    touchArea.onPointerUp.AddCall(gameObject(), "InputButtonUp");
    touchArea.onPointerHold.AddCall(gameObject(), "InputButtonStay");
}

Vector2 PageMainGame::PointerPosition() const {
    if (auto* events = engine::ui::EventSystem::Of(world())) return events->LastPointerPosition();
    return {};
}

Vector2 PageMainGame::ScreenSize() const {
    if (auto* events = engine::ui::EventSystem::Of(world())) return events->ScreenSize();
    return Modules::KTCScenes;
}

bool PageMainGame::CallPage(std::string_view method) { return gameObject()->SendMessage(method); }

// ------------------------------------------------------------------------------------------------ touches

void PageMainGame::InputButtonDown() {
    Vector2 pointer = PointerPosition();
    Vector2 screen = ScreenSize();
    float d = (pointer - oldTap).Magnitude();
    if (d <= kDoubleTapDistance * screen.x / Modules::KTCScenes.x) {
        engine::SendMessage(Modules::mainCharacter.get(), "UseSkis");
        oldTap = kNoTap;
    } else {
        oldTap = pointer;
        // Earlier resets are left to run: the window is 0.25 s from the first press of a pair.
        Invoke("ResetDoubleTap", kDoubleTapWindow);
    }
    startPos = pointer;
    firstSwipe = true;
}

void PageMainGame::InputButtonUp() {
    firstSwipe = false;
    oldSwipe.clear();
}

void PageMainGame::ResetDoubleTap() { oldTap = kNoTap; }

void PageMainGame::InputButtonStay() {
    if (!firstSwipe) return;
    Vector2 pointer = PointerPosition();
    Vector2 screen = ScreenSize();
    float dx = std::fabs(pointer.x - startPos.x);
    float dy = std::fabs(pointer.y - startPos.y);
    if (dx > dy) {
        if (!(dx > minSwipeDistX * screen.x / Modules::KTCScenes.x)) return;
        SendSwipe(pointer.x > startPos.x ? "right" : "left");
    } else {
        if (!(dy > minSwipeDistY * screen.y / Modules::KTCScenes.y)) return;
        SendSwipe(pointer.y > startPos.y ? "up" : "down");
    }
}

void PageMainGame::SendSwipe(const std::string& direction) {
    // A second finger pressing before the first one's swipe was released does not buffer its command.
    bool checkMoreMove = oldSwipe.empty();
    oldSwipe = direction;
    firstSwipe = false;
    HeroController* hero = Hero();
    if (!hero) return;
    if (direction == "right") hero->MoveRight(checkMoreMove);
    else if (direction == "left") hero->MoveLeft(checkMoreMove);
    else if (direction == "up") hero->MoveUp(checkMoreMove);
    else hero->MoveDown(checkMoreMove);
}

bool PageMainGame::CheckNoMessageShow() const {
    for (const Ref<GameObject>* box :
         {&mesSetting, &mesPauseGame, &mesSaveMeBox, &mesNotEnoughKey, &getSkisBox, &getKeysBox, &missionsBox,
          &challengeBox, &listLanguageBox, &mesCountTime, &rateBox, &shareFBBox, &inviteFBBox, &networkBox, &roomBox,
          &findOpponentsBox, &bonusFirstBox, &resultOnlineBox})
        if (GameObject* o = box->get(); o && o->activeInHierarchy()) return false;
    return true;
}

// ---------------------------------------------------------------------------------------------- per frame

void PageMainGame::Update() {
    // Paused: a swipe in progress is lost and the back key does nothing.
    if (time().timeScale == 0) {
        firstSwipe = false;
        oldSwipe.clear();
        return;
    }
    auto* events = engine::ui::EventSystem::Of(world());
    if (events && events->BackKeyDown() && CheckNoMessageShow()) {
        if (Modules::statusGame == StatusGame::play) CallPage("ButtonPauseGameClick");
        else if (Modules::statusGame == StatusGame::menu) CallPage("ButtonSettingClick");
    }
    if (!mesAniStart) return;
    float dt = time().deltaTime;
    if (runTimeAniStart < timeAniStart) {
        float step = kAniStartSpeed * dt;
        if (GameObject* hero = Modules::mainCharacter.get())
            hero->transform().SetPosition(engine::Mathf::MoveTowards(hero->transform().Position(), pointHeroTarget, step));
        if (GameObject* enemy = createEnemyLeft.get())
            enemy->transform().SetPosition(
                engine::Mathf::MoveTowards(enemy->transform().Position(), pointEnemyLeftTarget, step));
        runTimeAniStart += dt;
        return;
    }
    EndAniStart();
}

void PageMainGame::EndAniStart() {
    mesAniStart = false;
    if (GameObject* hero = Modules::mainCharacter.get()) hero->transform().SetPosition(pointHeroTarget);
    Modules::statusGame = StatusGame::play;
    if (GameObject* ui = containUIPlay.get()) ui->SetActive(true);
    engine::SendMessage(buttonPause.get(), Modules::startViewOnline ? "Disable" : "Enable");
    CallPage("CreateButtonItemBuys");
    SetupCharacterPlay();
    if (Methods().IndexOf("CheckAvatarEnemy") >= 0) Invoke("CheckAvatarEnemy", 1);
    if (GameObject* p = Modules::panelMissions.get()) p->SetActive(false);
    if (GameObject* p = Modules::panelChallenge.get()) p->SetActive(false);
    if (Modules::gameGuide != "YES") {
        CallPage("ShowMissionsChallenge");
    } else if (Modules::startViewOnline) {
        Modules::gameGuide = "NO";  // a live race has no tutorial; not stored
    } else {
        Modules::SetAllowHoverbike(false);
        if (GameObject* guide = Modules::panelGameGuide.get()) {
            guide->SetActive(true);
            if (engine::Transform* text = guide->transform().Find("TextGuide"))
                ui_access::SetText(text->gameObject(),
                                   AllLanguages::Pick(AllLanguages::playSwipeLeft, Modules::indexLanguage));
        }
        Modules::distanceEnemy = 2;  // the chaser stays far during the tutorial
    }
}

void PageMainGame::SetupCharacterPlay() {
    if (HeroController* hero = Hero()) {
        hero->SetupShowMenu(0);
        hero->ReStart();
    }
    engine::SendMessage(createEnemyLeft.get(), "ReStart", false);
}
