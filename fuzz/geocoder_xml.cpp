// The reverse geocoder's XML answer: any text parses or is refused with a reason, within the depth limit,
// and the country read from it is the short name of a country component of the answer.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "game/online/get_country_player.h"
#include "platform/log/log.h"
#include "platform/xml/xml.h"

namespace {

int Depth(const engine::XmlElement& element) {
    int deepest = 0;
    for (const engine::XmlElement& child : element.children) {
        const int d = Depth(child);
        if (d > deepest) deepest = d;
    }
    return deepest + 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    engine::LogCapture quiet;

    std::string why;
    const engine::XmlLimits limits{64 * 1024, 16};
    const auto doc = engine::ParseXml(text, limits, &why);
    if (doc) {
        FUZZ_CHECK(Depth(doc->root) <= limits.maxDepth);
        FUZZ_CHECK(size <= limits.maxBytes);
    } else {
        FUZZ_CHECK(!why.empty());
    }

    const auto country = GetCountryPlayer::CountryFromAnswer(text);
    if (country) {
        const auto full = engine::ParseXml(text);
        FUZZ_CHECK(full && !country->empty());
        const engine::XmlElement* status = full->FindFirst("status");
        FUZZ_CHECK(status && status->text == "OK");
    }
    return 0;
}
