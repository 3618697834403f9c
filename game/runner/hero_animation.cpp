// The character's clip choice: which clip each action plays in each run set, at which speed, looped or
// once, and the tag (`mesAniRunNow`) the movement gates read.
//
// Speeds are (factor, addition, cap) on the base clip speed `numSpeedAni`: the run speed is
// (1, moreSpeedAni, maxSpeedAni), plain is (1, 0, no cap). A missing clip plays nothing and leaves the tag as
// it was; the action itself still happens.
#include <cstddef>

#include "game/core/modules.h"
#include "game/runner/hero_controller.h"
#include "platform/anim/anim.h"

namespace {

// Compared exactly, so a caller must pass this very value to go uncapped; hero_bonus.cpp passes a
// plain -1 for it.
constexpr float kNoCap = -1;

/// One row of a clip table: the clip (or the list of variants) and its tag for one run set.
struct ClipRow {
    TypeAniRun runSet;
    const std::string* clip;               // a single clip, or
    const std::vector<std::string>* list;  // a list of variants
    TypeAniRun tag;
};

}  // namespace

// ---------------------------------------------------------------------------------------------- playing

void HeroController::CallAniNew(const std::string& aniClip, TypeAniRun typeAni, bool loopAni, float speedMore,
                                float speedAdd, float maxSpeed) {
    engine::Animation* player = aniHero.get();
    if (!player || aniClip.empty()) return;
    engine::AnimationState* state = player->GetState(aniClip);
    if (!state) return;
    // Written only once the clip is known to exist, because the gates at the end read this tag as
    // the action now showing.
    mesAniRunNow = typeAni;
    // The cap comes after the addition: base 1, factor 1 and addition 0.5 make 1.5, which a cap of
    // 1.25 lowers to 1.25. A side step with factor 0.75 and no cap plays at 0.75.
    float speed = numSpeedAni * speedMore + speedAdd;
    if (maxSpeed != kNoCap && speed > maxSpeed) speed = maxSpeed;
    state->speed = speed;
    // Rewinding makes a repeated action, such as a second jump with the same variant, start from
    // its first frame.
    state->SetTime(0);
    state->wrapMode = loopAni ? engine::WrapMode::Loop : engine::WrapMode::Once;
    player->Play(aniClip);
}

float HeroController::CallAniMenu(const std::string& aniClip, float speedAni, bool loopAni) {
    engine::Animation* player = aniHero.get();
    if (!player || aniClip.empty()) return 0;
    engine::AnimationState* state = player->GetState(aniClip);
    // Speed 0 is refused because the length is divided by it below.
    if (!state || speedAni == 0) return 0;
    state->speed = speedAni;
    state->wrapMode = loopAni ? engine::WrapMode::Loop : engine::WrapMode::Once;
    player->Play(aniClip);
    // The time of one pass, also for a looped clip: 3 s at speed 1.5 returns 2. Unlike CallAniNew,
    // this neither rewinds the clip nor changes the tag, so the gates do not notice it.
    return state->length() / speedAni;
}

const std::string& HeroController::PickClip(const std::vector<std::string>& clips) {
    // Static, so that the reference returned for an empty list stays valid after the call.
    // CallAniNew ignores an empty name, so such an action simply plays no clip.
    static const std::string kNone;
    if (clips.empty()) return kNone;
    // The upper bound is excluded: three variants give an index of 0, 1 or 2. The result refers
    // into the list itself, so the list must not change while the name is in use.
    return clips[static_cast<size_t>(world().random().Range(0, static_cast<int>(clips.size())))];
}

// ------------------------------------------------------------------------------------------------ runs

const std::string* HeroController::RunClip(TypeAniRun runSet) const {
    switch (runSet) {
        case TypeAniRun::runNormal:
            return &aniRunNormal;
        case TypeAniRun::runMagnet:
            return &aniRunMagnet;
        case TypeAniRun::runSkis:
            return &aniRunSkis;
        case TypeAniRun::runSkisMagnet:
            return &aniRunSkisMagnet;
        case TypeAniRun::runRocket:
            return &aniRunRocket;
        case TypeAniRun::runRocketMagnet:
            return &aniRunRocketMagnet;
        case TypeAniRun::runCable:
            return &aniRunCable;
        case TypeAniRun::runCableMagnet:
            return &aniRunCableMagnet;
        case TypeAniRun::runJumper:
            return &aniRunJumper;
        default:
            return nullptr;
    }
}

