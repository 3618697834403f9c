#include "platform/net/detail/rooms_wire.h"

#include <cmath>
#include <cstring>
#include <limits>

#include <msgpack.hpp>

namespace engine::roomwire {
namespace {

void PutLE(Bytes& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Compares against the bytes left instead of computing pos + bytes, and tests pos first so that
// the subtraction cannot wrap. On failure `pos` stays where it was.
std::optional<std::uint64_t> GetLE(ByteView in, std::size_t& pos, int bytes) {
    if (in.size() < pos || in.size() - pos < static_cast<std::size_t>(bytes)) return std::nullopt;
    std::uint64_t value = 0;
    for (int i = 0; i < bytes; ++i) value |= static_cast<std::uint64_t>(in[pos + i]) << (8 * i);
    pos += bytes;
    return value;
}

// Cuts `raw` to the width of Unsigned and rereads those bits as Signed, so the sign comes from the
// narrow type's top bit: 0xfe read as int8 gives -2.
template <typename Signed, typename Unsigned>
double AsSigned(std::uint64_t raw) {
    Signed value;
    const Unsigned bits = static_cast<Unsigned>(raw);
    std::memcpy(&value, &bits, sizeof value);
    return static_cast<double>(value);
}

}  // namespace

std::int64_t ErrorCodeOf(double number) {
    // Error codes are small whole numbers; anything else (NaN, infinities, values past the int range)
    // is kept as the error without a code, never converted out of range.
    constexpr double kLimit = 2147483647.0;
    if (!std::isfinite(number) || number < -kLimit || number > kLimit) return 0;
    return static_cast<std::int64_t>(number);
}

// The prefix depends on the length in bytes, not characters: "rpc" starts with a3, and a 40-byte
// text with d9 28.
void WriteString(Bytes& out, std::string_view text) {
    const std::size_t n = text.size();
    if (n < 0x20) {
        out.push_back(static_cast<std::uint8_t>(0xa0 | n));
    } else if (n < 0x100) {
        out.push_back(0xd9);
        PutLE(out, n, 1);
    } else if (n < 0x10000) {
        out.push_back(0xda);
        PutLE(out, n, 2);
    } else {
        out.push_back(0xdb);
        PutLE(out, n, 4);
    }
    out.insert(out.end(), text.begin(), text.end());
}

// Picks the shortest form that holds the value: 5 is the single byte 05, and 300 (0x012c) becomes
// cd 2c 01.
void WriteNumber(Bytes& out, std::int64_t value) {
    if (value >= 0) {
        if (value < 0x80) {
            out.push_back(static_cast<std::uint8_t>(value));
        } else if (value < 0x100) {
            out.push_back(0xcc);
            PutLE(out, static_cast<std::uint64_t>(value), 1);
        } else if (value < 0x10000) {
            out.push_back(0xcd);
            PutLE(out, static_cast<std::uint64_t>(value), 2);
        } else if (value < 0x100000000LL) {
            out.push_back(0xce);
            PutLE(out, static_cast<std::uint64_t>(value), 4);
        } else {
            out.push_back(0xcf);
            PutLE(out, static_cast<std::uint64_t>(value), 8);
        }
        return;
    }
    // Two's complement lets the low bytes stand for the negative value at each width: -200 becomes
    // d1 38 ff. From -32 up the prefix byte alone carries it, so -5 is fb.
    const auto bits = static_cast<std::uint64_t>(value);
    if (value >= -0x20) {
        out.push_back(static_cast<std::uint8_t>(0xe0 | (value + 0x20)));
    } else if (value >= -0x80) {
        out.push_back(0xd0);
        PutLE(out, bits, 1);
    } else if (value >= -0x8000) {
        out.push_back(0xd1);
        PutLE(out, bits, 2);
    } else if (value >= -0x80000000LL) {
        out.push_back(0xd2);
        PutLE(out, bits, 4);
    } else {
        out.push_back(0xd3);
        PutLE(out, bits, 8);
    }
}

void WriteNumber(Bytes& out, double value) {
    // NaN and infinity never reach the wire: NaN becomes 0, and an infinity becomes the largest
    // integer of its sign up to which a double is exact, 2^53 - 1.
    if (std::isnan(value)) value = 0;
    if (std::isinf(value)) value = value > 0 ? 9007199254740991.0 : -9007199254740991.0;
    // Whole values take the shorter integer forms, so 3.0 is sent as 03. The bound lies just under
    // 2^63 and keeps the cast in range; larger whole values go on to the float forms.
    if (value == std::trunc(value) && std::fabs(value) < 9.2e18) {
        WriteNumber(out, static_cast<std::int64_t>(value));
        return;
    }
    // The engine takes float32 when it keeps the value to within 1e-4, float64 otherwise.
    const auto narrow = static_cast<float>(value);
    // The tolerance is absolute, not relative. 0.1 passes and takes five bytes; 100000.123 would
    // turn into 100000.125 as a float, off by about 0.002, so it is sent as float64.
    if (std::fabs(value) <= 3.4028235e+38 &&
        std::fabs(std::fabs(static_cast<double>(narrow)) - std::fabs(value)) < 1e-4) {
        std::uint32_t bits;
        std::memcpy(&bits, &narrow, sizeof bits);
        out.push_back(0xca);
        PutLE(out, bits, 4);
    } else {
        std::uint64_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        out.push_back(0xcb);
        PutLE(out, bits, 8);
    }
}

// Looks at the prefix only, so a true result does not promise that the whole string is there. The
// one-byte empty string (a0) is not counted, although ReadString accepts it.
bool IsString(ByteView in, std::size_t pos) {
    if (pos >= in.size()) return false;
    const std::uint8_t prefix = in[pos];
    return (prefix > 0xa0 && prefix < 0xc0) || prefix == 0xd9 || prefix == 0xda || prefix == 0xdb;
}

std::optional<std::string> ReadString(ByteView in, std::size_t& pos) {
    if (pos >= in.size()) return std::nullopt;
    std::size_t at = pos;
    const std::uint8_t prefix = in[at++];
    std::optional<std::uint64_t> length;
    if (prefix >= 0xa0 && prefix < 0xc0) {
        length = prefix & 0x1f;
    } else if (prefix == 0xd9) {
        length = GetLE(in, at, 1);
    } else if (prefix == 0xda) {
        length = GetLE(in, at, 2);
    } else if (prefix == 0xdb) {
        length = GetLE(in, at, 4);
    }
    // An unknown prefix leaves `length` empty and ends here too. `at` never passes the end of the
    // input, so the subtraction cannot wrap, and a length claiming more than what remains is
    // refused before anything is copied.
    if (!length || *length > in.size() - at) return std::nullopt;
    std::string text(reinterpret_cast<const char*>(in.data() + at), static_cast<std::size_t>(*length));
    pos = at + static_cast<std::size_t>(*length);
    return text;
}

// Every numeric form comes back as a double, so integers beyond 2^53 may be rounded. A prefix that
// is not a number, or a value cut short, gives nullopt.
std::optional<double> ReadNumber(ByteView in, std::size_t& pos) {
    if (pos >= in.size()) return std::nullopt;
    std::size_t at = pos;
    const std::uint8_t prefix = in[at++];
    std::optional<double> value;
    if (prefix < 0x80) {
        value = prefix;
    } else if (prefix >= 0xe0) {
        // Undoes the one-byte negative form: fb is 251 - 256 = -5.
        value = static_cast<double>(static_cast<int>(prefix) - 0x100);
    } else {
        std::optional<std::uint64_t> raw;
        switch (prefix) {
            case 0xca:
                if ((raw = GetLE(in, at, 4))) {
                    float f;
                    const auto bits = static_cast<std::uint32_t>(*raw);
                    std::memcpy(&f, &bits, sizeof f);
                    value = f;
                }
                break;
            case 0xcb:
                if ((raw = GetLE(in, at, 8))) {
                    double d;
                    std::memcpy(&d, &*raw, sizeof d);
                    value = d;
                }
                break;
            case 0xcc:
                if ((raw = GetLE(in, at, 1))) value = static_cast<double>(*raw);
                break;
            case 0xcd:
                if ((raw = GetLE(in, at, 2))) value = static_cast<double>(*raw);
                break;
            case 0xce:
                if ((raw = GetLE(in, at, 4))) value = static_cast<double>(*raw);
                break;
            case 0xcf:
                if ((raw = GetLE(in, at, 8))) value = static_cast<double>(*raw);
                break;
            case 0xd0:
                if ((raw = GetLE(in, at, 1))) value = AsSigned<std::int8_t, std::uint8_t>(*raw);
                break;
            case 0xd1:
                if ((raw = GetLE(in, at, 2))) value = AsSigned<std::int16_t, std::uint16_t>(*raw);
                break;
            case 0xd2:
                if ((raw = GetLE(in, at, 4))) value = AsSigned<std::int32_t, std::uint32_t>(*raw);
                break;
            case 0xd3:
                if ((raw = GetLE(in, at, 8))) value = AsSigned<std::int64_t, std::uint64_t>(*raw);
                break;
            default:
                break;
        }
    }
    if (value) pos = at;
    return value;
}

std::optional<MessageType> ReadType(ByteView in, std::size_t& pos) {
    std::optional<MessageType> type;
    if (IsString(in, pos)) {
        if (auto text = ReadString(in, pos)) type.emplace(std::in_place_index<0>, std::move(*text));
        return type;
    }
    const auto number = ReadNumber(in, pos);
    // The range test keeps the cast to int64 defined. A fraction is cut towards zero, so a type
    // sent as 2.7 is read as 2.
    if (number && std::isfinite(*number) && std::fabs(*number) <= 9.2e18) {
        type.emplace(std::in_place_index<1>, static_cast<std::int64_t>(*number));
    }
    return type;
}

Bytes EncodeCode(Code code) {
    return Bytes{static_cast<std::uint8_t>(code)};
}

Bytes EncodeData(std::string_view type, ByteView msgpackPayload) {
    Bytes out;
    // One code byte plus at most five for the string's prefix and length, so the appends below
    // need no second allocation.
    out.reserve(1 + 5 + type.size() + msgpackPayload.size());
    out.push_back(static_cast<std::uint8_t>(Code::RoomData));
    WriteString(out, type);
    out.insert(out.end(), msgpackPayload.begin(), msgpackPayload.end());
    return out;
}

// Same layout as EncodeData under another code, with the bytes passed on untouched. No length is
// written, as the end of the frame marks the end of the data.
Bytes EncodeBytes(std::string_view type, ByteView raw) {
    Bytes out;
    out.reserve(1 + 5 + type.size() + raw.size());
    out.push_back(static_cast<std::uint8_t>(Code::RoomDataBytes));
    WriteString(out, type);
    out.insert(out.end(), raw.begin(), raw.end());
    return out;
}

namespace {

// Runs `pack` on a fresh packer and wraps the result. The view into `buffer` is good only within
// this call, which suffices because EncodeData copies the bytes.
template <typename Pack>
Bytes DataFrame(std::string_view type, Pack&& pack) {
    msgpack::sbuffer buffer;
    msgpack::packer<msgpack::sbuffer> packer(buffer);
    pack(packer);
    return EncodeData(type, ByteView(reinterpret_cast<const std::uint8_t*>(buffer.data()), buffer.size()));
}

}  // namespace

Bytes EncodeRemoteCall(int viewId, std::string_view method, RoomTarget target,
                       const std::vector<RoomArg>& args) {
    return DataFrame("rpc", [&](auto& p) {
        // The array header fixes the number of values that must follow: view id, method, target
        // and the nested argument array. Adding a field means raising it, or the receiver will
        // misread the payload.
        p.pack_array(4);
        p.pack(viewId);
        p.pack_str(static_cast<std::uint32_t>(method.size()));
        p.pack_str_body(method.data(), static_cast<std::uint32_t>(method.size()));
        p.pack(static_cast<int>(target));
        p.pack_array(static_cast<std::uint32_t>(args.size()));
        for (const auto& arg : args) {
            if (const auto* text = std::get_if<std::string>(&arg)) {
                p.pack(*text);
            } else {
                // Packed as bin rather than str, so the receiver can tell raw bytes from text.
                const auto& bytes = std::get<std::vector<std::uint8_t>>(arg);
                p.pack_bin(static_cast<std::uint32_t>(bytes.size()));
                p.pack_bin_body(reinterpret_cast<const char*>(bytes.data()),
                                static_cast<std::uint32_t>(bytes.size()));
            }
        }
    });
}

Bytes EncodeSpawn(int viewId, std::string_view templateName) {
    return DataFrame("spawn", [&](auto& p) {
        p.pack_array(2);
        p.pack(viewId);
        p.pack_str(static_cast<std::uint32_t>(templateName.size()));
        p.pack_str_body(templateName.data(), static_cast<std::uint32_t>(templateName.size()));
    });
}

Bytes EncodeDespawn(int viewId) {
    // The payload is the bare id, not an array as in EncodeSpawn.
    return DataFrame("despawn", [&](auto& p) { p.pack(viewId); });
}

Bytes EncodeClose() {
    // Sent as a data message named "close" with nil as its payload, not as a bare code byte.
    return DataFrame("close", [](auto& p) { p.pack_nil(); });
}

// Puts the view id before the value as four fixed little-endian bytes, so 258 becomes 02 01 00 00.
// Going through uint32 keeps the shifts well defined for negative ids. With the code byte and the
// type "s" (a1 73) the overhead is seven bytes.
Bytes EncodeState(int viewId, ByteView value) {
    Bytes body;
    body.reserve(4 + value.size());
    for (int i = 0; i < 4; ++i)
        body.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(viewId) >> (8 * i)));
    body.insert(body.end(), value.begin(), value.end());
    return EncodeBytes("s", body);
}

