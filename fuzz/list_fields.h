// List lines formed from a fuzz input: the input split at NUL bytes into fields, three to a line (name,
// picture address, value); fields left over after the last whole line are dropped.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/wire/wire.h"

namespace quindle_fuzz {

inline std::vector<engine::wire::ListLine> LinesFromFields(std::string_view text) {
    std::vector<std::string_view> fields;
    for (std::size_t start = 0; start <= text.size();) {
        std::size_t end = text.find('\0', start);
        if (end == std::string_view::npos) end = text.size();
        fields.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    std::vector<engine::wire::ListLine> lines;
    for (std::size_t i = 0; i + 2 < fields.size(); i += 3) {
        lines.push_back({std::string(fields[i]), std::string(fields[i + 1]), std::string(fields[i + 2]),
                         static_cast<int>(lines.size())});
    }
    return lines;
}

}  // namespace quindle_fuzz
