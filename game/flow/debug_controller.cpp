#include "game/flow/debug_controller.h"

#include <sstream>

#include "game/core/modules.h"
#include "platform/ui/ui.h"

namespace {
engine::ui::Text* TextOf(engine::GameObject* o) {
    return o ? o->GetComponent<engine::ui::Text>() : nullptr;
}
}  // namespace

void DebugController::Awake() {
    Modules::textDebug = textDebug;
}

void DebugController::Start() {
    if (checkFPS) InvokeRepeating("ShowFPS", 1, 1);
    InvokeRepeating("ClearText", 3, 3);
}

void DebugController::ShowFPS() {
    engine::ui::Text* text = TextOf(textDebug.get());
    if (!text) return;
    float smooth = time().smoothDeltaTime;
    std::ostringstream rate;
    rate << (smooth > 0 ? 1.0f / smooth : 0.0f);
    text->SetText(text->text() + "\nFPS:" + rate.str());
}

void DebugController::ClearText() {
    engine::ui::Text* text = TextOf(textDebug.get());
    if (!text) return;
    std::string kept = LastLines(text->text(), kMaxLines);
    if (kept.size() != text->text().size()) text->SetText(std::move(kept));
}

std::string DebugController::LastLines(const std::string& text, int maxLines) {
    if (maxLines <= 0) return {};
    int lines = 1;
    size_t cut = std::string::npos;  // the line break before the first kept line
    for (size_t i = text.size(); i-- > 0;)
        if (text[i] == '\n' && ++lines > maxLines) {
            cut = i;
            break;
        }
    return cut == std::string::npos ? text : text.substr(cut + 1);
}
