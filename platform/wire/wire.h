#pragma once
// Text formats spoken between the game and its score server, shared by both sides:
//  - form bodies (application/x-www-form-urlencoded), fields kept in order;
//  - strict percent-decoding (a broken escape is an error, not a guess);
//  - top-list bodies: lines "name;picture;value" joined by line feeds, "null" when there is no list;
//  - "Null" for a missing name, picture address or country.
// Header-only, standard library only.
//
// Safety of list lines: a name or picture address may arrive with ";" or a line break in it, which would
// split one player's line into several fields or lines. Senders keep such text as it came and pass every
// field through SafeListName / SafeListPicture when a line is formed, so no field ever carries a raw
// separator: in a name ";" becomes the full-width semicolon U+FF1B (it looks the same on screen) and line
// breaks and other control characters become spaces; in a picture address ";", spaces, control bytes and
// non-ASCII bytes are percent-encoded (%3B, %20, %0A, ...), which keeps the address usable.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine::wire {

inline constexpr std::string_view kNullField = "Null";  ///< a missing name, picture address or country
inline constexpr std::string_view kNoList = "null";     ///< a list body that holds no list
inline constexpr std::string_view kDone = "Done";       ///< the answer to a score post that was stored
inline constexpr char kFieldSeparator = ';';
inline constexpr char kLineSeparator = '\n';

struct FormField {
    std::string name;
    std::string value;
    bool operator==(const FormField&) const = default;
};

struct ListLine {
    std::string name;     ///< display name; "Null" for none
    std::string picture;  ///< picture address; "Null" for none
    std::string value;    ///< the list's value column, as sent
    int lineIndex = 0;    ///< 0-based line number in the body; skipped lines count too
    bool operator==(const ListLine&) const = default;
};

namespace detail {

inline constexpr char kHexDigits[] = "0123456789ABCDEF";

inline int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

inline void AppendEscape(std::string& out, unsigned char byte) {
    out += '%';
    out += kHexDigits[byte >> 4];
    out += kHexDigits[byte & 0x0F];
}

// True when a byte may need changing in a list field: separators, control bytes, and the first bytes of
// U+0085 (C2 85) and U+2028 / U+2029 (E2 80 A8/A9).
inline bool MaybeUnsafe(unsigned char c) {
    return c < 0x20 || c == ';' || c == 0x7F || c == 0xC2 || c == 0xE2;
}

// Appends a name-like field without separators: ";" -> U+FF1B, control characters and Unicode line and
// paragraph separators -> space. Other bytes pass unchanged.
inline void AppendSafeText(std::string& out, std::string_view text) {
    std::size_t clean = 0;
    while (clean < text.size() && !MaybeUnsafe(static_cast<unsigned char>(text[clean]))) ++clean;
    out.append(text.data(), clean);
    for (std::size_t i = clean; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == ';') {
            out += "\xEF\xBC\x9B";
        } else if (c < 0x20 || c == 0x7F) {
            out += ' ';
        } else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x85) {
            out += ' ';  // U+0085 next line
            ++i;
        } else if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                   (static_cast<unsigned char>(text[i + 2]) == 0xA8 ||
                    static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
            out += ' ';  // U+2028 line separator, U+2029 paragraph separator
            i += 2;
        } else {
            out += static_cast<char>(c);
        }
    }
}

// Appends a picture address with ";", blanks, control bytes and non-ASCII bytes percent-encoded.
inline void AppendSafeAddress(std::string& out, std::string_view address) {
    auto unsafe = [](unsigned char c) { return c <= 0x20 || c >= 0x7F || c == ';'; };
    std::size_t clean = 0;
    while (clean < address.size() && !unsafe(static_cast<unsigned char>(address[clean]))) ++clean;
    out.append(address.data(), clean);
    for (const char ch : address.substr(clean)) {
        const auto c = static_cast<unsigned char>(ch);
        if (unsafe(c)) {
            AppendEscape(out, c);
        } else {
            out += ch;
        }
    }
}

}  // namespace detail

/// A text as a JSON string, quotes included: quotes and backslashes escaped, control characters written
/// as \u00XX, other bytes (UTF-8 included) as they are.
inline std::string JsonString(std::string_view text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            out += "\\u00";
            out += detail::kHexDigits[c >> 4];
            out += detail::kHexDigits[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

/// Percent-encodes one name or value of a form body: letters, digits and "*-._" stay, a space becomes "+",
/// every other byte becomes "%XX".
inline std::string FormEncodeComponent(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '*' ||
            c == '-' || c == '.' || c == '_') {
            out += ch;
        } else if (c == ' ') {
            out += '+';
        } else {
            detail::AppendEscape(out, c);
        }
    }
    return out;
}

