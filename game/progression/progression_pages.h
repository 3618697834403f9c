// The progression pages of the main scene: the character page, the shop, the mystery box page and the two
// free-reward dialogs, built from their layouts (content/ui/characters.json, shop.json, open_box.json,
// free_rewards.json); the main page's buttons open them.
#pragma once

#include "game/ui/layout.h"

class PageMainGame;

namespace engine {
class Transform;
class World;
}  // namespace engine

namespace progression_pages {

/// Builds the pages and links their containers into the game state (Modules::containHeroConstruct,
/// containShopItem, containOpenBox), in place of any container of the same page made before, and the
/// free-reward dialogs as the main page's `getKeysBox` / `getSkisBox` (in place of the ones it had).
/// `canvas` is the main canvas (the dialogs go there).
void Build(engine::World& world, ui_layout::BuildOptions options, PageMainGame& page,
           engine::Transform* canvas);

}  // namespace progression_pages
