// Checks of the texts the room client puts on the wire: names, versions, method names and the ids it
// builds socket paths from.
#pragma once

#include <cstddef>
#include <string_view>

namespace engine::roomtext {

inline constexpr std::size_t kMaxNameBytes = 64;     // room names, template names
inline constexpr std::size_t kMaxVersionBytes = 32;  // game versions
inline constexpr std::size_t kMaxMethodBytes = 64;   // remote call names

/// Well-formed UTF-8 without control characters, 1 to `maxBytes` bytes.
inline bool IsCleanText(std::string_view text, std::size_t maxBytes) {
    if (text.empty() || text.size() > maxBytes) return false;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7f) return false;
        std::size_t extra = 0;
        unsigned minimum = 0;
        unsigned code = c;
        if (c < 0x80) {
            extra = 0;
        } else if ((c & 0xe0) == 0xc0) {
            extra = 1, minimum = 0x80, code = c & 0x1f;
        } else if ((c & 0xf0) == 0xe0) {
            extra = 2, minimum = 0x800, code = c & 0x0f;
        } else if ((c & 0xf8) == 0xf0) {
            extra = 3, minimum = 0x10000, code = c & 0x07;
        } else {
            return false;
        }
        if (i + extra >= text.size()) return false;  // a sequence cut off at the end
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xc0) != 0x80) return false;
            code = (code << 6) | (next & 0x3f);
        }
        if (code < minimum || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) return false;
        i += extra + 1;
    }
    return true;
}

/// The engine's id alphabet (room, process and session ids): 1 to 64 of [A-Za-z0-9_-].
inline bool IsIdToken(std::string_view text) {
    if (text.empty() || text.size() > 64) return false;
    for (const char c : text) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                        c == '_' || c == '-';
        if (!ok) return false;
    }
    return true;
}

}  // namespace engine::roomtext
