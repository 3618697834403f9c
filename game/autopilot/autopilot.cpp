#include "game/autopilot/autopilot.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "game/core/modules.h"
#include "game/localization/all_languages.h"
#include "game/multiplayer/race_scene.h"
#include "game/progression/economy.h"
#include "game/runner/hero_controller.h"
#include "game/runner/panel_show_use_item.h"
#include "game/runner/run_stats.h"
#include "game/runner/skis_controller.h"
#include "game/services/ads_controller.h"
#include "game/track/barrier_controller.h"
#include "game/track/barrier_information.h"
#include "game/track/item_information.h"
#include "game/track/terrain_controller.h"
#include "game/track/terrain_information.h"
#include "game/ui/button_item_buy.h"
#include "game/ui/house_ads.h"
#include "game/ui/page_main_game.h"
#include "game/ui/run_dialogs.h"
#include "platform/device/device.h"
#include "platform/log/log.h"
#include "platform/physics/physics.h"
#include "platform/ui/ui.h"

using engine::GameObject;
using engine::Vector2;
using engine::Vector3;

namespace {

constexpr int kNone = 0, kLeft = 1, kRight = 2, kUp = 3, kDown = 4, kBoard = 5, kHeadStart = 6;
constexpr float kBodyHeight = 2, kRollHeight = 1, kHalfWidth = 0.55f, kHalfDepth = 0.6f;
constexpr float kInputDelay = 0.06f;  // a swipe reaches the character about three frames after it begins
constexpr float kRollSeconds = 0.8f;  // a roll keeps the body low about this long
constexpr float kDefaultPush = 7;     // the character's downward push at the end of a jump
constexpr float kRollPush = 20;       // its push down when it rolls in the air
constexpr float kGravity = 9.81f;
constexpr float kClear = 1e9f;       // no obstacle met
constexpr float kStepUp = 0.3f;      // feet this far below a long obstacle's top still land on it
constexpr float kClearOver = 0.25f;  // feet must pass this far above a short obstacle (a fence, a sawhorse)
constexpr float kStandLength = 4;    // obstacles at least this long (cars, containers) are landed on

bool Shown(const Ref<GameObject>& o) {
    return o && o->activeInHierarchy();
}

GameObject* Deep(GameObject* root, const char* name) {
    if (!root) return nullptr;
    engine::Transform* t = root->transform().FindDeep(name);
    return t ? t->gameObject() : nullptr;
}

/// What the tutorial's prompt ("TextGuide") asks for, read as a player reads it: a swipe, the double tap
/// (kBoard), the head-start button (kHeadStart), or nothing (kNone: no prompt, or one that asks for nothing).
int GuideCommand() {
    GameObject* guide = Modules::panelGameGuide.get();
    if (!guide || !guide->activeInHierarchy()) return kNone;
    engine::Transform* t = guide->transform().Find("TextGuide");
    auto* text = t ? t->gameObject()->GetComponent<engine::ui::Text>() : nullptr;
    if (!text) return kNone;
    const std::pair<const AllLanguages::Texts*, int> prompts[] = {
        {&AllLanguages::playSwipeLeft, kLeft},      {&AllLanguages::playSwipeRight, kRight},
        {&AllLanguages::playSwipeUp, kUp},          {&AllLanguages::playSwipeDown, kDown},
        {&AllLanguages::playUseHoverboard, kBoard}, {&AllLanguages::playUseHoverbike, kHeadStart}};
    for (const auto& [texts, command] : prompts)
        if (text->text() == AllLanguages::Pick(*texts, Modules::indexLanguage)) return command;
    return kNone;
}

/// The run's head-start button when it shows.
GameObject* HeadStartButton() {
    GameObject* container = Modules::containButtonBuy.get();
    if (!container) return nullptr;
    for (engine::Transform* child : container->transform().Children()) {
        auto* buy = child->gameObject()->GetComponent<ButtonItemBuy>();
        if (buy && buy->codeItem == ButtonItemBuy::kHeadStart && child->gameObject()->activeInHierarchy())
            return child->gameObject();
    }
    return nullptr;
}

int RevivePrice() {
    return Modules::timeSaveMe >= 30 ? (1 << 30) : (1 << std::max(Modules::timeSaveMe, 0));
}

}  // namespace

// ------------------------------------------------------------------------------------------------ input

Vector2 Autopilot::Screen() const {
    if (auto* events = engine::ui::EventSystem::Of(world())) return events->ScreenSize();
    return Modules::KTCScenes;
}

Vector2 Autopilot::Scaled(Vector2 reference) const {
    Vector2 screen = Screen();
    return {reference.x * screen.x / Modules::KTCScenes.x, reference.y * screen.y / Modules::KTCScenes.y};
}

void Autopilot::Queue(Kind kind, Vector2 at) {
    if (count_ >= static_cast<int>(queue_.size())) return;
    queue_[static_cast<size_t>((head_ + count_) % static_cast<int>(queue_.size()))] = {kind, at};
    ++count_;
}

void Autopilot::Tap(GameObject* button) {
    auto* rect = button ? button->GetComponent<engine::ui::RectTransform>() : nullptr;
    if (!rect || !button->activeInHierarchy()) return;
    Vector2 at = rect->ScreenRect().center();
    Queue(Kind::Down, at);
    Queue(Kind::Up, at);
    ++taps;
    cooldown_ = 10;
    waitingFor_ = nullptr;
}

void Autopilot::Swipe(int command) {
    // Swipes start at two places in turn, so that two quick ones are never taken for a double tap.
    Vector2 from = Scaled({swipeSide_ ? 280.0f : 200.0f, 420});
    swipeSide_ ^= 1;
    float d = settings.swipePixels;
    Vector2 delta = command == kLeft    ? Vector2{-d, 0}
                    : command == kRight ? Vector2{d, 0}
                    : command == kUp    ? Vector2{0, d}
                                        : Vector2{0, -d};
    Vector2 to = from + Scaled(delta);
    Queue(Kind::Down, from);
    Queue(Kind::Move, to);
    Queue(Kind::Up, to);
    ++swipes;
    cooldown_ = 4;
}

void Autopilot::DoubleTap() {
    Vector2 at = Scaled({240, 300});
    for (int i = 0; i < 2; ++i) {
        Queue(Kind::Down, at);
        Queue(Kind::Up, at);
    }
    ++doubleTaps;
    cooldown_ = 20;
}

bool Autopilot::Waited(GameObject* shown) {
    if (waitingFor_.get() != shown) {
        waitingFor_ = shown;
        waited_ = 0;
    }
    return ++waited_ > settings.reactionFrames;
}

// ---------------------------------------------------------------------------------------------- per frame

