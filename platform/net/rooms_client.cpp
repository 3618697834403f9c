// The room client kit on the Colyseus room service. Two halves share one queue:
// - the socket half runs on the kit's own thread (an io_context): matchmaking POSTs, the lobby and room
//   WebSockets, frame decoding; it only ever pushes events;
// - the game half runs on the game thread: requests post work to the socket thread, Poll() takes the
//   events, updates the state the game reads and runs the callbacks. Frames for a joined room (calls,
//   states, objects) are written by the game thread itself through the room socket (roomSend_), so a send
//   does not wait for the socket thread to wake.
#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_set>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <msgpack.hpp>
#include <nlohmann/json.hpp>

#include "platform/log/log.h"
#include "platform/net/detail/rooms_lobby.h"
#include "platform/net/detail/rooms_msgpack.h"
#include "platform/net/detail/rooms_socket.h"
#include "platform/net/detail/rooms_text.h"
#include "platform/net/detail/rooms_wire.h"
#include "platform/net/rooms.h"

namespace engine {
namespace {

namespace asio = boost::asio;
using Clock = std::chrono::steady_clock;
using roomwire::Bytes;
using roomwire::ByteView;
using Json = nlohmann::json;

// Size of the block of view ids one actor may hand out: actor 2 uses 2001 to 2999. Each device
// numbers its own objects without asking the service first, so the blocks of two actors must not
// overlap.
constexpr int kViewsPerActor = 1000;
constexpr const char* kLobbyRoom = "lobby";
// This name goes into the lobby filter, the matchmaking path and the check of each lobby listing,
// so the three stay in step.
constexpr const char* kRaceRoom = "race";

// Converts seconds to whole milliseconds, cutting off fractions: 0.25 gives 250. Zero and negative
// settings become 1 ms, so a timer that re-arms itself, such as the ping timer, still waits
// between rounds.
std::chrono::milliseconds Millis(float seconds) {
    return std::chrono::milliseconds(static_cast<long long>(std::max(0.001f, seconds) * 1000.0f));
}

// --- reading msgpack values defensively --------------------------------------------------------

using roommsg::AsBool;
using roommsg::AsInt;
using roommsg::AsString;
using roommsg::At;
using roommsg::Unpack;

// Maps the two msgpack kinds a RoomArg can hold, text and byte array. Anything else, including nil
// and numbers, gives std::nullopt, and IoRoomMessage then drops the whole call rather than pass on
// a shortened argument list.
std::optional<RoomArg> AsArg(const msgpack::object& o) {
    if (o.type == msgpack::type::STR) return RoomArg{std::string(o.via.str.ptr, o.via.str.size)};
    if (o.type == msgpack::type::BIN) {
        const auto* p = reinterpret_cast<const std::uint8_t*>(o.via.bin.ptr);
        return RoomArg{std::vector<std::uint8_t>(p, p + o.via.bin.size)};
    }
    return std::nullopt;
}

// --- events from the socket thread -------------------------------------------------------------

struct RoomSnapshot {
    // The room's state as its welcome message gave it. It travels inside one event, so the game
    // thread takes over name, actors and objects in a single step and does not see a half-filled
    // room.
    std::string name;
    int actor = 0;
    int master = 0;
    int maxPlayers = 0;
    bool closed = false;
    std::vector<int> players;
    // isMine stays false on these entries: the snapshot describes what existed before this player
    // entered.
    std::vector<NetworkObjectInfo> objects;
};

struct Event {
    // What happened, and thereby which of the fields below carry data; the rest keep their
    // defaults. The socket thread fills an event and Apply consumes it in the order of arrival.
    enum class Kind {
        Log,
        Connected,
        RoomList,
        Entered,
        CreateFailed,
        JoinFailed,
        RandomJoinFailed,
        LeftRoom,
        Disconnected,
        PlayerJoined,
        PlayerLeft,
        MasterSwitched,
        Closed,
        Call,
        Refused,
        ObjectCreated,
        ObjectDestroyed,
        State,
    };
    Kind kind = Kind::Log;
    // An actor number, a view id or an error code, depending on the kind.
    int number = 0;
    // For Entered: the room was created by this player's request, so OnCreatedRoom comes before
    // OnJoinedRoom.
    bool flag = false;
    std::string text;
    // The reason, for Refused; `text` then holds the name of the method or operation.
    std::string text2;
    std::vector<RoomInfo> rooms;
    // The names of all rooms kept from the lobby, full and locked ones included, while `rooms`
    // holds just those that can be joined. CreateRoom needs the wider set to spot a name that is
    // taken.
    std::vector<std::string> names;
    RoomSnapshot room;
    RemoteCallInfo call;
    NetworkObjectInfo object;
    std::vector<std::uint8_t> bytes;
};

struct Reservation {
    std::string sessionId;
    std::string roomId;
    std::string processId;
    roomsocket::Endpoint endpoint;
};

std::optional<Reservation> ParseReservation(const std::string& body, const roomsocket::Endpoint& fallback) {
    // The third argument turns exceptions off, so a body that is not JSON comes back as a
    // discarded value.
    const Json json = Json::parse(body, nullptr, false);
    if (json.is_discarded() || !json.is_object()) return std::nullopt;
    Reservation r;
    // A missing key and a value that is not text both read as an empty string, so the checks below
    // handle the two cases alike.
    auto text = [&](const char* key) -> std::string {
        auto it = json.find(key);
        return (it != json.end() && it->is_string()) ? it->get<std::string>() : std::string();
    };
    r.sessionId = text("sessionId");
    r.roomId = text("roomId");
    r.processId = text("processId");
    // These go into the socket's path and query: only the engine's id alphabet is let through.
    if (!roomtext::IsIdToken(r.sessionId) || !roomtext::IsIdToken(r.roomId) ||
        !roomtext::IsIdToken(r.processId)) {
        return std::nullopt;
    }
    const std::string address = text("publicAddress");
    // Without a public address the socket goes to the endpoint the request was sent to. With one,
    // the room may live on another host, and the fallback's port is handed to the parser along
    // with the address.
    r.endpoint = address.empty() ? fallback : roomsocket::ParseAddress(address, fallback.port);
    if (r.endpoint.host.empty()) return std::nullopt;
    return r;
}

// Returns a code and a text for the failure callbacks. Status 0 stands for a request that got no
// HTTP answer, and then the transport's own error text is used. Otherwise the text is the body's
// "error" member or, without one, the status itself, such as "HTTP 503".
std::pair<int, std::string> ParseHttpError(const roomsocket::HttpResult& result) {
    if (result.status == 0) return {0, result.error};
    const Json json = Json::parse(result.body, nullptr, false);
    std::string message;
    if (!json.is_discarded() && json.is_object()) {
        if (auto it = json.find("error"); it != json.end() && it->is_string())
            message = it->get<std::string>();
    }
    if (message.empty()) message = "HTTP " + std::to_string(result.status);
    return {result.status, message};
}

std::string DumpJson(const Json& json) {
    // By default the library throws on text that is not valid UTF-8. The replace handler writes
    // the replacement character instead, so building a request body does not throw for that reason
    // on the game thread.
    return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// --- the kit -----------------------------------------------------------------------------------

class RoomClient final : public RoomService {
public:
    // The timers and the work guard are built on io_, so io_ is declared before them; members are
    // initialised in declaration order and destroyed in reverse.
    explicit RoomClient(RoomSettings settings)
        : settings_(std::move(settings)),
          work_(asio::make_work_guard(io_)),
          pingTimer_(io_),
          leaveTimer_(io_),
          connectTimer_(io_),
          requestTimer_(io_) {
        defaultEndpoint_ = {settings_.host, std::to_string(settings_.port)};
        // Started last, when every member exists and the default endpoint is set, because the
        // thread may use them from its first handler on.
        thread_ = std::thread([this] { io_.run(); });
    }

    ~RoomClient() override {
        asio::post(io_, [this] {
            pingTimer_.cancel();
            leaveTimer_.cancel();
            connectTimer_.cancel();
            requestTimer_.cancel();
            IoSetRoomSend(nullptr);
            if (room_) room_->Abort();
            if (lobby_) lobby_->Abort();
            room_.reset();
            lobby_.reset();
            work_.reset();
            io_.stop();
        });
        thread_.join();
    }

    void SetCallbacks(RoomCallbacks* callbacks) override { callbacks_ = callbacks; }

    // ---- game thread: requests ----

    bool Connect(std::string_view gameVersion) override {
        // connected_ stays true until Poll has handled the Disconnected event, so a Connect right
        // after Disconnect is refused. From inside OnDisconnected it is accepted.
        if (connected_ || connecting_) return false;
        if (!roomtext::IsCleanText(gameVersion, roomtext::kMaxVersionBytes)) {
            Log("rooms: connect refused, malformed game version");
            return false;
        }
        connecting_ = true;
        // Kept for the bodies of later room requests. The posted work gets its own copy, because
        // the caller's view may be gone by the time it runs.
        version_ = std::string(gameVersion);
        asio::post(io_, [this, version = version_] { IoConnect(version); });
        return true;
    }

    bool Disconnect() override {
        if (!connected_ && !connecting_) return false;
        // A repeated call reports success without posting a second shutdown, which would produce a
        // second OnDisconnected.
        if (disconnecting_) return true;
        disconnecting_ = true;
        asio::post(io_, [this] { IoDisconnect(); });
        return true;
    }

    bool IsConnected() const override { return connected_; }
    // inRoom_ stays true while a leave is under way, so the lobby counts as entered again only
    // once the LeftRoom event has been applied.
    bool IsInLobby() const override { return connected_ && !inRoom_ && !disconnecting_; }
    bool IsInRoom() const override { return inRoom_; }
    const std::vector<RoomInfo>& GetRoomList() const override { return roomList_; }

    bool CreateRoom(std::string_view name, int maxPlayers) override {
        if (!ReadyForRoomRequest()) return false;
        // The race is for at most two players; a room for one is allowed.
        if (maxPlayers < 1 || maxPlayers > 2) return false;
        if (!name.empty()) {
            if (!roomtext::IsCleanText(name, roomtext::kMaxNameBytes)) return false;
            // The list holds the names of full and locked rooms too, though only of this game
            // version. It can lag behind the service, so a name that passes here may still be
            // refused, which then arrives as OnCreateRoomFailed.
            if (listedNames_.count(std::string(name)) != 0) return false;
        }
        // Blocks further room requests until the answer is applied: entered, failed or
        // disconnected. Each of these events clears it.
        pendingRoomRequest_ = true;
        Json body = {{"gameVersion", version_}, {"maxPlayers", maxPlayers}};
        // Left out when empty, which leaves the naming to the service.
        if (!name.empty()) body["roomName"] = std::string(name);
        asio::post(io_, [this, body = DumpJson(body)] { IoRoomRequest(RoomOp::Create, "create", body); });
        return true;
    }

    bool JoinRoom(std::string_view name) override {
        if (!ReadyForRoomRequest()) return false;
        // The name is not looked up in the room list; whether such a room exists is for the
        // service to say, and a refusal comes back as OnJoinRoomFailed.
        if (!roomtext::IsCleanText(name, roomtext::kMaxNameBytes)) return false;
        pendingRoomRequest_ = true;
        const Json body = {{"gameVersion", version_}, {"roomName", std::string(name)}};
        asio::post(io_, [this, body = DumpJson(body)] { IoRoomRequest(RoomOp::JoinByName, "join", body); });
        return true;
    }

    bool JoinRandomRoom() override {
        if (!ReadyForRoomRequest()) return false;
        pendingRoomRequest_ = true;
        // Carries only the game version, so the service picks the room among those that match it.
        const Json body = {{"gameVersion", version_}};
        asio::post(io_, [this, body = DumpJson(body)] { IoRoomRequest(RoomOp::JoinRandom, "join", body); });
        return true;
    }

    bool LeaveRoom() override {
        if (!inRoom_ || leaving_) return false;
        // From here on nothing more is sent to the room, but inRoom_ and the room's data stay
        // readable until the LeftRoom event clears them.
        leaving_ = true;
        asio::post(io_, [this] { IoLeave(); });
        return true;
    }

    bool IsMasterClient() const override {
        return inRoom_ && localActor_ != 0 && localActor_ == masterActor_;
    }
    std::string RoomName() const override { return inRoom_ ? roomName_ : std::string(); }
    int PlayerCount() const override { return inRoom_ ? static_cast<int>(players_.size()) : 0; }
    int MaxPlayers() const override { return inRoom_ ? maxPlayers_ : 0; }
    int LocalActor() const override { return inRoom_ ? localActor_ : 0; }
    bool IsRoomClosed() const override { return inRoom_ && closed_; }

    bool SetRoomClosed() override {
        if (!InRoomForSending()) return false;
        // closed_ is not set here. It changes when the service's "closed" message comes back, so
        // IsRoomClosed shows what the service accepted.
        SendToRoom(roomwire::EncodeClose());
        return true;
    }

    int GetPing() const override { return ping_.load(); }

    int CreateNetworkObject(std::string_view templateName) override {
        if (!InRoomForSending() || !roomtext::IsCleanText(templateName, roomtext::kMaxNameBytes)) return 0;
        // Sequence numbers run from 1 to 999 within a stay in a room and are not reused after a
        // destroy. One more would reach the next actor's block.
        if (nextViewSeq_ >= kViewsPerActor - 1) return 0;
        // For example actor 2 with two objects already made gets 2 * 1000 + 3 = 2003. The result
        // cannot be 0 for a positive actor number, which leaves 0 free to mean refusal.
        const int viewId = localActor_ * kViewsPerActor + (++nextViewSeq_);
        NetworkObjectInfo object;
        object.viewId = viewId;
        object.templateName = std::string(templateName);
        object.name = object.templateName + "(Clone)";
        object.ownerActor = localActor_;
        object.isMine = true;
        // Listed at once, without waiting for the service, so the caller can use the returned id
        // immediately, also as the target of a remote call. No OnNetworkObjectCreated is run for
        // it here.
        objects_.push_back(object);
        SendToRoom(roomwire::EncodeSpawn(viewId, object.templateName));
        return viewId;
    }

    bool DestroyNetworkObject(int viewId) override {
        if (!InRoomForSending()) return false;
        for (auto it = objects_.begin(); it != objects_.end(); ++it) {
            // An object of the other player is not removed, even if its id is known; the call then
            // returns false and sends nothing.
            if (it->viewId == viewId && it->isMine) {
                // The erase invalidates the iterator, which is harmless because the loop is left
                // right after.
                objects_.erase(it);
                SendToRoom(roomwire::EncodeDespawn(viewId));
                return true;
            }
        }
        return false;
    }

    const std::vector<NetworkObjectInfo>& GetNetworkObjects() const override { return objects_; }

    bool RemoteCall(int viewId, std::string_view method, RoomTarget target,
                    std::vector<RoomArg> args) override {
        if (!InRoomForSending() || viewId <= 0 || !roomtext::IsCleanText(method, roomtext::kMaxMethodBytes))
            return false;
        if (args.size() > 16) return false;
        // Encoded here rather than on the socket thread, so the limit applies to the finished
        // frame with its header and arguments, and the caller learns of a refusal from the return
        // value.
        Bytes frame = roomwire::EncodeRemoteCall(viewId, method, target, args);
        if (frame.size() > settings_.maxMessageBytes) {
            Log("rooms: remote call " + std::string(method) + " refused, " + std::to_string(frame.size()) +
                " bytes");
            return false;
        }
        SendToRoom(std::move(frame));
        return true;
    }

    // ---- game thread: the frame's poll ----

    void Poll() override {
        // The queue's lock is taken only when something arrived: a game loop polling at a high rate
        // would otherwise hold it often enough to put the socket thread to sleep on its next push.
        if (eventsWaiting_.load(std::memory_order_acquire)) {
            std::deque<Event> events;
            {
                std::lock_guard lock(mutex_);
                events.swap(events_);
                eventsWaiting_.store(false, std::memory_order_relaxed);
            }
            for (auto& event : events) Apply(event);
        }
        WriteStates();
    }

private:
    enum class RoomOp { Create, JoinByName, JoinRandom };
    // The steps of one room visit on the socket thread: HTTP request sent, socket opening, join
    // acknowledged and waiting for "welcome", in the room, leave sent. A failure or a close leads
    // back to None, where a new request is accepted. inRoom_ is the game thread's counterpart and
    // follows later, through events.
    enum class RoomPhase { None, Matchmaking, Opening, Welcoming, Joined, Leaving };

    bool ReadyForRoomRequest() const {
        // A refused request leaves no trace: these checks run before the pending flag is set, and
        // no callback follows.
        return connected_ && !disconnecting_ && !inRoom_ && !pendingRoomRequest_;
    }
    bool InRoomForSending() const { return inRoom_ && !leaving_ && !disconnecting_; }

    void Log(const std::string& line) {
        if (settings_.log) {
            settings_.log(line);
        } else {
            LogLine(LogLevel::Info, line);
        }
    }

    void SendToRoom(Bytes frame) {
        std::lock_guard lock(roomSendMutex_);
        if (roomSend_) roomSend_->Send(std::move(frame));
    }

    void ClearRoom() {
        // Used on entering as well as on leaving, so nothing of an earlier room can show in a new
        // one. The view sequence starts over too, since ids are counted per stay.
        inRoom_ = false;
        leaving_ = false;
        roomName_.clear();
        localActor_ = 0;
        masterActor_ = 0;
        maxPlayers_ = 0;
        closed_ = false;
        players_.clear();
        objects_.clear();
        nextViewSeq_ = 0;
    }

    void Apply(Event& e) {
        // Read once, so all callbacks of one event go to the same receiver even if a handler calls
        // SetCallbacks.
        RoomCallbacks* cb = callbacks_;
        using K = Event::Kind;
        switch (e.kind) {
            case K::Log:
                Log(e.text);
                break;
            case K::Connected:
                connecting_ = false;
                connected_ = true;
                if (cb) cb->OnConnectedToMaster();
                if (cb && connected_) cb->OnJoinedLobby();
                break;
            case K::RoomList:
                roomList_ = std::move(e.rooms);
                // Rebuilt together with the visible list, so CreateRoom's name check and
                // GetRoomList come from the same lobby state.
                listedNames_.clear();
                for (auto& name : e.names) listedNames_.insert(std::move(name));
                if (cb) cb->OnRoomListUpdate();
                break;
            case K::Entered: {
                pendingRoomRequest_ = false;
                // The room's state is complete before the first callback runs, so a handler may
                // query the room or create objects at once.
                ClearRoom();
                inRoom_ = true;
                roomName_ = e.room.name;
                localActor_ = e.room.actor;
                masterActor_ = e.room.master;
                maxPlayers_ = e.room.maxPlayers;
                closed_ = e.room.closed;
                players_ = e.room.players;
                objects_ = e.room.objects;
                if (cb && e.flag) cb->OnCreatedRoom();
                if (cb) cb->OnJoinedRoom();
                if (cb) {
                    // Walks the event's copy rather than objects_, because a handler may create an
                    // object, and the growing vector would invalidate the loop's iterators.
                    for (const auto& object : e.room.objects) cb->OnNetworkObjectCreated(object);
                }
                break;
            }
            case K::CreateFailed:
                // Cleared before the callback, so the handler can start the next request directly,
                // for instance create a room after a failed random join.
                pendingRoomRequest_ = false;
                if (cb) cb->OnCreateRoomFailed(e.number, e.text);
                break;
            case K::JoinFailed:
                pendingRoomRequest_ = false;
                if (cb) cb->OnJoinRoomFailed(e.number, e.text);
                break;
            case K::RandomJoinFailed:
                pendingRoomRequest_ = false;
                if (cb) cb->OnRandomJoinFailed();
                break;
            case K::LeftRoom:
                ClearRoom();
                if (cb) cb->OnLeftRoom();
                break;
            case K::Disconnected:
                // Everything is back to the unconnected state before OnDisconnected runs, so its
                // handler may call Connect. A room request still waiting for an answer ends here
                // without a failure callback of its own.
                ClearRoom();
                connected_ = false;
                connecting_ = false;
                disconnecting_ = false;
                pendingRoomRequest_ = false;
                roomList_.clear();
                listedNames_.clear();
                ping_.store(-1);
                if (cb) cb->OnDisconnected();
                break;
            case K::PlayerJoined:
                if (!inRoom_) break;
                players_.push_back(e.number);
                if (cb) cb->OnPlayerEnteredRoom(e.number);
                break;
            case K::PlayerLeft:
                if (!inRoom_) break;
                std::erase(players_, e.number);
                if (cb) cb->OnOtherPlayerDisconnected(e.number);
                break;
            case K::MasterSwitched:
                if (!inRoom_) break;
                masterActor_ = e.number;
                if (cb) cb->OnMasterClientSwitched(e.number);
                break;
            case K::Closed:
                if (inRoom_) closed_ = true;
                break;
            case K::Call:
                if (!inRoom_) break;
                // Decided here and not on the socket thread, because events are applied in order.
                // If the master role moved from actor 1 to actor 2 before the call arrived,
                // masterActor_ is already 2 and a call from actor 2 counts as the master's.
                e.call.senderIsMaster = e.call.senderActor == masterActor_;
                e.call.senderIsLocal = e.call.senderActor == localActor_;
                if (cb) cb->OnRemoteCall(e.call);
                break;
            case K::Refused:
                // Unlike the room events around it, this one is passed on even when the player has
                // left the room by now.
                if (cb) cb->OnCallRefused(e.text, e.text2);
                break;
            case K::ObjectCreated:
                if (!inRoom_) break;
                // The socket thread leaves this unset because localActor_ belongs to the game
                // thread.
                e.object.isMine = e.object.ownerActor == localActor_;
                objects_.push_back(e.object);
                if (cb) cb->OnNetworkObjectCreated(e.object);
                break;
            case K::ObjectDestroyed: {
                if (!inRoom_) break;
                const auto removed =
                    std::erase_if(objects_, [&](const NetworkObjectInfo& o) { return o.viewId == e.number; });
                // The callback runs only if the object was listed. An own object has been taken
                // off the list by DestroyNetworkObject already, so a despawn message for it stays
                // silent.
                if (cb && removed) cb->OnNetworkObjectDestroyed(e.number);
                break;
            }
            case K::State:
                if (!inRoom_) break;
                if (cb) cb->OnStateRead(e.number, e.bytes);
                break;
        }
    }

    void WriteStates() {
        if (!InRoomForSending() || !callbacks_) return;
        const auto now = Clock::now();
        if (now < nextStateTime_) return;
        // The rate is held at 0.1 per second or more, which avoids a division by zero and makes
        // ten seconds the longest interval. The default of 10 gives 100 ms.
        const auto interval = Millis(1.0f / std::max(0.1f, settings_.stateUpdateRate));
        // Normally the next time is counted from the planned one, which keeps the average rate:
        // due at 1000 ms and polled at 1016 ms, the next is 1100 ms. After a longer pause it is
        // counted from now: polled at 1250 ms, the next is 1350 ms, so missed updates are not made
        // up in a burst. The first call takes this second path.
        nextStateTime_ = (now - nextStateTime_ > interval) ? now + interval : nextStateTime_ + interval;

        // The ids are collected first because OnStateWrite may create or destroy objects, which
        // would invalidate a loop over objects_.
        std::vector<int> own;
        for (const auto& object : objects_) {
            if (object.isMine) own.push_back(object.viewId);
        }
        for (int viewId : own) {
            std::vector<std::uint8_t> value;
            // The second test catches a handler that left the room or disconnected; its value is
            // then not sent. An empty value with a true result is sent as it is.
            if (!callbacks_->OnStateWrite(viewId, value) || !InRoomForSending()) continue;
            Bytes frame = roomwire::EncodeState(viewId, value);
            if (frame.size() > settings_.maxMessageBytes) {
                Log("rooms: state value of view " + std::to_string(viewId) + " dropped, " +
                    std::to_string(frame.size()) + " bytes");
                continue;
            }
            SendToRoom(std::move(frame));
        }
    }

    // ---- socket thread ----

    /// The socket the game thread sends room frames on: the room's while it is joined, none otherwise.
    void IoSetRoomSend(std::shared_ptr<roomsocket::WebSocket> socket) {
        std::lock_guard lock(roomSendMutex_);
        roomSend_ = std::move(socket);
    }

    void Push(Event event) {
        std::lock_guard lock(mutex_);
        events_.push_back(std::move(event));
        eventsWaiting_.store(true, std::memory_order_release);
    }

    void PushKind(Event::Kind kind) {
        Event e;
        e.kind = kind;
        Push(std::move(e));
    }

    // Sends the line through the queue, so the game's log function is called on the game thread
    // and in order with the events around it.
    void IoLog(std::string line) {
        Event e;
        e.kind = Event::Kind::Log;
        e.text = std::move(line);
        Push(std::move(e));
    }

    std::shared_ptr<roomsocket::WebSocket> MakeSocket(bool isRoom) {
        roomsocket::WebSocket::Handlers handlers;
        // The handlers must know which socket they belong to, but they are needed to construct it.
        // The shared holder is filled once the socket exists. It is a weak pointer, since a strong
        // one would make the socket keep itself alive through its own handlers.
        auto holder = std::make_shared<std::weak_ptr<roomsocket::WebSocket>>();
        handlers.onMessage = [this, isRoom, holder](std::vector<std::uint8_t> frame) {
            // The locked pointer also keeps the socket alive during the call, in which the handler
            // may reset lobby_ or room_.
            auto self = holder->lock();
            if (!self) return;
            if (isRoom) {
                // A socket that has been replaced or given up can still deliver something late.
                // Comparing it with the current one drops that, so it cannot disturb a newer
                // connection.
                if (self == room_) IoRoomFrame(frame);
            } else if (self == lobby_) {
                IoLobbyFrame(frame);
            }
        };
        handlers.onClosed = [this, isRoom, holder](int code, std::string why) {
            auto self = holder->lock();
            if (!self) return;
            if (isRoom) {
                if (self == room_) IoRoomClosed(code, why);
            } else if (self == lobby_) {
                // The lobby socket stands for the connection as a whole: if it ends, a room that
                // is still open is given up with it.
                IoConnectionLost("lobby connection ended (" + std::to_string(code) + " " + why + ")");
            }
        };
        auto socket = std::make_shared<roomsocket::WebSocket>(io_, std::move(handlers), 8u << 20,
                                                              Millis(settings_.connectTimeout),
                                                              Millis(settings_.silenceTimeout));
        *holder = socket;
        return socket;
    }

    static std::string SocketTarget(const Reservation& r) {
        // Gives for example "/p1/r1?sessionId=s1". The parts are not escaped, which works because
        // ParseReservation let only id tokens through.
        return "/" + r.processId + "/" + r.roomId + "?sessionId=" + r.sessionId;
    }

    void IoConnect(const std::string& version) {
        lobbyList_.Reset(version);
        const auto serial = ++serial_;
        const Json body = {{"filter", {{"name", kRaceRoom}, {"metadata", {{"gameVersion", version}}}}}};
        roomsocket::PostJson(
            io_, defaultEndpoint_, std::string("/matchmake/joinOrCreate/") + kLobbyRoom, DumpJson(body),
            Millis(settings_.connectTimeout), [this, serial](roomsocket::HttpResult result) {
                if (serial != serial_) return;
                if (result.status != 200) {
                    return IoConnectionLost("connect failed: " + ParseHttpError(result).second);
                }
                const auto reservation = ParseReservation(result.body, defaultEndpoint_);
                if (!reservation) return IoConnectionLost("connect failed: malformed seat reservation");
                lobby_ = MakeSocket(false);
                lobby_->Open(reservation->endpoint, SocketTarget(*reservation));
            });
        // Each step has its own timeout; this bounds a service that accepts and then never answers.
        connectTimer_.expires_after(3 * Millis(settings_.connectTimeout));
        connectTimer_.async_wait([this, serial](boost::system::error_code ec) {
            if (ec || serial != serial_ || lobbyJoined_) return;
            IoConnectionLost("connect timed out");
        });
    }

    void IoDisconnect() {
        ++serial_;
        // Taken before IoReset clears the phase. A request still on its way to a room does not
        // count as being in one, so no LeftRoom is pushed for it.
        const bool wasInRoom = roomPhase_ == RoomPhase::Joined || roomPhase_ == RoomPhase::Leaving;
        if (room_) {
            if (room_->IsOpen()) room_->Send(roomwire::EncodeCode(roomwire::Code::LeaveRoom));
            room_->Close();
        }
        if (lobby_) lobby_->Close();
        IoReset();
        // Pushed before Disconnected, so the game sees the room end before the connection does.
        if (wasInRoom) PushKind(Event::Kind::LeftRoom);
        PushKind(Event::Kind::Disconnected);
    }

    void IoReset() {
        IoSetRoomSend(nullptr);
        room_.reset();
        lobby_.reset();
        roomPhase_ = RoomPhase::None;
        lobbyJoined_ = false;
        lobbyList_.Clear();
        pingOutstanding_ = false;
        pingTimer_.cancel();
        leaveTimer_.cancel();
        connectTimer_.cancel();
        requestTimer_.cancel();
    }

    void IoConnectionLost(const std::string& why) {
        // Makes answers still on their way stale before anything else is torn down.
        ++serial_;
        IoLog("rooms: " + why);
        if (room_) room_->Abort();
        if (lobby_) lobby_->Abort();
        IoReset();
        // No LeftRoom precedes it, unlike in IoDisconnect: on a lost link OnDisconnected alone
        // tells the game that the room is gone, and Apply clears the room's data with it.
        PushKind(Event::Kind::Disconnected);
    }

    void IoLobbyFrame(const std::vector<std::uint8_t>& bytes) {
        const ByteView view(bytes);
        const auto frame = roomwire::ParseFrame(view);
        if (!frame) return;
        switch (frame->code) {
            case roomwire::Code::JoinRoom:
                // Every join frame is acknowledged, but only the first one announces the
                // connection and starts the ping loop. The game therefore counts as connected from
                // the lobby's join on, not from the opening of the socket.
                lobby_->Send(roomwire::EncodeCode(roomwire::Code::JoinRoom));
                if (!lobbyJoined_) {
                    lobbyJoined_ = true;
                    PushKind(Event::Kind::Connected);
                    IoSchedulePing();
                }
                break;
            case roomwire::Code::RoomData:
                if (const auto* type = std::get_if<std::string>(&frame->type))
                    IoLobbyMessage(*type, view.subspan(frame->payloadOffset));
                break;
            case roomwire::Code::Ping:
                IoPong();
                break;
            case roomwire::Code::Error:
                IoLog("rooms: lobby error " + std::to_string(frame->errorCode) + " " + frame->errorMessage);
                break;
            default:
                break;
        }
    }

    void IoLobbyMessage(const std::string& type, ByteView payload) {
        using Result = roomlobby::LobbyList::Result;
        const Result result = lobbyList_.Apply(type, payload);
        if (result == Result::Malformed) return IoLog("rooms: malformed lobby message " + type);
        if (result == Result::Ignored) return;
        if (type == "rooms" && lobbyList_.Unread() > 0) {
            IoLog("rooms: lobby list of " + std::to_string(lobbyList_.Rooms().size() + lobbyList_.Unread()) +
                  " rooms, the first " + std::to_string(lobbyList_.Rooms().size()) + " read");
        }
        Event e;
        e.kind = Event::Kind::RoomList;
        for (const auto& room : lobbyList_.Rooms()) {
            e.names.push_back(room.name);
            // Full and closed rooms are listed by the lobby too; they are not offered for joining.
            if (room.Offered()) e.rooms.push_back({room.name, room.clients, room.maxClients});
        }
        Push(std::move(e));
    }

    void IoRoomRequest(RoomOp op, const char* method, const std::string& body) {
        // The game thread checked its own flags, but they lag behind: the lobby may have been lost
        // between the posting and this point. The request is still answered, with a failure.
        if (!lobbyJoined_ || roomPhase_ != RoomPhase::None) {
            return IoRoomFailed(op, 0, "not ready for a room request");
        }
        roomPhase_ = RoomPhase::Matchmaking;
        roomOp_ = op;
        const auto serial = serial_.load();
        const auto request = ++requestSerial_;
        // One limit for the way from the request to the welcome, fifteen seconds with the default
        // settings. It also covers a room that accepts the socket and then stays silent.
        requestTimer_.expires_after(3 * Millis(settings_.connectTimeout));
        requestTimer_.async_wait([this, serial, request](boost::system::error_code ec) {
            // The request number tells this wait from that of a later request on the same
            // connection, which the connection's serial alone could not do.
            if (ec || serial != serial_ || request != requestSerial_) return;
            if (roomPhase_ != RoomPhase::Matchmaking && roomPhase_ != RoomPhase::Opening &&
                roomPhase_ != RoomPhase::Welcoming) {
                return;
            }
            if (room_) room_->Abort();
            room_.reset();
            // Back to None before the failure is pushed, so a request made from the failure
            // callback finds the socket side ready. The other failure paths keep the same order.
            roomPhase_ = RoomPhase::None;
            IoRoomFailed(roomOp_, 0, "timed out");
        });
        roomsocket::PostJson(io_, defaultEndpoint_, std::string("/matchmake/") + method + "/" + kRaceRoom,
                             body, Millis(settings_.connectTimeout),
                             [this, serial, op](roomsocket::HttpResult result) {
                                 // An answer that comes after the timeout or a disconnect finds
                                 // another phase or serial and is dropped, so no socket is opened
                                 // for it.
                                 if (serial != serial_ || roomPhase_ != RoomPhase::Matchmaking) return;
                                 if (result.status != 200) {
                                     roomPhase_ = RoomPhase::None;
                                     const auto [code, message] = ParseHttpError(result);
                                     return IoRoomFailed(op, code, message);
                                 }
                                 const auto reservation = ParseReservation(result.body, defaultEndpoint_);
                                 if (!reservation) {
                                     roomPhase_ = RoomPhase::None;
                                     return IoRoomFailed(op, 0, "malformed seat reservation");
                                 }
                                 // Set before Open, because IoRoomFrame and IoRoomClosed judge
                                 // what arrives by the phase.
                                 roomPhase_ = RoomPhase::Opening;
                                 room_ = MakeSocket(true);
                                 room_->Open(reservation->endpoint, SocketTarget(*reservation));
                             });
    }

    // Turns a failure into the event of the operation that was asked for. The callers set the
    // phase themselves. For a random join the game gets no code or text, as its callback takes
    // none.
    void IoRoomFailed(RoomOp op, int code, const std::string& message) {
        Event e;
        e.number = code;
        e.text = message;
        switch (op) {
            case RoomOp::Create:
                e.kind = Event::Kind::CreateFailed;
                break;
            case RoomOp::JoinByName:
                e.kind = Event::Kind::JoinFailed;
                break;
            case RoomOp::JoinRandom:
                e.kind = Event::Kind::RandomJoinFailed;
                break;
        }
        Push(std::move(e));
    }

    void IoLeave() {
        if (!room_ || roomPhase_ != RoomPhase::Joined) return;
        roomPhase_ = RoomPhase::Leaving;
        IoSetRoomSend(nullptr);
        room_->Send(roomwire::EncodeCode(roomwire::Code::LeaveRoom));
        // The service answers a leave by closing the socket; a service that does not is left anyway.
        leaveTimer_.expires_after(Millis(settings_.connectTimeout));
        leaveTimer_.async_wait([this](boost::system::error_code ec) {
            if (ec || roomPhase_ != RoomPhase::Leaving) return;
            if (room_) room_->Abort();
            room_.reset();
            roomPhase_ = RoomPhase::None;
            PushKind(Event::Kind::LeftRoom);
        });
    }

    void IoRoomClosed(int code, const std::string& why) {
        const RoomPhase phase = roomPhase_;
        IoSetRoomSend(nullptr);
        room_.reset();
        roomPhase_ = RoomPhase::None;
        leaveTimer_.cancel();
        switch (phase) {
            case RoomPhase::Opening:
            case RoomPhase::Welcoming:
                IoRoomFailed(roomOp_, code, "room connection ended: " + why);
                break;
            case RoomPhase::Leaving:
                PushKind(Event::Kind::LeftRoom);
                break;
            case RoomPhase::Joined:
                if (code == 0) {
                    // The link broke: the connection to the service is gone, not just the room.
                    IoConnectionLost("room connection lost: " + why);
                } else {
                    IoLog("rooms: the service closed the room (" + std::to_string(code) + ")");
                    PushKind(Event::Kind::LeftRoom);
                }
                break;
            default:
                break;
        }
    }

    void IoRoomFrame(const std::vector<std::uint8_t>& bytes) {
        const ByteView view(bytes);
        const auto frame = roomwire::ParseFrame(view);
        if (!frame) return IoLog("rooms: malformed frame from the room");
        switch (frame->code) {
            case roomwire::Code::JoinRoom:
                // Only the first join frame counts. The acknowledgement is sent before the phase
                // moves on, and a "welcome" is accepted only after that.
                if (roomPhase_ == RoomPhase::Opening) {
                    room_->Send(roomwire::EncodeCode(roomwire::Code::JoinRoom));
                    roomPhase_ = RoomPhase::Welcoming;
                }
                break;
            case roomwire::Code::Error:
                // Before the room is entered, an error is the answer to the request and ends it.
                // Later it is only logged, and the player stays in the room.
                if (roomPhase_ == RoomPhase::Opening || roomPhase_ == RoomPhase::Welcoming) {
                    room_->Close();
                    room_.reset();
                    roomPhase_ = RoomPhase::None;
                    IoRoomFailed(roomOp_, static_cast<int>(frame->errorCode), frame->errorMessage);
                } else {
                    IoLog("rooms: room error " + std::to_string(frame->errorCode) + " " +
                          frame->errorMessage);
                }
                break;
            case roomwire::Code::Ping:
                IoPong();
                break;
            case roomwire::Code::RoomData:
                // Message types sent as numbers are ignored; this protocol names its messages by
                // text.
                if (const auto* type = std::get_if<std::string>(&frame->type))
                    IoRoomMessage(*type, view.subspan(frame->payloadOffset));
                break;
            case roomwire::Code::RoomDataBytes:
                if (const auto* type = std::get_if<std::string>(&frame->type); type && *type == "s") {
                    IoState(view.subspan(frame->payloadOffset));
                }
                break;
            default:
                break;
        }
    }

    void IoState(ByteView body) {
        // A shorter body has no complete view id. Exactly four bytes are valid and give an empty
        // value.
        if (roomPhase_ != RoomPhase::Joined || body.size() < 4) return;
        Event e;
        e.kind = Event::Kind::State;
        // Puts the id together byte by byte, lowest first, whatever the processor's own byte
        // order: D3 07 00 00 gives 0x07D3 = 2003. The bytes are widened before the shift so that
        // the top one does not shift into the sign bit.
        e.number = static_cast<int>(
            static_cast<std::uint32_t>(body[0]) | (static_cast<std::uint32_t>(body[1]) << 8) |
            (static_cast<std::uint32_t>(body[2]) << 16) | (static_cast<std::uint32_t>(body[3]) << 24));
        e.bytes.assign(body.begin() + 4, body.end());
        Push(std::move(e));
    }

    void IoRoomMessage(const std::string& type, ByteView payload) {
        const auto handle = Unpack(payload);
        if (!handle) return IoLog("rooms: malformed room message " + type);
        const msgpack::object& o = handle->get();

        if (type == "welcome") {
            if (roomPhase_ != RoomPhase::Welcoming) return;
            Event e;
            e.kind = Event::Kind::Entered;
            e.flag = roomOp_ == RoomOp::Create;
            const auto name = AsString(At(o, 0));
            const auto actor = AsInt(At(o, 1));
            const auto master = AsInt(At(o, 2));
            if (!name || !actor || !master) {
                IoLog("rooms: malformed welcome");
                room_->Close();
                room_.reset();
                roomPhase_ = RoomPhase::None;
                return IoRoomFailed(roomOp_, 0, "malformed welcome");
            }
            e.room.name = *name;
            e.room.actor = static_cast<int>(*actor);
            e.room.master = static_cast<int>(*master);
            e.room.maxPlayers = static_cast<int>(AsInt(At(o, 3)).value_or(2));
            e.room.closed = AsBool(At(o, 4), false);
            if (const auto* players = At(o, 5); players && players->type == msgpack::type::ARRAY) {
                for (std::uint32_t i = 0; i < players->via.array.size; ++i) {
                    if (auto a = AsInt(&players->via.array.ptr[i]))
                        e.room.players.push_back(static_cast<int>(*a));
                }
            }
            if (const auto* objects = At(o, 6); objects && objects->type == msgpack::type::ARRAY) {
                for (std::uint32_t i = 0; i < objects->via.array.size; ++i) {
                    if (auto object = ReadObject(objects->via.array.ptr[i]))
                        e.room.objects.push_back(std::move(*object));
                }
            }
            roomPhase_ = RoomPhase::Joined;
            requestTimer_.cancel();
            IoSetRoomSend(room_);
            Push(std::move(e));
            return;
        }
        if (roomPhase_ != RoomPhase::Joined && roomPhase_ != RoomPhase::Leaving) return;

        Event e;
        if (type == "rpc") {
            const auto sender = AsInt(At(o, 0));
            const auto viewId = AsInt(At(o, 1));
            const auto method = AsString(At(o, 2));
            const auto* args = At(o, 3);
            if (!sender || !viewId || !method || !args || args->type != msgpack::type::ARRAY) {
                return IoLog("rooms: malformed remote call");
            }
            e.kind = Event::Kind::Call;
            e.call.senderActor = static_cast<int>(*sender);
            e.call.viewId = static_cast<int>(*viewId);
            e.call.method = *method;
            for (std::uint32_t i = 0; i < args->via.array.size; ++i) {
                auto arg = AsArg(args->via.array.ptr[i]);
                if (!arg)
                    return IoLog("rooms: remote call " + *method + " with an argument of an unknown kind");
                e.call.args.push_back(std::move(*arg));
            }
        } else if (type == "joined" || type == "master" || type == "despawn") {
            const auto number = AsInt(&o);
            if (!number) return;
            e.kind = type == "joined"   ? Event::Kind::PlayerJoined
                     : type == "master" ? Event::Kind::MasterSwitched
                                        : Event::Kind::ObjectDestroyed;
            e.number = static_cast<int>(*number);
        } else if (type == "left") {
            const auto actor = AsInt(At(o, 0));
            if (!actor) return;
            e.kind = Event::Kind::PlayerLeft;
            e.number = static_cast<int>(*actor);
            e.flag = AsBool(At(o, 1), false);
        } else if (type == "closed") {
            e.kind = Event::Kind::Closed;
        } else if (type == "spawn") {
            auto object = ReadObject(o);
            if (!object) return;
            e.kind = Event::Kind::ObjectCreated;
            e.object = std::move(*object);
        } else if (type == "refused") {
            e.kind = Event::Kind::Refused;
            e.text = AsString(At(o, 0)).value_or("");
            e.text2 = AsString(At(o, 1)).value_or("");
        } else {
            return;
        }
        Push(std::move(e));
    }

    static std::optional<NetworkObjectInfo> ReadObject(const msgpack::object& o) {
        const auto viewId = AsInt(At(o, 0));
        const auto templateName = AsString(At(o, 1));
        const auto owner = AsInt(At(o, 2));
        // View id, template name and owner are all required, since an object without one of them
        // could not be addressed or assigned.
        if (!viewId || !templateName || !owner) return std::nullopt;
        NetworkObjectInfo object;
        object.viewId = static_cast<int>(*viewId);
        object.templateName = *templateName;
        object.name = *templateName + "(Clone)";
        object.ownerActor = static_cast<int>(*owner);
        return object;
    }

    void IoSchedulePing() {
        pingTimer_.expires_after(Millis(settings_.pingInterval));
        pingTimer_.async_wait([this](boost::system::error_code ec) {
            // Cancelling the timer or losing the lobby ends the loop here; the next join of a
            // lobby starts it again.
            if (ec || !lobbyJoined_) return;
            const auto now = Clock::now();
            // One measurement at a time; one that never came back is given up after the silence timeout.
            if (!pingOutstanding_ || now - pingSent_ > Millis(settings_.silenceTimeout)) {
                // In a room the round trip to the room's own socket is measured, since it may run
                // on another host than the lobby.
                auto& socket = (room_ && roomPhase_ == RoomPhase::Joined) ? room_ : lobby_;
                if (socket) {
                    socket->Send(roomwire::EncodeCode(roomwire::Code::Ping));
                    pingSent_ = now;
                    pingOutstanding_ = true;
                }
            }
            // Re-armed even if no ping was sent, so the loop survives a round in which an answer
            // is still awaited.
            IoSchedulePing();
        });
    }

    void IoPong() {
        // A ping frame that answers nothing, such as one after the measurement was reset, is
        // ignored and leaves the last value unchanged.
        if (!pingOutstanding_) return;
        pingOutstanding_ = false;
        const auto rtt =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - pingSent_).count();
        // Written straight to the atomic rather than sent as an event, so GetPing can read it from
        // the game thread at once. A round trip below one millisecond reads as 0.
        ping_.store(static_cast<int>(rtt));
    }

    // Shared.
    RoomSettings settings_;
    asio::io_context io_;
    asio::executor_work_guard<asio::io_context::executor_type> work_;
    std::mutex mutex_;
    std::deque<Event> events_;
    std::atomic<bool> eventsWaiting_{false};  // events_ is not empty; set and cleared under mutex_
    std::atomic<int> ping_{-1};
    std::mutex roomSendMutex_;
    std::shared_ptr<roomsocket::WebSocket> roomSend_;  // guarded by roomSendMutex_; set by the socket thread

    // Game thread.
    RoomCallbacks* callbacks_ = nullptr;
    std::string version_;
    // This and the flags below describe what the game has been told, not the sockets' present
    // state. They are used on the game thread alone and so need no lock.
    bool connecting_ = false;
    bool connected_ = false;
    bool disconnecting_ = false;
    bool pendingRoomRequest_ = false;
    bool inRoom_ = false;
    bool leaving_ = false;
    std::string roomName_;
    int localActor_ = 0;
    int masterActor_ = 0;
    int maxPlayers_ = 0;
    bool closed_ = false;
    std::vector<int> players_;
    std::vector<RoomInfo> roomList_;
    std::unordered_set<std::string> listedNames_;
    std::vector<NetworkObjectInfo> objects_;
    // The last number given out in this stay, 0 for none.
    int nextViewSeq_ = 0;
    Clock::time_point nextStateTime_{};

    // Socket thread.
    roomsocket::Endpoint defaultEndpoint_;
    std::atomic<std::uint64_t> serial_{0};
    std::shared_ptr<roomsocket::WebSocket> lobby_;
    std::shared_ptr<roomsocket::WebSocket> room_;
    bool lobbyJoined_ = false;
    RoomPhase roomPhase_ = RoomPhase::None;
    RoomOp roomOp_ = RoomOp::Create;
    roomlobby::LobbyList lobbyList_;
    asio::steady_timer pingTimer_;
    asio::steady_timer leaveTimer_;
    asio::steady_timer connectTimer_;
    asio::steady_timer requestTimer_;
    std::uint64_t requestSerial_ = 0;
    // Meaningful only while pingOutstanding_ is true.
    Clock::time_point pingSent_{};
    bool pingOutstanding_ = false;

    std::thread thread_;
};

}  // namespace

std::unique_ptr<RoomService> MakeRoomClient(RoomSettings settings) {
    // The socket thread starts here and ends with the returned object, whose destructor waits for
    // it.
    return std::make_unique<RoomClient>(std::move(settings));
}

}  // namespace engine
