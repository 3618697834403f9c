// The real-time room service's client kit: connection with a game version, the lobby's room list, rooms
// of two players with a master client, remote calls by name on object views, network objects with a
// byte-array state stream, ping.
//
// Threads: every call and every callback is on the game thread. The kit's own socket thread does the
// network work and hands its results over through a queue that Poll() empties, once per frame; frames for
// a joined room are written by the calling game thread straight to the non-blocking socket, and only what
// the socket cannot take at once is left to the socket thread. No call blocks; a server that is gone or
// never answers ends in OnDisconnected.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace engine {

struct RoomSettings {
    std::string host = "127.0.0.1";  ///< the room service's address (name or IP)
    std::uint16_t port = 2567;       ///< its HTTP + WebSocket port
    float stateUpdateRate = 10.0f;   ///< state-stream updates per second (OnStateWrite calls per object)
    float pingInterval = 1.0f;       ///< seconds between ping measurements
    float connectTimeout = 5.0f;     ///< seconds for one matchmaking request or socket opening
    float silenceTimeout =
        6.0f;  ///< seconds without any frame from the server before the link counts as dead
    std::size_t maxMessageBytes = 64 * 1024;  ///< largest frame the service accepts; larger sends are refused
    std::function<void(std::string_view)> log;  ///< short log lines; the engine log when empty
};

/// Who receives a remote call.
enum class RoomTarget : std::uint8_t { MasterClient = 0, Others = 1, All = 2 };

/// An argument of a remote call: text or a byte array.
using RoomArg = std::variant<std::string, std::vector<std::uint8_t>>;

/// A room as the lobby lists it (only open rooms with a free seat of the own game version are listed).
struct RoomInfo {
    std::string name;
    int playerCount = 0;
    int maxPlayers = 0;
};

struct RemoteCallInfo {
    int viewId = 0;
    std::string method;
    std::vector<RoomArg> args;
    int senderActor = 0;          ///< the sender as the server saw it (cannot be forged by a client)
    bool senderIsMaster = false;  ///< the sender was the room's master client when the call arrived
    bool senderIsLocal = false;   ///< this device sent it (calls to all, or to the master from the master)
};

struct NetworkObjectInfo {
    int viewId = 0;
    std::string templateName;  ///< e.g. "PreSyncServer"
    std::string name;          ///< the template name with "(Clone)" behind it
    int ownerActor = 0;
    bool isMine = false;
};

/// The game's handlers; each has an empty default. Called from Poll() only.
class RoomCallbacks {
public:
    virtual ~RoomCallbacks() = default;
    virtual void OnConnectedToMaster() {}
    virtual void OnJoinedLobby() {}
    virtual void OnRoomListUpdate() {}
    virtual void OnCreatedRoom() {}  ///< followed by OnJoinedRoom
    virtual void OnCreateRoomFailed(int /*code*/, const std::string& /*message*/) {}
    virtual void OnJoinedRoom() {}
    virtual void OnJoinRoomFailed(int /*code*/, const std::string& /*message*/) {}
    virtual void OnRandomJoinFailed() {}
    /// After LeaveRoom, Disconnect while in a room, or when the service ended the room for this player.
    virtual void OnLeftRoom() {}
    virtual void OnPlayerEnteredRoom(int /*actor*/) {}
    /// The other player left the room or its connection dropped.
    virtual void OnOtherPlayerDisconnected(int /*actor*/) {}
    virtual void OnMasterClientSwitched(int /*actor*/) {}
    /// The connection to the service ended: asked for, lost, or never made. Any room is gone with it.
    virtual void OnDisconnected() {}
    virtual void OnRemoteCall(const RemoteCallInfo& /*call*/) {}
    /// The service did not pass on a call of this player (`what` is the method or operation name).
    virtual void OnCallRefused(const std::string& /*what*/, const std::string& /*reason*/) {}
    /// An object made by the other player (own objects are returned by CreateNetworkObject).
    virtual void OnNetworkObjectCreated(const NetworkObjectInfo& /*object*/) {}
    virtual void OnNetworkObjectDestroyed(int /*viewId*/) {}
    /// For each own object at every state update: put one value into `value` and return true, or write
    /// nothing and return false.
    virtual bool OnStateWrite(int /*viewId*/, std::vector<std::uint8_t>& /*value*/) { return false; }
    /// One value of the other player's object, in the order written.
    virtual void OnStateRead(int /*viewId*/, const std::vector<std::uint8_t>& /*value*/) {}
};

/// The room service as the game uses it. Requests return at once: true when the request was accepted
/// (it is then answered by a callback), false when it cannot be made now.
class RoomService {
public:
    virtual ~RoomService() = default;

    virtual void SetCallbacks(RoomCallbacks* callbacks) = 0;  ///< not owned; nullptr for none
    /// Runs the callbacks of everything that arrived since the last call; call once per frame.
    virtual void Poll() = 0;

    /// Connects and joins the default lobby in the background; only devices of the same version meet.
    virtual bool Connect(std::string_view gameVersion) = 0;
    virtual bool Disconnect() = 0;
    virtual bool IsConnected() const = 0;
    virtual bool IsInLobby() const = 0;  ///< connected, lobby joined, and not in a room
    virtual bool IsInRoom() const = 0;

    virtual const std::vector<RoomInfo>& GetRoomList() const = 0;
    /// An empty name lets the service name the room. Refused at once when the name is already listed.
    virtual bool CreateRoom(std::string_view name, int maxPlayers = 2) = 0;
    virtual bool JoinRoom(std::string_view name) = 0;
    virtual bool JoinRandomRoom() = 0;
    virtual bool LeaveRoom() = 0;

    virtual bool IsMasterClient() const = 0;
    virtual std::string RoomName() const = 0;
    virtual int PlayerCount() const = 0;
    virtual int MaxPlayers() const = 0;
    virtual int LocalActor() const = 0;  ///< this player's number in the room, 0 when in none
    virtual bool IsRoomClosed() const = 0;
    /// Closes the room to new players (master client only; the service refuses it from anyone else).
    virtual bool SetRoomClosed() = 0;

    virtual int GetPing() const = 0;  ///< last round trip in milliseconds, -1 before the first

    /// Creates an object from a template name on both devices; returns its view id, 0 on refusal.
    virtual int CreateNetworkObject(std::string_view templateName) = 0;
    virtual bool DestroyNetworkObject(int viewId) = 0;
    virtual const std::vector<NetworkObjectInfo>& GetNetworkObjects() const = 0;

    /// A call by name on an object view, delivered in order with its arguments.
    virtual bool RemoteCall(int viewId, std::string_view method, RoomTarget target,
                            std::vector<RoomArg> args = {}) = 0;
};

/// The kit on the Colyseus room service (WebSocket + msgpack).
std::unique_ptr<RoomService> MakeRoomClient(RoomSettings settings = {});
/// A service that never connects: Connect is answered by OnDisconnected. For runs without a network.
std::unique_ptr<RoomService> MakeNullRoomService();

}  // namespace engine
