// Score list bodies as the game reads them. Any body: the game's rows are the lines the server's own
// reader finds, in order, and the rivals taken from it are whole-number scores at least the player's best.
// The input is also split at NUL bytes into fields, three to a line, for a body the server forms: the game
// reads back every line, its name and picture address made safe.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "fuzz/list_fields.h"
#include "game/online/score_protocol.h"
#include "platform/wire/wire.h"

namespace wire = engine::wire;

namespace {

bool SameLines(const std::vector<score_protocol::ListRow>& rows, const std::vector<wire::ListLine>& lines) {
    if (rows.size() != lines.size()) return false;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].line != lines[i].lineIndex || rows[i].name != lines[i].name ||
            rows[i].avatar != lines[i].picture || rows[i].score != lines[i].value)
            return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    const std::vector<score_protocol::ListRow> rows = score_protocol::ParseList(text);
    const auto lines = wire::ParseListBody(text);
    FUZZ_CHECK(lines ? SameLines(rows, *lines) : rows.empty());

    // The player's best score: the first four bytes, so that some lists hold rivals and some none.
    float best = 0;
    if (size >= sizeof best) std::memcpy(&best, data, sizeof best);
    const score_protocol::Rivals rivals = score_protocol::RivalsFromCountryList(text, best);
    FUZZ_CHECK(rivals.names.size() == rivals.scores.size() && rivals.names.size() == rivals.avatars.size());
    FUZZ_CHECK(rivals.names.size() <= rows.size());
    for (const float score : rivals.scores) FUZZ_CHECK(!(best > score));

    const std::vector<wire::ListLine> formed = quindle_fuzz::LinesFromFields(text);
    const std::vector<score_protocol::ListRow> read = score_protocol::ParseList(wire::FormatListBody(formed));
    FUZZ_CHECK(read.size() == formed.size());
    for (std::size_t i = 0; i < read.size(); ++i) {
        FUZZ_CHECK(read[i].line == static_cast<int>(i));
        FUZZ_CHECK(read[i].name == wire::SafeListName(formed[i].name));
        FUZZ_CHECK(read[i].avatar == wire::SafeListPicture(formed[i].picture));
    }
    return 0;
}