void HeroController::PlayRunClip() {
    // The set doubles as the tag, so mesAniRunNow equals typeAniRun while the run clip plays.
    if (const std::string* clip = RunClip(typeAniRun))
        CallAniNew(*clip, typeAniRun, true, 1, Modules::moreSpeedAni, Modules::maxSpeedAni);
}

void HeroController::PlayRunClipOnce() {
    // Played once at the plain speed, without the addition and cap that PlayRunClip takes from
    // Modules.
    if (const std::string* clip = RunClip(typeAniRun)) CallAniNew(*clip, typeAniRun, false, 1, 0, kNoCap);
}

void HeroController::PlayAniRunBonus() {
    // The set becomes runNormal while the tag says runBonus, since the jump, roll, side and fall
    // tables have no row for runBonus and would play nothing.
    typeAniRun = TypeAniRun::runNormal;
    CallAniNew(aniRunBonus, TypeAniRun::runBonus, false, 1, 0, kNoCap);
}

void HeroController::SetAniAfterFall() {
    if (Modules::useSkis)
        typeAniRun = Modules::useMagnet ? TypeAniRun::runSkisMagnet : TypeAniRun::runSkis;
    else
        typeAniRun = Modules::useMagnet ? TypeAniRun::runMagnet : TypeAniRun::runNormal;
}

// ------------------------------------------------------------------------------- jumps, rolls, side steps

void HeroController::PlaySideClip(bool moveLeft) {
    // The rows point at this object's own clip names, so the tables are built on each call; a
    // static table would keep pointing at the first character that used it.
    const ClipRow left[] = {
        {TypeAniRun::runNormal, &aniLeftNormal, nullptr, TypeAniRun::moveNormalLeft},
        {TypeAniRun::runMagnet, &aniLeftMagnet, nullptr, TypeAniRun::moveMagnetLeft},
        {TypeAniRun::runSkis, &aniLeftSkis, nullptr, TypeAniRun::moveSkisLeft},
        {TypeAniRun::runSkisMagnet, &aniLeftSkisMagnet, nullptr, TypeAniRun::moveSkisMagnetLeft},
        {TypeAniRun::runRocket, &aniLeftRocket, nullptr, TypeAniRun::moveRocketLeft},
        {TypeAniRun::runRocketMagnet, &aniLeftRocketMagnet, nullptr, TypeAniRun::moveRocketMagnetLeft},
        {TypeAniRun::runCable, nullptr, &aniLeftCable, TypeAniRun::moveCableLeft},
        {TypeAniRun::runCableMagnet, nullptr, &aniLeftCableMagnet, TypeAniRun::moveCableMagnetLeft},
    };
    const ClipRow right[] = {
        {TypeAniRun::runNormal, &aniRightNormal, nullptr, TypeAniRun::moveNormalRight},
        {TypeAniRun::runMagnet, &aniRightMagnet, nullptr, TypeAniRun::moveMagnetRight},
        {TypeAniRun::runSkis, &aniRightSkis, nullptr, TypeAniRun::moveSkisRight},
        {TypeAniRun::runSkisMagnet, &aniRightSkisMagnet, nullptr, TypeAniRun::moveSkisMagnetRight},
        {TypeAniRun::runRocket, &aniRightRocket, nullptr, TypeAniRun::moveRocketRight},
        {TypeAniRun::runRocketMagnet, &aniRightRocketMagnet, nullptr, TypeAniRun::moveRocketMagnetRight},
        {TypeAniRun::runCable, nullptr, &aniRightCable, TypeAniRun::moveCableRight},
        {TypeAniRun::runCableMagnet, nullptr, &aniRightCableMagnet, TypeAniRun::moveCableMagnetRight},
    };
    // The trampoline and bonus-road sets have no side step.
    for (const ClipRow& row : moveLeft ? left : right)
        if (row.runSet == typeAniRun) {
            // The list is tested first because the cable rows have a null clip; they pick a
            // variant at random, the others have one fixed clip.
            CallAniNew(row.list ? PickClip(*row.list) : *row.clip, row.tag, false, 0.75f, 0, kNoCap);
            return;
        }
}

