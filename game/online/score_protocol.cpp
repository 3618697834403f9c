#include "game/online/score_protocol.h"

#include <charconv>

#include "platform/math/math.h"

namespace score_protocol {
namespace {

std::string OrNull(const std::string& text) {
    return text.empty() ? "Null" : text;
}

}  // namespace

std::vector<engine::wire::FormField> PostFields(const PostValues& v) {
    return {{"table", "useQuindle"},
            {"idUser", v.idUser},
            {"name", v.name},
            {"avatar", OrNull(v.avatar)},
            {"score", std::to_string(engine::Mathf::RoundToInt(v.totalScore))},
            {"country", OrNull(v.country)},
            {"win", std::to_string(v.win)},
            {"lose", std::to_string(v.lose)},
            {"fail", std::to_string(v.fail)}};
}

std::vector<engine::wire::FormField> CountryListFields(const std::string& country) {
    return {{"table", "useQuindle"}, {"limit", "30"}, {"country", OrNull(country)}};
}

std::vector<engine::wire::FormField> TopListFields() {
    return {{"table", "useQuindle"}, {"limit", "30"}};
}

std::vector<ListRow> ParseList(std::string_view body) {
    std::vector<ListRow> rows;
    if (body.empty() || body == "null") return rows;
    int line = 0;
    size_t start = 0;
    while (start <= body.size()) {
        size_t end = body.find('\n', start);
        if (end == std::string_view::npos) end = body.size();
        std::string_view text = body.substr(start, end - start);
        if (!text.empty()) {
            std::vector<std::string_view> fields;
            size_t from = 0;
            while (fields.size() < 3) {
                size_t semi = text.find(';', from);
                fields.push_back(
                    text.substr(from, semi == std::string_view::npos ? text.size() - from : semi - from));
                if (semi == std::string_view::npos) break;
                from = semi + 1;
            }
            if (fields.size() == 3)
                rows.push_back(
                    {line, std::string(fields[0]), std::string(fields[1]), std::string(fields[2])});
        }
        ++line;
        if (end == body.size()) break;
        start = end + 1;
    }
    return rows;
}

Rivals RivalsFromCountryList(std::string_view body, float totalScore) {
    Rivals rivals;
    for (const ListRow& row : ParseList(body)) {
        long long score = 0;
        const char* first = row.score.data();
        const char* last = first + row.score.size();
        auto [end, error] = std::from_chars(first, last, score);
        if (error != std::errc() || end != last) continue;  // not a whole number: left out
        if (totalScore > static_cast<float>(score)) continue;
        rivals.names.push_back(row.name);
        rivals.scores.push_back(static_cast<float>(score));
        rivals.avatars.push_back(row.avatar);
    }
    return rivals;
}

}  // namespace score_protocol
