// Frames of the room service's WebSocket protocol: one binary frame per message, the first byte its code.
// The message type that follows codes 13 and 17 is written in a msgpack-like form with little-endian
// lengths and numbers (the engine's own header codec, unlike standard msgpack's big-endian); payloads of
// code 13 are standard msgpack.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/net/rooms.h"

namespace engine::roomwire {

enum class Code : std::uint8_t {
    JoinRoom = 10,  // server: [10][len][reconnection token][len][serializer id][varint n][n bytes]...; client
                    // acks [10]
    Error = 11,     // server: [11][number code][string message]
    LeaveRoom = 12,  // client asks to leave: [12]
    RoomData = 13,   // [13][type][msgpack payload]
    RoomState = 14,
    RoomStatePatch = 15,
    RoomDataBytes = 17,  // [17][type][raw bytes]
    Ping = 18,           // [18], answered with [18]
};

/// A message type: text or a number.
using MessageType = std::variant<std::string, std::int64_t>;

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

// --- the type-header codec -------------------------------------------------------------------
void WriteString(Bytes& out, std::string_view text);
void WriteNumber(Bytes& out, std::int64_t value);
void WriteNumber(Bytes& out, double value);
/// Whether the byte at `pos` starts a non-empty string (the engine reads an empty fixstr as a number).
bool IsString(ByteView in, std::size_t pos);
std::optional<std::string> ReadString(ByteView in, std::size_t& pos);
std::optional<double> ReadNumber(ByteView in, std::size_t& pos);
std::optional<MessageType> ReadType(ByteView in, std::size_t& pos);
/// The code of an error frame: the number truncated, 0 when it is not finite or outside the int range.
std::int64_t ErrorCodeOf(double number);

// --- frames sent by the client ---------------------------------------------------------------
Bytes EncodeCode(Code code);  // [10] join acknowledgement, [12] leave, [18] ping
Bytes EncodeData(std::string_view type, ByteView msgpackPayload);
Bytes EncodeBytes(std::string_view type, ByteView raw);

// --- the race room's client messages ----------------------------------------------------------
Bytes EncodeRemoteCall(int viewId, std::string_view method, RoomTarget target,
                       const std::vector<RoomArg>& args);
Bytes EncodeSpawn(int viewId, std::string_view templateName);
Bytes EncodeDespawn(int viewId);
Bytes EncodeClose();
/// One state-stream value: [17]["s"][uint32 LE view id][value].
Bytes EncodeState(int viewId, ByteView value);

// --- frames received from the server ---------------------------------------------------------
struct Frame {
    Code code = Code::Ping;
    MessageType type;               // RoomData, RoomDataBytes
    std::size_t payloadOffset = 0;  // RoomData, RoomDataBytes: where the payload starts in the frame
    std::string reconnectionToken;  // JoinRoom
    std::string serializerId;       // JoinRoom
    std::int64_t errorCode = 0;     // Error: within the int range, 0 when the frame's is not
    std::string errorMessage;       // Error
};

/// Parses the header of a frame; std::nullopt for a frame that is empty, truncated or of an unknown code.
std::optional<Frame> ParseFrame(ByteView frame);

}  // namespace engine::roomwire
