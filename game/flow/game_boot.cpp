#include "game/flow/game_boot.h"

#include "game/core/modules.h"
#include "game/core/save_load_data.h"
#include "game/flow/debug_controller.h"
#include "game/flow/list_resources_game.h"
#include "game/flow/load_controller.h"
#include "game/flow/load_data_game.h"
#include "game/flow/main_scene.h"
#include "game/flow/text_loading.h"
#include "game/flow/world_look.h"
#include "game/localization/all_languages.h"
#include "game/multiplayer/race_services.h"
#include "game/online/get_country_player.h"
#include "game/online/load_list_enemy.h"
#include "game/online/online_services.h"
#include "game/progression/missions.h"
#include "game/services/call_notifications.h"
#include "game/social/facebook_controller.h"
#include "game/track/track_builder.h"
#include "game/track/track_content.h"
#include "game/ui/language_ui.h"
#include "game/ui/save_notice.h"
#include "game/ui/small_dialogs.h"
#include "platform/anim/anim.h"
#include "platform/http/http.h"
#include "platform/scene/scene.h"
#include "platform/ui/ui.h"

namespace {

namespace ui = engine::ui;
using engine::Color;
using engine::GameObject;
using engine::Vector2;

/// Finishes the score server's requests once a frame, before the routines that wait for them.
class HttpPoll : public engine::Behaviour<HttpPoll> {
public:
    void Update() override {
        if (Modules::http) Modules::http->Poll();
    }
};

/// The start scene's own sequence: once every object is set up it starts the loading.
class StartSceneRunner : public engine::Behaviour<StartSceneRunner> {
public:
    engine::Ref<GameObject> loader;
    void Start() override { engine::SendMessage(loader.get(), "CallStart"); }
};

ui::RectTransform* Node(engine::World& w, const char* name, engine::Transform* parent, Vector2 pos,
                        Vector2 size) {
    ui::RectTransform* rt = ui::CreateUiObject(w, name, parent);
    rt->SetAnchoredPosition(pos);
    rt->SetSizeDelta(size);
    return rt;
}

ui::Image* AddImage(ui::RectTransform* rt, Color color) {
    auto* image = rt->gameObject()->AddComponent<ui::Image>();
    image->color = color;
    image->raycastTarget = false;
    return image;
}

ui::Text* AddText(ui::RectTransform* rt, int size, ui::TextAnchor alignment) {
    auto* text = rt->gameObject()->AddComponent<ui::Text>();
    text->font = LanguageFontB(Modules::indexLanguage);
    text->fontSize = size;
    text->alignment = alignment;
    text->raycastTarget = false;
    return text;
}

/// The loading screen: background, title, progress bar, the "Loading" text, the frame-rate display and the
/// closing panel, with the controller that builds the pools behind them.
void BuildLoadingScreen(engine::World& w, GameObject* resources, bool showFps) {
    ui::Canvas* canvas = ui::CreateCanvas(w, "CanvasLoading");
    engine::Transform* c = &canvas->transform();
    ui::RectTransform* background = ui::CreateUiObject(w, "Background", c);
    background->StretchToParent();
    AddImage(background, {0.16f, 0.42f, 0.78f, 1});
    AddText(Node(w, "TextTitle", c, {0, 160}, {440, 90}), 64, ui::TextAnchor::MiddleCenter)
        ->SetText("Quindle");

    ui::RectTransform* frame = Node(w, "ProgressFrame", c, {0, -120}, {360, 28});
    AddImage(frame, {0.08f, 0.16f, 0.3f, 1});
    ui::RectTransform* bar = Node(w, "ImgProgress", &frame->transform(), {0, 0}, {352, 20});
    ui::Image* fill = AddImage(bar, Color::White());
    fill->type = ui::ImageType::Filled;
    fill->fillMethod = ui::FillMethod::Horizontal;
    fill->fillOrigin = 0;
    fill->SetFillAmount(0);

    GameObject* loadingText = Node(w, "TextLoading", c, {0, -180}, {360, 50})->gameObject();
    AddText(loadingText->GetComponent<ui::RectTransform>(), 30, ui::TextAnchor::MiddleCenter)
        ->SetText(AllLanguages::Pick(AllLanguages::topLoading, Modules::indexLanguage));
    loadingText->AddComponent<TextLoading>()->CallStart();

    ui::RectTransform* debugRect = Node(w, "TextDebug", c, {0, 0}, {0, 0});
    debugRect->StretchToParent();
    AddText(debugRect, 12, ui::TextAnchor::LowerLeft)->SetText("");
    GameObject* debug = w.CreateObject("DebugController");
    debug->SetActive(false);
    auto* fps = debug->AddComponent<DebugController>();
    fps->textDebug = debugRect->gameObject();
    fps->checkFPS = showFps;
    debug->SetActive(true);

    ui::RectTransform* closing = ui::CreateUiObject(w, "EffectPanel", c);
    closing->StretchToParent();
    AddImage(closing, {0.05f, 0.08f, 0.15f, 0});
    // The panel stays until the load controller closes it over the screen, before the next scene.
    closing->gameObject()->AddComponent<engine::Animator>()->SetController(RunEffectPanel::Controller());
    closing->gameObject()->AddComponent<RunEffectPanel>()->startOpen = false;
    closing->gameObject()->SetActive(false);

    // The track pool outlives the start scene; its copies are made behind the bar. The pickup pool of the
    // air is made by the main scene, whose objects it works with.
    track_content::BuildOptions trackOptions;
    if (auto* list = resources->GetComponent<ListResourcesGame>()) trackOptions.horn = list->clipHorn;
    GameObject* poolTerrains = track_content::BuildPool(w, track_content::Shipped(), trackOptions);

    GameObject* loader = w.CreateObject("LoadController");
    auto* controller = loader->AddComponent<LoadController>();
    controller->poolTerrains = poolTerrains;
    controller->imgProgress = bar->gameObject();
    controller->effectPanel = closing->gameObject();
    fill->color = controller->colorStart;
    w.CreateObject("StartScene")->AddComponent<StartSceneRunner>()->loader = loader;
}

}  // namespace

