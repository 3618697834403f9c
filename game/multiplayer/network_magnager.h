// Live races between two devices through the room service: the room manager (callbacks, remote calls, the
// player-name list, the start chain), the quick-match dialog, the live picture stream, the rival's panel with
// the race result, the result dialog and the result backdrop's colours.
//
// Nothing of the run is exchanged: each device runs its own run. The devices exchange names, avatars, the
// start signal and small pictures of their views; the device that leaves the room first loses.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/multiplayer/race_services.h"
#include "platform/net/rooms.h"
#include "platform/picture/picture.h"
#include "platform/render/render.h"
#include "platform/scene/scene.h"
#include "platform/ui/ui.h"

class SendViewEnemyNew;
namespace races {
class PictureWorker;
}

namespace races {

/// The items of `listInput` with `charSplit` between them (an empty list gives an empty text).
std::string ImportDataArray(const std::vector<std::string>& listInput, const std::string& charSplit);
/// `dataInput` split at any of the characters of `charSplit`, keeping empty pieces.
std::vector<std::string> ExportDataArray(const std::string& dataInput, const std::string& charSplit);

/// The milestone paid with a race win (after the win was counted): coins, the milestone reached after it,
/// and the milestone's number for the title ("" when nothing is paid).
struct WinMilestone {
    int coins = 0;
    int bonusWin = 0;
    std::string times;
};
WinMilestone MilestoneFor(int totalWin, int bonusWin);

/// Shows a copy of the player's character under `Modules::parentResultOnline` at its origin, waving after a
/// win (`gameWin`) or fallen after a loss, in place of the one shown before.
void ShowResultModel(bool gameWin);
/// Removes the result model (none: nothing happens).
void RemoveResultModel();

}  // namespace races

/// The room manager, one per scene (`Modules::networkManager`): it answers the room service's callbacks,
/// sends and answers the remote calls on its object view (id 1) and starts the race on both devices.
class NetworkMagnager : public engine::Behaviour<NetworkMagnager>, public engine::RoomCallbacks {
public:
    static constexpr int kViewId = 1;

    engine::Ref<engine::GameObject> messageFindBox;                     ///< the quick-match dialog
    engine::Ref<engine::GameObject> messageNetworkBox, messageRoomBox;  ///< the lobby and the room dialog
    engine::Ref<engine::GameObject> tranSyncServer,
        tranSyncClient;                            ///< templates "PreSyncServer", "PreSyncClient"
    engine::Ref<engine::ui::Image> imageShowLive;  ///< where the rival's picture shows
    engine::Ref<engine::GameObject> cameraRender;  ///< draws this player's view for sending
    engine::Ref<SendViewEnemyNew> syncWrite, syncRead;
    int syncWriteView = 0, syncReadView = 0;
    std::shared_ptr<engine::Texture> receiveImage;  ///< the rival's avatar, decoded
    /// Set while the quick match moves from its own room to another one: the reset keeps its dialog.
    bool keepFindBox = false;

    void Awake() override;
    void OnDestroy() override;
    void Update() override;

    void StartGame();
    void KickPlayer();
    void CancelRoom();
    void DisconectNetwork();
    void SyncAvatar();
    void ResetRoom();

    // -- room callbacks
    void OnCreatedRoom() override;
    void OnJoinedRoom() override;
    void OnLeftRoom() override;
    void OnOtherPlayerDisconnected(int actor) override;
    void OnDisconnected() override;
    void OnRandomJoinFailed() override;
    void OnCreateRoomFailed(int code, const std::string& message) override;
    void OnJoinRoomFailed(int code, const std::string& message) override;
    void OnRemoteCall(const engine::RemoteCallInfo& call) override;
    void OnNetworkObjectCreated(const engine::NetworkObjectInfo& object) override;
    void OnNetworkObjectDestroyed(int viewId) override;
    bool OnStateWrite(int viewId, std::vector<std::uint8_t>& value) override;
    void OnStateRead(int viewId, const std::vector<std::uint8_t>& value) override;

