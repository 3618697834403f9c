#include "game/multiplayer/network_magnager.h"
#include "game/ui/small_dialogs.h"

#include <chrono>
#include <ctime>

#include "game/core/modules.h"
#include "game/core/scene_links.h"
#include "game/core/ui_access.h"
#include "game/localization/all_languages.h"
#include "game/multiplayer/message_network.h"
#include "game/multiplayer/picture_worker.h"
#include "game/multiplayer/race_scene.h"
#include "game/multiplayer/race_services.h"
#include "game/runner/hero_controller.h"
#include "game/ui/model_showcase.h"
#include "game/ui/page_main_game.h"
#include "platform/log/log.h"
#include "platform/picture/picture.h"

using engine::GameObject;
using engine::RoomTarget;

namespace races {

std::string ImportDataArray(const std::vector<std::string>& listInput, const std::string& charSplit) {
    std::string out;
    for (size_t i = 0; i < listInput.size(); ++i) {
        if (i > 0) out += charSplit;
        out += listInput[i];
    }
    return out;
}

std::vector<std::string> ExportDataArray(const std::string& dataInput, const std::string& charSplit) {
    std::vector<std::string> out(1);
    for (char c : dataInput) {
        if (charSplit.find(c) != std::string::npos)
            out.emplace_back();
        else
            out.back() += c;
    }
    return out;
}

WinMilestone MilestoneFor(int totalWin, int bonusWin) {
    // Coins of each milestone; one reached with earlier ones unpaid pays those too.
    static constexpr int kCoins[] = {1000, 5000, 10000};
    static constexpr int kWins[] = {3, 10, 30};
    int reached = 0;
    for (int i = 0; i < 3; ++i)
        if (totalWin >= kWins[i]) reached = i + 1;
    WinMilestone m{0, bonusWin, ""};
    if (reached <= bonusWin) return m;
    for (int i = bonusWin; i < reached; ++i) m.coins += kCoins[i];
    m.bonusWin = reached;
    m.times = std::to_string(kWins[reached - 1]);
    return m;
}

}  // namespace races

namespace {

/// A sprite of the icon or picture of that name.
engine::ui::Sprite Named(const std::string& name) {
    engine::ui::Sprite sprite;
    sprite.name = name;
    return sprite;
}

engine::RoomService& Rooms() {
    return races::Service();
}

void SetActiveIf(GameObject* o, bool active) {
    if (o) o->SetActive(active);
}

MessageFindOpponent* FindBox(const engine::Ref<GameObject>& box) {
    return box ? box->GetComponent<MessageFindOpponent>() : nullptr;
}

/// The lobby dialog while it is open, else null.
MessageNetwork* OpenLobby(const engine::Ref<GameObject>& box) {
    auto* lobby = box ? box->GetComponent<MessageNetwork>() : nullptr;
    return lobby && lobby->isOpen ? lobby : nullptr;
}

/// The quick match is open and waits for a room.
bool QuickMatchOpen(const engine::Ref<GameObject>& box) {
    MessageFindOpponent* find = FindBox(box);
    return find && !find->isClose;
}

RunEffectViewEnemy* ViewEnemy() {
    GameObject* panel = Modules::panelViewEnemy.get();
    return panel ? panel->GetComponent<RunEffectViewEnemy>() : nullptr;
}

// -- the result model: a copy of the player's character at the result backdrop's origin, drawn on a layer
// of its own by a camera in front of it into the picture of the backdrop's Glow/View.
constexpr const char* kResultModel = "ModelResult";
constexpr const char* kResultCamera = "CameraResult";
constexpr const char* kResultLayer = "MCG-Result";
// The camera stands in front of the character, on the side the scene's light falls on, as the character
// page's showcase camera does; the character turns to it.
constexpr engine::Vector3 kResultCameraAt{0, 0.9f, -5.3f};
constexpr int kResultWidth = 440, kResultHeight = 240, kResultSupersample = 2;

}  // namespace