void Autopilot::Update() {
    auto* events = engine::ui::EventSystem::Of(world());
    if (!events) return;
    if (settings.shop) CountRewards();
    if (Modules::statusGame == StatusGame::play && Modules::speedGame >= Modules::maxSpeedGame - 1e-4f)
        atTopSpeed_ += time().deltaTime;
    // Back from the bonus road or the balloon, the character drops onto the track from high up.
    if (Modules::statusGame == StatusGame::bonusEffect || Modules::statusGame == StatusGame::flyScene ||
        Modules::useBonus)
        afterFlight_ = true;
    if (count_ > 0) {
        const Touch& t = queue_[static_cast<size_t>(head_)];
        if (t.kind == Kind::Down)
            events->PointerDown(t.at);
        else if (t.kind == Kind::Move)
            events->PointerMove(t.at);
        else
            events->PointerUp(t.at);
        if (record) record->push_back({time().frameCount, static_cast<int>(t.kind), t.at});
        head_ = (head_ + 1) % static_cast<int>(queue_.size());
        --count_;
        return;
    }
    if (cooldown_ > 0) {
        --cooldown_;
        return;
    }
    if (Modules::statusGame == StatusGame::menu) {
        headStartTaken_ = false;
        // The track's pieces are looked through before the first run, not in the middle of one.
        if (parts_.empty())
            if (TerrainController* track = Track())
                for (const auto& piece : track->listShowTerrain)
                    if (piece) {
                        LearnPool(piece.get());
                        break;
                    }
    }
    // Each run is played afresh (the next one may start from the results page without the menu).
    if (RunStats::Get().runs != runsSeen_) {
        runsSeen_ = RunStats::Get().runs;
        doubleCoinsAsked_ = false;
        atTopSpeed_ = 0;
        lettingGo_ = false;
        headStartTaken_ = false;
    }
    if (Menus()) return;
    if (Modules::statusGame == StatusGame::play && settings.steer) PlayStep();
}

bool Autopilot::UseHeadStart() {
    // In the tutorial when its prompt asks for the head-start button; otherwise once a run, at its start,
    // when a head start is in stock. Either way through the button, once it is unlocked.
    if (Modules::gameGuide == "YES" ? GuideCommand() != kHeadStart
                                    : headStartTaken_ || Modules::totalHeadStart <= 0)
        return false;
    if (!Modules::allowUseHoverbike || Modules::useBonus || Modules::useRocket || Modules::useCable ||
        Modules::useJumper)
        return false;
    GameObject* button = HeadStartButton();
    if (!button || !Waited(button)) return false;
    headStartTaken_ = true;
    Tap(button);
    ++headStarts;
    return true;
}

PageMainGame* Autopilot::MainPage() {
    if (!mainPage_)
        if (GameObject* main = Modules::containMainGame.get())
            mainPage_ = main->GetComponentInChildren<PageMainGame>(true);
    return mainPage_.get();
}

bool Autopilot::Menus() {
    PageMainGame* page = MainPage();
    if (!page) return true;
    // A house advert covers the screen: a rewarded video is watched to its end, a full-screen advert is
    // closed as soon as its close button shows.
    if (HouseAds* ads = VideoAdsController::Instance
                            ? VideoAdsController::Instance->gameObject()->GetComponent<HouseAds>()
                            : nullptr;
        ads && ads->Showing()) {
        if (!ads->Rewarded() && Shown(ads->buttonClose) && Waited(ads->buttonClose.get()))
            Tap(ads->buttonClose.get());
        return true;
    }
    if (time().timeScale == 0) {
        // Paused: resume, unless the count-down already runs.
        if (Shown(page->mesPauseGame) && !Shown(page->mesCountTime) && Waited(page->mesPauseGame.get())) {
            Tap(Deep(page->mesPauseGame.get(), leaveRun_ ? "ButtonHome" : "ButtonClose"));
            leaveRun_ = false;
        }
        return true;
    }
    if (Shown(Modules::bonusFirstBox)) {
        if (Waited(Modules::bonusFirstBox.get())) Tap(Deep(Modules::bonusFirstBox.get(), "ButtonCloseBox"));
        return true;
    }
    if (Shown(Modules::mesNotEnoughKey)) {
        if (Waited(Modules::mesNotEnoughKey.get())) Tap(Deep(Modules::mesNotEnoughKey.get(), "ButtonCancel"));
        return true;
    }
    if (Shown(Modules::mesSaveMeBox)) {
        auto* offer = Modules::mesSaveMeBox->GetComponent<MessageSaveMe>();
        if (offer && offer->mesShow && Waited(Modules::mesSaveMeBox.get())) {
            if (Modules::totalKey >= RevivePrice()) {
                Tap(Deep(Modules::mesSaveMeBox.get(), "ButtonSaveMe"));
            } else {
                // No: a tap beside the offer.
                Vector2 at = Scaled({240, 40});
                Queue(Kind::Down, at);
                Queue(Kind::Up, at);
                ++taps;
                cooldown_ = 10;
            }
        }
        return true;
    }
    for (const Ref<GameObject>* results :
         {&Modules::containHighScore, &Modules::containAchievement, &Modules::containOpenBox})
        if (Shown(*results)) {
            // The mystery box page has no play button: a tap anywhere opens the box, then goes on.
            // Going shopping: home first, the shop is opened from the main page.
            // After a run it takes the offer to double the run's coins for a rewarded video, once.
            if (results == &Modules::containAchievement && !doubleCoinsAsked_ && !AdvertsOff())
                if (GameObject* offer = Deep(results->get(), "DoubleCoin")) {
                    auto* button = offer->GetComponent<engine::ui::Button>();
                    if (button && button->interactable() && Waited(offer)) {
                        doubleCoinsAsked_ = true;
                        Tap(offer);
                    }
                    if (button && button->interactable()) return true;
                }
            GameObject* button =
                settings.shop && shopStep_ == 0 ? Deep(results->get(), "ButtonHome") : nullptr;
            if (!button) button = Deep(results->get(), "ButtonPlay");
            if (!button) button = Deep(results->get(), "TapArea");
            if (Waited(results->get())) Tap(button);
            return true;
        }
    if (settings.race) {
        if (Shown(Modules::resultOnlineBox)) {
            if (Waited(Modules::resultOnlineBox.get())) {
                Tap(Deep(Modules::resultOnlineBox.get(), "ButtonOkay"));
                ++racesDone;
            }
            return true;
        }
        if (racesDone >= settings.races) {
            if (Modules::device) Modules::device->Quit();
            return true;
        }
        // The quick match searches, counts down and starts the run by itself.
        if (Shown(page->findOpponentsBox)) return true;
        if (Modules::statusGame == StatusGame::menu) {
            if (Shown(page->containUIMenu) && Waited(page->containUIMenu.get())) {
                races::OpenQuickMatch();
                cooldown_ = 10;
            }
            return true;
        }
        return Modules::statusGame != StatusGame::play;
    }
    if (Modules::statusGame == StatusGame::play) shopStep_ = 0;
    if (Shop(*page)) return true;
    if (Modules::statusGame == StatusGame::menu) {
        if (Shown(page->containUIMenu) && Waited(page->containUIMenu.get()))
            Tap(Deep(page->containUIMenu.get(), "ButtonTapToPlay"));
        return true;
    }
    return Modules::statusGame != StatusGame::play;
}

