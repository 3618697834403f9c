#include "game/multiplayer/race_scene.h"
#include "game/ui/small_dialogs.h"

#include "game/core/modules.h"
#include "game/core/ui_access.h"
#include "game/multiplayer/message_network.h"
#include "game/multiplayer/network_magnager.h"
#include "game/ui/page_main_game.h"
#include "game/ui/run_effects.h"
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

/// An input field's text and placeholder: its children "Text" and "Placeholder".
engine::ui::InputField* LinkInput(ui_layout::Layout& layout, const std::string& path) {
    auto* input = layout.Get<engine::ui::InputField>(path);
    if (!input) return nullptr;
    input->textComponent = layout.Get<engine::ui::Text>(path + "/Text");
    input->placeholder = layout.Get<engine::ui::Text>(path + "/Placeholder");
    return input;
}

/// A button with the enabled and disabled look: its image and its text.
void LinkStatus(ui_layout::Layout& layout, const std::string& path) {
    if (auto* status = layout.Get<ButtonStatus>(path)) {
        status->myBackground = layout.Get<engine::ui::Image>(path);
        status->myText = layout.Get<engine::ui::Text>(path + "/Text");
        status->enableColorBackground = engine::Color{0.95f, 0.75f, 0.2f, 1};
    }
}

void BuildLobby(engine::World& world, PageMainGame& page, engine::Transform* canvas,
                const ui_layout::BuildOptions& options) {
    // The room dialog opens over the lobby, so it is built after it.
    ui_layout::Layout lobby = ui_layout::LoadLayout(world, "races/network_box", canvas, options);
    page.networkBox = lobby.Find("NetworkBox");
    auto* network = lobby.Get<MessageNetwork>("NetworkBox");
    if (auto* box = network) {
        const std::string at = "NetworkBox/Box/";
        const std::string rooms = at + "Panels/PanelNetwork/";
        const std::string ranking = at + "Panels/PanelRanking/ListRanking/";
        box->panelNetwork = lobby.Find(at + "Panels/PanelNetwork");
        box->panelRanking = lobby.Find(at + "Panels/PanelRanking");
        box->inputNamePlay = LinkInput(lobby, rooms + "InputNamePlay");
        box->inputNameRoom = LinkInput(lobby, rooms + "InputNameRoom");
        box->contentFullA = lobby.Find(rooms + "ListRoom/ContentFullA");
        box->loadingTextA = lobby.Find(rooms + "ListRoom/LoadingTextA");
        box->contentListRoom = lobby.Find(rooms + "ListRoom/ContentFullA/ContentListRoom");
        box->contentFullB = lobby.Find(ranking + "ContentFullB");
        box->loadingTextB = lobby.Find(ranking + "LoadingTextB");
        box->listTempMultiPlayer = lobby.Find(ranking + "ListTempMultiPlayer");
        box->quickMessageBox = lobby.Find(at + "QuickMessageBox");
        box->textContentMessage = lobby.Get<engine::ui::Text>(at + "QuickMessageBox/TextContentMessage");
    }

    ui_layout::Layout room = ui_layout::LoadLayout(world, "races/room_box", canvas, options);
    page.roomBox = room.Find("RoomBox");
    if (auto* box = room.Get<MessageRoom>("RoomBox")) {
        const std::string at = "RoomBox/Box/";
        box->textTitleMessage = room.Get<engine::ui::Text>(at + "TextTitleMessage");
        box->nameCompetitor = room.Get<engine::ui::Text>(at + "NameCompetitor");
        box->butKick = room.Find(at + "ButtonKick");
        box->butStart = room.Find(at + "ButtonStart");
        LinkStatus(room, at + "ButtonKick");
        LinkStatus(room, at + "ButtonStart");
    }

    if (network) network->roomBox = page.roomBox;
}

}  // namespace

std::vector<ui_layout::ExtraBehaviour> LayoutBehaviours() {
    return {ui_layout::ExtraBehaviour::Of<MessageFindOpponent>("MessageFindOpponent"),
            ui_layout::ExtraBehaviour::Of<MessageResultOnline>("MessageResultOnline"),
            ui_layout::ExtraBehaviour::Of<RunEffectViewEnemy>("RunEffectViewEnemy"),
            ui_layout::ExtraBehaviour::Of<ColorBGWinLose>("ColorBGWinLose"),
            ui_layout::ExtraBehaviour::Of<MessageNetwork>("MessageNetwork"),
            ui_layout::ExtraBehaviour::Of<ButtonRoom>("ButtonRoom"),
            ui_layout::ExtraBehaviour::Of<MessageRoom>("MessageRoom"),
            ui_layout::ExtraBehaviour::Of<ButtonStatus>("ButtonStatus")};
}

void Build(engine::World& world, PageMainGame& page, GameObject& mainCamera, engine::Transform* canvas,
           ui_layout::BuildOptions options) {
    for (auto& b : LayoutBehaviours()) options.behaviours.push_back(std::move(b));

    // -- the capture camera: this player's view, small, into a render target
    GameObject* render = world.CreateObject("CameraRender", &mainCamera.transform());
    render->SetActive(false);
    auto* camera = render->AddComponent<engine::Camera>();
    // Drawn at twice the picture's size and averaged down: a smoother picture, which also encodes smaller.
    camera->targetTexture = engine::Texture::RenderTarget(kPictureWidth * SendViewEnemyNew::kSupersample,
                                                          kPictureHeight * SendViewEnemyNew::kSupersample);
    camera->SetEnabled(false);
    camera->farClipPlane = 60;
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

    // -- the lobby and the room dialog
    BuildLobby(world, page, canvas, options);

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
    network->messageNetworkBox = page.networkBox;
    network->messageRoomBox = page.roomBox;
    network->tranSyncServer = MakeSyncTemplate(world, "PreSyncServer");
    network->tranSyncClient = MakeSyncTemplate(world, "PreSyncClient");
    network->imageShowLive = view.Get<engine::ui::Image>("PanelViewEnemy/ImageShowLive");
    network->cameraRender = render;
    manager->SetActive(true);
}

namespace {

/// Opens one of the main page's race dialogs and starts it.
void OpenDialog(engine::Ref<GameObject> PageMainGame::*dialog) {
    GameObject* page = Modules::mainPage.get();
    auto* main = page ? page->GetComponent<PageMainGame>() : nullptr;
    GameObject* box = main ? (main->*dialog).get() : nullptr;
    if (!box) return;
    box->SetActive(true);
    box->SendMessage("CallStart");
    ui_access::SetTrigger(box, "TriOpen");
}

}  // namespace

void OpenLobby() {
    OpenDialog(&PageMainGame::networkBox);
}

void OpenQuickMatch() {
    OpenDialog(&PageMainGame::findOpponentsBox);
}

}  // namespace races
