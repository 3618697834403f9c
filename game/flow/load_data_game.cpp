#include "game/flow/load_data_game.h"

#include <algorithm>

#include "game/core/modules.h"
#include "game/core/save_load_data.h"
#include "platform/storage/storage.h"

void LoadDataGame::Awake() {
    world().SetTimeScale(1);
    if (engine::KeyValueStore* store = SaveLoadData::store) {
        Modules::totalUseGame = store->GetInt("SaveTotalUseGame", 0);
        if (Modules::totalUseGame == 0) {
            // First start ever: the free hoverboard and free key waits begin now.
            Modules::SaveNewDateTime("GetSkis");
            Modules::SaveNewDateTime("GetKey");
        }
        Modules::totalUseGame = std::min(Modules::totalUseGame + 1, 1000);
        store->SetInt("SaveTotalUseGame", Modules::totalUseGame);
        store->Flush();
    }
    Modules::LoadDataSave();
    Modules::listResources = listResources;
}