bool Autopilot::Shop(PageMainGame& page) {
    if (!settings.shop || shopStep_ >= kShopDone) return false;
    GameObject* shop = Modules::containShopItem.get();
    // A press that took coins (the page answers in the frames after it) bought what it pressed.
    if (!pendingPurchase_.empty() && Modules::totalCoin < coinsBeforeTap_) {
        purchases.push_back(pendingPurchase_);
        pendingPurchase_.clear();
    }
    auto press = [&](GameObject* button, std::string what) {
        coinsBeforeTap_ = static_cast<int>(Modules::totalCoin);
        pendingPurchase_ = std::move(what);
        Tap(button);
    };
    switch (shopStep_) {
        case 0:
            if (Modules::statusGame != StatusGame::menu) return false;
            if (Shown(page.containUIMenu) && Waited(page.containUIMenu.get())) {
                Tap(Deep(page.containUIMenu.get(), "ButtonShop"));
                shopStep_ = 1;
            }
            return true;
        case 1:
            if (!shop || !shop->activeInHierarchy()) return true;
            if (Waited(shop)) {
                Tap(Deep(shop, "TabUpgrades"));
                shopStep_ = 2;
            }
            return true;
        case 2:
            // The cheapest upgrade it can pay, one press at a time.
            if (Waited(shop)) {
                int best = -1;
                for (int code = 0; code < 6; ++code) {
                    const int* level = economy::UpgradeLevel(code);
                    if (!level || *level >= Modules::maxLevelItem) continue;
                    const int price = economy::UpgradePrice(*level);
                    if (price <= Modules::totalCoin &&
                        (best < 0 || price < economy::UpgradePrice(*economy::UpgradeLevel(best))))
                        best = code;
                }
                if (best < 0) {
                    Tap(Deep(shop, "TabBuy"));
                    shopStep_ = 3;
                    return true;
                }
                GameObject* entry = Deep(shop, ("Upgrade" + std::to_string(best)).c_str());
                const int level = *economy::UpgradeLevel(best);
                press(entry ? Deep(entry, "ButtonUp") : nullptr,
                      "upgrade " + std::to_string(best) + " to level " + std::to_string(level + 1));
            }
            return true;
        case 3:
            // A hoverboard when it has fewer than five.
            if (Waited(shop)) {
                GameObject* entry = Deep(shop, "Item2");
                if (Modules::totalSkis < 5 && entry) press(Deep(entry, "ButtonBuy"), "hoverboard");
                shopStep_ = 4;
            }
            return true;
        case 4:
            if (Waited(shop)) {
                pendingPurchase_.clear();
                Tap(Deep(shop, "ButtonHome"));
                shopStep_ = 5;
            }
            return true;
        case 5: {
            // Then the cheapest board it does not own and can pay, on the character page's boards tab.
            if (Modules::statusGame != StatusGame::menu) return true;
            if (!Shown(page.containUIMenu) || !Waited(page.containUIMenu.get())) return true;
            boardToBuy_.clear();
            float cheapest = 0;
            for (const Ref<GameObject>& tpl : Modules::listSkisUse) {
                const auto* skis = tpl ? tpl->GetComponent<SkisController>() : nullptr;
                if (!skis || skis->costSkis > static_cast<float>(Modules::totalCoin)) continue;
                const auto& owned = Modules::listSkisUnlock;
                if (std::find(owned.begin(), owned.end(), skis->idSkis) != owned.end()) continue;
                if (boardToBuy_.empty() || skis->costSkis < cheapest) {
                    boardToBuy_ = skis->idSkis;
                    cheapest = skis->costSkis;
                }
            }
            if (boardToBuy_.empty()) {
                shopStep_ = kRecordSteps;
                return true;
            }
            Tap(Deep(page.containUIMenu.get(), "ButtonHero"));
            shopStep_ = 6;
            return true;
        }
        case 6:
        case 7:
        case 8:
        case 9: {
            GameObject* heroes = Modules::containHeroConstruct.get();
            if (!heroes || !heroes->activeInHierarchy() || !Waited(heroes)) return true;
            GameObject* boards = Deep(heroes, "PanelBuySkis");
            if (shopStep_ == 6) {
                Tap(Deep(heroes, "TabSkis"));
            } else if (shopStep_ == 7) {
                Tap(boards ? Deep(boards, ("Skis" + boardToBuy_).c_str()) : nullptr);
            } else if (shopStep_ == 8) {
                press(boards ? Deep(boards, "ButtonCoin") : nullptr, "board " + boardToBuy_);
            } else {
                pendingPurchase_.clear();
                Tap(Deep(heroes, "ButtonHome"));
                shopStep_ = kRecordSteps;
                return true;
            }
            ++shopStep_;
            return true;
        }
        default:
            return Records(page);
    }
}

bool Autopilot::Records(PageMainGame& page) {
    // The day's mission, then the day's challenge: the dialog opened from the main page, the record taken
    // when the download brings one and none runs yet, the dialog closed.
    const int step = shopStep_ - kRecordSteps;
    const bool mission = step < 3;
    GameObject* dialog = mission ? page.missionsBox.get() : page.challengeBox.get();
    const std::string& running = mission ? Modules::dataMissionsUse : Modules::dataChallengeUse;
    switch (step % 3) {
        case 0:
            if (Modules::statusGame != StatusGame::menu) return true;
            if (!Shown(page.containUIMenu) || !Waited(page.containUIMenu.get())) return true;
            if (!running.empty() || !dialog) {
                // One runs already: the dialog's button would cancel it.
                shopStep_ += 3;
            } else {
                Tap(Deep(page.containUIMenu.get(), mission ? "ButtonMissions" : "ButtonChallenge"));
                ++shopStep_;
            }
            break;
        case 1: {
            if (!dialog->activeInHierarchy() || !Waited(dialog)) return true;
            GameObject* take = Deep(dialog, "ButtonApplyCancel");
            GameObject* none = Deep(dialog, "TextNoContent");
            const bool offered =
                take && take->activeInHierarchy() && (!none || !none->activeInHierarchy()) && running.empty();
            if (offered) {
                Tap(take);
                ++(mission ? missionsAccepted : challengesAccepted);
                ++shopStep_;
            } else if ((none && none->activeInHierarchy()) || waited_ > kDownloadFrames) {
                ++shopStep_;
            }
            break;
        }
        default:
            if (dialog->activeInHierarchy() && Waited(dialog)) {
                Tap(Deep(dialog, "ButtonClose"));
                ++shopStep_;
            } else if (!dialog->activeInHierarchy()) {
                ++shopStep_;
            }
            break;
    }
    return shopStep_ < kShopDone;
}

void Autopilot::CountRewards() {
    // A mission or challenge done moves its record to the "old" one (the one already paid today); the
    // records found at the first look were done before.
    auto count = [this](const std::string& old, std::string& last, int& done) {
        if (old == last) return;
        if (rewardsSeen_ && !old.empty()) ++done;
        last = old;
    };
    count(Modules::dataMissionsOld, lastMissions_, missionsDone);
    count(Modules::dataChallengeOld, lastChallenge_, challengesDone);
    rewardsSeen_ = true;
}

