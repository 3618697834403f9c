#include "game/track/shadow_fixed.h"

#include "game/core/modules.h"
#include "platform/physics/physics.h"

using engine::GameObject;

// --------------------------------------------------------------------------------------------- ShadowFixed

void ShadowFixed::RemoveShadow() {
    if (GameObject* shadow = shadowShow.get()) world().Destroy(shadow);
    shadowShow = nullptr;
}

void ShadowFixed::SetActiveShadow(bool active) {
    if (GameObject* shadow = shadowShow.get()) shadow->SetActive(active);
}

void ShadowFixed::Update() {
    GameObject* highScore = Modules::containHighScore.get();
    GameObject* mainPage = Modules::containMainGame.get();
    const bool highScoreShows = highScore && highScore->activeInHierarchy();
    // With neither page showing, the shadow is left as it was.
    if (!highScoreShows && !(mainPage && mainPage->activeInHierarchy())) return;
    if (Modules::statusGame == StatusGame::bonusEffect) {
        SetActiveShadow(false);
        return;
    }
    engine::Vector3 origin = pointRaycast ? pointRaycast->transform().Position()
                                          : transform().Position() + engine::Vector3{0, rayOffset, 0};
    engine::RaycastHit ray;
    hit = engine::Physics::Raycast(world(), origin, {0, -1, 0}, ray, kRayLength, colliderAllow);
    if (!hit) {
        SetActiveShadow(false);
        return;
    }
    GameObject* shadow = shadowShow.get();
    if (!shadow) {
        GameObject* tpl = fakeShadow.get();
        if (!tpl) return;
        // The parent is chosen only when the copy is made; a later page change does not move it.
        GameObject* parent = highScoreShows ? highScore : mainPage;
        shadow = world().Instantiate(tpl, &parent->transform(), false);
        shadowShow = shadow;
    }
    shadow->SetActive(true);
    // Lifted by 0.1 so the disc does not coincide with the ground; hitPoint keeps the unlifted
    // point.
    shadow->transform().SetPosition((hitPoint = ray.point) + engine::Vector3{0, 0.1f, 0});
}