void HeroController::PlayJumpClip() {
    struct JumpRow {
        TypeAniRun runSet;
        const std::vector<std::string>* normal;
        TypeAniRun normalTag;
        const std::vector<std::string>* power;
        TypeAniRun powerTag;
        bool powerLoops;  // the super-sneaker jump on foot loops at its own speed
        float powerSpeed;
    };
    const JumpRow rows[] = {
        {TypeAniRun::runNormal, &aniJumpNormal, TypeAniRun::jumpNormal, &aniJumpPower, TypeAniRun::jumpPower,
         true, 2},
        {TypeAniRun::runMagnet, &aniJumpMagnet, TypeAniRun::jumpMagnet, &aniJumpMagnetPower,
         TypeAniRun::jumpMagnetPower, true, 2},
        {TypeAniRun::runSkis, &aniJumpSkis, TypeAniRun::jumpSkis, &aniJumpSkisPower,
         TypeAniRun::jumpSkisPower, false, 1.75f},
        {TypeAniRun::runSkisMagnet, &aniJumpSkisMagnet, TypeAniRun::jumpSkisMagnet, &aniJumpSkisMagnetPower,
         TypeAniRun::jumpSkisMagnetPower, false, 1.75f},
    };
    for (const JumpRow& row : rows) {
        if (row.runSet != typeAniRun) continue;
        if (Modules::usePower)
            CallAniNew(PickClip(*row.power), row.powerTag, row.powerLoops, row.powerSpeed, 0, kNoCap);
        else
            CallAniNew(PickClip(*row.normal), row.normalTag, false, 1.75f, 0, kNoCap);
        return;
    }
}

void HeroController::PlayDownClip() {
    const ClipRow rows[] = {
        {TypeAniRun::runNormal, nullptr, &aniDownNormal, TypeAniRun::downNormal},
        {TypeAniRun::runMagnet, nullptr, &aniDownMagnet, TypeAniRun::downMagnet},
        {TypeAniRun::runSkis, nullptr, &aniDownSkis, TypeAniRun::downSkis},
        {TypeAniRun::runSkisMagnet, nullptr, &aniDownSkisMagnet, TypeAniRun::downSkisMagnet},
    };
    for (const ClipRow& row : rows)
        if (row.runSet == typeAniRun) {
            // Each row of this table has a list, so it is used without a test; a row with a single
            // clip would dereference null here.
            CallAniNew(PickClip(*row.list), row.tag, false, 1, 0, kNoCap);
            return;
        }
}

// ------------------------------------------------------------------------------------------------ falls

void HeroController::SetAniFalling() {
    const ClipRow rows[] = {
        {TypeAniRun::runNormal, &aniFallNormal, nullptr, TypeAniRun::fallNormal},
        {TypeAniRun::runMagnet, &aniFallMagnet, nullptr, TypeAniRun::fallMagnet},
        {TypeAniRun::runSkis, &aniFallSkis, nullptr, TypeAniRun::fallSkis},
        {TypeAniRun::runSkisMagnet, &aniFallSkisMagnet, nullptr, TypeAniRun::fallSkisMagnet},
    };
    for (const ClipRow& row : rows)
        if (row.runSet == typeAniRun) {
            // The reverse of the roll table: these rows have a single clip and no list.
            CallAniNew(*row.clip, row.tag, false, 1, 0, kNoCap);
            // Leaves the loop only, not the method, so that the status below is set even for a run
            // set without a fall clip.
            break;
        }
    // The chaser records this status each physics step and copies the fall from it later.
    statusHero = StatusHero::fall;
}

