// Counts the start of the program and loads the saved data into the game state, when it is created.
#pragma once

#include "platform/scene/scene.h"

class LoadDataGame : public engine::Behaviour<LoadDataGame> {
public:
    engine::Ref<engine::GameObject> listResources;  ///< the resource-list object of the start scene
    void Awake() override;
};
