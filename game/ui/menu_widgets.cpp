#include "game/ui/menu_widgets.h"

#include <cmath>

#include "game/core/modules.h"
#include "game/core/ui_access.h"
#include "platform/anim/anim.h"

using engine::Color;

namespace {

Color Add(Color a, Color b, float k) {
    return {a.r + b.r * k, a.g + b.g * k, a.b + b.b * k, a.a + b.a * k};
}

}  // namespace

// --------------------------------------------------------------------------------------- EffectUpScore

void EffectUpScore::Awake() {
    timeHalfEffect = timeEffect / 2;
    if (engine::ui::Text* text = Text()) {
        oldColor = text->color;
        oldSize = static_cast<float>(text->fontSize);
    }
}

void EffectUpScore::StartEffect(int score) {
    scoreNew = static_cast<float>(score);
    stepScore = timeEffect > 0 ? scoreNew / static_cast<float>(timeEffect) : scoreNew;
    const float half = timeHalfEffect > 0 ? static_cast<float>(timeHalfEffect) : 1.0f;
    stepColor = {(colorEffect.r - oldColor.r) / half, (colorEffect.g - oldColor.g) / half,
                 (colorEffect.b - oldColor.b) / half, (colorEffect.a - oldColor.a) / half};
    stepSize = static_cast<float>(addSizeFont) / half;
    scoreRun = 0;
    runTime = 0;
    runUp = true;
    mesEffect = true;
    size_ = oldSize;
}

void EffectUpScore::FixedUpdate() {
    if (!mesEffect) return;
    engine::ui::Text* text = Text();
    scoreRun = std::min(scoreRun + stepScore, scoreNew);
    if (text) text->SetText(std::to_string(engine::Mathf::RoundToInt(scoreRun)));
    if (runTime < timeHalfEffect) {
        ++runTime;
        const float sign = runUp ? 1.0f : -1.0f;
        size_ += sign * stepSize;
        if (text) {
            text->color = Add(text->color, stepColor, sign);
            text->fontSize = engine::Mathf::RoundToInt(size_);
        }
    } else if (runUp) {
        runTime = 0;
        runUp = false;
    } else {
        mesEffect = false;
        if (text) {
            text->SetText(std::to_string(engine::Mathf::RoundToInt(scoreNew)));
            text->color = oldColor;
            text->fontSize = engine::Mathf::RoundToInt(oldSize);
        }
    }
}

// ------------------------------------------------------------------------------------- ChangeImageClick

void ChangeImageClick::ButtonClick(const std::string& nameFunction) {
    engine::GameObject* camera = mainCamera ? mainCamera.get() : Modules::mainPage.get();
    engine::SendMessage(camera, nameFunction, codeObject);
    OpenImageFront();
}

void ChangeImageClick::OpenImageFront() {
    Show(spriteFrontButton, colorFontButton, "Default", "StartRotate");
}

void ChangeImageClick::CloseImageFront() {
    Show(spriteOriginButton, colorOriginButton, "MCG-Night", "StopRotate");
}

void ChangeImageClick::Show(const std::string& sprite, Color color, const char* layer, const char* turn) {
    if (auto* image = gameObject()->GetComponent<engine::ui::Image>()) {
        image->sprite.name = sprite;
        image->color = color;
    }
    engine::Transform& t = transform();
    if (t.ChildCount() > 0) Modules::SetLayer(t.GetChild(0)->gameObject(), layer, true);
    // The turning model of the second child is optional.
    if (t.ChildCount() > 1)
        t.GetChild(1)->gameObject()->SendMessage(turn, {}, engine::SendMessageOptions::DontRequireReceiver);
}

// ----------------------------------------------------------------------------------------- StandInPage

void StandInPage::ButtonCloseClick() {
    Modules::PlayAudioClipFree(Modules::audioButton, false);
    if (gameObject()->GetComponent<engine::Animator>()) {
        ui_access::SetTrigger(gameObject(), "TriClose");
    } else {
        gameObject()->SetActive(false);
    }
}
