#include "game/multiplayer/race_scene.h"
#include "game/ui/small_dialogs.h"

#include "game/core/modules.h"
#include "game/core/ui_access.h"
#include "game/multiplayer/network_magnager.h"
#include "game/ui/page_main_game.h"
#include "platform/render/render.h"

using engine::GameObject;

namespace races {

namespace {

/// Picture size of the live view.
constexpr int kPictureWidth = 60, kPictureHeight = 80;

GameObject* MakeSyncTemplate(engine::World& world, const char* name) {
    GameObject* tpl = world.CreateTemplate(name);
    auto* sync = tpl->AddComponent<SendViewEnemyNew>();
    sync->widthImage = kPictureWidth;
    sync->heighImage = kPictureHeight;
    return tpl;
}

}  // namespace

std::vector<ui_layout::ExtraBehaviour> LayoutBehaviours() {
    return {ui_layout::ExtraBehaviour::Of<MessageFindOpponent>("MessageFindOpponent"),
            ui_layout::ExtraBehaviour::Of<MessageResultOnline>("MessageResultOnline"),
            ui_layout::ExtraBehaviour::Of<RunEffectViewEnemy>("RunEffectViewEnemy"),
            ui_layout::ExtraBehaviour::Of<ColorBGWinLose>("ColorBGWinLose")};
}

void Build(engine::World& world, PageMainGame& page, GameObject& mainCamera, engine::Transform* canvas,
           ui_layout::BuildOptions options) {
    for (auto& b : LayoutBehaviours()) options.behaviours.push_back(std::move(b));

    // -- the capture camera: this player's view, small, into a render target
    GameObject* render = world.CreateObject("CameraRender", &mainCamera.transform());
    render->SetActive(false);
    auto* camera = render->AddComponent<engine::Camera>();
    camera->targetTexture = engine::Texture::RenderTarget(kPictureWidth, kPictureHeight);
    camera->depth = -1;

    // -- the rival's panel in the run display
    GameObject* play = page.containUIPlay.get();
    ui_layout::Layout view =
        ui_layout::LoadLayout(world, "races/view_enemy", play ? &play->transform() : canvas, options);
    Modules::panelViewEnemy = view.Find("PanelViewEnemy");
    if (auto* panel = view.Get<RunEffectViewEnemy>("PanelViewEnemy")) {
        panel->textMessage = view.Get<engine::ui::Text>("PanelViewEnemy/TextMessage");
        panel->avatarEnemy = view.Get<engine::ui::Image>("PanelViewEnemy/AvatarEnemy");
        panel->imageCheck = view.Get<engine::ui::Image>("PanelViewEnemy/ImageShowLive");
        panel->imageLoading = view.Find("PanelViewEnemy/ImageLoading");
    }

    // -- the quick match
    ui_layout::Layout find = ui_layout::LoadLayout(world, "races/find_opponents", canvas, options);
    page.findOpponentsBox = find.Find("FindOpponentsBox");
    if (auto* box = find.Get<MessageFindOpponent>("FindOpponentsBox")) {
        const std::string at = "FindOpponentsBox/Box/";
        box->myAvatar = find.Get<engine::ui::Image>(at + "MyAvatar");
        box->enemyAvatar = find.Get<engine::ui::Image>(at + "EnemyAvatar");
        box->iconLoading = find.Find(at + "IconLoading");
        box->numLoading = find.Get<engine::ui::Text>(at + "NumLoading");
    }

    // -- the result screen
    ui_layout::Layout result = ui_layout::LoadLayout(world, "races/result_online", canvas, options);
    Modules::parentResultOnline = result.Find("ParentResultOnline");
    // The backdrop draws under everything of the main canvas, the result text included.
    if (GameObject* backdrop = Modules::parentResultOnline.get()) backdrop->transform().SetAsFirstSibling();
    Modules::resultOnlineBox = result.Find("ResultOnlineBox");
    page.resultOnlineBox = Modules::resultOnlineBox;
    if (auto* colours = result.Get<ColorBGWinLose>("ParentResultOnline")) {
        colours->imageBackground = result.Get<engine::ui::Image>("ParentResultOnline");
        colours->imageGlow = result.Get<engine::ui::Image>("ParentResultOnline/Glow");
    }
    if (auto* box = result.Get<MessageResultOnline>("ResultOnlineBox"))
        box->textButOkay = result.Get<engine::ui::Text>("ResultOnlineBox/ButtonOkay/Text");

    // -- the room manager
    GameObject* manager = world.CreateObject("NetworkManager");
    manager->SetActive(false);
    auto* network = manager->AddComponent<NetworkMagnager>();
    network->messageFindBox = page.findOpponentsBox;
    network->tranSyncServer = MakeSyncTemplate(world, "PreSyncServer");
    network->tranSyncClient = MakeSyncTemplate(world, "PreSyncClient");
    network->imageShowLive = view.Get<engine::ui::Image>("PanelViewEnemy/ImageShowLive");
    network->cameraRender = render;
    manager->SetActive(true);
}

void OpenQuickMatch() {
    GameObject* page = Modules::mainPage.get();
    auto* main = page ? page->GetComponent<PageMainGame>() : nullptr;
    GameObject* box = main ? main->findOpponentsBox.get() : nullptr;
    if (!box) return;
    box->SetActive(true);
    box->SendMessage("CallStart");
    ui_access::SetTrigger(box, "TriOpen");
}

}  // namespace races
