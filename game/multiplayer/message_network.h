// The race lobby and the room dialog. In the lobby a player names themselves, sees the open rooms of the
// room service, creates a named room or joins one (by name or at random), and looks at the multiplayer
// ranking of the score server. Once in a room, the room dialog shows both players; the room's creator can
// remove the other player or start the race. Both work through the room manager (`NetworkMagnager`).
#pragma once

#include <string>

#include "game/localization/all_languages.h"
#include "platform/scene/scene.h"
#include "platform/ui/ui.h"

/// The lobby dialog (`PageMainGame::networkBox`).
class MessageNetwork : public engine::Behaviour<MessageNetwork> {
public:
    static constexpr int kMaxRooms = 10;         ///< rows of the room list
    static constexpr float kRefreshSeconds = 3;  ///< room-list refresh while the dialog is open
    static constexpr int kRankingRows = 11;      ///< rows of the ranking that the panel shows

    engine::Ref<engine::GameObject> panelNetwork, panelRanking;
    engine::Ref<engine::ui::InputField> inputNamePlay, inputNameRoom;
    engine::Color originColorPlay = engine::Color::White(), originColorRoom = engine::Color::White();
    engine::Ref<engine::GameObject> contentListRoom;  ///< holds the template row "Item"
    engine::Ref<engine::GameObject> contentFullA, loadingTextA;
    engine::Ref<engine::GameObject> contentFullB, loadingTextB;
    engine::Ref<engine::GameObject> quickMessageBox;
    engine::Ref<engine::ui::Text> textContentMessage;
    engine::Ref<engine::GameObject> listTempMultiPlayer;  ///< template row of the ranking
    engine::Vector3 pointListMultiPlayer{0, 0, 0};
    engine::Ref<engine::GameObject> panelTopMultiPlayer;  ///< the built ranking (none yet)
    engine::Ref<engine::GameObject> roomBox;              ///< the room dialog opened once in a room
    bool statusPost = false;
    /// The dialog is open: rooms made or joined now belong to it (not to the quick match).
    bool isOpen = false;

    void CallStart();
    void UpdateRooms();
    bool CheckAndSavePlay();
    bool CheckAndSaveRoom();
    void ReturnColorPlay();
    void ReturnColorRoom();
    void ButtonCreateRoom();
    void ButtonJoinRandom();
    void ButtonJoinSelect(std::string nameRoom);
    void ButtonCloseBox();
    void ButtonNetwork();
    void ButtonRanking();
    void StartLoadRanking();
    void PostDataMultiplayer();
    void ShowQuickMessage(const std::string& messageInput, float timeHide);
    /// One of the lobby's messages in the current language, for a second.
    void ShowQuickMessage(const AllLanguages::Texts& message);
    void HideQuickMessage();

    // -- what the room manager tells the lobby
    void OnCreateRoomFailed();
    void OnJoinRoomFailed();
    void OnRandomJoinFailed();
    /// A room was joined or created from the lobby: the room dialog opens.
    void OnJoinedRoom();
    /// The race starts: the lobby closes without its closing animation.
    void CloseForRace();

    static void RegisterMethods(engine::MethodList<MessageNetwork>& m) {
        m.Add<&MessageNetwork::CallStart>("CallStart")
            .Add<&MessageNetwork::UpdateRooms>("UpdateRooms")
            .Add<&MessageNetwork::ReturnColorPlay>("ReturnColorPlay")
            .Add<&MessageNetwork::ReturnColorRoom>("ReturnColorRoom")
            .Add<&MessageNetwork::ButtonCreateRoom>("ButtonCreateRoom")
            .Add<&MessageNetwork::ButtonJoinRandom>("ButtonJoinRandom")
            .Add<&MessageNetwork::ButtonJoinSelect>("ButtonJoinSelect")
            .Add<&MessageNetwork::ButtonCloseBox>("ButtonCloseBox")
            .Add<&MessageNetwork::ButtonNetwork>("ButtonNetwork")
            .Add<&MessageNetwork::ButtonRanking>("ButtonRanking")
            .Add<&MessageNetwork::PostDataMultiplayer>("PostDataMultiplayer")
            .Add<&MessageNetwork::HideQuickMessage>("HideQuickMessage");
    }

private:
    /// Trims the input's text; an empty one flashes the placeholder red for a second and is refused.
    bool CheckAndSave(engine::ui::InputField* input, std::string& stored, void (*save)(),
                      const char* restore);
    /// The button sound; then whether the player's name is accepted and the lobby is reached.
    bool ReadyToJoin();
    engine::Routine GetDataMultiplayer(int generation);
    void BuildRanking(const std::string& body);
    bool listShown_ = false;
    int rankingGeneration_ = 0;
};

/// One row of the lobby's room list: joins its room through the lobby dialog.
class ButtonRoom : public engine::Behaviour<ButtonRoom> {
public:
    std::string nameRoom = "Room1";
    engine::Ref<engine::GameObject> networkManagerBox;  ///< the lobby dialog

    void ClickButton();

    static void RegisterMethods(engine::MethodList<ButtonRoom>& m) {
        m.Add<&ButtonRoom::ClickButton>("ClickButton");
    }
};

/// The room dialog (`PageMainGame::roomBox`): the room's name and player count, the competitor's name, and
/// the kick and start buttons, usable only on the room's creator's device once the room is full.
class MessageRoom : public engine::Behaviour<MessageRoom> {
public:
    engine::Ref<engine::ui::Text> textTitleMessage, nameCompetitor;
    engine::Ref<engine::GameObject> butKick, butStart;

    void CallStart();
    void ResetDefault();
    void UpdateStatus();
    void ButtonKick();
    void ButtonStart();
    void ButtonClose();

    static void RegisterMethods(engine::MethodList<MessageRoom>& m) {
        m.Add<&MessageRoom::CallStart>("CallStart")
            .Add<&MessageRoom::ResetDefault>("ResetDefault")
            .Add<&MessageRoom::UpdateStatus>("UpdateStatus")
            .Add<&MessageRoom::ButtonKick>("ButtonKick")
            .Add<&MessageRoom::ButtonStart>("ButtonStart")
            .Add<&MessageRoom::ButtonClose>("ButtonClose");
    }
};