void InstallGame(engine::World& world, const GameServices& services) {
    Modules::device = services.device;
    SaveLoadData::store = services.store;
    Modules::http = services.http;
    if (!services.serverBase.empty()) Modules::SetServerBase(services.serverBase);
    if (!services.geocoderAddress.empty()) Modules::linkGeocoder = services.geocoderAddress;
    {
        std::vector<std::string> trusted;
        if (!services.serverBase.empty()) trusted.push_back(services.serverBase);
        // Friends' pictures come from the social network's graph base, local under `make play`.
        if (!services.socialServer.empty()) trusted.push_back(services.socialServer);
        online::Services::SetHttp(services.http, trusted);
        online::Services::SetPictureCacheDir(services.pictureCacheDir);
        if (auto fixed = LocationService::ParsePosition(services.location))
            LocationService::Device().UseFixed(*fixed);
        else
            LocationService::Device().Use(services.locationProvider);
    }
    if (!services.socialServer.empty() && services.http)
        social::SetKit(
            engine::social::MakeGraphKit(*services.http, {services.socialServer, services.socialAppId}));
    AllLanguages::EnsureLoaded(Modules::coinBonusInvite);
    SaveLoadData::onCannotSave = [](engine::World& w) { ShowSaveNoticeIfNeeded(w); };
    // A race's win, loss or failure goes to the score server with the next post, which the race's end starts.
    races::SetPostRaceCounters([] { engine::SendMessage(Modules::listResources.get(), "PostRaceCounters"); });
    ShowSaveNoticeIfNeeded(world);

    world.RegisterScene("StartGame", [services](engine::World& w) {
        engine::GameObject* resources = w.CreateObject("ListResources");
        w.DontDestroyOnLoad(resources);
        auto* list = resources->AddComponent<ListResourcesGame>();
        list->audio = services.audio;
        list->audioSource = services.audioPool;
        // Sprite names are the icon files of content/icons.
        list->listIconItem = {"hoverboard", "sneaker", "magnet", "jetpack", "xpoint", "hoverbike"};
        list->listIconBonus = {"coin", "key", "hoverboard", "head_start", "score_booster", "mystery_box"};
        list->LoadClips(services.soundsDir);
        resources->AddComponent<LoadListEnemy>();
        w.CreateObject("FacebookController")->AddComponent<FacebookController>();
        w.CreateObject("CallNotifications")->AddComponent<CallNotifications>()->notifier = services.notifier;
        w.CreateObject("CountryPlayer")->AddComponent<GetCountryPlayer>();
        list->MakeMissionsModels(w);
        resources->AddComponent<missions::MissionsGame>();
        resources->AddComponent<HttpPoll>();
        // Objects are made inactive, given their settings, then switched on: their Awake sees the settings.
        engine::GameObject* loader = w.CreateObject("LoadDataGame");
        loader->SetActive(false);
        loader->AddComponent<LoadDataGame>()->listResources = resources;
        loader->SetActive(true);
        BuildLoadingScreen(w, resources, services.showFps);
    });
    world.RegisterScene("MainGame", [models = services.models](engine::World& w) {
        BuildMainScene(w);
        if (models) ApplyWorldLook(w, *models);
    });
}
