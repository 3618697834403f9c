#include "game/progression/page_common.h"

#include "game/core/modules.h"
#include "game/core/ui_access.h"
#include "game/localization/all_languages.h"
#include "game/ui/page_main_game.h"
#include "platform/ui/ui.h"

namespace progression_pages {

engine::GameObject* Child(engine::GameObject* root, std::string_view path) {
    if (!root) return nullptr;
    engine::Transform* t = root->transform().Find(std::string(path));
    return t ? t->gameObject() : nullptr;
}

void SetChildText(engine::GameObject* root, std::string_view path, const std::string& text, bool fontA) {
    engine::GameObject* o = Child(root, path);
    if (auto* t = o ? o->GetComponent<engine::ui::Text>() : nullptr) SetLanguageText(t, text, fontA);
}

void SetChildTextColor(engine::GameObject* root, std::string_view path, engine::Color color) {
    engine::GameObject* o = Child(root, path);
    if (auto* t = o ? o->GetComponent<engine::ui::Text>() : nullptr) t->color = color;
}

void ButtonSound() {
    Modules::PlayAudioClipFree(Modules::audioButton, false);
}

void ShowCoinsAndKeys(engine::GameObject* root) {
    SetChildText(root, "Coins/Text", std::to_string(Modules::totalCoin));
    SetChildText(root, "Keys/Text", std::to_string(Modules::totalKey));
}

void BackToMain(engine::GameObject* container, bool play) {
    if (play) Modules::autoTapPlay = true;
    if (container) container->SetActive(false);
    if (engine::GameObject* main = Modules::containMainGame.get()) main->SetActive(true);
    engine::GameObject* pageObject = Modules::mainPage.get();
    PageMainGame* page = pageObject ? pageObject->GetComponent<PageMainGame>() : nullptr;
    if (!page) return;
    if (Modules::statusGame == StatusGame::over)
        page->ResetGame();
    else if (play)
        page->CheckTapNow();
}

void OpenFromMain(engine::GameObject* container) {
    ButtonSound();
    if (!container) return;
    container->SetActive(true);
    if (engine::GameObject* main = Modules::containMainGame.get()) main->SetActive(false);
}

std::string Text(std::string_view key) {
    return AllLanguages::Text(key, Modules::indexLanguage);
}

std::string ItemText(std::string_view key, int item) {
    return AllLanguages::ItemText(key, item, Modules::indexLanguage);
}

}  // namespace progression_pages
