#include "game/core/autopilot.h"

#include <algorithm>
#include <cmath>

#include "game/core/modules.h"
#include "game/runner/hero_controller.h"
#include "game/track/barrier_controller.h"
#include "game/track/barrier_information.h"
#include "game/track/terrain_controller.h"
#include "game/track/terrain_information.h"
#include "game/ui/page_main_game.h"
#include "game/ui/run_dialogs.h"
#include "platform/physics/physics.h"
#include "platform/ui/ui.h"

using engine::GameObject;
using engine::Vector2;
using engine::Vector3;

namespace {

constexpr int kNone = 0, kLeft = 1, kRight = 2, kUp = 3, kDown = 4, kBoard = 5;
constexpr float kBodyHeight = 2, kRollHeight = 1, kHalfWidth = 0.55f, kHalfDepth = 0.6f;
constexpr float kInputDelay = 0.06f;  // a swipe reaches the character about three frames after it begins
constexpr float kRollSeconds = 0.8f;  // a roll keeps the body low about this long
constexpr float kDefaultPush = 7;     // the character's downward push at the end of a jump
constexpr float kGravity = 9.81f;
constexpr float kClear = 1e9f;        // no obstacle met

bool Shown(const Ref<GameObject>& o) { return o && o->activeInHierarchy(); }

GameObject* Deep(GameObject* root, const char* name) {
    if (!root) return nullptr;
    engine::Transform* t = root->transform().FindDeep(name);
    return t ? t->gameObject() : nullptr;
}

PageMainGame* MainPage() {
    GameObject* main = Modules::containMainGame.get();
    return main ? main->GetComponentInChildren<PageMainGame>(true) : nullptr;
}

int RevivePrice() { return Modules::timeSaveMe >= 30 ? (1 << 30) : (1 << std::max(Modules::timeSaveMe, 0)); }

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
    Vector2 delta = command == kLeft ? Vector2{-d, 0} : command == kRight ? Vector2{d, 0}
                  : command == kUp   ? Vector2{0, d}  : Vector2{0, -d};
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
    if (count_ > 0) {
        const Touch& t = queue_[static_cast<size_t>(head_)];
        if (t.kind == Kind::Down) events->PointerDown(t.at);
        else if (t.kind == Kind::Move) events->PointerMove(t.at);
        else events->PointerUp(t.at);
        head_ = (head_ + 1) % static_cast<int>(queue_.size());
        --count_;
        return;
    }
    if (cooldown_ > 0) {
        --cooldown_;
        return;
    }
    if (Modules::statusGame == StatusGame::menu) headStartTaken_ = false;
    if (Menus()) return;
    if (Modules::statusGame == StatusGame::play) PlayStep();
}

bool Autopilot::UseHeadStart(GameObject* character) {
    // Once a run, at its start, when a head start is in stock and the head-start button is unlocked.
    if (headStartTaken_ || Modules::gameGuide == "YES" || Modules::totalHeadStart <= 0 || !Modules::allowUseHoverbike ||
        Modules::useBonus || Modules::useRocket || Modules::useCable || Modules::useJumper)
        return false;
    headStartTaken_ = true;
    // The run's item buttons are not on the run display yet: the head-start button's work, done directly.
    Modules::totalHeadStart -= 1;
    Modules::SaveHeadStart();
    engine::SendMessage(character, "UseItemBuy", static_cast<int>(TypeItems::hoverbike));
    ++headStarts;
    return true;
}

bool Autopilot::Menus() {
    PageMainGame* page = MainPage();
    if (!page) return true;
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
    for (const Ref<GameObject>* results : {&Modules::containHighScore, &Modules::containAchievement, &Modules::containOpenBox})
        if (Shown(*results)) {
            if (Waited(results->get())) Tap(Deep(results->get(), "ButtonPlay"));
            return true;
        }
    if (Modules::statusGame == StatusGame::menu) {
        if (Shown(page->containUIMenu) && Waited(page->containUIMenu.get()))
            Tap(Deep(page->containUIMenu.get(), "ButtonTapToPlay"));
        return true;
    }
    return Modules::statusGame != StatusGame::play;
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
    // After a stumble the track stands still until a lane change, a move back or a jump ends: the character
    // may then be left "falling" on top of a low obstacle, and it must still be moved on.
    const bool free = hero->doneMoveLeftRight && hero->doneBackHero && hero->doneJumpHero && !hero->mesStartJump &&
                      (!hero->checkFalling || TrackHalted(*hero));
    if (!free) return;
    if (UseHeadStart(character)) return;
    if (thinkIn_ > 0) {
        --thinkIn_;
        return;
    }
    thinkIn_ = settings.thinkEveryFrames - 1;
    int command = Decide();
    if (command == kDown) rollStarted_ = time().time;
    if (command >= kLeft && command <= kDown) Swipe(command);
    else if (command == kBoard) DoubleTap();
}