void Autopilot::PlayStep() {
    GameObject* character = Modules::mainCharacter.get();
    HeroController* hero = character ? character->GetComponent<HeroController>() : nullptr;
    if (!hero) return;
    // A tutorial that waits for what it cannot be given (a step of a later page) is left through the pause
    // dialog, as a player would.
    if (Modules::gameGuide == "YES") {
        if (Modules::stepGuide != guideStep_) {
            guideStep_ = Modules::stepGuide;
            guideFrames_ = 0;
        } else if (++guideFrames_ > settings.stuckGuideFrames) {
            guideFrames_ = 0;
            guideStep_ = -1;
            if (PageMainGame* page = MainPage()) {
                leaveRun_ = true;
                Tap(Deep(page->containUIPlay.get(), "ButtonPause"));
                return;
            }
        }
    }
    // The roll planned in the air with a jump, given at its time if the character is still in the air.
    if (slamAt_ >= 0 && time().time >= slamAt_) {
        slamAt_ = -1;
        if (hero->doneBackHero && !hero->isDown && (hero->mesStartJump || hero->checkFalling)) {
            rollStarted_ = time().time;
            Swipe(kDown);
            return;
        }
    }
    if (airMove_ != kNone && hero->doneMoveLeftRight && hero->doneBackHero) {
        // The lane change planned with a jump, given once its rise has ended (the look-ahead planned it so).
        // A contact on the way up may already count the jump as done: the rise itself is what matters.
        const bool risen = hero->mesStartJump ? hero->transform().Position().y >= hero->maxHeightJump - 1e-3f
                                              : hero->checkFalling;
        if (risen) {
            Swipe(airMove_);
            airMove_ = kNone;
            return;
        }
        if (!hero->mesStartJump) {
            airMove_ = kNone;
        }
    }
    // A lane change pressed against an obstacle while the track stands still never ends: jump out of it.
    if (Modules::speedAddMoreUse < 1 && !hero->doneMoveLeftRight && hero->doneJumpHero &&
        hero->doneBackHero && !Modules::useRocket && !Modules::useJumper && !Modules::useCable) {
        const float x = hero->transform().Position().x;
        if (std::fabs(x - stuckX_) > 0.5f) {
            stuckX_ = x;
            stuckFrames_ = 0;
        } else if (++stuckFrames_ > 20 && hero->CheckAniAllowJump()) {
            stuckFrames_ = 0;
            Swipe(kUp);
            return;
        }
    } else {
        stuckFrames_ = 0;
    }
    // Free to act unless a lane change, a move back, the rise of a jump or the wait at its top, or a flight
    // runs. A fall after a jump was planned with the jump; a fall off an edge or from a flight, or a wait on
    // a roof reached at the top of a jump, can still be steered, rolled short or jumped from. After a stumble
    // the track stands still until a lane change, a move back or a jump ends: the character may then be left
    // "falling" on top of a low obstacle, and it must still be moved on.
    const bool flying = Modules::useRocket || Modules::useJumper || Modules::useCable;
    if (flying)
        afterFlight_ = true;
    else if (!hero->checkFalling && hero->doneJumpHero)
        afterFlight_ = false;
    const bool free = hero->doneMoveLeftRight && hero->doneBackHero && !hero->mesStartJump && !flying &&
                      (!hero->checkFalling || hero->doneJumpHero || afterFlight_ || TrackHalted(*hero));
    if (!free) return;
    if (UseHeadStart()) return;
    if (settings.holdTopSpeed >= 0 && atTopSpeed_ >= settings.holdTopSpeed) {
        if (!lettingGo_) ++letGo;
        lettingGo_ = true;
        // It still moves a track a stumble holds still, or the run would stand there for good.
        if (!TrackHalted(*hero)) return;
    }
    if (thinkIn_ > 0) {
        --thinkIn_;
        return;
    }
    thinkIn_ = settings.thinkEveryFrames - 1;
    int command = Decide();
    if (command == kDown) rollStarted_ = time().time;
    if (command >= kLeft && command <= kDown)
        Swipe(command);
    else if (command == kBoard)
        DoubleTap();
}

// ---------------------------------------------------------------------------------------------- deciding

bool Autopilot::TrackHalted(const HeroController& hero) const {
    return Modules::statusGame == StatusGame::play && Modules::speedAddMoreUse < 1 && !Modules::useRocket &&
           !Modules::useJumper && !Modules::useCable && hero.doneBackHero;
}

std::unordered_map<int, Autopilot::PieceParts>::iterator Autopilot::Learn(GameObject* piece) {
    auto found = parts_.find(piece->GetInstanceID());
    if (found != parts_.end()) return found;
    PieceParts parts;
    piece->GetComponentsInChildren(parts.infos, true);
    for (BarrierInformation* info : parts.infos) {
        parts.colliders.emplace_back(info->gameObject()->GetComponent<engine::Collider>());
        parts.drivers.push_back(info->gameObject()->GetComponentInParent<BarrierController>());
    }
    std::vector<ItemInformation*> items;
    piece->GetComponentsInChildren(items, true);
    for (ItemInformation* item : items)
        if (item->typeItem == TypeItems::magnet)
            parts.magnets.emplace_back(item->gameObject()->GetComponent<engine::Collider>());
    return parts_.emplace(piece->GetInstanceID(), std::move(parts)).first;
}

void Autopilot::LearnPool(GameObject* piece) {
    // Pieces are pooled: a piece tells where the pool is, and every piece of it is looked through at once, so
    // that running on finds them all ready.
    if (engine::Transform* pool = piece->transform().Parent())
        for (engine::Transform* child : pool->Children())
            if (child->gameObject()->GetComponent<TerrainInformation>()) Learn(child->gameObject());
}

TerrainController* Autopilot::Track() {
    if (!track_)
        if (GameObject* main = Modules::containMainGame.get())
            track_ = main->GetComponentInChildren<TerrainController>(true);
    return track_.get();
}

void Autopilot::Awake() {
    // Room for what the look-ahead gathers, made before any run.
    boxes_.reserve(256);
    near_.reserve(256);
    stillStarts_.reserve(512);
    pickups_.reserve(32);
    ramps_.reserve(16);
}

void Autopilot::GatherObstacles(float reach) {
    boxes_.clear();
    pickups_.clear();
    ramps_.clear();
    TerrainController* track = track_.get();
    if (!track) return;
    const float step = time().fixedDeltaTime > 0 ? time().fixedDeltaTime : 0.02f;
    for (const auto& pieceRef : track->listShowTerrain) {
        GameObject* piece = pieceRef.get();
        if (!piece || !piece->activeInHierarchy()) continue;
        if (auto* info = piece->GetComponent<TerrainInformation>()) {
            float z = piece->transform().Position().z;
            if (z - info->lengthTerrain / 2 > reach || z + info->lengthTerrain / 2 < -5) continue;
        }
        auto found = parts_.find(piece->GetInstanceID());
        if (found == parts_.end()) {
            LearnPool(piece);
            found = parts_.find(piece->GetInstanceID());
            if (found == parts_.end()) found = Learn(piece);
        }
        const PieceParts& parts = found->second;
        for (size_t i = 0; i < parts.infos.size(); ++i) {
            BarrierInformation* info = parts.infos[i];
            engine::Collider* collider = parts.colliders[i].get();
            if (!collider || !info->gameObject()->activeInHierarchy() || !collider->enabled()) continue;
            // The walls beside the road are never in a lane; a ramp is ground to run up (onto the car or the
            // container behind it), other obstacles that are never fallen over are left out.
            if (info->isWallLeft || info->isWallRight) continue;
            const bool ramp = info->typeBarrier == TypeBarrier::neverFall;
            if (ramp && !dynamic_cast<engine::ConvexCollider*>(collider)) continue;
            engine::Bounds b = collider->bounds();
            if (b.min().z > reach || b.max().z < -5) continue;
            BarrierController* driver = parts.drivers[i];
            float own = 0;
            if (driver && driver->startNow && driver->speedMove != 0) {
                own = -driver->speedMove * Modules::speedGame / step;
                // A driving barrier stands until its near end comes within rangeRunObj. It is seen as
                // driving from now on and set back by the way it does not go while it stands: exact once it
                // drives, and farther than it is (beyond any reach of the character) while it stands.
                const float nearEnd = driver->transform().Position().z - driver->lengthBarrier / 2;
                if (nearEnd > Modules::rangeRunObj && trackSpeed_ > 0)
                    b.center.z += own * (nearEnd - Modules::rangeRunObj) / trackSpeed_;
            }
            if (ramp) {
                ramps_.push_back({b.min(), b.max(), own, own != 0, false});
                continue;
            }
            boxes_.push_back({b.min(), b.max(), own, own != 0, b.max().z - b.min().z >= kStandLength});
        }
        for (const auto& magnetRef : parts.magnets) {
            engine::Collider* collider = magnetRef.get();
            if (!collider || !collider->gameObject()->activeInHierarchy() || !collider->enabled()) continue;
            engine::Bounds b = collider->bounds();
            if (b.min().z > reach || b.max().z < -5) continue;
            pickups_.push_back({b.min(), b.max(), 0, false, false});
        }
    }
    // Obstacles that drive first, then the standing ones from near to far: a look at one moment stops at
    // the first standing obstacle still ahead of the character.
    std::sort(boxes_.begin(), boxes_.end(), [](const Box& a, const Box& b) {
        if (a.drives != b.drives) return a.drives;
        return a.min.z < b.min.z;
    });
    drivers_ = 0;
    while (drivers_ < boxes_.size() && boxes_[drivers_].drives) ++drivers_;
}