    static void RegisterMethods(engine::MethodList<NetworkMagnager>& m) {
        m.Add<&NetworkMagnager::StartGame>("StartGame")
            .Add<&NetworkMagnager::KickPlayer>("KickPlayer")
            .Add<&NetworkMagnager::CancelRoom>("CancelRoom")
            .Add<&NetworkMagnager::DisconectNetwork>("DisconectNetwork")
            .Add<&NetworkMagnager::SyncAvatar>("SyncAvatar")
            .Add<&NetworkMagnager::ResetRoom>("ResetRoom");
    }

private:
    void SendSyncServer();
    void SendSyncClient();
    void SendStartGame();
    /// A copy of the template for a network object; its picture component, or null.
    SendViewEnemyNew* MakeSyncObject(const engine::GameObject* tpl, const std::string& name, int viewId);
    SendViewEnemyNew* FindSync(const std::string& name, int* viewId);
    void StartSync(SendViewEnemyNew* sync, bool writing);
    void DestroySync(engine::Ref<SendViewEnemyNew>& sync, int& viewId, bool own);
    void ShowEnemyAvatar();
    /// Shows the room's players on the room dialog when it is open.
    void UpdateRoomBox();
    /// In a race whose panel shows, the loss (nothing once a result shows).
    void ShowRaceLost();
    std::vector<std::pair<int, engine::Ref<engine::GameObject>>> objects_;  ///< network objects by view id
    int startSignalFrame_ = -1;
};

/// The quick-match dialog: connects, joins an open room or makes one, waits, counts down and starts.
class MessageFindOpponent : public engine::Behaviour<MessageFindOpponent> {
public:
    engine::Ref<engine::ui::Image> myAvatar, enemyAvatar;
    engine::Ref<engine::GameObject> iconLoading;
    engine::Ref<engine::ui::Text> numLoading;
    bool randomRoom = false;
    int countTime = 3;
    bool isClose = true;

    void CallStart();
    void CheckRooms();
    void RunCountTime();
    void UpdateAvatarEnemy();
    void ButtonCloseBox();
    /// Leaves the quick match for the lobby of named rooms.
    void ButtonLobby();

    static void RegisterMethods(engine::MethodList<MessageFindOpponent>& m) {
        m.Add<&MessageFindOpponent::CallStart>("CallStart")
            .Add<&MessageFindOpponent::CheckRooms>("CheckRooms")
            .Add<&MessageFindOpponent::RunCountTime>("RunCountTime")
            .Add<&MessageFindOpponent::UpdateAvatarEnemy>("UpdateAvatarEnemy")
            .Add<&MessageFindOpponent::ButtonCloseBox>("ButtonCloseBox")
            .Add<&MessageFindOpponent::ButtonLobby>("ButtonLobby");
    }

private:
    /// Alone in a room of its own while another open room is listed: the room of the lower name keeps its
    /// master, the other master leaves and joins again, so two devices whose random joins failed together
    /// still meet.
    bool MoveToOtherRoom();
};

/// One of the two capture objects: the writer draws this player's view small, encodes it and streams it; the
/// reader decodes the rival's pictures and shows them.
///
/// A capture is spread over frames so that the game thread never waits for the GPU or the encoder: the
/// capture call draws the view into `myRender` (at `kSupersample` times the picture's size, only as far as
/// `farClipPlane` of the capture camera); a later frame, once that drawing is done, reads the pixels and
/// hands them to the encoder thread, which averages them down to the picture's size and encodes them; the
/// frame after that takes the picture for sending.
class SendViewEnemyNew : public engine::Behaviour<SendViewEnemyNew> {
public:
    static constexpr int kSupersample = 2;          ///< `myRender` is this many times the picture's size
    static constexpr std::size_t kMaxBytes = 2048;  ///< largest picture sent
    engine::TexturePtr myRender;                    ///< what `NetworkMagnager::cameraRender` draws into
    engine::Ref<engine::ui::Image> myImage;
    engine::Ref<engine::Camera> camera;  ///< the camera that draws `myRender`
    int widthImage = 60;
    int heighImage = 80;
    bool isWriting = true;
    int maxPing = 500;
    std::vector<std::uint8_t> byteImage;
    bool statusSend = false;
    engine::ui::Rect rectImage;

