#include "game/core/game_boot.h"

#include "game/core/list_resources_game.h"
#include "game/core/load_data_game.h"
#include "game/core/main_scene.h"
#include "game/core/modules.h"
#include "game/core/world_look.h"
#include "game/core/save_load_data.h"
#include "game/localization/all_languages.h"
#include "platform/scene/scene.h"

namespace {

/// Moves on to the main scene once the start scene has done its work.
class StartSceneRunner : public engine::Behaviour<StartSceneRunner> {
public:
    void Update() override {
        if (done) return;
        done = true;
        world().LoadScene("MainGame");
    }

private:
    bool done = false;
};

}  // namespace

void InstallGame(engine::World& world, const GameServices& services) {
    Modules::device = services.device;
    SaveLoadData::store = services.store;
    if (!services.serverBase.empty()) Modules::SetServerBase(services.serverBase);
    AllLanguages::EnsureLoaded(Modules::coinBonusInvite);

    world.RegisterScene("StartGame", [services](engine::World& w) {
        engine::GameObject* resources = w.CreateObject("ListResources");
        w.DontDestroyOnLoad(resources);
        auto* list = resources->AddComponent<ListResourcesGame>();
        list->audio = services.audio;
        list->audioSource = services.audioPool;
        list->listIconItem = {"IconSkis", "IconPower", "IconMagnet", "IconRocket", "IconXPoint", "IconCable"};
        list->listIconBonus = {"IconCoin", "IconKey", "IconSkis", "IconHeadStart", "IconScoreBooster", "IconBox"};
        list->LoadClips(services.soundsDir);
        // Objects are made inactive, given their settings, then switched on: their Awake sees the settings.
        engine::GameObject* loader = w.CreateObject("LoadDataGame");
        loader->SetActive(false);
        loader->AddComponent<LoadDataGame>()->listResources = resources;
        loader->SetActive(true);
        w.CreateObject("StartScene")->AddComponent<StartSceneRunner>();
    });
    world.RegisterScene("MainGame", [models = services.models](engine::World& w) {
        BuildMainScene(w);
        if (models) ApplyWorldLook(w, *models);
    });
}
