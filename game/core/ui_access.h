// The few UI operations the game state registry needs on linked objects, by object: each is skipped when
// the object or its element is missing. And the current language's fonts for UI texts.
#pragma once

#include <string>

namespace engine {
class GameObject;
namespace ui {
class Text;
struct Font;
struct Color32;
}  // namespace ui
}  // namespace engine

namespace ui_access {
/// Sets the text of the object's text element.
void SetText(engine::GameObject* obj, const std::string& text);
/// Shows or hides the object's image element (the element, not the object).
void SetImageEnabled(engine::GameObject* obj, bool enabled);
/// Gives the object's image element a sprite by name.
void SetSprite(engine::GameObject* obj, const std::string& sprite);
/// Sets the fill amount (0 to 1) of the object's image element.
void SetFillAmount(engine::GameObject* obj, float amount);
/// Resets and sets animator triggers on the object, when it has an animator.
void ResetTrigger(engine::GameObject* obj, const std::string& trigger);
void SetTrigger(engine::GameObject* obj, const std::string& trigger);
/// Plays a named state of the object's animator from its start, when it has an animator.
void PlayState(engine::GameObject* obj, const std::string& state);
/// A banner's line: the text in the current language's font A and, when `endColor` is given and the
/// object has a gradient, that gradient's end colour.
void SetBannerText(engine::GameObject* obj, const std::string& text,
                   const engine::ui::Color32* endColor = nullptr);
}  // namespace ui_access

/// Puts a text and the current language's font A (titles, buttons) or B (body texts) into a UI text.
void SetLanguageText(engine::ui::Text* text, const std::string& value, bool fontA);
engine::ui::Font LanguageFontA(int indexLanguage);
engine::ui::Font LanguageFontB(int indexLanguage);
