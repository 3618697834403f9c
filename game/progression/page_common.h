// What the progression pages share: texts by child path, the button sound, the coin and key counters, and
// leaving a page for the main page (the run starts at once after a play button).
#pragma once

#include <string>
#include <string_view>

#include "platform/scene/scene.h"

namespace progression_pages {

/// The object at `path` under `root` (null when there is none).
engine::GameObject* Child(engine::GameObject* root, std::string_view path);
/// Sets a text under `root` in the current language's font A or B.
void SetChildText(engine::GameObject* root, std::string_view path, const std::string& text,
                  bool fontA = true);
/// Sets the colour of a text under `root`.
void SetChildTextColor(engine::GameObject* root, std::string_view path, engine::Color color);
void ButtonSound();
/// Shows the player's coins and keys in `Coins/Text` and `Keys/Text` under `root`.
void ShowCoinsAndKeys(engine::GameObject* root);
/// Leaves the page `container` for the main page: rebuilt when the run is over, the run started at once
/// when `play` is set.
void BackToMain(engine::GameObject* container, bool play);
/// Opens the page `container` in place of the main page (the button sound first).
void OpenFromMain(engine::GameObject* container);
/// The text of a language key in the current language.
std::string Text(std::string_view key);
std::string ItemText(std::string_view key, int item);

}  // namespace progression_pages