Autopilot::Forward Autopilot::Begin(const HeroController& hero, const Plan& plan) const {
    Forward s;
    const Vector3 start = hero.transform().Position();
    s.x = s.targetX = start.x;
    s.y = s.top = start.y;
    // The road is the floor; the tops of long obstacles under the body are ground above it.
    s.floor = std::min(s.y, 0.0f);
    s.riseSpeed = hero.numSpeedAct * hero.speedJumpNormal;
    // In the air (falling off an edge, after a jump or a flight) the fall goes on at the body's own speed.
    if (s.y > Support(s.x, s.y, 0, s.floor) + 0.05f) {
        s.onGround = false;
        if (auto* body = hero.gameObject()->GetComponent<engine::Rigidbody>()) s.vy = body->velocity().y;
    }
    // A roll now going on keeps the body low for what is left of it, unless the plan ends it: a lane
    // change or a jump stands the character up at once.
    s.rollLeft =
        hero.isDown ? std::max(kRollSeconds - static_cast<float>(time().time - rollStarted_), 0.0f) : 0;
    s.current = plan.count > 0 ? plan.steps[0].command : kNone;
    // Each step is checked to its end (the lane reached, the jump landed, the roll over); after the last,
    // `tail` seconds more: the time another command needs to get out of what comes next. A following step
    // begins once the one before has ended and the look-ahead has had its next turn; a lane change in the
    // air is given the moment the jump's rise ends.
    s.locked = plan.count > 0;
    s.limit = s.locked ? settings.simStep : settings.horizon;
    s.startAt = plan.delay + (s.locked ? kInputDelay : 0);
    s.limit += s.startAt;
    s.t = settings.simStep;
    s.entered = drivers_;
    return s;
}

float Autopilot::Simulate(const HeroController& hero, const Plan& plan, float tail, Forward* atEnd,
                          std::vector<Forward>* starts) const {
    Forward s = Begin(hero, plan);
    near_.clear();
    return Run(hero, plan, tail, s, false, atEnd, starts);
}

float Autopilot::SimulateDelayed(const HeroController& hero, const Plan& plan, float tail,
                                 Forward* atEnd) const {
    // Until its first step begins the character runs on as in the play without a plan, whose steps
    // stillStarts_ holds: the play goes on from the first one at which the step may begin. Only what
    // belongs to the plan differs: its step, the lock, and the limit, which grew with each step.
    const Forward first = Begin(hero, plan);
    for (const Forward& at : stillStarts_) {
        if (!(at.t > first.startAt + 1e-4f)) continue;
        Forward s = at;
        s.locked = first.locked;
        s.current = first.current;
        s.startAt = first.startAt;
        s.limit = std::max(first.limit, at.t);
        s.entered = drivers_;
        s.sincePruned = 0;
        near_.clear();
        return Run(hero, plan, tail, s, false, atEnd, nullptr);
    }
    return Simulate(hero, plan, tail, atEnd);
}

float Autopilot::Continue(const HeroController& hero, const Plan& plan, float tail,
                          const Forward& end) const {
    // The standing obstacles near the character then: every one come near, less those behind.
    Forward s = end;
    near_.clear();
    size_t entered = drivers_;
    s.sincePruned = kPruneEvery;
    NearAt(s.t, entered, s.sincePruned);
    return Run(hero, plan, tail, s, true, nullptr, nullptr);
}

void Autopilot::StepEnded(const Plan& plan, float tail, Forward& s) const {
    const float dt = settings.simStep;
    if (s.k + 1 < plan.count) {
        const Step next = plan.steps[static_cast<size_t>(s.k + 1)];
        s.current = next.command;
        ++s.k;
        s.begun = false;
        s.side = false;
        s.startAt = s.t + settings.simStep * static_cast<float>(settings.thinkEveryFrames) + kInputDelay;
        s.limit = std::min(std::max(s.limit, s.startAt + dt), settings.longestLook);
    } else {
        s.locked = false;
        s.limit = std::min(std::max(s.limit, s.t + tail), settings.longestLook);
    }
}

inline bool Autopilot::NearChanges(float t, Forward& s) const {
    if (s.entered < boxes_.size()) {
        const Box& b = boxes_[s.entered];
        const float closing = trackSpeed_ + b.speed;
        if (!(b.min.z - closing * t > kHalfDepth + closing * settings.timeMargin)) return true;
    }
    return ++s.sincePruned >= kPruneEvery;
}

