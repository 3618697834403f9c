#include "game/runner/enemy_controller.h"

#include <algorithm>

#include "game/core/modules.h"
#include "game/runner/hero_controller.h"
#include "platform/anim/anim.h"

using engine::Vector3;

namespace {

// At a frame time of 0.02 s the factor is 0.4, so 40% of the remaining gap closes in that frame;
// at 0.05 s it reaches 1, the whole gap.
constexpr float kBlendPerSecond = 20;  // x and y close in on the copied point by this factor x frame time

}  // namespace

// ------------------------------------------------------------------------------------------------ helpers

engine::Animation* EnemyController::Player() {
    if (!aniEnemy) aniEnemy = gameObject()->GetComponentInChildren<engine::Animation>(true);
    return aniEnemy.get();
}

GameObject* EnemyController::Character() const {
    // The main character stands in until ReStart has set myHero, or when it has no HeroController.
    if (HeroController* hero = myHero.get()) return hero->gameObject();
    return Modules::mainCharacter.get();
}

bool EnemyController::Paused() const {
    if (time().timeScale == 0) return true;
    StatusGame s = Modules::statusGame;
    return s == StatusGame::menu || s == StatusGame::start || s == StatusGame::pause;
}

// --------------------------------------------------------------------------------------------------- clips

void EnemyController::CallAniNew(const std::string& clip, StatusHero typeAni, bool loopAni, float speedMore,
                                 float speedAdd, float maxSpeed) {
    engine::Animation* player = Player();
    if (!player || clip.empty()) return;
    engine::AnimationState* state = player->GetState(clip);
    if (!state) return;
    mesRunAniNow = typeAni;
    // The cap applies to the finished sum: base 0.75, factor 1 and addition 0.5 give 1.25, which a
    // cap of 1 lowers to 1.
    float speed = numEditSpeed * speedMore + speedAdd;
    if (maxSpeed != -1 && speed > maxSpeed) speed = maxSpeed;
    state->speed = speed;
    state->SetTime(0);
    state->wrapMode = loopAni ? engine::WrapMode::Loop : engine::WrapMode::Once;
    player->Play(clip);
}

float EnemyController::CallAniMenu(const std::string& clip, float speedAni) {
    engine::Animation* player = Player();
    if (!player || clip.empty()) return 0;
    engine::AnimationState* state = player->GetState(clip);
    if (!state) return 0;
    // Neither the copied state nor the wrap mode is touched here, so the clip loops or ends as
    // last set. A 2 s clip at speed 0.5 returns 4.
    state->speed = speedAni;
    state->SetTime(0);
    player->Play(clip);
    // A clip held still never ends.
    return speedAni > 0 ? state->length() / speedAni : 0;
}

void EnemyController::PlayRun() {
    CallAniNew(aniRun, StatusHero::run, true, 1, Modules::moreSpeedAni, Modules::maxSpeedAni);
}

void EnemyController::PlayClipFor(StatusHero state) {
    switch (state) {
        case StatusHero::fall:
            CallAniNew(aniFall, StatusHero::fall, false, 1, 0, -1);
            break;
        case StatusHero::jump:
            CallAniNew(aniJump, StatusHero::jump, false, 1, 0, -1);
            break;
        case StatusHero::run:
            PlayRun();
            break;
        default:
            break;
    }
}

// ---------------------------------------------------------------------------------------------- life cycle

void EnemyController::Awake() {
    // FixedUpdate drops a record as soon as the delay is reached, so a delay of 10 never holds
    // more than 10. The max keeps a negative delay from turning into a huge size_t.
    stepHero.reserve(static_cast<size_t>(std::max(timeDelayFollow, 0)) + 1);
    aniHero.reserve(static_cast<size_t>(std::max(timeDelayFollow, 0)) + 1);
    CallAniNew(aniIdleStart, StatusHero::idle, true, 1, 0, -1);
}

void EnemyController::ReStart(bool firstStart) {
    overGame = false;
    stepHero.clear();
    aniHero.clear();
    SetNearFarPoint(true);
    GameObject* character = Modules::mainCharacter.get();
    myHero = character ? character->GetComponent<HeroController>() : nullptr;
    // Measured after SetNearFarPoint has moved the chaser. With the character at x 0 and the
    // chaser at 1 the offset is -1, so a record at x 2 later gives a target of 3.
    if (character) detalPoint = character->transform().Position() - transform().Position();
    if (!firstStart) PlayRun();
}

void EnemyController::SetNearFarPoint(bool newPointX) {
    Vector3 p = transform().Position();
    if (newPointX) p.x = pointX;
    if (GameObject* character = Character()) p.y = character->transform().Position().y;
    bool far = Modules::distanceEnemy > 1;
    p.z = far ? pointZFar : pointZNear;
    transform().SetPosition(p);
    pointNewEnemy = p;
    if (far)
        HideMesh();
    else
        ShowMesh();
}