void HeroController::PlayAniEndFlight() {
    switch (typeAniRun) {
        case TypeAniRun::runRocket:
        case TypeAniRun::runRocketMagnet:
            CallAniNew(aniFallRocket, TypeAniRun::fallRocket, false, 1, 0, kNoCap);
            break;
        case TypeAniRun::runJumper:
            CallAniNew(aniFallJumper, TypeAniRun::fallJumper, false, 1, 0, kNoCap);
            break;
        case TypeAniRun::runCable:
        case TypeAniRun::runCableMagnet:
            CallAniNew(aniFallCable, TypeAniRun::fallCable, false, 1, 0, kNoCap);
            break;
        default:
            break;
    }
    SetAniAfterFall();
}

// ----------------------------------------------------------------------------------------- single clips

void HeroController::PlayAniCallSkis() {
    CallAniNew(aniCallSkis, TypeAniRun::callSkis, false, 1, 0, kNoCap);
}

void HeroController::PlayAniWall(bool left) {
    if (Modules::useMagnet) {
        if (left)
            CallAniNew(aniLeftSkisWallMagnet, TypeAniRun::wallLeftSkisMagnet, false, 1, 0, kNoCap);
        else
            CallAniNew(aniRightSkisWallMagnet, TypeAniRun::wallRightSkisMagnet, false, 1, 0, kNoCap);
    } else {
        if (left)
            CallAniNew(aniLeftSkisWall, TypeAniRun::wallLeftSkis, false, 1, 0, kNoCap);
        else
            CallAniNew(aniRightSkisWall, TypeAniRun::wallRightSkis, false, 1, 0, kNoCap);
    }
}

void HeroController::PlayAniSeeSide() {
    if (world().random().Range(0, 2) == 0)
        CallAniNew(aniSideLeft, TypeAniRun::seeSideLeft, false, 1, 0, kNoCap);
    else
        CallAniNew(aniSideRight, TypeAniRun::seeSideRight, false, 1, 0, kNoCap);
}

void HeroController::PlayAniDie(TypeFalling typeDie) {
    switch (typeDie) {
        case TypeFalling::front:
            CallAniNew(aniDieFront, TypeAniRun::dieFront, false, 1, 0, kNoCap);
            break;
        case TypeFalling::back:
            CallAniNew(aniDieBack, TypeAniRun::dieBack, false, 1, 0, kNoCap);
            break;
        case TypeFalling::backScene:
            CallAniNew(aniDieBackScene, TypeAniRun::dieBackScene, false, 1, 0, kNoCap);
            break;
        case TypeFalling::policeCatch:
            CallAniNew(aniDieCatch, TypeAniRun::dieCatch, false, 1, 0, kNoCap);
            break;
    }
}

void HeroController::PlayAniBalloonUp() {
    CallAniNew(aniMoveUp, TypeAniRun::balloonUp, false, 1, 0, kNoCap);
}

void HeroController::PlayAniBalloonDriver() {
    // There is no addition, so the cap matters only when the base speed itself is above it.
    CallAniNew(aniDriver, TypeAniRun::balloonDriver, true, 1, 0, Modules::maxSpeedAni);
}

void HeroController::PlayAniBalloonDown() {
    CallAniNew(aniMoveDown, TypeAniRun::balloonDown, false, 1, 0, kNoCap);
}

void HeroController::PlayAniIdleMenu() {
    CallAniNew(aniIdleMenu, TypeAniRun::idleMenu, true, 1, 0, 1);
}

// ------------------------------------------------------------------------------------------------ gates

bool HeroController::CheckAniRunBasic() const {
    // The gates compare the enumerators' numbers, so reordering TypeAniRun or inserting into it
    // shifts which actions they let through. Here both 2 and 10 count as inside.
    int tag = static_cast<int>(mesAniRunNow);
    return tag >= 2 && tag <= 10;
}

bool HeroController::CheckAniAllowReturnRun() const {
    int tag = static_cast<int>(mesAniRunNow);
    // Tags 12 to 26 hold the run back; 11 and 27 do not.
    return !(tag >= 12 && tag <= 26);
}

bool HeroController::CheckAniAllowJump() const {
    int tag = static_cast<int>(mesAniRunNow);
    // A shorter range than the one above: tags 20 to 26 block the return to the run but not a
    // jump. A flying item rules out the jump whatever the tag is.
    return !(tag >= 12 && tag <= 19) && !FlyingItemActive();
}

bool HeroController::CheckAniAllowDown() const {
    return !FlyingItemActive();
}
