// Reading msgpack payloads of the room service defensively: limits on what one payload may declare,
// and accessors that answer std::nullopt / nullptr for anything of another shape.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include <msgpack.hpp>

#include "platform/net/detail/rooms_wire.h"

namespace engine::roommsg {

/// What one payload may declare: arrays, maps, texts and byte arrays, and nesting depth. Keeps a hostile
/// frame from making the unpacker reserve huge arrays.
inline msgpack::unpack_limit PayloadLimit() {
    return msgpack::unpack_limit(4096, 256, 1 << 20, 1 << 20, 1 << 20, 16);
}

/// One msgpack value at `offset` (moved past it); std::nullopt when malformed, cut short or over the limits.
inline std::optional<msgpack::object_handle> UnpackAt(roomwire::ByteView bytes, std::size_t& offset) {
    try {
        return msgpack::unpack(reinterpret_cast<const char*>(bytes.data()), bytes.size(), offset, nullptr,
                               nullptr, PayloadLimit());
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

inline std::optional<msgpack::object_handle> Unpack(roomwire::ByteView bytes) {
    std::size_t offset = 0;
    return UnpackAt(bytes, offset);
}

inline const msgpack::object* At(const msgpack::object& o, std::size_t i) {
    if (o.type != msgpack::type::ARRAY || i >= o.via.array.size) return nullptr;
    return &o.via.array.ptr[i];
}

inline const msgpack::object* Field(const msgpack::object* o, std::string_view key) {
    if (!o || o->type != msgpack::type::MAP) return nullptr;
    for (std::uint32_t i = 0; i < o->via.map.size; ++i) {
        const auto& kv = o->via.map.ptr[i];
        if (kv.key.type == msgpack::type::STR &&
            std::string_view(kv.key.via.str.ptr, kv.key.via.str.size) == key) {
            return &kv.val;
        }
    }
    return nullptr;
}

inline std::optional<long long> AsInt(const msgpack::object* o) {
    if (!o) return std::nullopt;
    switch (o->type) {
        case msgpack::type::POSITIVE_INTEGER:
            if (o->via.u64 > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
                return std::nullopt;
            return static_cast<long long>(o->via.u64);
        case msgpack::type::NEGATIVE_INTEGER:
            return static_cast<long long>(o->via.i64);
        case msgpack::type::FLOAT32:
        case msgpack::type::FLOAT64: {
            const double d = o->via.f64;
            if (d != d) return std::nullopt;
            if (d > 2e9) return 2000000000LL;  // Infinity for "no limit"
            if (d < -2e9) return -2000000000LL;
            return static_cast<long long>(d);
        }
        default:
            return std::nullopt;
    }
}

inline std::optional<std::string> AsString(const msgpack::object* o) {
    if (!o || o->type != msgpack::type::STR) return std::nullopt;
    return std::string(o->via.str.ptr, o->via.str.size);
}

inline bool AsBool(const msgpack::object* o, bool fallback) {
    if (!o || o->type != msgpack::type::BOOLEAN) return fallback;
    return o->via.boolean;
}

}  // namespace engine::roommsg
