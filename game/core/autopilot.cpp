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
constexpr float kStepUp = 0.3f;       // feet this far below a long obstacle's top still land on it
constexpr float kClearOver = 0.25f;   // feet must pass this far above a short obstacle (a fence, a sawhorse)
constexpr float kStandLength = 4;     // obstacles at least this long (cars, containers) are landed on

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
    if (airMove_ != kNone && hero->doneMoveLeftRight && hero->doneBackHero) {
        // The lane change planned with a jump, given once its rise has ended (the look-ahead planned it so).
        const bool risen = !hero->doneJumpHero && (hero->checkFalling || hero->transform().Position().y >= hero->maxHeightJump - 1e-3f);
        if (risen) {
            Swipe(airMove_);
            airMove_ = kNone;
            return;
        }
        if (hero->doneJumpHero && !hero->mesStartJump) airMove_ = kNone;
    }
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
            if (!collider || !info->gameObject()->activeInHierarchy() || !collider->enabled()) continue;
            // The walls beside the road are never in a lane. Ramps are left out: running up one onto a car
            // often ends short of its roof and against the car's front, so the car counts as a wall.
            if (info->typeBarrier == TypeBarrier::neverFall || info->isWallLeft || info->isWallRight) continue;
            engine::Bounds b = collider->bounds();
            if (b.min().z > reach || b.max().z < -5) continue;
            BarrierController* driver = parts.drivers[i];
            float own = 0;
            if (driver && driver->startNow && driver->speedMove != 0) own = -driver->speedMove * Modules::speedGame / step;
            boxes_.push_back({b.min(), b.max(), own, own != 0, b.max().z - b.min().z >= kStandLength});
        }
    }
}

float Autopilot::Simulate(const HeroController& hero, int command, float delay, int then) const {
    const float dt = settings.simStep;
    const float frame = time().deltaTime > 0 ? time().deltaTime : 1.0f / 60;
    const Vector3 start = hero.transform().Position();
    float x = start.x, y = start.y;
    // The road is the floor; the tops of long obstacles under the body are ground above it.
    const float floor = std::min(y, 0.0f);
    const float sideSpeed = hero.numSpeedAct * hero.speedMoveLeftRight;
    const float push = kDefaultPush * Modules::speedGame * hero.numSpeedAct;
    const float riseSpeed = hero.numSpeedAct * hero.speedJumpNormal;
    bool side = false, jumping = false, rising = false, onGround = true;
    float targetX = x, slowDown = 1, hover = 0, vy = 0, top = y;
    // A roll now going on keeps the body low for what is left of it, unless the command ends it: a lane
    // change or a jump stands the character up at once.
    const float rolling = hero.isDown ? std::max(kRollSeconds - static_cast<float>(time().time - rollStarted_), 0.0f) : 0;
    float rollLeft = command == kNone ? rolling : 0;
    int current = command;
    // Sets up `current` as the character begins it.
    auto begin = [&] {
        side = current == kLeft || current == kRight;
        if (side) {
            targetX = engine::Mathf::RoundToInt(x / hero.moveLeftRight) * hero.moveLeftRight +
                      (current == kLeft ? -hero.moveLeftRight : hero.moveLeftRight);
            targetX = std::clamp(targetX, -hero.moveLeftRight, hero.moveLeftRight);
            rollLeft = 0;
        }
        if (current == kUp && onGround) {
            jumping = rising = true;
            slowDown = 1;
            hover = hero.timeFallNormal;
            top = y + hero.jumpNormalHeight;
            vy = 0;
            rollLeft = 0;
        }
        if (current == kDown) rollLeft = kRollSeconds;
    };
    bool begun = false;
    // A command is checked to its end (the lane reached, the jump landed, the roll over) and a while after:
    // the time another command needs to get out of what comes next. A follow-up command begins once the
    // first has ended and the look-ahead has had its next turn.
    bool locked = command != kNone;
    float limit = locked ? dt : settings.horizon;
    float startAt = delay + (command == kNone ? 0 : kInputDelay);
    limit += startAt;
    for (float t = dt; t <= limit + 1e-4f; t += dt) {
        // Until `startAt` the character just runs on; its command begins then.
        const bool acting = t > startAt + 1e-4f;
        if (acting && !begun && current != kNone) {
            begun = true;
            begin();
        }
        if (side && acting) x = engine::Mathf::MoveTowards(x, targetX, sideSpeed * dt);
        const bool lifting = jumping && acting && (rising || hover > 0);
        if (lifting && rising) {
            // The rise slows as the character's own does: +0.01 a frame, up to 1.5.
            slowDown = std::min(slowDown + 0.01f * dt / frame, 1.5f);
            y = std::min(y + riseSpeed / slowDown * dt, top);
            if (y >= top) rising = false;
            onGround = false;
        } else if (lifting) {
            // At the top the character waits, then the rigid body takes it down with a downward push.
            hover -= dt;
            if (hover <= 0) vy = -push;
        } else {
            const float support = Support(x, y, t, floor);
            if (y > support + 1e-3f) {
                // Off an edge the character gets the same push down as at the end of a jump.
                if (onGround) vy = -push;
                onGround = false;
                vy -= kGravity * dt;
                y += vy * dt;
            }
            if (y <= support + 1e-3f) {
                if (!onGround) jumping = false;
                y = support;
                vy = 0;
                onGround = true;
            }
        }
        if (!acting) {
            limit = std::max(limit, t + dt);
        } else if (locked && current == kUp && begun && !rising && (then == kLeft || then == kRight)) {
            // A lane change follows a jump in the air, once its rise has ended.
            current = then;
            then = kNone;
            begun = false;
            startAt = t + settings.simStep * settings.thinkEveryFrames + kInputDelay;
            limit = std::min(std::max(limit, startAt + dt), settings.longestLook);
        } else if (locked && !jumping && (!side || x == targetX) && (current != kDown || rollLeft <= 0)) {
            locked = false;
            if (then != kNone) {
                // The follow-up: the next look comes a few frames later, and its swipe takes its time.
                current = then;
                then = kNone;
                begun = false;
                side = false;
                locked = true;
                startAt = t + settings.simStep * settings.thinkEveryFrames + kInputDelay;
                limit = std::min(std::max(limit, startAt + dt), settings.longestLook);
            } else {
                // After a roll the next roll can follow at once; other commands need their time.
                const float after = current == kDown ? settings.simStep * 3 : settings.afterAction;
                limit = std::min(std::max(limit, t + after), settings.longestLook);
            }
        } else if (locked) {
            limit = std::min(std::max(limit, t + dt), settings.longestLook);
        }
        if (rollLeft > 0 && acting) rollLeft -= dt;
        const bool low = rollLeft > 0 && (acting || current == kNone);
        const float head = y + (low ? kRollHeight : kBodyHeight);
        for (const Box& b : boxes_) {
            const float dz = (trackSpeed_ + b.speed) * t;
            if (b.min.z - dz > kHalfDepth || b.max.z - dz < -kHalfDepth) continue;
            if (x + kHalfWidth < b.min.x || x - kHalfWidth > b.max.x) continue;
            if (b.max.y <= y + (b.standable ? kStepUp : -kClearOver) || b.min.y >= head - 0.05f) continue;
            return t;
        }
    }
    return kClear;
}

