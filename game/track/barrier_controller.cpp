#include "game/track/barrier_controller.h"

#include <cmath>

#include "game/core/modules.h"
#include "game/track/track_draw.h"

void BarrierController::CallStart() {
    GameObject* self = gameObject();
    if (track_draw::LeftOutWhenLaid(transform().Position().z - lengthBarrier / 2)) {
        self->SetActive(false);
        return;
    }
    if ((Modules::useRocket || Modules::useCable) && lengthBarrier <= 3) {
        self->SetActive(false);
        return;
    }
    // A draw below percentShow keeps the barrier; otherwise the alternate object, if there is one,
    // gets its turn.
    if (track_draw::Draw100(*self) < percentShow) {
        if (GameObject* lights = listLights.get()) lights->SetActive(false);
        statusPlay = false;
        startNow = true;
        return;
    }
    if (GameObject* other = objectOther.get()) track_draw::RunAlternate(other);
    self->SetActive(false);
}

void BarrierController::FixedUpdate() {
    if (!startNow || Modules::statusGame != StatusGame::play) return;
    engine::Transform& t = transform();
    engine::Vector3 p = t.Position();
    float nearEnd = p.z - lengthBarrier / 2;
    if (nearEnd <= Modules::rangeRunObj && speedMove != 0) {
        p.z += speedMove * Modules::speedGame;
        t.SetPosition(p);
    }
    if (nearEnd <= -lengthBarrier - Modules::rangeHireBack - farMoreHide) {
        gameObject()->SetActive(false);
        return;
    }
    if (!statusPlay && p.z <= distancePlay) {
        statusPlay = true;
        GameObject* hero = Modules::mainCharacter.get();
        if (!hero) return;
        engine::Vector3 h = hero->transform().Position();
        if (std::fabs(h.y - p.y) < 7 && std::fabs(h.x - p.x) < 5 &&
            track_draw::Draw100(*gameObject()) < percentPlay) {
            if (audioHorn) Modules::PlayAudioClipFree(audioHorn, false);
            if (GameObject* lights = listLights.get()) lights->SetActive(true);
        }
    }
}