// ---------------------------------------------------------------------------------------------- deciding

bool Autopilot::TrackHalted(const HeroController& hero) const {
    return Modules::statusGame == StatusGame::play && Modules::speedAddMoreUse < 1 && !Modules::useRocket &&
           !Modules::useJumper && !Modules::useCable && hero.doneBackHero;
}

void Autopilot::GatherObstacles(float reach) {
    boxes_.clear();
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
            PieceParts parts;
            piece->GetComponentsInChildren(parts.infos, true);
            for (BarrierInformation* info : parts.infos) {
                parts.colliders.emplace_back(info->gameObject()->GetComponent<engine::Collider>());
                parts.drivers.push_back(info->gameObject()->GetComponentInParent<BarrierController>());
            }
            found = parts_.emplace(piece->GetInstanceID(), std::move(parts)).first;
        }
        const PieceParts& parts = found->second;
        for (size_t i = 0; i < parts.infos.size(); ++i) {
            BarrierInformation* info = parts.infos[i];
            engine::Collider* collider = parts.colliders[i].get();
            // Ramps are walked up; the walls beside the road are never in a lane.
            if (!collider || !info->gameObject()->activeInHierarchy() || !collider->enabled()) continue;
            if (info->typeBarrier == TypeBarrier::neverFall || info->isWallLeft || info->isWallRight) continue;
            engine::Bounds b = collider->bounds();
            if (b.min().z > reach || b.max().z < -5) continue;
            BarrierController* driver = parts.drivers[i];
            float own = 0;
            if (driver && driver->startNow && driver->speedMove != 0) own = -driver->speedMove * Modules::speedGame / step;
            boxes_.push_back({b.min(), b.max(), own, own != 0});
        }
    }
}

float Autopilot::Simulate(const HeroController& hero, int command, float delay) const {
    const float dt = settings.simStep;
    const float frame = time().deltaTime > 0 ? time().deltaTime : 1.0f / 60;
    const Vector3 start = hero.transform().Position();
    float x = start.x, y = start.y;
    const float ground = y;
    const bool side = command == kLeft || command == kRight;
    const float targetX = x + (command == kLeft ? -hero.moveLeftRight : command == kRight ? hero.moveLeftRight : 0);
    const float sideSpeed = hero.numSpeedAct * hero.speedMoveLeftRight;
    bool jumping = command == kUp, rising = true;
    float slowDown = 1, hover = hero.timeFallNormal, vy = 0;
    const float top = y + hero.jumpNormalHeight;
    const float riseSpeed = hero.numSpeedAct * hero.speedJumpNormal;
    // A roll now going on keeps the body low for what is left of it, unless the command ends it: a lane
    // change or a jump stands the character up at once.
    const float rolling = hero.isDown ? std::max(kRollSeconds - static_cast<float>(time().time - rollStarted_), 0.0f) : 0;
    float rollLeft = command == kDown ? kRollSeconds : (command == kNone ? rolling : 0);
    if (command == kDown && delay > 0) rollLeft = kRollSeconds;
    // A command is checked to its end (the lane reached, the jump landed, the roll over) and a while after:
    // the time another command needs to get out of what comes next.
    bool locked = command != kNone;
    float limit = locked ? dt : settings.horizon;

    delay += command == kNone ? 0 : kInputDelay;
    limit += delay;
    for (float t = dt; t <= limit + 1e-4f; t += dt) {
        // Until `delay` the character just runs on; its command begins then.
        const bool acting = t > delay + 1e-4f;
        if (side && acting) x = engine::Mathf::MoveTowards(x, targetX, sideSpeed * dt);
        if (jumping && acting) {
            if (rising) {
                // The rise slows as the character's own does: +0.01 a frame, up to 1.5.
                slowDown = std::min(slowDown + 0.01f * dt / frame, 1.5f);
                y = std::min(y + riseSpeed / slowDown * dt, top);
                if (y >= top) rising = false;
            } else if (hover > 0) {
                hover -= dt;
                if (hover <= 0) vy = -kDefaultPush * Modules::speedGame * hero.numSpeedAct;
            } else {
                vy -= kGravity * dt;
                y += vy * dt;
                if (y <= ground) {
                    y = ground;
                    jumping = false;
                }
            }
        }
        if (!acting) {
            limit = std::max(limit, t + dt);
        } else if (locked && !jumping && (!side || x == targetX) && (command != kDown || rollLeft <= 0)) {
            locked = false;
            // After a roll the next roll can follow at once; other commands need their time.
            const float after = command == kDown ? settings.simStep * 3 : settings.afterAction;
            limit = std::min(std::max(limit, t + after), settings.longestLook);
        } else if (locked) {
            limit = std::min(std::max(limit, t + dt), settings.longestLook);
        }
        if (rollLeft > 0 && (acting || command != kDown)) rollLeft -= dt;
        const bool low = rollLeft > 0 && (acting || command != kDown);
        const float head = y + (low ? kRollHeight : kBodyHeight);
        for (const Box& b : boxes_) {
            const float dz = (trackSpeed_ + b.speed) * t;
            if (b.min.z - dz > kHalfDepth || b.max.z - dz < -kHalfDepth) continue;
            if (x + kHalfWidth < b.min.x || x - kHalfWidth > b.max.x) continue;
            if (b.max.y <= y + 0.3f || b.min.y >= head - 0.05f) continue;
            return t;
        }
    }
    return kClear;
}

