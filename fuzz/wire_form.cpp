// Form bodies and percent-escapes as they come from the network: decoding never misbehaves, and what
// decodes comes back field for field through encoding and decoding again.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "platform/wire/wire.h"

namespace wire = engine::wire;

namespace {

bool IsEncodedByte(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '*' ||
           c == '-' || c == '.' || c == '_' || c == '+' || c == '%';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    if (const auto fields = wire::DecodeForm(text)) {
        const auto again = wire::DecodeForm(wire::EncodeForm(*fields));
        FUZZ_CHECK(again && *again == *fields);
        for (const wire::FormField& field : *fields) {
            const wire::FormField* found = wire::FindField(*fields, field.name);
            FUZZ_CHECK(found && found->name == field.name);
        }
    }

    // Any bytes survive one component's encoding: only unreserved bytes, "+" and escapes on the wire.
    const std::string component = wire::FormEncodeComponent(text);
    for (const char c : component) FUZZ_CHECK(IsEncodedByte(c));
    const auto decoded = wire::PercentDecode(component);
    FUZZ_CHECK(decoded && *decoded == text);

    // Without plus-as-space a decoded text is never longer than its source.
    if (const auto raw = wire::PercentDecode(text, false)) FUZZ_CHECK(raw->size() <= text.size());
    return 0;
}
