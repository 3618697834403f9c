// The progression pages of the main scene: the character page, the shop, the mystery box page and the two
// free-reward dialogs, built from their layouts (content/ui/characters.json, shop.json, open_box.json,
// free_rewards.json) with the menu buttons that open them (progression_menu.json).
#pragma once

#include "game/ui/layout.h"

namespace engine {
class Transform;
class World;
}  // namespace engine

namespace progression_pages {

/// Builds the pages and links their containers into the game state (Modules::containHeroConstruct,
/// containShopItem, containOpenBox), in place of any container of the same page made before. `menu` is
/// the main page's menu (the buttons go there), `canvas` the main canvas (the dialogs go there).
void Build(engine::World& world, ui_layout::BuildOptions options, engine::Transform* menu,
           engine::Transform* canvas);

}  // namespace progression_pages