    void CallStart();
    void UpdateSendImage();
    void Update() override;
    /// Takes the picture handed over this frame if the encoder is done already, so that it goes with the
    /// next state update.
    void LateUpdate() override;
    /// State stream: the writer's value for this update (false: none).
    bool WriteState(std::vector<std::uint8_t>& value);
    /// State stream: one value of the rival's writer.
    void ReadState(const std::vector<std::uint8_t>& value);

    static void RegisterMethods(engine::MethodList<SendViewEnemyNew>& m) {
        m.Add<&SendViewEnemyNew::CallStart>("CallStart")
            .Add<&SendViewEnemyNew::UpdateSendImage>("UpdateSendImage");
    }

    /// The picture of a drawn view: `pixels` averaged down over blocks of `factor` × `factor` pixels to
    /// `width` × `height`, from its top-left corner.
    static engine::Picture Downsample(const engine::Image& pixels, int factor, int width, int height);
    /// The same into `out`, whose size and buffer are kept.
    static void Downsample(const engine::Image& pixels, int factor, engine::Picture& out);
    /// The picture as a JPEG at quality 75 of at most `kMaxBytes` bytes: smoothed once more when the first
    /// try is too large; nothing when even that is.
    static std::optional<std::vector<std::uint8_t>> EncodePicture(const engine::Picture& picture);

    /// Draws the capture camera once, so that the race's first capture does not set up its target.
    static void Prepare(engine::Camera& cam);

private:
    /// Counts a picture the encoder finished and makes it the next one sent.
    void TakeEncoded();

    std::shared_ptr<engine::Texture> receiveTexture_;
    std::uint64_t lastHash_ = 0;
    bool reading_ = false;            ///< a capture was drawn and waits to be read back
    races::PictureCost captureCost_;  ///< game-thread time of the capture under way
    engine::Image pixels_;            ///< the read-back view, swapped with the encoder's buffer
    std::shared_ptr<races::PictureWorker> encoder_;  ///< the writer's, made at its start
};

/// The rival's panel during a race (`Modules::panelViewEnemy`): the rival's picture and avatar, then the
/// result.
class RunEffectViewEnemy : public engine::Behaviour<RunEffectViewEnemy> {
public:
    engine::Ref<engine::ui::Text> textMessage;
    engine::Color colorWin{0, 1, 0, 1};
    engine::Color colorLose{1, 0, 0, 1};
    engine::Ref<engine::ui::Image> avatarEnemy, imageCheck;
    engine::Ref<engine::GameObject> imageLoading;
    bool statusRun = false;
    bool mesWin = true;
    std::string stringTitle;
    int bonusCoins = 0;
    float timeEffect = 1.5f;  ///< seconds the result shows on the panel before the result screen

    void ResetView();
    void StartView(bool gameWin);
    void HideEffect();

    static void RegisterMethods(engine::MethodList<RunEffectViewEnemy>& m) {
        m.Add<&RunEffectViewEnemy::ResetView>("ResetView")
            .Add<&RunEffectViewEnemy::StartView>("StartView")
            .Add<&RunEffectViewEnemy::HideEffect>("HideEffect");
    }
};

/// The race's result dialog (`Modules::resultOnlineBox`).
class MessageResultOnline : public engine::Behaviour<MessageResultOnline> {
public:
    engine::Ref<engine::ui::Text> textButOkay;

    void ShowMessageBox();
    void ButtonOkayClick();
    void UpdateLanguages();

    static void RegisterMethods(engine::MethodList<MessageResultOnline>& m) {
        m.Add<&MessageResultOnline::ShowMessageBox>("ShowMessageBox")
            .Add<&MessageResultOnline::ButtonOkayClick>("ButtonOkayClick")
            .Add<&MessageResultOnline::UpdateLanguages>("UpdateLanguages");
    }
};