float Autopilot::Run(const HeroController& hero, const Plan& plan, float tail, Forward& s, bool resumed,
                     Forward* atEnd, std::vector<Forward>* starts) const {
    const float dt = settings.simStep;
    const float frame = time().deltaTime > 0 ? time().deltaTime : 1.0f / 60;
    const float sideSpeed = hero.numSpeedAct * hero.speedMoveLeftRight;
    const float push = kDefaultPush * Modules::speedGame * hero.numSpeedAct;
    // A jump is taken in the air too, as long as the last one has touched something since.
    const bool jumpInAir = hero.doneJumpHero;
    const float slam = kRollPush * Modules::speedGame * hero.numSpeedAct;
    const float floor = s.floor;
    float &t = s.t, &x = s.x, &y = s.y, &targetX = s.targetX, &slowDown = s.slowDown, &hover = s.hover;
    float &powerHover = s.powerHover, &vy = s.vy, &top = s.top, &riseSpeed = s.riseSpeed;
    float &rollLeft = s.rollLeft, &stepBegan = s.stepBegan, &limit = s.limit, &startAt = s.startAt;
    bool &side = s.side, &jumping = s.jumping, &rising = s.rising, &onGround = s.onGround;
    bool &slamming = s.slamming, &begun = s.begun, &locked = s.locked;
    int &k = s.k, &current = s.current;
    // Sets up `current` as the character begins it.
    auto begin = [&] {
        stepBegan = t;
        if (current == kLeft || current == kRight) {
            side = true;
            targetX = engine::Mathf::RoundToInt(x / hero.moveLeftRight) * hero.moveLeftRight +
                      (current == kLeft ? -hero.moveLeftRight : hero.moveLeftRight);
            targetX = std::clamp(targetX, -hero.moveLeftRight, hero.moveLeftRight);
            rollLeft = 0;
        }
        if (current == kUp) {
            jumping = rising = true;
            slowDown = 1;
            // The wait at the top counts from the frame the top is reached; super sneakers add their own
            // wait while they last, and jump higher when nothing overhead is in the way.
            hover = hero.timeFallNormal - dt;
            powerHover = 0;
            top = y + hero.jumpNormalHeight;
            riseSpeed = hero.numSpeedAct * hero.speedJumpNormal;
            if (Modules::usePower && t < powerEndAt_) {
                powerHover = hero.timeFallPower;
                if (RoomAbove(x, y, t, y + hero.jumpPowerHeight + 3.6f, &near_)) {
                    top = y + hero.jumpPowerHeight;
                    riseSpeed = hero.numSpeedAct * hero.speedJumpPower;
                }
            }
            vy = 0;
            rollLeft = 0;
        }
        if (current == kDown) {
            rollLeft = kRollSeconds;
            // In the air a roll ends the jump and drops the character fast.
            if (!onGround) {
                jumping = rising = false;
                hover = powerHover = 0;
                vy = -slam;
                slamming = true;
            }
        }
    };
    for (; resumed || t <= limit + 1e-4f; t += dt) {
        if (resumed) {
            // Back at the moment the step before the plan's last one ended.
            resumed = false;
            StepEnded(plan, tail, s);
        } else {
            if (starts && starts->size() < starts->capacity()) starts->push_back(s);
            if (NearChanges(t, s)) NearAt(t, s.entered, s.sincePruned);
            // Until `startAt` the character just runs on; the step begins then.
            const bool acting = t > startAt + 1e-4f;
            // A jump swiped in the air before anything was touched waits for the landing, a roll swiped
            // during a roll for its end (the game keeps the command until then).
            const bool held =
                (current == kUp && !onGround && !(k == 0 && jumpInAir)) || (current == kDown && rollLeft > 0);
            if (acting && !begun && current != kNone && !held) {
                begun = true;
                begin();
            }
            if (side) x = engine::Mathf::MoveTowards(x, targetX, sideSpeed * dt);
            const bool lifting = jumping && (rising || hover > 0 || powerHover > 0);
            if (lifting && rising) {
                // The rise slows as the character's own does: +0.01 a frame, up to 1.5.
                slowDown = std::min(slowDown + 0.01f * dt / frame, 1.5f);
                y = std::min(y + riseSpeed / slowDown * dt, top);
                if (y >= top) rising = false;
                onGround = false;
            } else if (lifting) {
                // At the top the character waits (first the super sneakers' wait, cut short when they run
                // out), then the rigid body takes it down with a downward push.
                if (powerHover > 1e-4f && t < powerEndAt_) {
                    powerHover -= dt;
                } else {
                    powerHover = 0;
                    hover -= dt;
                    if (hover <= 0) vy = -push;
                }
            }
            if (!lifting || (jumping && !rising && hover <= 0 && powerHover <= 0)) {
                const float support = Support(x, y, t, floor, &near_);
                if (y > support + 1e-3f) {
                    // Off an edge the character gets the same push down as at the end of a jump.
                    if (onGround) vy = -push;
                    onGround = false;
                    vy -= kGravity * dt;
                    y += vy * dt;
                }
                if (y <= support + 1e-3f) {
                    // Dropped by a roll in the air, the character meets a roof too fast to be sure of landing
                    // on it rather than against its front.
                    if (!onGround && slamming && support > floor + kStepUp) return t;
                    if (!onGround) jumping = false;
                    y = support;
                    vy = 0;
                    onGround = true;
                }
            }
            const Step next = k + 1 < plan.count ? plan.steps[static_cast<size_t>(k + 1)] : Step{};
            if (!acting) {
                limit = std::max(limit, t + dt);
            } else if (locked && current == kUp && begun && jumping && !rising && next.air) {
                // The lane change in the air.
                current = next.command;
                ++k;
                begun = false;
                startAt = t + 2 * dt;
                limit = std::min(std::max(limit, startAt + dt), settings.longestLook);
            } else if (locked && begun && k + 1 < plan.count && next.at >= 0 &&
                       t >= stepBegan + next.at - 1e-4f) {
                // The next step given while this one still goes on (a jump out of a roll).
                current = next.command;
                ++k;
                begun = false;
                startAt = t + kInputDelay;
                limit = std::min(std::max(limit, startAt + dt), settings.longestLook);
            } else if (locked && begun && !jumping && (!side || x == targetX) &&
                       (current != kDown || rollLeft <= 0 || (slamming && onGround))) {
                slamming = false;
                if (atEnd && k + 1 >= plan.count) *atEnd = s;
                StepEnded(plan, tail, s);
            } else if (locked) {
                limit = std::min(std::max(limit, t + dt), settings.longestLook);
            }
        }
        if (rollLeft > 0) rollLeft -= dt;
        // A power-up that comes or goes (the magnet) stands the character up.
        if (rollLeft > 0 && t >= rollBreakAt_) rollLeft = 0;
        if (rollLeft > 0)
            for (const Box& b : pickups_) {
                const float dz = trackSpeed_ * t;
                if (b.min.z - dz > kHalfDepth || b.max.z - dz < -kHalfDepth) continue;
                if (x + kHalfWidth < b.min.x || x - kHalfWidth > b.max.x) continue;
                if (b.min.y > y + kRollHeight || b.max.y < y) continue;
                rollLeft = 0;
            }
        const bool low = rollLeft > 0;
        const float head = y + (low ? kRollHeight : kBodyHeight);
        // Well below a ramp's slope is against its side.
        for (const Box& r : ramps_)
            if (OverRamp(r, x, t) && y < RampHeight(r, t) - RampReach(r)) return t;
        // The obstacles that drive, then the standing ones near the character.
        auto hits = [&](const Box& b) {
            const float closing = trackSpeed_ + b.speed;
            const float dz = closing * t;
            // A few frames either side: the character's own timing wavers by about that much.
            const float depth = kHalfDepth + closing * settings.timeMargin;
            if (b.min.z - dz > depth) return false;
            // A long obstacle's end is not met again once the character has run along it or beside it.
            if (b.max.z - dz < -(b.standable ? kHalfDepth : depth) || b.touching) return false;
            if (x + kHalfWidth < b.min.x || x - kHalfWidth > b.max.x) return false;
            if (b.max.y <= y + (b.standable ? kStepUp : -kClearOver) || b.min.y >= head - 0.05f) return false;
            return !(b.standable && UpRampOnto(b, x, y, t));
        };
        for (size_t i = 0; i < drivers_; ++i)
            if (hits(boxes_[i])) return t;
        for (uint32_t i : near_)
            if (hits(boxes_[i])) return t;
    }
    return kClear;
}