namespace races {

void RemoveResultModel() {
    GameObject* parent = Modules::parentResultOnline.get();
    engine::Transform* old = parent ? parent->transform().Find(kResultModel) : nullptr;
    if (!old) return;
    // Gone at the end of the frame: hidden and unnamed meanwhile, so that a new one takes its place at once.
    GameObject* model = old->gameObject();
    model->SetActive(false);
    model->name.clear();
    model->world().Destroy(model);
}

void ShowResultModel(bool gameWin) {
    GameObject* parent = Modules::parentResultOnline.get();
    if (!parent) return;
    RemoveResultModel();
    engine::World& world = parent->world();
    const int layer = world.LayerFromName(kResultLayer);
    if (!parent->transform().Find(kResultCamera)) {
        engine::Camera* camera = model_showcase::MakeCamera(
            world, parent->transform(), kResultCamera, kResultCameraAt, kResultWidth * kResultSupersample,
            kResultHeight * kResultSupersample, layer);
        if (engine::Transform* view = parent->transform().FindDeep("View"))
            if (auto* image = view->gameObject()->GetComponent<engine::ui::RawImage>())
                image->texture = model_showcase::PictureOf(*camera);
    }
    const HeroController* hero = model_showcase::FindCharacter(Modules::codeHeroUse);
    if (!hero) {
        engine::LogWarning("race result: no character \"", Modules::codeHeroUse, "\" to show");
        return;
    }
    GameObject* model = model_showcase::CopyCharacter(world, *hero, parent->transform(), kResultModel);
    model->transform().SetLocalPosition({0, 0, 0});
    model->transform().SetLocalRotation(engine::Quaternion::Euler({0, 180, 0}));  // facing the camera
    model->transform().SetLocalScale({1, 1, 1});
    if (layer >= 0) model_showcase::SetLayerDeep(*model, layer);
    model->SetActive(true);
    if (auto* copy = model->GetComponent<HeroController>()) {
        // A win waves and bounces on; a loss falls and lies where it fell.
        if (gameWin)
            copy->CallAniMenu(copy->aniActionMenu, 1, true);
        else
            copy->CallAniMenu(copy->aniDieFront, 1, false);
    }
}

}  // namespace races

namespace {

const char* const kMasterOnly[] = {"SendJoinRoom", "SendKickPlayer", "SendSyncServer", "SendStartGame"};

std::string TextArg(const engine::RemoteCallInfo& call) {
    if (call.args.empty()) return {};
    const auto* text = std::get_if<std::string>(&call.args[0]);
    return text ? *text : std::string();
}

PageMainGame* MainPage() {
    GameObject* page = Modules::mainPage.get();
    return page ? page->GetComponent<PageMainGame>() : nullptr;
}

/// The player's own avatar as a JPEG, empty when there is none: the avatar is the named sprite of a
/// downloaded picture, whose pixels its texture holds.
std::vector<std::uint8_t> AvatarJpeg() {
    if (Modules::fbMyAvatar.empty()) return {};
    engine::TexturePtr texture = engine::UiPainter::NamedSprite(Modules::fbMyAvatar);
    if (!texture || texture->image().empty()) return {};
    const engine::Image& image = texture->image();
    auto jpeg = engine::EncodeJpeg(engine::Picture{image.width, image.height, image.rgba}, 75);
    return jpeg ? std::move(*jpeg) : std::vector<std::uint8_t>{};
}

/// Shows the rival's avatar: the picture received in the room, else the default avatar.
void ShowRival(engine::ui::Image* image) {
    if (!image) return;
    image->sprite = Named(Modules::fbEnemyAvatar.empty() ? Modules::iconAvatarNull : Modules::fbEnemyAvatar);
}

}  // namespace

// ------------------------------------------------------------------------------------------- room manager

void NetworkMagnager::Awake() {
    Modules::networkManager = gameObject();
    Rooms().SetCallbacks(this);
}

void NetworkMagnager::OnDestroy() {
    Rooms().SetCallbacks(nullptr);
}

void NetworkMagnager::Update() {
    Rooms().Poll();
}

void NetworkMagnager::StartGame() {
    if (!Rooms().IsInRoom() || !Rooms().IsMasterClient() || Rooms().PlayerCount() < 2) return;
    Rooms().SetRoomClosed();
    const int view = Rooms().CreateNetworkObject("PreSyncServer");
    if (view == 0) {
        engine::LogWarning("race: the capture object was refused");
        return;
    }
    if (SendViewEnemyNew* sync = MakeSyncObject(tranSyncServer.get(), "PreSyncServer(Clone)", view)) {
        syncWrite = sync;
        syncWriteView = view;
        StartSync(sync, true);
    }
    Rooms().RemoteCall(kViewId, "SendSyncServer", RoomTarget::Others);
}

