#include "game/track/item_information.h"

#include "game/core/modules.h"
#include "game/core/scene_links.h"
#include "game/track/high_items_controller.h"
#include "game/track/track_draw.h"

// Only direct children are switched. The item's own object stays active, so its FixedUpdate can
// still run and reveal them.
void ItemInformation::SetChildrenActive(bool active) {
    const auto& children = transform().Children();
    for (size_t i = 0; i < children.size(); ++i) children[i]->gameObject()->SetActive(active);
}

void ItemInformation::ReplaceMesh(const engine::Ref<engine::GameObject>& model) {
    engine::World& w = world();
    if (GameObject* old = meshShow.get()) {
        old->SetActive(false);
        // Taken off at once, so the old model is no longer among the item's children whenever the
        // destruction takes effect.
        old->transform().SetParent(nullptr, false);
        w.Destroy(old);
    }
    meshShow = nullptr;
    if (GameObject* tpl = model.get()) {
        GameObject* copy = w.Instantiate(tpl, &transform(), false);
        copy->transform().SetLocalPosition({0, 0, 0});
        meshShow = copy;
    }
}

void ItemInformation::CallStart() {
    GameObject* self = gameObject();
    if (track_draw::LeftOutWhenLaid(transform().Position().z)) {
        self->SetActive(false);
        return;
    }
    // Ground items are not laid during a jetpack or hoverbike flight; a trampoline jump does not
    // stop them.
    if ((Modules::useRocket || Modules::useCable) && !heightItem) {
        self->SetActive(false);
        return;
    }
    if ((typeItem == TypeItems::missions && Modules::dataMissionsUse.empty()) ||
        (typeItem == TypeItems::challenge && Modules::dataChallengeUse.empty())) {
        self->SetActive(false);
        return;
    }
    if (track_draw::Draw100(*self) < percentShow) {
        if (typeItem == TypeItems::coin || heightItem) {
            SetChildrenActive(false);
            checkShowItems = true;
        }
        if (typeItem == TypeItems::challenge) {
            // The number of letters collected is the index of the next one needed: with two
            // collected, entry 2, the third letter, is shown. Once the word is complete the item
            // is switched off.
            size_t n = Modules::listTextColect.size();
            if (n >= Modules::listTextRequire.size()) {
                self->SetActive(false);
                return;
            }
            valueText = Modules::listTextRequire[n];
            indexText = static_cast<int>(n);
            const ListChallengeClass* entry = nullptr;
            for (const auto& c : Modules::listChallenge)
                if (c.value == valueText) {
                    entry = &c;
                    break;
                }
            if (!entry) {
                self->SetActive(false);
                return;
            }
            ReplaceMesh(entry->model);
        } else if (typeItem == TypeItems::missions) {
            int i = Modules::indexItemMissions;
            if (i < 0 || i >= static_cast<int>(Modules::listMissions.size())) {
                self->SetActive(false);
                return;
            }
            ReplaceMesh(Modules::listMissions[static_cast<size_t>(i)].model);
        }
        startNow = true;
        return;
    }
    // The draw failed: the alternate, if there is one, gets its turn and this item goes.
    if (GameObject* other = objectOther.get()) track_draw::RunAlternate(other);
    self->SetActive(false);
}

void ItemInformation::ResetItem() {
    startNow = false;
    if (GameObject* mesh = meshShow.get()) mesh->transform().SetLocalEulerAngles({0, 0, 0});
}

void ItemInformation::FixedUpdate() {
    if (!startNow) return;
    if (GameObject* mesh = meshShow.get(); mesh && mesh->activeSelf()) {
        const float angle = speedRotate * time().fixedDeltaTime;
        if (!turnMade_ || angle != turnAngle_) {
            turnMade_ = true;
            turnAngle_ = angle;
            turn_ = engine::Quaternion::Euler({0, angle, 0});
        }
        engine::Transform& t = mesh->transform();
        t.SetLocalRotation(t.LocalRotation() * turn_);
    }
    if (Modules::statusGame == StatusGame::play && transform().Position().z <= -Modules::rangeHireBack) {
        gameObject()->SetActive(false);
        return;
    }
    if (typeItem == TypeItems::coin || heightItem) UpdateShowItems();
}

void ItemInformation::UpdateShowItems() {
    if (!startNow || !checkShowItems) return;
    bool flying = Modules::useRocket || Modules::useCable;
    if (!heightItem && flying) return;
    if (heightItem && !(flying || Modules::useJumper)) return;
    float z = transform().Position().z;
    float heroZ = 0;
    if (GameObject* hero = Modules::mainCharacter.get()) heroZ = hero->transform().Position().z;
    if (z <= heroZ || z > Modules::rangeShowCoin) return;
    if (Modules::reducedEffect <= 1 && Modules::statusGame == StatusGame::play)
        if (GameObject* pool = Linked(Modules::poolOthers, this))
            if (auto* effects = pool->GetComponent<HighItemsController>())
                effects->PlayEffectCoin(gameObject());
    SetChildrenActive(true);
    checkShowItems = false;
}