void Autopilot::NearAt(float t, size_t& entered, int& sincePruned) const {
    // Standing obstacles are sorted by their near end and all close at the track's speed, so they come near
    // in order, and one whose far end is behind the character (by more than any check's margin) stays there.
    // Those behind are dropped now and then: the checks skip them anyway.
    auto closingDepth = [&](const Box& b, float& closing) {
        closing = trackSpeed_ + b.speed;
        return kHalfDepth + closing * settings.timeMargin;
    };
    float closing = 0;
    const size_t before = entered;
    for (; entered < boxes_.size(); ++entered) {
        const Box& b = boxes_[entered];
        const float depth = closingDepth(b, closing);
        if (b.min.z - closing * t > depth) break;
        near_.push_back(static_cast<uint32_t>(entered));
    }
    if (entered == before && ++sincePruned < kPruneEvery) return;
    sincePruned = 0;
    size_t kept = 0;
    for (uint32_t i : near_) {
        const Box& b = boxes_[i];
        const float depth = closingDepth(b, closing);
        if (closing >= 0 && b.max.z - closing * t < -std::max(depth, kHalfDepth)) continue;
        near_[kept++] = i;
    }
    near_.resize(kept);
}

bool Autopilot::RoomAbove(float x, float y, float t, float height, const std::vector<uint32_t>* near) const {
    auto above = [&](const Box& b) {
        const float dz = (trackSpeed_ + b.speed) * t;
        if (x < b.min.x || x > b.max.x || b.min.y <= y || b.min.y > height) return false;
        return b.min.z - dz <= 0 && b.max.z - dz >= 0;
    };
    if (near) {
        for (size_t i = 0; i < drivers_; ++i)
            if (above(boxes_[i])) return false;
        for (uint32_t i : *near)
            if (above(boxes_[i])) return false;
        return true;
    }
    for (size_t i = 0; i < boxes_.size(); ++i) {
        const Box& b = boxes_[i];
        if (b.min.z - (trackSpeed_ + b.speed) * t > 0 && i >= drivers_) break;
        if (above(b)) return false;
    }
    return true;
}

float Autopilot::RampHeight(const Box& ramp, float t) const {
    // The slope rises from the ramp's near end to its top at the far end.
    const float nearZ = ramp.min.z - (trackSpeed_ + ramp.speed) * t, length = ramp.max.z - ramp.min.z;
    return ramp.min.y + (ramp.max.y - ramp.min.y) * std::clamp(-nearZ / length, 0.0f, 1.0f);
}

float Autopilot::RampReach(const Box& ramp) const {
    // The character is pushed up the slope a step late and not all the way: it runs up to about two and a
    // half steps' rise below it, and a step more.
    return 2.5f * (ramp.max.y - ramp.min.y) / (ramp.max.z - ramp.min.z) * (trackSpeed_ + ramp.speed) *
               settings.simStep +
           kStepUp;
}

bool Autopilot::OverRamp(const Box& ramp, float x, float t) const {
    const float dz = (trackSpeed_ + ramp.speed) * t;
    return x + kHalfWidth >= ramp.min.x && x - kHalfWidth <= ramp.max.x && ramp.min.z - dz <= kHalfDepth &&
           ramp.max.z - dz >= -kHalfDepth;
}

bool Autopilot::UpRampOnto(const Box& box, float x, float y, float t) const {
    // A ramp whose top meets the box's near end and reaches its top carries the character onto it.
    for (const Box& r : ramps_)
        if (std::fabs(r.max.z - box.min.z) < 0.5f && r.max.y >= box.max.y - kStepUp && OverRamp(r, x, t) &&
            y >= RampHeight(r, t) - RampReach(r))
            return true;
    return false;
}

float Autopilot::Support(float x, float y, float t, float floor, const std::vector<uint32_t>* near) const {
    float support = floor;
    for (const Box& r : ramps_)
        if (OverRamp(r, x, t)) {
            const float h = RampHeight(r, t);
            if (y >= h - RampReach(r)) support = std::max(support, h);
        }
    auto under = [&](const Box& b) {
        const float dz = (trackSpeed_ + b.speed) * t;
        const float nearZ = b.min.z - dz, farZ = b.max.z - dz;
        if (x + kHalfWidth < b.min.x || x - kHalfWidth > b.max.x) return;
        if (nearZ > kHalfDepth || farZ < -kHalfDepth) return;
        if (b.standable && y >= b.max.y - kStepUp) support = std::max(support, b.max.y);
    };
    if (near) {
        for (size_t i = 0; i < drivers_; ++i) under(boxes_[i]);
        for (uint32_t i : *near) under(boxes_[i]);
        return support;
    }
    for (size_t i = 0; i < boxes_.size(); ++i) {
        const Box& b = boxes_[i];
        if (b.min.z - (trackSpeed_ + b.speed) * t > kHalfDepth && i >= drivers_) break;
        under(b);
    }
    return support;
}

float Autopilot::BarLeft(TypeItems kind) const {
    float at = kClear;
    GameObject* container = Modules::containMesItems.get();
    if (!container) return at;
    const float step = time().fixedDeltaTime > 0 ? time().fixedDeltaTime : 0.02f;
    for (engine::Transform* child : container->transform().Children())
        if (auto* bar = PanelShowUseItem::On(child->gameObject()))
            if (bar->codeItemNow == kind)
                at = std::min(at, static_cast<float>(bar->totalTime - bar->runTimeCool) * step);
    return at;
}

float Autopilot::RollBreak() const {
    return std::min(BarLeft(TypeItems::magnet), BarLeft(TypeItems::hoverboard));
}

bool Autopilot::Allowed(const HeroController& hero, int command) const {
    const int lane = hero.numberLaneOld;
    switch (command) {
        case kLeft:
            return lane > -1;
        case kRight:
            return lane < 1;
        case kUp:
            return hero.CheckAniAllowJump();
        case kDown:
            return true;  // during a roll, kept for its end
        default:
            return true;
    }
}

bool Autopilot::Lasting(const HeroController& hero, Plan plan, const Forward* end) const {
    // Some way to go on once the plan is done: nothing, a lane change, a roll, a jump (also with a lane
    // change in the air), checked well past its end. Each goes on from the moment the plan's last step
    // ended; a play that met an obstacle before that moment meets it with any step added.
    Forward ended;
    if (end) {
        if (Continue(hero, plan, settings.lastingLook, *end) >= kClear) return true;
    } else {
        ended.t = -1;
        if (Simulate(hero, plan, settings.lastingLook, &ended) >= kClear) return true;
        if (ended.t < 0) return false;
        end = &ended;
    }
    if (plan.count >= static_cast<int>(plan.steps.size())) return false;
    const Step first = plan.steps[0];
    for (int follow : {kLeft, kRight, kDown, kUp}) {
        if (follow == first.command && (follow == kLeft || follow == kRight)) continue;
        Plan longer = plan;
        longer.steps[static_cast<size_t>(longer.count++)] = {follow, false};
        if (Continue(hero, longer, settings.lastingLook, *end) >= kClear) return true;
        if (follow == kUp && plan.count + 2 <= static_cast<int>(plan.steps.size()))
            for (int air : {kLeft, kRight}) {
                Plan withAir = plan;
                withAir.steps[static_cast<size_t>(withAir.count++)] = {kUp, false};
                withAir.steps[static_cast<size_t>(withAir.count++)] = {air, true};
                if (Continue(hero, withAir, settings.lastingLook, *end) >= kClear) return true;
            }
    }
    return false;
}

