// The main scene "MainGame": the main page with its menu, run display and dialogs, the camera rig with the
// follow camera, the track controller and the page component, the character and chaser templates, the
// results pages, the advertising controllers and the run counters. The pages and dialogs come from the
// layout files of content/ui (content/ui/README.md); this builder loads them and links their objects.
//
// Tree (names are the ones other code looks up):
//   ContainMainGame            the main page's container (Modules::containMainGame)
//     ParentCam / MainCamera   camera rig; the camera carries the page's animator, CameraController,
//                              TerrainController and PageMainGame
//     CanvasMain               TouchArea, ContainUIMenu, ContainUIPlay, banners, dialogs
//   ContainHighScore, ContainAchievement, ContainOpenBox, ContainHeroConstruct, ContainShopItem
//                              the other pages; each has a "MainCamera" child
//   Ads, RunStats              advertising controllers; the run counters' recorder
#pragma once

#include <filesystem>

namespace engine {
class World;
}

class PageMainGame;

struct MainSceneSettings {
    std::filesystem::path contentRoot;  ///< content/ folder; empty: localization::FindContentRoot()
};

/// Builds the main scene into `world` (between frames) and resets the main page for the first run at its
/// start. Builds and fills the track pool first when the game state has none yet. Returns the page.
PageMainGame* BuildMainScene(engine::World& world, const MainSceneSettings& settings = {});
