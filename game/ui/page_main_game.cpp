#include "game/ui/page_main_game.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>

#include "game/core/modules.h"
#include "game/core/scene_links.h"
#include "game/core/ui_access.h"
#include "game/localization/all_languages.h"
#include "game/runner/camera_controller.h"
#include "game/runner/enemy_controller.h"
#include "game/runner/hero_controller.h"
#include "game/runner/hero_powerups.h"
#include "game/runner/skis_controller.h"
#include "game/services/ads_controller.h"
#include "game/track/height_fog.h"
#include "game/track/terrain_controller.h"
#include "game/ui/language_ui.h"
#include "game/ui/message_setting.h"
#include "platform/anim/anim.h"
#include "platform/log/log.h"
#include "platform/time/time.h"
#include "platform/ui/ui.h"

using engine::Vector2;
using engine::Vector3;

namespace {

/// The menu's clips keep the skeleton's root on the ground, where the board worn at the root would lie under
/// the road: while the menu character stands on its board, its body is lifted by the height the riding
/// clips give the root.
void StandOnBoard(engine::GameObject* hero, bool onBoard) {
    constexpr float kBoardRideHeight = 0.3f;
    if (engine::Transform* body = hero->transform().Find("Model")) {
        engine::Vector3 at = body->LocalPosition();
        at.y = onBoard ? kBoardRideHeight : 0;
        body->SetLocalPosition(at);
    }
}

constexpr Vector2 kNoTap{-1000, -1000};
constexpr float kDoubleTapDistance = 10;   // reference pixels between the two presses of a double tap
constexpr float kDoubleTapWindow = 0.25f;  // seconds
constexpr float kAniStartSpeed = 7.5f;     // world units per second towards the run's start points

HeroController* Hero() {
    GameObject* hero = Modules::mainCharacter.get();
    return hero ? hero->GetComponent<HeroController>() : nullptr;
}

void SetActiveIf(const Ref<GameObject>& link, bool active) {
    if (GameObject* o = link.get()) o->SetActive(active);
}

/// Plays a clip of the character for the menu scene and returns its length at that speed (0 without it).
/// The character's own menu call is used once it has one.
template <class H>
float HeroAniMenu(H& hero, const std::string& clip, float speedAni, bool loopAni) {
    if constexpr (requires { hero.CallAniMenu(clip, speedAni, loopAni); }) {
        return hero.CallAniMenu(clip, speedAni, loopAni);
    } else {
        engine::Animation* player = hero.aniHero.get();
        // An empty name, a missing player or an unknown clip all end in the 0 that tells callers
        // to keep their own timing.
        engine::AnimationState* state = player && !clip.empty() ? player->GetState(clip) : nullptr;
        if (!state) return 0;
        state->speed = speedAni;
        state->SetTime(0);
        state->wrapMode = loopAni ? engine::WrapMode::Loop : engine::WrapMode::Once;
        player->Play(clip);
        return speedAni > 0 ? state->length() / speedAni : 0;
    }
}

/// Where the character's surprised scene starts: its `pointShowHero` point, or a child of that name.
template <class H>
engine::Transform* HeroShowPoint(H& hero) {
    if constexpr (requires { hero.pointShowHero.get(); }) {
        if (GameObject* point = hero.pointShowHero.get()) return &point->transform();
    }
    return hero.transform().FindDeep("PointShowHero");
}

/// The character's menu props, hidden when the run begins.
template <class H>
void HideMenuProps(H& hero) {
    if constexpr (requires { hero.listObjectHide; }) {
        for (const auto& prop : hero.listObjectHide)
            if (GameObject* o = prop.get()) o->SetActive(false);
    }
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
    Modules::mainPage = gameObject();
    originSwipeDistX = minSwipeDistX;
    originSwipeDistY = minSwipeDistY;
}

void PageMainGame::Start() {
    InvokeRepeating("EffectAddSkisKeys", 2, 2);
    if (resetGameOnStart) ResetGame();
    UpdateValueSensitivity();
}

void PageMainGame::UpdateValueSensitivity() {
    // (50 - sensitivity) / 10 * 2 is a multiple of 0.2, never halfway between two whole numbers.
    int offset =
        engine::Mathf::RoundToInt((50.0f - static_cast<float>(Modules::valueSensitivity)) / 10.0f * 2.0f);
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
    // Falling back to the reference size makes the scale factors in the touch code 1.
    return Modules::KTCScenes;
}

bool PageMainGame::CallPage(std::string_view method) {
    return gameObject()->SendMessage(method);
}

// ------------------------------------------------------------------------------------------------ touches

void PageMainGame::InputButtonDown() {
    Vector2 pointer = PointerPosition();
    Vector2 screen = ScreenSize();
    float d = (pointer - oldTap).Magnitude();
    if (d <= kDoubleTapDistance * screen.x / Modules::KTCScenes.x) {
        engine::SendMessage(Linked(Modules::mainCharacter, this), "UseSkis");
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

void PageMainGame::ResetDoubleTap() {
    oldTap = kNoTap;
}

void PageMainGame::InputButtonStay() {
    // SendSwipe clears the flag, so however long the finger stays down, no further move follows
    // until a new press.
    if (!firstSwipe) return;
    Vector2 pointer = PointerPosition();
    Vector2 screen = ScreenSize();
    float dx = std::fabs(pointer.x - startPos.x);
    float dy = std::fabs(pointer.y - startPos.y);
    // The longer axis decides, with a tie counted as vertical. With minSwipeDistX at 30 and a
    // screen twice the reference width, the finger must travel more than 60 pixels sideways.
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
    if (direction == "right")
        hero->MoveRight(checkMoreMove);
    else if (direction == "left")
        hero->MoveLeft(checkMoreMove);
    else if (direction == "up")
        hero->MoveUp(checkMoreMove);
    else
        hero->MoveDown(checkMoreMove);
}

bool PageMainGame::CheckNoMessageShow() const {
    for (const Ref<GameObject>* box :
         {&mesSetting, &mesPauseGame, &mesSaveMeBox, &mesNotEnoughKey, &getSkisBox, &getKeysBox, &missionsBox,
          &challengeBox, &listLanguageBox, &mesCountTime, &rateBox, &shareFBBox, &inviteFBBox, &networkBox,
          &roomBox, &findOpponentsBox, &bonusFirstBox, &resultOnlineBox})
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
        if (Modules::statusGame == StatusGame::play)
            CallPage("ButtonPauseGameClick");
        else if (Modules::statusGame == StatusGame::menu)
            CallPage("ButtonSettingClick");
    }
    if (!mesAniStart) return;
    float dt = time().deltaTime;
    if (runTimeAniStart < timeAniStart) {
        float step = kAniStartSpeed * dt;
        if (GameObject* hero = Modules::mainCharacter.get())
            hero->transform().SetPosition(
                engine::Mathf::MoveTowards(hero->transform().Position(), pointHeroTarget, step));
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
    Invoke("CheckAvatarEnemy", 1);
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
    // The worn models and timer bars the run may need wait ready: its power-ups then make no copies.
    Modules::PrepareKeptCopies();
}

void PageMainGame::SetupCharacterPlay() {
    if (HeroController* hero = Hero()) {
        hero->SetupShowMenu(0);
        hero->ReStart();
    }
    engine::SendMessage(createEnemyLeft.get(), "ReStart", false);
}

// ------------------------------------------------------------------------------------------------ run flow

GameObject* PageMainGame::Camera() {
    // Never returns null, which ResetGame and CreateCharacters rely on when they use the result
    // without a check.
    if (GameObject* cam = cameraMain.get()) return cam;
    return gameObject();
}

engine::Animator* PageMainGame::PageAnimator() {
    if (engine::Animator* animator = aniPage.get()) return animator;
    return gameObject()->GetComponent<engine::Animator>();
}

void PageMainGame::ResetGame() {
    if (ADSController* ads = ADSController::Instance) ads->RequestInterstitial(false);
    engine::SendMessage(Linked(Modules::parSpeedFly, this), "Stop");
    SetActiveIf(rateBox, false);
    SetActiveIf(containUIMenu, true);
    SetActiveIf(containUIPlay, false);
    // The run's mission and challenge banners sit beside the run display: they go with it.
    SetActiveIf(Modules::panelMissions, false);
    SetActiveIf(Modules::panelChallenge, false);
    ui_access::SetText(Modules::textCoinPlay.get(), "0");
    Modules::PlayAudioClipLoop(Modules::audioBackgrond, gameObject());
    if (engine::Animator* animator = PageAnimator()) {
        animator->SetTrigger("TriReset");
        animator->SetEnabled(true);
    }
    SetActiveIf(Modules::containMainGame, true);
    for (const Ref<GameObject>* page :
         {&Modules::containHeroConstruct, &Modules::containAchievement, &Modules::containShopItem,
          &Modules::containHighScore, &Modules::containOpenBox})
        SetActiveIf(*page, false);
    engine::SendMessage(missionsBox.get(), "StartShowMessage", false);
    engine::SendMessage(challengeBox.get(), "StartShowMessage", false);
    if (auto* t = textTotalSkis.get()) t->SetText(std::to_string(Modules::totalSkis));
    if (auto* t = textTotalKeys.get()) t->SetText(std::to_string(Modules::totalKey));
    // A run left in the middle of its start animation does not carry it into the menu.
    mesAniStart = false;

    Modules::ResetGame();

    GameObject* camera = Camera();
    if (auto* track = camera->GetComponent<TerrainController>()) track->ResetTerrain();
    if (auto* follow = camera->GetComponent<CameraController>()) follow->CallStart();
    ResetHeightFog(world());

    CreateCharacters();
    CheckTapNow();
}

void PageMainGame::CheckTapNow() {
    if (Modules::autoTapPlay) {
        Modules::autoTapPlay = false;
        ClickPlayGame(false);
        return;
    }
    if (Modules::totalUseGame > 2 && Modules::clickRate == 0)
        if (auto* dialogs = gameObject()->GetComponent<PageMainDialogs>()) dialogs->Invoke("ShowRateBox", 1);
}

void PageMainGame::CreateCharacters() {
    const float h = Modules::pointHeroTerrain;
    if (GameObject* rig = parentCam.get()) rig->transform().SetPosition({0, h, 0});
    engine::Transform* parent = Modules::containMainGame ? &Modules::containMainGame->transform() : nullptr;

    if (GameObject* old = Modules::mainCharacter.get()) {
        old->SendMessage("RemoveShadow", {}, engine::SendMessageOptions::DontRequireReceiver);  // drawn only
        world().Destroy(old);
        Modules::mainCharacter = nullptr;
    }
    for (const Ref<GameObject>& tpl : Modules::listHeroUse) {
        GameObject* t = tpl.get();
        HeroController* id = t ? t->GetComponent<HeroController>() : nullptr;
        if (!id || id->idHero != Modules::codeHeroUse) continue;
        GameObject* hero = world().Instantiate(t, parent, false);
        hero->transform().SetPosition({0, h + 0.3f, 0});
        hero->SetActive(true);
        Modules::mainCharacter = hero;
        if (HeroController* controller = hero->GetComponent<HeroController>()) {
            controller->cameraFollow = Camera();
            HeroAniMenu(*controller, controller->aniActionMenu, 1, true);
        }
        break;
    }
    // The board in use: the character rides it in the runs and stands on it in the menu.
    GameObject* board = nullptr;
    for (const Ref<GameObject>& tpl : Modules::listSkisUse) {
        auto* skis = tpl ? tpl->GetComponent<SkisController>() : nullptr;
        if (skis && skis->idSkis == Modules::codeSkisUse) {
            board = tpl.get();
            break;
        }
    }
    if (GameObject* hero = Modules::mainCharacter.get()) {
        auto* controller = hero->GetComponent<HeroController>();
        if (controller && board) controller->mySkis = board;
        if (auto* powerUps = hero->GetComponent<HeroPowerUps>(); powerUps && controller)
            if (Modules::SetModelUseItem(hero, powerUps->codeBody, controller->mySkis.get(), "Skis", true))
                StandOnBoard(hero, true);
    }

    CancelInvoke("HideCarPolice");
    if (GameObject* tpl = policeCar.get()) {
        if (GameObject* old = carPolice.get()) world().Destroy(old);
        carPolice = nullptr;
        GameObject* camera = Camera();
        auto* track = camera->GetComponent<TerrainController>();
        GameObject* first =
            track && !track->listShowTerrain.empty() ? track->listShowTerrain.front().get() : nullptr;
        if (first) {
            GameObject* car = world().Instantiate(tpl, &first->transform(), false);
            car->transform().SetPosition({pointPoliceCar.x, pointPoliceCar.y + h, pointPoliceCar.z});
            car->SetActive(true);
            carPolice = car;
        }
    }

    if (GameObject* old = createEnemyLeft.get()) world().Destroy(old);
    createEnemyLeft = nullptr;
    Modules::createEnemyLeft = nullptr;
    if (GameObject* tpl = enemyLeft.get()) {
        GameObject* enemy = world().Instantiate(tpl, parent, false);
        enemy->transform().SetPosition(
            {pointStartEnemyLeft.x, pointStartEnemyLeft.y + h, pointStartEnemyLeft.z});
        enemy->transform().SetRotation(engine::Quaternion::Identity());
        enemy->SetActive(true);
        createEnemyLeft = enemy;
        Modules::createEnemyLeft = enemy;
        if (auto* chaser = enemy->GetComponent<EnemyController>())
            chaser->CallAniMenu(chaser->aniIdleStart, 1);
    }
}

void PageMainGame::ClickPlayGame(bool playAudio) {
    // CheckTapNow passes false: nobody tapped, so only this sound is left out and the start sound
    // still plays.
    if (playAudio) Modules::PlayAudioClipFree(Modules::audioTapPlay, false);
    Modules::PlayAudioClipFree(Modules::audioPoStart, false);
    SetActiveIf(rateBox, false);
    SetActiveIf(containUIMenu, false);
    engine::Animator* animator = PageAnimator();
    if (animator && animator->HasParameter("TriPlay")) {
        animator->SetEnabled(true);
        // A reset asked for while the menu view was already showing is still pending: it must not send the
        // play animation back to the menu view.
        animator->ResetTrigger("TriReset");
        animator->SetTrigger("TriPlay");
    } else {
        // No play animation to call it: the run begins at once.
        StartMainGame();
    }
}

void PageMainGame::StartMainGame() {
    // The play animation calls this once per play; a second call would restart the start animation.
    if (Modules::statusGame != StatusGame::menu) return;
    // Leaving the menu state here is what makes the guard above turn a second call away.
    Modules::statusGame = StatusGame::start;
    SetupCharacterStart();
}

void PageMainGame::SetupCharacterStart() {
    Modules::PlayAudioClipFree(Modules::audioSurprise, false);
    GameObject* character = Modules::mainCharacter.get();
    HeroController* hero = Hero();
    if (character) {
        Modules::RemoveModelUseItem(character, "Skis");
        StandOnBoard(character, false);
        pointHeroTarget = character->transform().Position();
    }
    if (hero) {
        if (engine::Transform* point = HeroShowPoint(*hero)) {
            Vector3 p = point->Position();
            character->transform().SetPosition({p.x, Modules::pointHeroTerrain, p.z});
        }
        HideMenuProps(*hero);
        float length = HeroAniMenu(*hero, hero->aniOhNoMenu, 1, false);
        // Without the surprised clip the start animation keeps the page's own length.
        if (length > 0) timeAniStart = length;
    }
    runTimeAniStart = 0;
    mesAniStart = true;
    if (GameObject* enemy = createEnemyLeft.get()) {
        if (auto* chaser = enemy->GetComponent<EnemyController>()) {
            chaser->CallAniMenu(chaser->aniRun, 1);
            pointEnemyLeftTarget = {chaser->pointX, enemy->transform().Position().y, chaser->pointZNear};
        }
    }
    Invoke("HideCarPolice", 5);
}

void PageMainGame::HideCarPolice() {
    SetActiveIf(carPolice, false);
}

void PageMainGame::ButtonPauseGameClick() {
    if (Modules::startViewOnline) return;
    GameObject* box = mesPauseGame.get();
    Modules::PlayAudioClipFree(Modules::audioButton, false);
    if (!box) return;
    // Shown first, so that the trigger and the message reach an active object.
    box->SetActive(true);
    ui_access::SetTrigger(box, "TriOpen");
    box->SendMessage("ShowMessageBox");
}

void PageMainGame::UpdateNeedKeys(int total) {
    SetLanguageText(
        textNeedKeys.get(),
        AllLanguages::Pick(AllLanguages::playKeyNeed, Modules::indexLanguage) + " " + std::to_string(total),
        true);
}

void PageMainGame::UpdateKeys() {
    // A label apart from textTotalKeys, which ResetGame fills, so a change of totalKey during the
    // run needs this call to show here.
    if (auto* t = textTotalKeySave.get()) t->SetText(std::to_string(Modules::totalKey));
}

// ------------------------------------------------------------------------------------------- menu buttons

void PageMainGame::OpenBox(const Ref<GameObject>& box, std::string_view method) {
    Modules::PlayAudioClipFree(Modules::audioButton, false);
    GameObject* o = box.get();
    if (!o) {
        engine::LogWarning("main page: no dialog is linked to open with ", method);
        return;
    }
    o->SetActive(true);
    o->SendMessage(method);
    ui_access::SetTrigger(o, "TriOpen");
}

void PageMainGame::OpenPage(const Ref<GameObject>& container) {
    Modules::PlayAudioClipFree(Modules::audioButton, false);
    GameObject* page = Linked(container, this);
    if (!page) return;  // logged by Linked
    SetActiveIf(Modules::containMainGame, false);
    page->SetActive(true);
    if (engine::Transform* camera = page->transform().Find("MainCamera"))
        camera->gameObject()->SendMessage("CallStart");
}

void PageMainGame::ButtonRankingClick() {
    OpenPage(Modules::containAchievement);
}
void PageMainGame::ButtonHeroClick() {
    OpenPage(Modules::containHeroConstruct);
}
void PageMainGame::ButtonShopClick() {
    OpenPage(Modules::containShopItem);
}
void PageMainGame::ButtonOnlineClick() {
    OpenBox(findOpponentsBox, "CallStart");
}
void PageMainGame::ButtonSkisMenuClick() {
    OpenBox(getSkisBox, "ShowMessageBox");
}
void PageMainGame::ButtonKeyMenuClick() {
    OpenBox(getKeysBox, "ShowMessageBox");
}
void PageMainGame::ButtonMissionsClick() {
    OpenBox(missionsBox, "UpdateLanguage");
}
void PageMainGame::ButtonChallengeClick() {
    OpenBox(challengeBox, "UpdateLanguage");
}
void PageMainGame::ButtonShareFacebook() {
    OpenBox(shareFBBox, "StartShowMessage");
}
void PageMainGame::ButtonInviteFacebook() {
    OpenBox(inviteFBBox, "StartShowMessage");
}

// ---------------------------------------------------------------------------------- captions and counters

void PageMainGame::ChangeAllLanguage() {
    for (const Caption& c : captions) {
        const AllLanguages::Texts* texts = AllLanguages::Find(c.key);
        if (texts)
            SetLanguageText(c.text.get(), AllLanguages::Pick(*texts, Modules::indexLanguage), c.font != 'B');
    }
    // The tutorial text takes the language's font only: its words come with each step.
    if (GameObject* guide = Modules::panelGameGuide.get())
        if (engine::Transform* text = guide->transform().Find("TextGuide"))
            if (auto* t = text->gameObject()->GetComponent<engine::ui::Text>())
                t->font = LanguageFontA(Modules::indexLanguage);
    if (auto* t = textNeedKeys.get()) t->font = LanguageFontA(Modules::indexLanguage);
}

void PageMainGame::EffectAddSkisKeys() {
    if (Modules::statusGame != StatusGame::menu) return;
    if (Modules::totalSkis != oldValueSkis) {
        Modules::ShowPanelEffectAddPoint(Modules::totalSkis - oldValueSkis, {0, 0, 0}, parentSkis.get(),
                                         0.3f);
        Invoke("UpdateNewTotalSkis", 0.3f);
        oldValueSkis = Modules::totalSkis;
    }
    if (Modules::totalKey != oldValueKeys) {
        Modules::ShowPanelEffectAddPoint(Modules::totalKey - oldValueKeys, {0, 0, 0}, parentKey.get(), 0.3f);
        Invoke("UpdateNewTotalKey", 0.3f);
        oldValueKeys = Modules::totalKey;
    }
    if (auto* t = textTotalCoin.get()) t->SetText(std::to_string(Modules::totalCoin));
}

void PageMainGame::UpdateNewTotalSkis() {
    if (auto* t = textSkis.get()) t->SetText(std::to_string(Modules::totalSkis));
}

void PageMainGame::UpdateNewTotalKey() {
    if (auto* t = textKey.get()) t->SetText(std::to_string(Modules::totalKey));
}

// --------------------------------------------------------------------------------------- banners, rival

void PageMainGame::ShowMissionsChallenge() {
    if (!Modules::dataMissionsUse.empty()) {
        engine::SendMessage(Linked(Modules::listResources, this), "UpdateValueMissions");
        SetActiveIf(Modules::panelMissions, true);
    }
    if (!Modules::dataChallengeUse.empty()) {
        engine::SendMessage(Linked(Modules::listResources, this), "UpdateValueChallenge");
        SetActiveIf(Modules::panelChallenge, true);
        Invoke("AudoHideChallenge", 2);
    }
}

void PageMainGame::AudoHideChallenge() {
    SetActiveIf(Modules::panelChallenge, false);
}