std::optional<Frame> ParseFrame(ByteView in) {
    if (in.empty()) return std::nullopt;
    Frame frame;
    // The top three bits are modifiers of the engine's own state frames; this client uses none of them.
    const std::uint8_t code = in[0] & 0x1f;
    std::size_t pos = 1;
    switch (code) {
        case static_cast<std::uint8_t>(Code::JoinRoom): {
            frame.code = Code::JoinRoom;
            for (std::string* field : {&frame.reconnectionToken, &frame.serializerId}) {
                if (pos >= in.size()) return std::nullopt;
                const std::size_t n = in[pos++];
                if (n > in.size() - pos) return std::nullopt;
                field->assign(reinterpret_cast<const char*>(in.data() + pos), n);
                pos += n;
            }
            // What follows (state reflection, input sections) is for state-synchronised rooms: not used here.
            return frame;
        }
        case static_cast<std::uint8_t>(Code::Error): {
            frame.code = Code::Error;
            auto number = ReadNumber(in, pos);
            if (!number) return std::nullopt;
            frame.errorCode = ErrorCodeOf(*number);
            auto message = ReadString(in, pos);
            frame.errorMessage = message ? *message : std::string();
            return frame;
        }
        case static_cast<std::uint8_t>(Code::LeaveRoom):
            frame.code = Code::LeaveRoom;
            return frame;
        case static_cast<std::uint8_t>(Code::Ping):
            frame.code = Code::Ping;
            return frame;
        case static_cast<std::uint8_t>(Code::RoomState):
        case static_cast<std::uint8_t>(Code::RoomStatePatch):
            frame.code = static_cast<Code>(code);
            frame.payloadOffset = 1;
            return frame;
        case static_cast<std::uint8_t>(Code::RoomData):
        case static_cast<std::uint8_t>(Code::RoomDataBytes): {
            frame.code = static_cast<Code>(code);
            auto type = ReadType(in, pos);
            if (!type) return std::nullopt;
            frame.type = std::move(*type);
            frame.payloadOffset = pos;
            return frame;
        }
        default:
            return std::nullopt;
    }
}

}  // namespace engine::roomwire
