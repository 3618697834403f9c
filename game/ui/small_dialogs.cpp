#include "game/ui/small_dialogs.h"

#include "game/core/modules.h"
#include "game/core/ui_access.h"
#include "game/localization/all_languages.h"
#include "game/localization/language_rules.h"
#include "game/ui/message_setting.h"
#include "platform/anim/anim.h"
#include "platform/device/device.h"
#include "platform/render/render.h"

namespace {

void ButtonSound() {
    Modules::PlayAudioClipFree(Modules::audioButton, false);
}

void Caption(const engine::Ref<engine::ui::Text>& text, const AllLanguages::Texts& key, bool fontA) {
    SetLanguageText(text.get(), AllLanguages::Pick(key, Modules::indexLanguage), fontA);
}

}  // namespace

// ------------------------------------------------------------------------------------------ rating

void MessageRate::StartShowMessage() {
    Caption(textTitle, AllLanguages::menuRate, true);
    Caption(textNote, AllLanguages::menuNoteRate, false);
    Caption(textButton, AllLanguages::menuButtonRate, true);
}

void MessageRate::ButtonRateClick() {
    if (engine::Device* device = Modules::device) device->OpenUrl(Addresses().store);
    Modules::clickRate = 1;
    Modules::SaveRateGame();
    ButtonCloseClick();
}

void MessageRate::ButtonCloseClick() {
    ui_access::SetTrigger(gameObject(), "TriClose");
    ButtonSound();
}

// ------------------------------------------------------------------------------- animation calls

void DeactiveMessageBox::PlayAudioShow() {
    Modules::PlayAudioClipFree(Modules::audioShowMessage, false);
}

std::shared_ptr<const engine::AnimatorController> RunEffectPanel::Controller() {
    static const std::shared_ptr<const engine::AnimatorController> controller = [] {
        auto fade = [](const char* name, float from, float to, float length) {
            auto clip = std::make_shared<engine::AnimationClip>(name);
            clip->AddCurve("", "Image.alpha", engine::AnimationCurve({{0, from}, {length, to}}));
            clip->SetLength(length);
            return clip;
        };
        auto c = std::make_shared<engine::AnimatorController>();
        c->name = "Panel";
        c->unscaledTime = true;
        c->parameters = {{"TriOpen", engine::AnimatorParameterType::Trigger, 0},
                         {"TriClose", engine::AnimatorParameterType::Trigger, 0}};
        c->states = {{"Idle", nullptr, 1, -1, false, false, {}, {}},
                     {"Open", fade("PanelOpen", 1, 0, 0.5f), 1, -1, false, false, {}, {}},
                     {"Close", fade("PanelClose", 0, 1, 1), 1, -1, false, false, {}, {}}};
        for (int state : {1, 2}) {
            engine::AnimatorTransition t;
            t.destination = state;
            t.conditions.push_back({state - 1, engine::ConditionMode::If, 0});
            c->anyStateTransitions.push_back(t);
        }
        return c;
    }();
    return controller;
}

void RunEffectPanel::Start() {
    if (!startOpen) return;
    ui_access::SetTrigger(gameObject(), "TriOpen");
    Invoke("DestroyPanel", timeRun);
}

void RunEffectPanel::CallClose() {
    ui_access::SetTrigger(gameObject(), "TriClose");
}

void RunEffectPanel::DestroyPanel() {
    world().Destroy(gameObject());
}

void MirrorRightToLeft::Apply() {
    const bool rtl = localization::IsRightToLeft(Modules::indexLanguage);
    if (rtl == mirrored_) return;
    mirrored_ = rtl;
    for (engine::Transform* child : transform().Children()) {
        auto* rt = child->gameObject()->GetComponent<engine::ui::RectTransform>();
        if (!rt) continue;
        const engine::Vector2 min = rt->anchorMin(), max = rt->anchorMax(), pivot = rt->pivot();
        const engine::Vector2 at = rt->anchoredPosition();
        rt->SetAnchorMin({1 - max.x, min.y});
        rt->SetAnchorMax({1 - min.x, max.y});
        rt->SetPivot({1 - pivot.x, pivot.y});
        rt->SetAnchoredPosition({-at.x, at.y});
        // A text that keeps its alignment whatever its own direction (the names of a list, each in its
        // own script) follows the mirrored row instead.
        if (auto* text = child->gameObject()->GetComponent<engine::ui::Text>();
            text && !text->alignByDirection) {
            const int anchor = static_cast<int>(text->alignment);
            text->alignment = static_cast<engine::ui::TextAnchor>(anchor / 3 * 3 + 2 - anchor % 3);
        }
    }
}

void AutoDisableMe::FixedUpdate() {
    if (auto* image = imageCheck.get(); image && image->sprite) gameObject()->SetActive(false);
}

void ColorBGWinLose::SetColor(bool winStatus) {
    if (matBackground) matBackground->color = winStatus ? winBackground : loseBackground;
    if (matGlow) matGlow->color = winStatus ? winGlow : loseGlow;
    if (auto* bg = imageBackground.get()) bg->color = winStatus ? winBackground : loseBackground;
    // The glow over the interface lets the result show through.
    if (auto* glow = imageGlow.get()) {
        glow->color = winStatus ? winGlow : loseGlow;
        glow->color.a *= 0.35f;
    }
}
