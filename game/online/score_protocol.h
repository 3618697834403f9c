// The score server's exchanges as the game sends and reads them: the forms of the score post and of the
// three top lists, the post's acknowledgement, the list bodies and the rivals of the coming run.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/wire/wire.h"

namespace score_protocol {

/// What a score post sends, read from the game state when the request is built.
struct PostValues {
    std::string idUser;
    std::string name;
    std::string avatar;
    float totalScore = 0;
    std::string country;
    int win = 0, lose = 0, fail = 0;
};

/// The post's fields in their order; an empty avatar or country goes as "Null", the score rounded with
/// halves to the even neighbour.
std::vector<engine::wire::FormField> PostFields(const PostValues& values);
/// The country list's fields; an empty country goes as "Null".
std::vector<engine::wire::FormField> CountryListFields(const std::string& country);
/// The world and multiplayer lists' fields.
std::vector<engine::wire::FormField> TopListFields();

/// The post was taken: the body is exactly "Done".
inline bool IsAcknowledged(std::string_view body) {
    return body == "Done";
}

/// One line of a top list.
struct ListRow {
    int line = 0;  ///< the line number counted from 0, empty lines included
    std::string name, avatar, score;
};

/// The rows of a list body, in order: empty lines are skipped but counted, lines with fewer than three
/// fields are skipped, further fields are ignored. Nothing for "null" or an empty body.
std::vector<ListRow> ParseList(std::string_view body);

/// The rivals of the coming run from a country list: every row whose score is a whole number at least the
/// player's best score, in the list's order (highest first), so that the last one is the next to beat.
struct Rivals {
    std::vector<std::string> names, avatars;
    std::vector<float> scores;
};
Rivals RivalsFromCountryList(std::string_view body, float totalScore);

}  // namespace score_protocol
