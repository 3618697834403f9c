#include "game/ui/game_guide.h"

#include "game/core/modules.h"
#include "game/core/ui_access.h"
#include "game/ui/language_ui.h"
#include "platform/ui/ui.h"

namespace ui = engine::ui;
using engine::GameObject;

namespace game_guide {

void Build(engine::World& world) {
    GameObject* guide = Modules::panelGameGuide.get();
    if (!guide) return;
    auto child = [&](const char* name) {
        engine::Transform* t = guide->transform().Find(name);
        return t ? t->gameObject() : nullptr;
    };
    if (GameObject* prompt = child("TextGuide")) {
        // Up to three lines of the prompt at its size (two-line prompts wrap to three in some languages,
        // and some scripts have taller lines), above the arrow; a longer one still shows whole.
        if (auto* rect = prompt->GetComponent<ui::RectTransform>()) {
            rect->SetAnchoredPosition({0, 64});
            rect->SetSizeDelta({460, 124});
        }
        if (auto* text = prompt->GetComponent<ui::Text>()) {
            text->verticalOverflow = ui::VerticalWrapMode::Overflow;
            text->font = LanguageFontA(Modules::indexLanguage);
        }
    }
    // The arrow's picture points right: turned half a circle under the arrow object, it points left when the
    // arrow object is not turned, as the first step (swipe left) wants.
    if (GameObject* arrow = child("ArrowGuide")) {
        ui_access::SetImageEnabled(arrow, false);
        ui::RectTransform* rt = ui::CreateUiObject(world, "Arrow", &arrow->transform());
        rt->SetSizeDelta({60, 60});
        rt->transform().SetLocalEulerAngles({0, 0, 180});
        auto* image = rt->gameObject()->AddComponent<ui::Image>();
        image->raycastTarget = false;
        image->sprite.name = "arrow";
    }
    ui_access::SetSprite(child("IconItemBuy"),
                         Modules::iconHeadStart.empty() ? "head_start" : Modules::iconHeadStart);
}

}  // namespace game_guide
