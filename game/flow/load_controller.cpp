#include "game/flow/load_controller.h"

#include "game/core/modules.h"
#include "game/track/create_pool_terrains.h"
#include "platform/ui/ui.h"

void LoadController::CallStart() {
    Modules::poolTerrains = poolTerrains;
    if (poolOthers) Modules::poolOthers = poolOthers;
    Invoke("CallRun", 1.0f);
}

void LoadController::CallRun() {
    if (engine::GameObject* pool = poolTerrains.get())
        if (auto* create = pool->GetComponent<CreatePoolTerrains>()) create->CallStart();
    Invoke("CheckProgress", 0.02f);
}

void LoadController::CheckProgress() {
    float fill = 0;
    if (engine::GameObject* pool = poolTerrains.get())
        if (auto* create = pool->GetComponent<CreatePoolTerrains>())
            fill = engine::Mathf::Clamp01(create->GetPercent());
    if (engine::GameObject* bar = imgProgress.get())
        if (auto* image = bar->GetComponent<engine::ui::Image>()) {
            image->SetFillAmount(fill);
            image->color = engine::Mathf::Lerp(colorStart, colorEnd, fill);
        }
    if (fill >= 1) {
        if (engine::GameObject* panel = effectPanel.get()) {
            panel->SetActive(true);
            engine::SendMessage(panel, "CallClose");
        }
        Invoke("NextScene", 1.2f);
        return;
    }
    Invoke("CheckProgress", 0.02f);
}

void LoadController::NextScene() {
    CancelInvoke();
    world().LoadScene(nameSceneLoad);
}