void NetworkMagnager::SendSyncServer() {
    int view = 0;
    if (SendViewEnemyNew* sync = FindSync("PreSyncServer(Clone)", &view)) {
        syncRead = sync;
        syncReadView = view;
        StartSync(sync, false);
    }
    const int own = Rooms().CreateNetworkObject("PreSyncClient");
    if (own != 0)
        if (SendViewEnemyNew* sync = MakeSyncObject(tranSyncClient.get(), "PreSyncClient(Clone)", own)) {
            syncWrite = sync;
            syncWriteView = own;
            StartSync(sync, true);
        }
    Rooms().RemoteCall(kViewId, "SendSyncClient", RoomTarget::MasterClient);
}

void NetworkMagnager::SendSyncClient() {
    int view = 0;
    if (SendViewEnemyNew* sync = FindSync("PreSyncClient(Clone)", &view)) {
        syncRead = sync;
        syncReadView = view;
        StartSync(sync, false);
    }
    Rooms().RemoteCall(kViewId, "SendStartGame", RoomTarget::All);
}

void NetworkMagnager::SendStartGame() {
    startSignalFrame_ = static_cast<int>(time().frameCount);
    SetActiveIf(cameraRender.get(), true);
    Modules::startViewOnline = true;
    races::Report().started += 1;
    if (GameObject* best = Modules::panelHighScoreNow.get()) best->SetActive(false);
    if (GameObject* panel = Modules::panelViewEnemy.get()) {
        panel->SetActive(true);
        panel->SendMessage("ResetView");
    }
    engine::SendMessage(Linked(Modules::mainPage, this), "ClickPlayGame", false);
    SetActiveIf(messageFindBox.get(), false);
    if (MessageNetwork* lobby = OpenLobby(messageNetworkBox)) lobby->CloseForRace();
    SetActiveIf(messageRoomBox.get(), false);
    races::Report().startFrameLag = static_cast<int>(time().frameCount) - startSignalFrame_;
    engine::Log("race: start");
}

void NetworkMagnager::KickPlayer() {
    if (!Rooms().IsMasterClient() || Modules::listNamePlayer.size() < 2) return;
    Rooms().RemoteCall(kViewId, "SendKickPlayer", RoomTarget::Others, {Modules::listNamePlayer[1]});
}

void NetworkMagnager::CancelRoom() {
    // A race whose run ended here is lost at once, whatever the room shows after it: when both runs end
    // together each side's leave may reach the other before its own, and neither may count that as a win.
    ShowRaceLost();
    if (Rooms().IsInRoom()) Rooms().LeaveRoom();
}

void NetworkMagnager::ShowRaceLost() {
    if (!Modules::startViewOnline) return;
    if (GameObject* panel = Modules::panelViewEnemy.get(); panel && panel->activeInHierarchy())
        if (RunEffectViewEnemy* view = ViewEnemy()) view->StartView(false);
}

void NetworkMagnager::DisconectNetwork() {
    Rooms().Disconnect();
}

void NetworkMagnager::SyncAvatar() {
    std::vector<std::uint8_t> jpeg = AvatarJpeg();
    if (jpeg.empty())
        Rooms().RemoteCall(kViewId, "SendNullAvatar", RoomTarget::Others);
    else
        Rooms().RemoteCall(kViewId, "SendSyncAvatar", RoomTarget::Others, {std::move(jpeg)});
}

void NetworkMagnager::ResetRoom() {
    DestroySync(syncWrite, syncWriteView, true);
    DestroySync(syncRead, syncReadView, false);
    SetActiveIf(cameraRender.get(), false);
    Modules::listNamePlayer.clear();
    ShowRaceLost();
    if (PageMainGame* page = MainPage()) engine::SendMessage(page->buttonPause.get(), "Enable");
    if (!keepFindBox) SetActiveIf(messageFindBox.get(), false);
    SetActiveIf(messageRoomBox.get(), false);
}

// -- callbacks

void NetworkMagnager::OnCreatedRoom() {
    // A room that neither the quick match nor the lobby waits for any more (closed meanwhile) is left.
    if (!QuickMatchOpen(messageFindBox) && !OpenLobby(messageNetworkBox)) {
        Rooms().LeaveRoom();
    } else {
        Modules::listNamePlayer = {Modules::namePlayOnline};
    }
    engine::Log("cretate");
}

void NetworkMagnager::OnJoinedRoom() {
    keepFindBox = false;
    if (GameObject* render = cameraRender.get())
        if (auto* camera = render->GetComponent<engine::Camera>()) SendViewEnemyNew::Prepare(*camera);
    if (!Rooms().IsMasterClient())
        Rooms().RemoteCall(kViewId, "AskJoinRoom", RoomTarget::MasterClient, {Modules::namePlayOnline});
    if (!QuickMatchOpen(messageFindBox))
        if (MessageNetwork* lobby = OpenLobby(messageNetworkBox)) lobby->OnJoinedRoom();
    engine::Log("join room");
}

