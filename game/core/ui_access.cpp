#include "game/core/ui_access.h"

#include "game/core/gradient.h"
#include "game/core/modules.h"
#include "game/localization/all_languages.h"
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

void PlayState(engine::GameObject* obj, const std::string& state) {
    if (!obj) return;
    if (auto* animator = obj->GetComponent<engine::Animator>()) animator->Play(state);
}

void SetBannerText(engine::GameObject* obj, const std::string& text, const engine::ui::Color32* endColor) {
    if (!obj) return;
    SetLanguageText(obj->GetComponent<engine::ui::Text>(), text, true);
    if (!endColor) return;
    if (auto* gradient = obj->GetComponent<Gradient>()) gradient->EndColor = *endColor;
}

}  // namespace ui_access

// ------------------------------------------------------------------------------------------- language fonts

namespace {
engine::ui::Font ToFont(const localization::LanguageFont& f) {
    return {f.primary.file, f.primary.face};
}
}  // namespace

engine::ui::Font LanguageFontA(int indexLanguage) {
    return ToFont(AllLanguages::FontA(indexLanguage));
}
engine::ui::Font LanguageFontB(int indexLanguage) {
    return ToFont(AllLanguages::FontB(indexLanguage));
}

void SetLanguageText(engine::ui::Text* text, const std::string& value, bool fontA) {
    if (!text) return;
    text->font = fontA ? LanguageFontA(Modules::indexLanguage) : LanguageFontB(Modules::indexLanguage);
    text->SetText(value);
}
