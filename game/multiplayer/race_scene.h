// The live races' part of the main scene: the room manager, the capture camera and the two capture
// templates, the quick-match dialog, the lobby and the room dialog, the rival's panel in the run display and
// the result screen.
#pragma once

#include "game/ui/layout.h"
#include "platform/scene/scene.h"

class PageMainGame;

namespace races {

/// The behaviours of the race layouts, for ui_layout::BuildOptions::behaviours.
std::vector<ui_layout::ExtraBehaviour> LayoutBehaviours();

/// Builds the races' objects into the main scene: dialogs under `canvas`, the rival's panel under the run
/// display, the capture camera under `mainCamera`. Sets `Modules::networkManager` and the result links.
void Build(engine::World& world, PageMainGame& page, engine::GameObject& mainCamera,
           engine::Transform* canvas, ui_layout::BuildOptions options);

/// Opens the quick match as the main page's online button does.
void OpenQuickMatch();
/// Opens the lobby (named rooms and the ranking), as the quick match's rooms button does.
void OpenLobby();

}  // namespace races