void NetworkMagnager::OnLeftRoom() {
    ResetRoom();
    engine::Log("left room");
}

void NetworkMagnager::OnOtherPlayerDisconnected(int) {
    if (Modules::startViewOnline)
        if (RunEffectViewEnemy* view = ViewEnemy()) view->StartView(true);
    Rooms().LeaveRoom();
    engine::Log("dis room");
}

void NetworkMagnager::OnDisconnected() {
    if (Modules::startViewOnline) {
        Modules::failNow += 1;
        races::Report().fails += 1;
    }
    keepFindBox = false;
    ResetRoom();
    engine::Log("disconnected from the room service");
}

void NetworkMagnager::OnRandomJoinFailed() {
    if (QuickMatchOpen(messageFindBox)) {
        Rooms().CreateRoom("", 2);
    } else if (MessageNetwork* lobby = OpenLobby(messageNetworkBox)) {
        lobby->OnRandomJoinFailed();
    }
}

void NetworkMagnager::OnCreateRoomFailed(int code, const std::string& message) {
    engine::LogWarning("race: the room was not created (", code, " ", message, ")");
    if (MessageNetwork* lobby = OpenLobby(messageNetworkBox)) lobby->OnCreateRoomFailed();
}

void NetworkMagnager::OnJoinRoomFailed(int code, const std::string& message) {
    engine::LogWarning("race: the room was not joined (", code, " ", message, ")");
    if (MessageNetwork* lobby = OpenLobby(messageNetworkBox)) lobby->OnJoinRoomFailed();
}

void NetworkMagnager::UpdateRoomBox() {
    if (GameObject* box = messageRoomBox.get(); box && box->activeInHierarchy())
        if (auto* room = box->GetComponent<MessageRoom>()) room->UpdateStatus();
}

void NetworkMagnager::OnRemoteCall(const engine::RemoteCallInfo& call) {
    if (call.viewId != kViewId) return;
    for (const char* name : kMasterOnly)
        if (call.method == name && !call.senderIsMaster) {
            engine::LogWarning("race: ", call.method, " from a player who is not the room's master, ignored");
            return;
        }
    const std::string& m = call.method;
    if (m == "AskJoinRoom") {
        if (!Rooms().IsMasterClient()) return;
        Modules::listNamePlayer.push_back(TextArg(call));
        Rooms().RemoteCall(kViewId, "SendJoinRoom", RoomTarget::Others,
                           {races::ImportDataArray(Modules::listNamePlayer, ";")});
        UpdateRoomBox();
    } else if (m == "SendJoinRoom") {
        Modules::listNamePlayer = races::ExportDataArray(TextArg(call), ";");
        UpdateRoomBox();
    } else if (m == "SendKickPlayer") {
        if (TextArg(call) == Modules::namePlayOnline) Rooms().LeaveRoom();
    } else if (m == "SendSyncAvatar") {
        // The rival's avatar as a picture: kept for the quick match and the race panel.
        const auto* bytes =
            call.args.empty() ? nullptr : std::get_if<std::vector<std::uint8_t>>(&call.args[0]);
        engine::PictureLimits limits;
        limits.maxBytes = 256 * 1024;
        limits.maxWidth = limits.maxHeight = 512;
        if (auto picture = bytes ? engine::DecodePicture(*bytes, limits) : std::nullopt) {
            engine::Image image(picture->width, picture->height);
            image.rgba = std::move(picture->rgba);
            if (!receiveImage) receiveImage = engine::Texture::FromImage(engine::Image(128, 128));
            receiveImage->SetImage(std::move(image));
            engine::UiPainter::SetNamedSprite(races::kEnemyAvatarSprite, receiveImage);
            Modules::fbEnemyAvatar = races::kEnemyAvatarSprite;
        }
        ShowEnemyAvatar();
    } else if (m == "SendNullAvatar") {
        ShowEnemyAvatar();
    } else if (m == "SendSyncServer") {
        SendSyncServer();
    } else if (m == "SendSyncClient") {
        if (Rooms().IsMasterClient()) SendSyncClient();
    } else if (m == "SendStartGame") {
        SendStartGame();
    }
}

void NetworkMagnager::ShowEnemyAvatar() {
    if (MessageFindOpponent* box = FindBox(messageFindBox)) box->UpdateAvatarEnemy();
}

