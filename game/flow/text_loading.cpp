#include "game/flow/text_loading.h"

#include "game/core/modules.h"
#include "game/localization/all_languages.h"
#include "platform/ui/ui.h"

engine::ui::Text* TextLoading::Target() const {
    engine::GameObject* o = textLoading ? textLoading.get() : gameObject();
    return o ? o->GetComponent<engine::ui::Text>() : nullptr;
}

void TextLoading::CallStart() {
    const std::string& word = AllLanguages::Pick(AllLanguages::topLoading, Modules::indexLanguage);
    if (!word.empty()) originText = word;
    CancelInvoke("UpdateText");
    numDots = 0;
    Invoke("UpdateText", 0.25f);
}

void TextLoading::UpdateText() {
    numDots = numDots >= 3 ? 0 : numDots + 1;
    if (engine::ui::Text* text = Target())
        text->SetText(originText + std::string(static_cast<size_t>(numDots), '.'));
    Invoke("UpdateText", 1.0f);
}