void EnemyController::ShowMesh() {
    if (Modules::useBonus) return;
    for (engine::Transform* child : transform().Children()) child->gameObject()->SetActive(true);
}

void EnemyController::HideMesh() {
    for (engine::Transform* child : transform().Children()) child->gameObject()->SetActive(false);
}

// ------------------------------------------------------------------------------------ recording and copying

void EnemyController::FixedUpdate() {
    if (Paused()) return;
    GameObject* character = Character();
    if (!character) return;
    HeroController* hero = myHero.get();
    stepHero.push_back(character->transform().Position());
    aniHero.push_back(hero ? hero->statusHero : StatusHero::run);
    // With a delay of 10 the tenth step is the first to go on, and its target is the record made
    // nine steps earlier.
    if (static_cast<int>(stepHero.size()) < timeDelayFollow) return;

    Vector3 target = stepHero.front() - detalPoint;
    if (Modules::statusGame == StatusGame::over && hero) target.x = hero->GetOldPoint().x;
    // z stays the chaser's own, since depth belongs to Update.
    pointNewEnemy = {target.x, target.y, transform().Position().z};
    mesRunAniNow = aniHero.front();
    // Both queues lose their front together, so a position and a state at the same index come from
    // the same step.
    stepHero.erase(stepHero.begin());
    aniHero.erase(aniHero.begin());
}

// ---------------------------------------------------------------------------------------------- per frame

void EnemyController::ChooseEndClip() {
    HeroController* hero = myHero.get();
    if (!hero) return;
    switch (hero->statusHero) {
        case StatusHero::fallC:
            CallAniNew(aniAttack, StatusHero::fallC, false, 1, 0, -1);
            break;
        case StatusHero::fallB:
            CallAniNew(aniStan, StatusHero::fallB, false, 1, 0, -1);
            break;
        case StatusHero::fallA:
            CallAniNew(aniStan, StatusHero::fallA, false, 1, 0, -1);
            break;
        default:
            return;  // not crashed yet: looked at again next frame
    }
    overGame = true;
}

void EnemyController::StartDepthChange() {
    oldDistanceEnemy = Modules::distanceEnemy;
    // Fixed for the whole move: game speed 2 times 15 gives 30 units per second, so the 26.5 units
    // between the default places take about 0.9 s.
    speedMove = Modules::speedGame * static_cast<float>(speedMoveNearFar);
    if (Modules::distanceEnemy > 1) {
        if (playAudio) Modules::PlayAudioClipFree(Modules::audioPoFar, false);
        pointFinalMove = pointZFar;
        sightCheckMove = -1;
    } else {
        if (playAudio) Modules::PlayAudioClipFree(Modules::audioPoNear, false);
        pointFinalMove = pointZNear;
        sightCheckMove = 1;
        // Shown before the approach begins, whereas a retreat hides the children only on arrival,
        // so both moves can be seen.
        ShowMesh();
    }
    mesMoveNearFar = true;
}

void EnemyController::Update() {
    if (Paused()) return;
    float dt = time().deltaTime;
    StatusGame status = Modules::statusGame;

    if ((status == StatusGame::over || status == StatusGame::stop) && !overGame) ChooseEndClip();

    // A distance of 0 starts no move and is not remembered, so going from 1 to 0 and back to 1
    // changes nothing.
    if (Modules::distanceEnemy != oldDistanceEnemy && Modules::distanceEnemy != 0) StartDepthChange();

    Vector3 p = transform().Position();
    if (mesMoveNearFar) {
        p.z = engine::Mathf::MoveTowards(p.z, pointFinalMove, speedMove * dt);
        // The sign makes one test serve both directions: heading for -3.5 from -10 gives 6.5,
        // heading for -30 from -10 gives 20, and either reaches 0 on arrival.
        if ((pointFinalMove - p.z) * static_cast<float>(sightCheckMove) <= 0) {
            mesMoveNearFar = false;
            if (sightCheckMove < 0) HideMesh();
        }
    }
    // p.z is also the target z, so the blend leaves the depth step above as it is.
    p = engine::Mathf::Lerp(p, {pointNewEnemy.x, pointNewEnemy.y, p.z}, dt * kBlendPerSecond);
    transform().SetPosition(p);

    if (status == StatusGame::play && mesRunAniNow != mesRunAniOld) {
        PlayClipFor(mesRunAniNow);
        mesRunAniOld = mesRunAniNow;
    }
    // A jump clip that ends while the jump is still being copied starts again; a finished fall
    // clip is left alone.
    if (status != StatusGame::over && mesRunAniNow != StatusHero::fall) {
        engine::Animation* player = Player();
        if (player && !player->isPlaying()) PlayClipFor(mesRunAniNow);
    }
}