void NetworkMagnager::OnNetworkObjectCreated(const engine::NetworkObjectInfo& object) {
    const GameObject* tpl = object.templateName == "PreSyncServer"   ? tranSyncServer.get()
                            : object.templateName == "PreSyncClient" ? tranSyncClient.get()
                                                                     : nullptr;
    if (!tpl) return;
    MakeSyncObject(tpl, object.name, object.viewId);
}

void NetworkMagnager::OnNetworkObjectDestroyed(int viewId) {
    for (auto it = objects_.begin(); it != objects_.end(); ++it)
        if (it->first == viewId) {
            if (GameObject* o = it->second.get()) world().Destroy(o);
            objects_.erase(it);
            break;
        }
    if (viewId == syncReadView) {
        syncRead = nullptr;
        syncReadView = 0;
    }
}

bool NetworkMagnager::OnStateWrite(int viewId, std::vector<std::uint8_t>& value) {
    if (viewId != syncWriteView || !syncWrite) return false;
    return syncWrite->WriteState(value);
}

void NetworkMagnager::OnStateRead(int viewId, const std::vector<std::uint8_t>& value) {
    if (viewId != syncReadView || !syncRead) return;
    syncRead->ReadState(value);
}

SendViewEnemyNew* NetworkMagnager::MakeSyncObject(const GameObject* tpl, const std::string& name,
                                                  int viewId) {
    if (!tpl) return nullptr;
    GameObject* copy = world().Instantiate(tpl);
    copy->name = name;
    objects_.emplace_back(viewId, copy);
    return copy->GetComponent<SendViewEnemyNew>();
}

SendViewEnemyNew* NetworkMagnager::FindSync(const std::string& name, int* viewId) {
    for (auto& [view, object] : objects_)
        if (GameObject* o = object.get(); o && o->name == name) {
            *viewId = view;
            return o->GetComponent<SendViewEnemyNew>();
        }
    return nullptr;
}

void NetworkMagnager::StartSync(SendViewEnemyNew* sync, bool writing) {
    sync->myImage = imageShowLive;
    sync->isWriting = writing;
    if (writing && cameraRender)
        if (auto* camera = cameraRender->GetComponent<engine::Camera>()) {
            sync->camera = camera;
            sync->myRender = camera->targetTexture;
            // Drawn only when a picture is captured, not with every frame.
            camera->SetEnabled(false);
        }
    sync->CallStart();
}

void NetworkMagnager::DestroySync(engine::Ref<SendViewEnemyNew>& sync, int& viewId, bool own) {
    if (own && viewId != 0 && Rooms().IsInRoom()) Rooms().DestroyNetworkObject(viewId);
    for (auto it = objects_.begin(); it != objects_.end(); ++it)
        if (it->first == viewId) {
            if (GameObject* o = it->second.get()) world().Destroy(o);
            objects_.erase(it);
            break;
        }
    sync = nullptr;
    viewId = 0;
}

// ------------------------------------------------------------------------------------------- quick match

void MessageFindOpponent::CallStart() {
    CancelInvoke();
    if (!Rooms().IsConnected()) Rooms().Connect(races::kGameVersion);
    Modules::fbEnemyAvatar.clear();
    if (auto* own = myAvatar.get())
        own->sprite = Named(Modules::fbMyAvatar.empty() ? Modules::iconAvatarNull : Modules::fbMyAvatar);
    ShowRival(enemyAvatar.get());
    SetActiveIf(iconLoading.get(), true);
    if (auto* n = numLoading.get()) n->gameObject()->SetActive(false);
    isClose = false;
    randomRoom = false;
    countTime = 3;
    CheckRooms();
}

bool MessageFindOpponent::MoveToOtherRoom() {
    engine::RoomService& rooms = Rooms();
    if (!rooms.IsMasterClient() || rooms.PlayerCount() != 1 || rooms.IsRoomClosed()) return false;
    const std::string own = rooms.RoomName();
    for (const engine::RoomInfo& room : rooms.GetRoomList())
        if (room.name != own && room.playerCount == 1 && room.maxPlayers == 2 && room.name < own) {
            GameObject* manager = Modules::networkManager.get();
            if (auto* m = manager ? manager->GetComponent<NetworkMagnager>() : nullptr) m->keepFindBox = true;
            engine::Log("race: another open room waits, joining again");
            rooms.LeaveRoom();
            randomRoom = false;
            return true;
        }
    return false;
}

