#include "game/core/load_data_game.h"

#include <algorithm>

#include "game/core/modules.h"
#include "game/core/save_load_data.h"
#include "game/core/saved_values.h"

void LoadDataGame::Awake() {
    world().SetTimeScale(1);
    if (SaveLoadData::store) {
        saved_values::Load(*saved_values::Find("SaveTotalUseGame"));
        if (Modules::totalUseGame == 0) {
            // First start ever: the free hoverboard and free key waits begin now.
            Modules::SaveNewDateTime("GetSkis");
            Modules::SaveNewDateTime("GetKey");
        }
        Modules::totalUseGame = std::min(Modules::totalUseGame + 1, 1000);
        saved_values::Store("SaveTotalUseGame");
    }
    Modules::LoadDataSave();
    Modules::listResources = listResources;
}
