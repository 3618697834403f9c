#include "game/runner/skis_controller.h"

#include "game/core/modules.h"

void ChangeMeshHoverboard::OnEnable() {
    engine::Transform* parent = transform().Parent();
    if (!parent) return;
    const SetupMeshHoverboard* found = nullptr;
    for (const SetupMeshHoverboard& record : listHoverboard)
        if (record.id == Modules::codeSkisUse) {
            found = &record;
            break;
        }
    if (!found || !found->mesh || found->id == shownId_) return;
    // The parent's look is replaced by a copy of the board's: every other child goes.
    for (engine::Transform* child : parent->Children())
        if (child != &transform()) world().Destroy(child->gameObject());
    // The copy keeps the look's name (the board's model), which tells which board it shows.
    engine::GameObject* look = world().Instantiate(found->mesh.get(), parent, false);
    look->name = found->mesh->name;
    look->SetActive(true);
    shownId_ = found->id;
}