void MessageFindOpponent::CheckRooms() {
    engine::RoomService& rooms = Rooms();
    if (rooms.IsInRoom() && rooms.PlayerCount() == 2) {
        if (GameObject* manager = Modules::networkManager.get()) manager->SendMessage("SyncAvatar");
        SetActiveIf(iconLoading.get(), false);
        if (auto* n = numLoading.get()) {
            n->gameObject()->SetActive(true);
            n->SetText(std::to_string(countTime));
        }
        Invoke("RunCountTime", 1);
        return;
    }
    if (rooms.IsInRoom()) {
        MoveToOtherRoom();
    } else if (rooms.IsInLobby() && !randomRoom) {
        if (rooms.JoinRandomRoom()) randomRoom = true;
    } else if (rooms.IsInLobby() && !rooms.IsInRoom()) {
        // Back in the lobby after a room ended or a request failed at once: ask again.
        randomRoom = rooms.JoinRandomRoom() ? true : randomRoom;
    }
    Invoke("CheckRooms", 1);
}

void MessageFindOpponent::RunCountTime() {
    countTime -= 1;
    if (auto* n = numLoading.get()) n->SetText(std::to_string(countTime));
    if (countTime > 0) {
        Invoke("RunCountTime", 1);
        return;
    }
    CancelInvoke();
    engine::SendMessage(Modules::networkManager.get(), "StartGame");
}

void MessageFindOpponent::UpdateAvatarEnemy() {
    ShowRival(enemyAvatar.get());
}

void MessageFindOpponent::ButtonCloseBox() {
    CancelInvoke();
    ui_access::SetTrigger(gameObject(), "TriClose");
    if (Rooms().IsInRoom()) Rooms().LeaveRoom();
    Modules::PlayAudioClipFree(Modules::audioButton, false);
    isClose = true;
}

void MessageFindOpponent::ButtonLobby() {
    ButtonCloseBox();
    races::OpenLobby();
}

// ------------------------------------------------------------------------------------------ live picture

void SendViewEnemyNew::CallStart() {
    rectImage = {0, 0, static_cast<float>(widthImage), static_cast<float>(heighImage)};
    statusSend = false;
    byteImage.clear();
    if (isWriting) {
        if (!encoder_) encoder_ = std::make_shared<races::PictureWorker>(widthImage, heighImage);
        InvokeRepeating("UpdateSendImage", 0.1f, 0.1f);
    } else {
        receiveTexture_ = engine::Texture::FromImage(engine::Image(widthImage, heighImage));
    }
}

namespace {

/// Wall time and this thread's processor time since it was made, in milliseconds: the first is what the
/// frame waits, the second what the game thread itself spent (other programs' use of the processor aside).
class Stopwatch {
public:
    Stopwatch() : wall_(std::chrono::steady_clock::now()), cpu_(ThreadCpu()) {}
    races::PictureCost Elapsed() const {
        return {std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wall_).count(),
                ThreadCpu() - cpu_};
    }

private:
    static double ThreadCpu() {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
    }
    std::chrono::steady_clock::time_point wall_;
    double cpu_;
};

}  // namespace

void SendViewEnemyNew::UpdateSendImage() {
    if (!Modules::startViewOnline || Rooms().GetPing() > maxPing) return;
    // A capture still under way keeps its place; this one is skipped.
    if (reading_ || !encoder_ || encoder_->Busy()) return;
    engine::Renderer* renderer = races::PictureRenderer();
    engine::Camera* cam = camera.get();
    if (!renderer || !cam || !myRender) return;
    const Stopwatch watch;
    renderer->RenderCamera(*cam);
    reading_ = renderer->BeginReadPixels(myRender);
    captureCost_ = watch.Elapsed();
}

void SendViewEnemyNew::Update() {
    if (encoder_ && !reading_) TakeEncoded();
    if (!reading_) return;
    engine::Renderer* renderer = races::PictureRenderer();
    if (!renderer || !myRender || !encoder_) {
        reading_ = false;
        return;
    }
    const Stopwatch watch;
    if (!renderer->TakeReadPixels(myRender, pixels_)) return;  // not there yet
    reading_ = false;
    if (pixels_.width < widthImage || pixels_.height < heighImage || !encoder_->Submit(pixels_)) return;
    captureCost_ += watch.Elapsed();
}

void SendViewEnemyNew::LateUpdate() {
    if (encoder_ && !reading_) TakeEncoded();
}

