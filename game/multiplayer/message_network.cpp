#include "game/multiplayer/message_network.h"

#include "game/core/modules.h"
#include "game/core/ui_access.h"
#include "game/localization/all_languages.h"
#include "game/multiplayer/network_magnager.h"
#include "game/multiplayer/race_services.h"
#include "game/online/load_list_enemy.h"
#include "game/online/online_services.h"
#include "game/online/score_protocol.h"
#include "platform/log/log.h"

using engine::GameObject;

namespace {

const AllLanguages::Texts& kRoomNameTaken = AllLanguages::lobbyNameTaken;
const AllLanguages::Texts& kNoRoomFound = AllLanguages::lobbyNoRoom;
const AllLanguages::Texts& kRoomStarted = AllLanguages::lobbyRaceStarted;
const AllLanguages::Texts& kNotConnected = AllLanguages::lobbyNotConnected;
constexpr engine::Color kRefusedColor{1, 0, 0, 1};

void SetActiveIf(GameObject* o, bool active) {
    if (o) o->SetActive(active);
}

/// Places a copy of a list's template row (anchored at the list's top) as the list's `index`th row.
void PlaceRow(GameObject& row, int index) {
    if (auto* rt = row.GetComponent<engine::ui::RectTransform>()) {
        const float step = rt->sizeDelta().y + 4;
        rt->SetAnchoredPosition({0, -step * static_cast<float>(index)});
    }
}

void SetChildText(engine::Transform& parent, const char* child, const std::string& text) {
    if (engine::Transform* t = parent.Find(child))
        if (auto* label = t->gameObject()->GetComponent<engine::ui::Text>()) label->SetText(text);
}

engine::ui::Graphic* Placeholder(engine::ui::InputField* input) {
    return input ? input->placeholder.get() : nullptr;
}

std::string Trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    const size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

}  // namespace

// ------------------------------------------------------------------------------------------------- lobby

void MessageNetwork::CallStart() {
    engine::RoomService& rooms = races::Service();
    if (!rooms.IsConnected()) rooms.Connect(races::kGameVersion);
    isOpen = true;
    if (auto* input = inputNamePlay.get()) input->SetText(Modules::namePlayOnline);
    if (auto* input = inputNameRoom.get()) input->SetText(Modules::nameRoomOnline);
    if (auto* p = Placeholder(inputNamePlay.get())) originColorPlay = p->color;
    if (auto* p = Placeholder(inputNameRoom.get())) originColorRoom = p->color;
    SetActiveIf(panelNetwork.get(), true);
    SetActiveIf(panelRanking.get(), false);
    SetActiveIf(contentFullA.get(), false);
    SetActiveIf(loadingTextA.get(), true);
    SetActiveIf(quickMessageBox.get(), false);
    listShown_ = false;
    CancelInvoke("UpdateRooms");
    UpdateRooms();
    InvokeRepeating("UpdateRooms", kRefreshSeconds, kRefreshSeconds);
}

void MessageNetwork::UpdateRooms() {
    engine::RoomService& rooms = races::Service();
    if (!rooms.IsConnected()) return;
    if (!listShown_) {
        SetActiveIf(loadingTextA.get(), false);
        SetActiveIf(contentFullA.get(), true);
        listShown_ = true;
    }
    if (rooms.IsInRoom()) return;
    GameObject* content = contentListRoom.get();
    if (!content) return;
    engine::Transform* item = content->transform().Find("Item");
    if (!item) return;
    std::vector<GameObject*> old;
    for (engine::Transform* child : content->transform().Children())
        if (child != item) old.push_back(child->gameObject());
    for (GameObject* o : old) world().Destroy(o);
    item->gameObject()->SetActive(true);
    int shown = 0;
    for (const engine::RoomInfo& room : rooms.GetRoomList()) {
        if (shown++ == kMaxRooms) break;
        GameObject* row = world().Instantiate(item->gameObject(), &content->transform());
        row->name = "Room";
        PlaceRow(*row, shown - 1);
        SetChildText(row->transform(), "Member",
                     std::to_string(room.playerCount) + "/" + std::to_string(room.maxPlayers));
        SetChildText(row->transform(), "Name", room.name);
        if (auto* button = row->GetComponent<ButtonRoom>()) {
            button->nameRoom = room.name;
            button->networkManagerBox = gameObject();
        }
    }
    item->gameObject()->SetActive(false);
}

bool MessageNetwork::CheckAndSave(engine::ui::InputField* input, std::string& stored, void (*save)(),
                                  const char* restore) {
    const std::string name = Trimmed(input ? input->text() : std::string());
    if (name.empty()) {
        if (auto* p = Placeholder(input)) p->color = kRefusedColor;
        CancelInvoke(restore);
        Invoke(restore, 1);
        return false;
    }
    stored = name;
    save();
    return true;
}