int Autopilot::Decide() {
    GameObject* character = Modules::mainCharacter.get();
    HeroController* hero = character ? character->GetComponent<HeroController>() : nullptr;
    if (!track_)
        if (GameObject* main = Modules::containMainGame.get()) track_ = main->GetComponentInChildren<TerrainController>(true);
    TerrainController* track = track_.get();
    if (!hero || !track) return -1;
    // A halted track runs again at its own speed once the character has moved: that is the speed to judge by.
    const bool halted = TrackHalted(*hero);
    trackSpeed_ = track->numEditSpeed * Modules::speedGame * (halted ? 1.0f : Modules::speedAddMoreUse);
    GatherObstacles((trackSpeed_ + 20) * settings.longestLook + 10);

    const bool guide = Modules::gameGuide == "YES";
    const int lane = hero->numberLaneOld;
    const bool canLeft = lane > -1, canRight = lane < 1;
    const bool canUp = hero->CheckAniAllowJump();
    const bool canDown = !hero->isDown;

    if (halted) {
        // Standing still helps nothing: take the lane change or the jump that meets an obstacle latest.
        const int order[] = {lane > 0 ? kLeft : kRight, lane > 0 ? kRight : kLeft, kUp};
        int best = kNone;
        float bestTime = -1;
        for (int command : order) {
            bool allowed = (command == kLeft && canLeft) || (command == kRight && canRight) || (command == kUp && canUp);
            if (!allowed) continue;
            float t = Simulate(*hero, command, 0);
            if (t > bestTime + 1e-4f) {
                best = command;
                bestTime = t;
            }
        }
        return best;
    }
    const float still = Simulate(*hero, kNone, 0);
    if (still >= kClear) {
        if (!guide) return kNone;
        // The tutorial asks for its gestures in turn; they are given when they are safe.
        static constexpr int kGuideCommand[] = {kLeft, kRight, kUp, kDown, kBoard};
        int wanted = Modules::stepGuide >= 0 && Modules::stepGuide < 5 ? kGuideCommand[Modules::stepGuide] : kNone;
        if (wanted == kBoard) return kBoard;
        bool allowed = (wanted == kLeft && canLeft) || (wanted == kRight && canRight) || (wanted == kUp && canUp) ||
                       (wanted == kDown && canDown);
        if (allowed && Simulate(*hero, wanted, 0) >= kClear) return wanted;
        return kNone;
    }
    // Clear ways first, in the order a runner likes them: the lane towards the middle, the other lane, a roll,
    // a jump (which holds the character in the air for long).
    const int order[] = {lane > 0 ? kLeft : kRight, lane > 0 ? kRight : kLeft, kDown, kUp};
    int best = kNone;
    float bestTime = still;
    for (int command : order) {
        bool allowed = (command == kLeft && canLeft) || (command == kRight && canRight) || (command == kUp && canUp) ||
                       (command == kDown && canDown);
        if (!allowed) continue;
        float t = Simulate(*hero, command, 0);
        if (t >= kClear) {
            return command;
        }
        if (t > bestTime + 1e-4f) {
            best = command;
            bestTime = t;
        }
    }
    // No clear way now: wait when one of them, given a little later, clears it (a roll just before a bar, a
    // lane change once a train has passed).
    for (float delay = settings.simStep * 3; delay < still - 0.1f; delay += settings.simStep * 3)
        for (int command : order) {
            bool allowed = (command == kLeft && canLeft) || (command == kRight && canRight) ||
                           (command == kUp && canUp) || (command == kDown && (canDown || hero->isDown));
            if (allowed && Simulate(*hero, command, delay) >= kClear) return kNone;
        }
    // Nothing clears it: wait while the hit is still far, then take what delays it most, or ride a hoverboard
    // through it.
    if (still > settings.waitWhileFarther) return kNone;
    if (best != kNone && bestTime > still + 0.3f) return best;
    if (Modules::totalSkis > 0 && !Modules::useSkis) return kBoard;
    return best;
}