void SendViewEnemyNew::TakeEncoded() {
    // The picture before it is not sent yet: the new one waits in the encoder for the next state update,
    // and no new capture starts meanwhile.
    if (statusSend) return;
    const Stopwatch watch;
    const races::PictureWorker::Result result = encoder_->Take(byteImage);
    if (result == races::PictureWorker::Result::None) return;
    races::RaceReport& report = races::Report();
    if (result == races::PictureWorker::Result::TooLarge) {
        report.picturesTooLarge += 1;
        return;
    }
    statusSend = true;
    report.AddCapture(captureCost_ += watch.Elapsed());
}

void SendViewEnemyNew::Prepare(engine::Camera& cam) {
    // The first drawing into a new target sets up the backend's state for it, which takes long: done
    // here, while the players still wait in the room, not in the race.
    if (engine::Renderer* renderer = races::PictureRenderer()) renderer->RenderCamera(cam);
}

engine::Picture SendViewEnemyNew::Downsample(const engine::Image& pixels, int factor, int width, int height) {
    engine::Picture picture{width, height,
                            std::vector<std::uint8_t>(static_cast<size_t>(width) * height * 4)};
    Downsample(pixels, factor, picture);
    return picture;
}

void SendViewEnemyNew::Downsample(const engine::Image& pixels, int factor, engine::Picture& picture) {
    const int width = picture.width, height = picture.height;
    const int area = factor * factor;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            int sum[3] = {0, 0, 0};
            for (int dy = 0; dy < factor; ++dy) {
                const std::uint8_t* in =
                    pixels.rgba.data() +
                    (static_cast<size_t>(y * factor + dy) * pixels.width + x * factor) * 4;
                for (int dx = 0; dx < factor; ++dx, in += 4)
                    for (int k = 0; k < 3; ++k) sum[k] += in[k];
            }
            std::uint8_t* out = picture.rgba.data() + (static_cast<size_t>(y) * width + x) * 4;
            for (int k = 0; k < 3; ++k) out[k] = static_cast<std::uint8_t>((sum[k] + area / 2) / area);
            out[3] = 255;
        }
}

std::optional<std::vector<std::uint8_t>> SendViewEnemyNew::EncodePicture(const engine::Picture& picture) {
    engine::JpegOptions options;
    options.quality = 75;
    options.optimizeCoding = true;
    options.jfifHeader = false;
    for (const int smoothing : {0, 60}) {
        options.smoothing = smoothing;
        auto jpeg = engine::EncodeJpeg(picture, options);
        if (jpeg && jpeg->size() <= kMaxBytes) return jpeg;
    }
    return std::nullopt;
}

bool SendViewEnemyNew::WriteState(std::vector<std::uint8_t>& value) {
    if (!Modules::startViewOnline || !isWriting || !statusSend) return false;
    statusSend = false;
    value = byteImage;
    races::RaceReport& report = races::Report();
    report.picturesSent += 1;
    if (static_cast<int>(value.size()) > report.largestPicture)
        report.largestPicture = static_cast<int>(value.size());
    return true;
}

void SendViewEnemyNew::ReadState(const std::vector<std::uint8_t>& value) {
    if (!Modules::startViewOnline || isWriting || !myImage) return;
    byteImage = value;
    engine::PictureLimits limits;
    limits.maxBytes = 64 * 1024;
    limits.maxWidth = limits.maxHeight = 256;
    auto picture = engine::DecodePicture(byteImage, limits);
    if (!picture) return;
    engine::Image image(picture->width, picture->height);
    image.rgba = std::move(picture->rgba);
    std::uint64_t hash = 1469598103934665603ull;
    for (std::uint8_t b : image.rgba) hash = (hash ^ b) * 1099511628211ull;
    races::RaceReport& report = races::Report();
    report.picturesReceived += 1;
    report.pictureWidth = image.width;
    report.pictureHeight = image.height;
    if (hash != lastHash_) report.distinctPictures += 1;
    lastHash_ = hash;
    if (!receiveTexture_) receiveTexture_ = engine::Texture::FromImage(engine::Image(widthImage, heighImage));
    receiveTexture_->SetImage(std::move(image));
    engine::ui::Sprite sprite;
    sprite.texture = engine::UiPainter::TextureId(receiveTexture_);
    sprite.rect = rectImage;
    myImage->sprite = sprite;
    myImage->color = engine::Color::White();
    if (RunEffectViewEnemy* view = ViewEnemy()) SetActiveIf(view->imageLoading.get(), false);
}

// ----------------------------------------------------------------------------------------- race result