int Autopilot::Decide() {
    GameObject* character = Modules::mainCharacter.get();
    HeroController* hero = character ? character->GetComponent<HeroController>() : nullptr;
    TerrainController* track = Track();
    if (!hero || !track) return -1;
    // A halted track runs again at its own speed once the character has moved: that is the speed to judge by.
    const bool halted = TrackHalted(*hero);
    trackSpeed_ = track->numEditSpeed * Modules::speedGame * (halted ? 1.0f : Modules::speedAddMoreUse);
    GatherObstacles((trackSpeed_ + 20) * settings.longestLook + 10);
    // What the character already stands in or against (a hedge it stumbled on) gives no new hit.
    {
        const Vector3 at = hero->transform().Position();
        const float head = at.y + (hero->isDown ? kRollHeight : kBodyHeight);
        for (Box& b : boxes_)
            b.touching = b.min.z <= kHalfDepth && b.max.z >= -kHalfDepth && at.x + kHalfWidth >= b.min.x &&
                         at.x - kHalfWidth <= b.max.x &&
                         b.max.y > at.y + (b.standable ? kStepUp : -kClearOver) && b.min.y < head - 0.05f;
    }
    rollBreakAt_ = RollBreak();
    powerEndAt_ = Modules::usePower ? BarLeft(TypeItems::sneaker) : 0;

    const bool guide = Modules::gameGuide == "YES";
    const int lane = hero->numberLaneOld;
    const float tail = settings.afterAction;
    auto single = [](int command, float delay = 0) {
        Plan p;
        p.steps[0] = {command, false};
        p.count = 1;
        p.delay = delay;
        return p;
    };

    if (halted) {
        // Standing still helps nothing: take the lane change or the jump that meets an obstacle latest.
        const int order[] = {lane > 0 ? kLeft : kRight, lane > 0 ? kRight : kLeft, kUp};
        int best = kNone;
        float bestTime = -1;
        for (int command : order) {
            if (!Allowed(*hero, command)) continue;
            float t = Simulate(*hero, single(command), tail);
            if (t > bestTime + 1e-4f) {
                best = command;
                bestTime = t;
            }
        }
        return best;
    }
    stillStarts_.clear();
    const float still = Simulate(*hero, Plan{}, tail, nullptr, &stillStarts_);
    if (still >= kClear) {
        if (!guide) return kNone;
        // The tutorial's prompt asks for its gestures in turn; they are given when they are safe (the
        // head-start button is pressed apart from the commands).
        int wanted = GuideCommand();
        if (wanted == kBoard) return kBoard;
        if (wanted == kHeadStart) return kNone;
        if (wanted != kNone && Allowed(*hero, wanted) && Simulate(*hero, single(wanted), tail) >= kClear)
            return wanted;
        return kNone;
    }
    // Ways out, in the order a runner likes them: the lane towards the middle, the other lane, a roll, a
    // jump (which holds the character in the air for long), a jump with a lane change at its top. One that
    // leaves a way on afterwards beats one that only postpones the trouble.
    const int sideFirst = lane > 0 ? kLeft : kRight, sideSecond = lane > 0 ? kRight : kLeft;
    Plan ways[6];
    int wayCount = 0;
    for (int command : {sideFirst, sideSecond, kDown, kUp}) ways[wayCount++] = single(command);
    for (int air : {sideFirst, sideSecond}) {
        Plan p = single(kUp);
        p.steps[1] = {air, true};
        p.count = 2;
        ways[wayCount++] = p;
    }
    auto allowedPlan = [&](const Plan& p) {
        for (int i = 0; i < p.count; ++i) {
            const Step& s = p.steps[static_cast<size_t>(i)];
            if (i == 0 && !Allowed(*hero, s.command)) return false;
            if (s.air && ((s.command == kLeft && lane <= -1) || (s.command == kRight && lane >= 1)))
                return false;
        }
        return true;
    };
    auto take = [&](const Plan& p) {
        airMove_ = p.count >= 2 && p.steps[1].air ? p.steps[1].command : kNone;
        slamAt_ =
            p.count >= 2 && p.steps[0].command == kUp && p.steps[1].command == kDown && p.steps[1].at >= 0
                ? time().time + kInputDelay + p.steps[1].at
                : -1;
        return p.steps[0].command;
    };
    int firstClear = -1;
    int best = kNone;
    float bestTime = still;
    for (int i = 0; i < wayCount; ++i) {
        if (!allowedPlan(ways[i])) continue;
        Forward ended;
        ended.t = -1;
        float t = Simulate(*hero, ways[i], tail, &ended);
        if (t >= kClear) {
            if (Lasting(*hero, ways[i], ended.t > 0 ? &ended : nullptr)) return take(ways[i]);
            if (firstClear < 0) firstClear = i;
        } else if (t > bestTime + 1e-4f && ways[i].count == 1) {
            best = ways[i].steps[0].command;
            bestTime = t;
        }
    }
    // No lasting way now: wait when one, given a little later, is lasting (a roll just before a bar, a lane
    // change once a train has passed).
    bool clearLater = false;
    for (float delay = settings.simStep * 3; delay < still - 0.1f; delay += settings.simStep * 3)
        for (int i = 0; i < wayCount; ++i) {
            Plan p = ways[i];
            p.delay = delay;
            Forward ended;
            ended.t = -1;
            if (!allowedPlan(p) || SimulateDelayed(*hero, p, tail, &ended) < kClear) continue;
            // With no way clear now, any way clear later is waited for, lasting or not.
            if (firstClear < 0 || Lasting(*hero, p, ended.t > 0 ? &ended : nullptr)) return kNone;
            clearLater = true;
        }
    if (firstClear >= 0) return take(ways[firstClear]);
    // One that clears it when given a little later (the rest of a pair begun before) is waited for.
    if (clearLater) return kNone;
    // Nothing clears it alone: a pair clears it (out of the lane, then over the fence ahead in the new one),
    // given now or a little later.
    const float pairWait = std::min(still - 0.1f, settings.longestPairWait);
    for (float delay = 0; delay <= pairWait; delay += settings.simStep * 6)
        for (int i = 0; i < wayCount; ++i) {
            if (!allowedPlan(ways[i])) continue;
            for (int second : {sideFirst, sideSecond, kDown, kUp}) {
                const Plan& first = ways[i];
                if (first.count + 1 > static_cast<int>(first.steps.size())) continue;
                const int last = first.steps[static_cast<size_t>(first.count - 1)].command;
                if (second == last && second != kUp && second != kDown) continue;
                // Out of a roll the next command may come before the roll is over; a roll may cut a jump
                // short in the air.
                const bool timed = (last == kDown && second != kDown) || (last == kUp && second == kDown);
                for (float at : {-1.0f, 0.2f, 0.35f, 0.5f, 0.65f}) {
                    if (at >= 0 && !timed) break;
                    Plan p = first;
                    p.delay = delay;
                    p.steps[static_cast<size_t>(p.count++)] = {second, false, at};
                    if (Simulate(*hero, p, tail) < kClear) continue;
                    if (delay > 0) return kNone;
                    return take(p);
                }
            }
        }
    // Nothing clears it: wait while the hit is still far, then take what delays it most, or ride a hoverboard
    // through it.
    if (still > settings.waitWhileFarther) return kNone;
    if (best != kNone && bestTime > still + 0.3f) return best;
    if (Modules::totalSkis > 0 && !Modules::useSkis) return kBoard;
    return best;
}
