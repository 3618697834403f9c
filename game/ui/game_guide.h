// The looks of the tutorial overlay (Modules.panelGameGuide, made with the main scene): its prompt
// "TextGuide" in the language's font A with room for every line of the two-line prompts, the arrow
// "ArrowGuide" that the hero's swipe steps turn (pointing left when not turned), and the hint "IconItemBuy"
// showing the head start that the last step asks for.
#pragma once

namespace engine {
class World;
}

namespace game_guide {

/// Gives the overlay linked as Modules.panelGameGuide its looks; nothing without the overlay.
void Build(engine::World& world);

}  // namespace game_guide
