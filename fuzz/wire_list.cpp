// List bodies: reading any body gives lines whose fields hold no separator, and lines formed from any
// names, picture addresses and values read back as exactly those lines, made safe.
//
// The input is read twice: as a list body, and as fields separated by NUL bytes (three to a line) to form
// a body from.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "fuzz/list_fields.h"
#include "platform/wire/wire.h"

namespace wire = engine::wire;

namespace {

bool HasSeparator(std::string_view field) {
    return field.find_first_of(";\n") != std::string_view::npos;
}

// A line break of any kind that a reader of the list could split on.
bool HasLineBreak(std::string_view text) {
    return text.find_first_of("\r\n\v\f") != std::string_view::npos ||
           text.find("\xC2\x85") != std::string_view::npos ||
           text.find("\xE2\x80\xA8") != std::string_view::npos ||
           text.find("\xE2\x80\xA9") != std::string_view::npos;
}

bool NeedsNoChange(std::string_view text) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F || c == ';') return false;
    }
    return !HasLineBreak(text);
}

bool IsPlainAddress(std::string_view address) {
    for (const char c : address) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte >= 0x7F || c == ';') return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    if (const auto lines = wire::ParseListBody(text)) {
        int previous = -1;
        for (const wire::ListLine& line : *lines) {
            FUZZ_CHECK(!HasSeparator(line.name) && !HasSeparator(line.picture) && !HasSeparator(line.value));
            FUZZ_CHECK(line.lineIndex > previous);
            previous = line.lineIndex;
        }
        FUZZ_CHECK(lines->size() <= text.size() / 2);  // every line holds two ";" at least
    } else {
        FUZZ_CHECK(text.empty() || text == wire::kNoList);
    }

    const std::vector<wire::ListLine> formed = quindle_fuzz::LinesFromFields(text);
    const std::string body = wire::FormatListBody(formed);
    const auto read = wire::ParseListBody(body);
    if (formed.empty()) {
        FUZZ_CHECK(!read && body == wire::kNoList);
        return 0;
    }
    FUZZ_CHECK(read && read->size() == formed.size());
    for (std::size_t i = 0; i < formed.size(); ++i) {
        const wire::ListLine& sent = formed[i];
        const wire::ListLine& got = (*read)[i];
        FUZZ_CHECK(got.lineIndex == static_cast<int>(i));
        FUZZ_CHECK(got.name == wire::SafeListName(sent.name));
        FUZZ_CHECK(got.picture == wire::SafeListPicture(sent.picture));
        FUZZ_CHECK(!HasLineBreak(got.name) && !HasLineBreak(got.value));
        FUZZ_CHECK(IsPlainAddress(got.picture));
        // Text with nothing to make safe arrives as it was sent.
        if (NeedsNoChange(sent.value)) FUZZ_CHECK(got.value == sent.value);
        if (!sent.name.empty() && NeedsNoChange(sent.name)) FUZZ_CHECK(got.name == sent.name);
    }
    return 0;
}
