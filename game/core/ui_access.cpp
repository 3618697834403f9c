/*
 * Each function finds one component on the given object and hands it the value, and does nothing
 * when the object is null or lacks that component. Callers can thus pass links that were never
 * set, but get no sign that a call had no effect.
 */
#include "game/core/ui_access.h"

#include "platform/anim/anim.h"
#include "platform/ui/ui.h"

namespace ui_access {

void SetText(engine::GameObject* obj, const std::string& text) {
    if (!obj) return;
    if (auto* t = obj->GetComponent<engine::ui::Text>()) t->SetText(text);
}

void SetImageEnabled(engine::GameObject* obj, bool enabled) {
    if (!obj) return;
    if (auto* image = obj->GetComponent<engine::ui::Image>()) image->SetEnabled(enabled);
}

void SetSprite(engine::GameObject* obj, const std::string& sprite) {
    if (!obj) return;
    if (auto* image = obj->GetComponent<engine::ui::Image>()) {
        // A fresh Sprite drops what the old one held besides its name, so none of it stays under
        // the new name.
        image->sprite = engine::ui::Sprite{};
        image->sprite.name = sprite;
    }
}

void SetFillAmount(engine::GameObject* obj, float amount) {
    if (!obj) return;
    if (auto* image = obj->GetComponent<engine::ui::Image>()) image->SetFillAmount(amount);
}

void ResetTrigger(engine::GameObject* obj, const std::string& trigger) {
    if (!obj) return;
    if (auto* animator = obj->GetComponent<engine::Animator>()) animator->ResetTrigger(trigger);
}

void SetTrigger(engine::GameObject* obj, const std::string& trigger) {
    if (!obj) return;
    if (auto* animator = obj->GetComponent<engine::Animator>()) animator->SetTrigger(trigger);
}

}  // namespace ui_access