bool MessageNetwork::CheckAndSavePlay() {
    return CheckAndSave(inputNamePlay.get(), Modules::namePlayOnline, &Modules::SaveNetworkNamePlay,
                        "ReturnColorPlay");
}

bool MessageNetwork::CheckAndSaveRoom() {
    return CheckAndSave(inputNameRoom.get(), Modules::nameRoomOnline, &Modules::SaveNetworkNameRoom,
                        "ReturnColorRoom");
}

void MessageNetwork::ReturnColorPlay() {
    if (auto* p = Placeholder(inputNamePlay.get())) p->color = originColorPlay;
}

void MessageNetwork::ReturnColorRoom() {
    if (auto* p = Placeholder(inputNameRoom.get())) p->color = originColorRoom;
}

void MessageNetwork::ButtonCreateRoom() {
    Modules::PlayAudioClipFree(Modules::audioButton, false);
    // Both inputs are checked, so that both flash when both are empty.
    const bool play = CheckAndSavePlay();
    const bool room = CheckAndSaveRoom();
    if (!play || !room) return;
    engine::RoomService& rooms = races::Service();
    if (!rooms.IsInLobby()) {
        ShowQuickMessage(kNotConnected);
        return;
    }
    // The room is named as typed; the stored name is the trimmed one.
    const std::string typed = inputNameRoom ? inputNameRoom->text() : Modules::nameRoomOnline;
    if (!rooms.CreateRoom(typed, 2)) ShowQuickMessage(kRoomNameTaken);
}

bool MessageNetwork::ReadyToJoin() {
    Modules::PlayAudioClipFree(Modules::audioButton, false);
    if (!CheckAndSavePlay()) return false;
    if (races::Service().IsInLobby()) return true;
    ShowQuickMessage(kNotConnected);
    return false;
}

void MessageNetwork::ButtonJoinRandom() {
    if (ReadyToJoin() && !races::Service().JoinRandomRoom()) ShowQuickMessage(kNoRoomFound);
}

void MessageNetwork::ButtonJoinSelect(std::string nameRoom) {
    if (ReadyToJoin() && !races::Service().JoinRoom(nameRoom)) ShowQuickMessage(kRoomStarted);
}

void MessageNetwork::OnCreateRoomFailed() {
    ShowQuickMessage(kRoomNameTaken);
}

void MessageNetwork::OnJoinRoomFailed() {
    ShowQuickMessage(kRoomStarted);
}

void MessageNetwork::OnRandomJoinFailed() {
    ShowQuickMessage(kNoRoomFound);
}

void MessageNetwork::OnJoinedRoom() {
    GameObject* box = roomBox.get();
    if (!box) return;
    box->SetActive(true);
    box->SendMessage("CallStart");
    ui_access::SetTrigger(box, "TriOpen");
}

void MessageNetwork::ShowQuickMessage(const std::string& messageInput, float timeHide) {
    CancelInvoke("HideQuickMessage");
    SetActiveIf(quickMessageBox.get(), true);
    SetLanguageText(textContentMessage.get(), messageInput, false);
    Invoke("HideQuickMessage", timeHide);
}

void MessageNetwork::ShowQuickMessage(const AllLanguages::Texts& message) {
    ShowQuickMessage(AllLanguages::Pick(message, Modules::indexLanguage), 1);
}

void MessageNetwork::HideQuickMessage() {
    SetActiveIf(quickMessageBox.get(), false);
}

void MessageNetwork::ButtonCloseBox() {
    CancelInvoke("UpdateRooms");
    CancelInvoke("HideQuickMessage");
    CancelInvoke("PostDataMultiplayer");
    ++rankingGeneration_;
    HideQuickMessage();
    isOpen = false;
    ui_access::SetTrigger(gameObject(), "TriClose");
    Modules::PlayAudioClipFree(Modules::audioButton, false);
}

void MessageNetwork::CloseForRace() {
    CancelInvoke();
    ++rankingGeneration_;
    isOpen = false;
    gameObject()->SetActive(false);
}

void MessageNetwork::ButtonNetwork() {
    Modules::PlayAudioClipFree(Modules::audioButton, false);
    CancelInvoke("PostDataMultiplayer");
    ++rankingGeneration_;
    SetActiveIf(panelRanking.get(), false);
    SetActiveIf(panelNetwork.get(), true);
}

void MessageNetwork::ButtonRanking() {
    Modules::PlayAudioClipFree(Modules::audioButton, false);
    SetActiveIf(panelNetwork.get(), false);
    SetActiveIf(panelRanking.get(), true);
    SetActiveIf(contentFullB.get(), false);
    SetActiveIf(loadingTextB.get(), true);
    StartLoadRanking();
}