float Autopilot::Support(float x, float y, float t, float floor) const {
    float support = floor;
    for (const Box& b : boxes_) {
        if (x + kHalfWidth < b.min.x || x - kHalfWidth > b.max.x) continue;
        const float dz = (trackSpeed_ + b.speed) * t;
        const float nearZ = b.min.z - dz, farZ = b.max.z - dz;
        if (nearZ > kHalfDepth || farZ < -kHalfDepth) continue;
        if (b.standable && y >= b.max.y - kStepUp) support = std::max(support, b.max.y);
    }
    return support;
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
    // Nothing clears it alone: a pair clears it (over the fence, then out of the lane of the car behind it),
    // given now or a little later.
    const float pairWait = std::min(still - 0.1f, settings.longestPairWait);
    for (float delay = 0; delay <= pairWait; delay += settings.simStep * 6)
        for (int first : order) {
            bool allowed = (first == kLeft && canLeft) || (first == kRight && canRight) || (first == kUp && canUp) ||
                           (first == kDown && (canDown || (delay > 0 && hero->isDown)));
            if (!allowed) continue;
            for (int second : order) {
                if (second == first && first != kUp && first != kDown) continue;
                if (Simulate(*hero, first, delay, second) < kClear) continue;
                if (delay > 0) return kNone;
                if (first == kUp && (second == kLeft || second == kRight)) airMove_ = second;
                return first;
            }
        }
    // Nothing clears it: wait while the hit is still far, then take what delays it most, or ride a hoverboard
    // through it.
    if (still > settings.waitWhileFarther) return kNone;
    if (best != kNone && bestTime > still + 0.3f) return best;
    if (Modules::totalSkis > 0 && !Modules::useSkis) return kBoard;
    return best;
}
