// The room service for runs without a network: it never connects.
#include "platform/net/rooms.h"

namespace engine {
namespace {

// Connect raises a flag and the next Poll turns it into one OnDisconnected, so a caller sees an
// accepted attempt that later fails through its callbacks. The other calls hold no state and
// answer as an offline service would.
class NullRoomService final : public RoomService {
public:
    void SetCallbacks(RoomCallbacks* callbacks) override { callbacks_ = callbacks; }
    void Poll() override {
        if (!disconnectPending_) return;
        // Cleared before the callback runs, so a Connect made inside OnDisconnected is accepted
        // and reported by the following Poll.
        disconnectPending_ = false;
        if (callbacks_) callbacks_->OnDisconnected();
    }
    bool Connect(std::string_view) override {
        // Refuses a second attempt until Poll has reported the first, which keeps it to one
        // callback per accepted Connect.
        if (disconnectPending_) return false;
        disconnectPending_ = true;
        return true;
    }
    bool Disconnect() override { return false; }
    bool IsConnected() const override { return false; }
    bool IsInLobby() const override { return false; }
    bool IsInRoom() const override { return false; }
    // Refers to a member that stays empty, so the reference is good for as long as the service
    // lives.
    const std::vector<RoomInfo>& GetRoomList() const override { return rooms_; }
    bool CreateRoom(std::string_view, int) override { return false; }
    bool JoinRoom(std::string_view) override { return false; }
    bool JoinRandomRoom() override { return false; }
    bool LeaveRoom() override { return false; }
    bool IsMasterClient() const override { return false; }
    std::string RoomName() const override { return {}; }
    int PlayerCount() const override { return 0; }
    int MaxPlayers() const override { return 0; }
    int LocalActor() const override { return 0; }
    bool IsRoomClosed() const override { return false; }
    bool SetRoomClosed() override { return false; }
    int GetPing() const override { return -1; }
    int CreateNetworkObject(std::string_view) override { return 0; }
    bool DestroyNetworkObject(int) override { return false; }
    const std::vector<NetworkObjectInfo>& GetNetworkObjects() const override { return objects_; }
    bool RemoteCall(int, std::string_view, RoomTarget, std::vector<RoomArg>) override { return false; }

private:
    // Not owned: it must outlive its use by Poll or be replaced through SetCallbacks. When null,
    // Poll still uses up the pending attempt.
    RoomCallbacks* callbacks_ = nullptr;
    bool disconnectPending_ = false;
    std::vector<RoomInfo> rooms_;
    std::vector<NetworkObjectInfo> objects_;
};

}  // namespace

std::unique_ptr<RoomService> MakeNullRoomService() {
    return std::make_unique<NullRoomService>();
}

}  // namespace engine