void MessageNetwork::StartLoadRanking() {
    statusPost = false;
    const int generation = ++rankingGeneration_;
    StartCoroutine([](MessageNetwork* self, int generation) -> engine::Routine {
        bool acknowledged = false;
        co_await online::PostScoreExchange(&acknowledged);
        if (generation == self->rankingGeneration_) self->statusPost = true;
    }(this, generation));
    CancelInvoke("PostDataMultiplayer");
    InvokeRepeating("PostDataMultiplayer", 1, 1);
}

void MessageNetwork::PostDataMultiplayer() {
    if (!statusPost) return;
    statusPost = false;
    CancelInvoke("PostDataMultiplayer");
    StartCoroutine(GetDataMultiplayer(rankingGeneration_));
}

engine::Routine MessageNetwork::GetDataMultiplayer(int generation) {
    auto request =
        online::Services::Http().PostForm(Modules::linkGetDataMultiplayer, score_protocol::TopListFields());
    std::string body;
    co_await online::Exchange(request, &body);
    if (generation != rankingGeneration_) co_return;
    BuildRanking(body);
}

void MessageNetwork::BuildRanking(const std::string& body) {
    const std::vector<score_protocol::ListRow> rows = score_protocol::ParseList(body);
    GameObject* tpl = listTempMultiPlayer.get();
    GameObject* content = contentFullB.get();
    if (rows.empty() || !tpl || !content) return;  // the loading notice stays
    if (GameObject* old = panelTopMultiPlayer.get()) world().Destroy(old);
    GameObject* list = world().Instantiate(tpl, &content->transform());
    list->name = "ListMultiPlayer";
    list->transform().SetLocalPosition(pointListMultiPlayer);
    list->SetActive(true);
    panelTopMultiPlayer = list;
    engine::Transform* item = list->transform().FindDeep("Item");
    if (!item) return;
    int index = 0;
    for (const score_protocol::ListRow& row : rows) {
        if (index == kRankingRows) break;
        GameObject* copy = world().Instantiate(item->gameObject(), item->Parent());
        copy->name = "Row";
        PlaceRow(*copy, index++);
        SetChildText(copy->transform(), "Index", std::to_string(row.line + 1));
        SetChildText(copy->transform(), "Name", row.name);
        SetChildText(copy->transform(), "Score", row.score);
        if (engine::Transform* avatar = copy->transform().Find("Avatar"))
            StartCoroutine(online::LoadAvatarInto(row.avatar, avatar->gameObject()));
    }
    item->gameObject()->SetActive(false);
    SetActiveIf(loadingTextB.get(), false);
    content->SetActive(true);
}

void ButtonRoom::ClickButton() {
    engine::SendMessage(networkManagerBox.get(), "ButtonJoinSelect", nameRoom);
}

// ------------------------------------------------------------------------------------------- room dialog

void MessageRoom::CallStart() {
    ResetDefault();
    UpdateStatus();
}

void MessageRoom::ResetDefault() {
    if (auto* title = textTitleMessage.get()) title->SetText(races::Service().RoomName() + " (1/2)");
    SetLanguageText(nameCompetitor.get(),
                    AllLanguages::Pick(AllLanguages::lobbyCompetitor, Modules::indexLanguage), false);
    engine::SendMessage(butKick.get(), "Disable");
    engine::SendMessage(butStart.get(), "Disable");
}

void MessageRoom::UpdateStatus() {
    const std::vector<std::string>& names = Modules::listNamePlayer;
    if (names.size() < 2) {
        ResetDefault();
        return;
    }
    engine::RoomService& rooms = races::Service();
    if (auto* title = textTitleMessage.get()) title->SetText(rooms.RoomName() + " (2/2)");
    const bool master = rooms.IsMasterClient();
    if (auto* competitor = nameCompetitor.get()) competitor->SetText(master ? names[1] : names[0]);
    engine::SendMessage(butKick.get(), master ? "Enable" : "Disable");
    engine::SendMessage(butStart.get(), master ? "Enable" : "Disable");
}

void MessageRoom::ButtonKick() {
    Modules::PlayAudioClipFree(Modules::audioButton, false);
    engine::SendMessage(Modules::networkManager.get(), "KickPlayer");
}

void MessageRoom::ButtonStart() {
    engine::SendMessage(Modules::networkManager.get(), "StartGame");
}

void MessageRoom::ButtonClose() {
    Modules::PlayAudioClipFree(Modules::audioButton, false);
    engine::SendMessage(Modules::networkManager.get(), "CancelRoom");
    ui_access::SetTrigger(gameObject(), "TriClose");
}