/// Decodes "%XX" escapes, and "+" as a space when plusIsSpace. Nothing when a "%" is not followed by two
/// hexadecimal digits.
inline std::optional<std::string> PercentDecode(std::string_view text, bool plusIsSpace = true) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%') {
            if (i + 2 >= text.size()) return std::nullopt;
            const int high = detail::HexValue(text[i + 1]);
            const int low = detail::HexValue(text[i + 2]);
            if (high < 0 || low < 0) return std::nullopt;
            out += static_cast<char>(high * 16 + low);
            i += 2;
        } else if (c == '+' && plusIsSpace) {
            out += ' ';
        } else {
            out += c;
        }
    }
    return out;
}

/// Joins fields as "name=value&name=value", in the given order.
inline std::string EncodeForm(const std::vector<FormField>& fields) {
    std::string out;
    for (const FormField& field : fields) {
        if (!out.empty()) out += '&';
        out += FormEncodeComponent(field.name);
        out += '=';
        out += FormEncodeComponent(field.value);
    }
    return out;
}

/// Splits a form body into its fields, in order. Empty pieces ("a=1&&b=2") are skipped; a piece without
/// "=" is a field with an empty value. Nothing when any name or value holds a broken escape.
inline std::optional<std::vector<FormField>> DecodeForm(std::string_view body) {
    std::vector<FormField> fields;
    std::size_t start = 0;
    while (start <= body.size()) {
        std::size_t end = body.find('&', start);
        if (end == std::string_view::npos) end = body.size();
        const std::string_view piece = body.substr(start, end - start);
        if (!piece.empty()) {
            const std::size_t equals = piece.find('=');
            auto name = PercentDecode(piece.substr(0, equals));
            auto value = PercentDecode(equals == std::string_view::npos ? std::string_view{}
                                                                        : piece.substr(equals + 1));
            if (!name || !value) return std::nullopt;
            fields.push_back({std::move(*name), std::move(*value)});
        }
        start = end + 1;
    }
    return fields;
}

/// The first field with this name, or null.
inline const FormField* FindField(const std::vector<FormField>& fields, std::string_view name) {
    for (const FormField& field : fields) {
        if (field.name == name) return &field;
    }
    return nullptr;
}

/// A display name made safe for field 0 of a list line (see the top of this file); empty gives "Null".
inline std::string SafeListName(std::string_view name) {
    if (name.empty()) return std::string(kNullField);
    std::string out;
    detail::AppendSafeText(out, name);
    return out;
}

/// A picture address made safe for field 1 of a list line (see the top of this file); empty gives "Null".
inline std::string SafeListPicture(std::string_view address) {
    if (address.empty()) return std::string(kNullField);
    std::string out;
    detail::AppendSafeAddress(out, address);
    return out;
}

/// Appends one list line "name;picture;value" (no line feed), every field made safe.
inline void AppendListLine(std::string& out, std::string_view name, std::string_view picture,
                           std::string_view value) {
    detail::AppendSafeText(out, name.empty() ? kNullField : name);
    out += kFieldSeparator;
    detail::AppendSafeAddress(out, picture.empty() ? kNullField : picture);
    out += kFieldSeparator;
    detail::AppendSafeText(out, value);
}

/// A whole list body: lines joined by a line feed with none after the last; "null" when there are no lines.
inline std::string FormatListBody(const std::vector<ListLine>& lines) {
    if (lines.empty()) return std::string(kNoList);
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) out += kLineSeparator;
        AppendListLine(out, lines[i].name, lines[i].picture, lines[i].value);
    }
    return out;
}

/// Reads a list body. Nothing for "null" or an empty body (there is no list). Otherwise the lines that have
/// at least three fields, in order; empty lines and shorter lines are skipped but still count in lineIndex,
/// and fields after the third are ignored. A trailing line feed adds no line.
inline std::optional<std::vector<ListLine>> ParseListBody(std::string_view body) {
    if (body.empty() || body == kNoList) return std::nullopt;
    std::vector<ListLine> lines;
    std::size_t start = 0;
    int index = 0;
    while (start < body.size()) {
        std::size_t end = body.find(kLineSeparator, start);
        if (end == std::string_view::npos) end = body.size();
        const std::string_view line = body.substr(start, end - start);
        const std::size_t first = line.find(kFieldSeparator);
        const std::size_t second =
            first == std::string_view::npos ? first : line.find(kFieldSeparator, first + 1);
        if (second != std::string_view::npos) {
            const std::size_t third = line.find(kFieldSeparator, second + 1);
            const std::string_view value = line.substr(
                second + 1, third == std::string_view::npos ? std::string_view::npos : third - second - 1);
            lines.push_back({std::string(line.substr(0, first)),
                             std::string(line.substr(first + 1, second - first - 1)), std::string(value),
                             index});
        }
        ++index;
        start = end + 1;
    }
    return lines;
}

}  // namespace engine::wire