void RunEffectViewEnemy::ResetView() {
    ShowRival(avatarEnemy.get());
    ui_access::ResetTrigger(gameObject(), "TriWin");
    ui_access::ResetTrigger(gameObject(), "TriLose");
    ui_access::SetTrigger(gameObject(), "TriClose");
    if (auto* check = imageCheck.get()) check->sprite = {};
    SetActiveIf(imageLoading.get(), true);
    if (auto* text = textMessage.get()) text->SetText("");
    statusRun = false;
}

void RunEffectViewEnemy::StartView(bool gameWin) {
    if (statusRun) return;
    statusRun = true;
    engine::ui::Text* text = textMessage.get();
    if (gameWin) {
        ui_access::ResetTrigger(gameObject(), "TriLose");
        ui_access::ResetTrigger(gameObject(), "TriClose");
        ui_access::SetTrigger(gameObject(), "TriWin");
        if (text) {
            text->SetText("YOU\nWIN");
            text->color = colorWin;
        }
        Modules::winNow += 1;
        races::Report().wins += 1;
        mesWin = true;
        stringTitle.clear();
        bonusCoins = 0;
        if (Modules::totalWin <= 99) {
            Modules::totalWin += 1;
            const races::WinMilestone m = races::MilestoneFor(Modules::totalWin, Modules::bonusWin);
            if (m.coins > 0) {
                bonusCoins = m.coins;
                Modules::bonusWin = m.bonusWin;
                stringTitle = AllLanguages::Pick(AllLanguages::playWinXTimes, Modules::indexLanguage);
                if (const size_t at = stringTitle.find('?'); at != std::string::npos)
                    stringTitle.replace(at, 1, m.times);
            }
            Modules::SaveBonusWinFirst();
        }
    } else {
        ui_access::ResetTrigger(gameObject(), "TriWin");
        ui_access::ResetTrigger(gameObject(), "TriClose");
        ui_access::SetTrigger(gameObject(), "TriLose");
        if (text) {
            text->SetText("YOU\nLOSE");
            text->color = colorLose;
        }
        Modules::loseNow += 1;
        races::Report().losses += 1;
        mesWin = false;
    }
    SetActiveIf(imageLoading.get(), false);
    Modules::PlayAudioClipFree(Modules::audioShowMessage, false);
    races::PostRaceCounters();
    engine::Log(gameWin ? "race: won" : "race: lost");
    // The panel shows the result for a moment; then the result screen.
    Invoke("HideEffect", timeEffect);
}

void RunEffectViewEnemy::HideEffect() {
    gameObject()->SetActive(false);
    SetActiveIf(Modules::panelHighScoreNow.get(), true);
    if (mesWin) engine::SendMessage(Modules::mainCharacter.get(), "SetStopGame");
    if (PageMainGame* page = MainPage()) SetActiveIf(page->containUIPlay.get(), false);
    if (mesWin)
        Modules::ShowMessageWinLose(0, stringTitle, bonusCoins);
    else
        Modules::ShowMessageWinLose(1, "", 0);
    // On the result screen the text stays (above the backdrop) until OKAY, not the run's two seconds.
    ui_access::PlayState(Modules::panelTextEffectWinLose.get(), "TextEffectWinLoseStay");
    races::ShowResultModel(mesWin);
    if (GameObject* parent = Modules::parentResultOnline.get()) {
        if (auto* colours = parent->GetComponent<ColorBGWinLose>()) colours->SetColor(mesWin);
        parent->SetActive(true);
    }
    if (GameObject* box = Modules::resultOnlineBox.get()) {
        box->SetActive(true);
        box->SendMessage("ShowMessageBox");
    }
    Modules::startViewOnline = false;
}

void MessageResultOnline::ShowMessageBox() {
    UpdateLanguages();
}

void MessageResultOnline::UpdateLanguages() {
    SetLanguageText(textButOkay.get(),
                    AllLanguages::Pick(AllLanguages::playBonusButton, Modules::indexLanguage), true);
}

void MessageResultOnline::ButtonOkayClick() {
    Modules::CheckShowAds();
    Modules::UpdateIndexRunTerrain();
    if (Modules::scorePlayer > Modules::totalScore) {
        Modules::totalScore = Modules::scorePlayer;
        Modules::SaveScore();
    }
    Modules::totalCoin += Modules::coinPlayer;
    Modules::SaveCoin();
    gameObject()->SetActive(false);
    races::RemoveResultModel();
    SetActiveIf(Modules::panelTextEffectWinLose.get(), false);
    SetActiveIf(Modules::parentResultOnline.get(), false);
    Modules::autoTapPlay = false;
    engine::SendMessage(Modules::mainPage.get(), "ResetGame");
}
