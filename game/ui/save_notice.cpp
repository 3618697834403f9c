#include "game/ui/save_notice.h"

#include "game/core/modules.h"
#include "game/core/save_load_data.h"
#include "game/localization/all_languages.h"
#include "game/ui/language_ui.h"
#include "platform/storage/storage.h"

namespace ui = engine::ui;

namespace {

// The world the notice was put up in: once a session.
const engine::World* g_noticeWorld = nullptr;

}  // namespace

void SaveNotice::Start() {
    // The language is known once the saved data is read, before the first frame.
    SetLanguageText(text.get(), AllLanguages::Pick(AllLanguages::otherCannotSave, Modules::indexLanguage),
                    false);
}

void SaveNotice::Update() {
    shownFor_ += time().unscaledDeltaTime;
    if (shownFor_ >= secondsShown) gameObject()->SetActive(false);
}

bool ShowSaveNoticeIfNeeded(engine::World& world) {
    if (g_noticeWorld == &world) return true;
    engine::KeyValueStore* store = SaveLoadData::store;
    if (store == nullptr || store->CanSave()) return false;
    g_noticeWorld = &world;

    ui::Canvas* canvas = ui::CreateCanvas(world, "CanvasSaveNotice");
    canvas->sortingOrder = 100;  // above every page and dialog
    world.DontDestroyOnLoad(canvas->gameObject());
    ui::RectTransform* band = ui::CreateUiObject(world, "SaveNotice", &canvas->transform());
    band->SetAnchors({0, 1}, {1, 1});
    band->SetPivot({0.5f, 1});
    band->SetAnchoredPosition({0, -24});
    band->SetSizeDelta({-40, 64});
    auto* background = band->gameObject()->AddComponent<ui::Image>();
    background->color = {0, 0, 0, 0.65f};
    background->raycastTarget = false;
    ui::RectTransform* line = ui::CreateUiObject(world, "Text", &band->transform());
    line->StretchToParent();
    auto* label = line->gameObject()->AddComponent<ui::Text>();
    label->fontSize = 26;
    label->alignment = ui::TextAnchor::MiddleCenter;
    label->color = {1, 1, 1, 1};
    label->raycastTarget = false;
    canvas->gameObject()->AddComponent<SaveNotice>()->text = label;
    return true;
}
