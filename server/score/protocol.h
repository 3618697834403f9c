#pragma once
// The game's score protocol, free of any HTTP library: checks a request and either answers it at once or
// hands back the score post to store. The HTTP layer (http_server.cpp) only moves bytes.
//
// Every answer is plain text. An error answer starts with "Error: " and never holds ";" or a line break, so
// the game can never read it as "Done", as a list line or as a mission or challenge record.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "server/score/list_cache.h"
#include "server/score/schedule.h"
#include "server/score/store.h"

namespace score {

/// Limits on what a client may send.
struct ProtocolLimits {
    std::size_t maxIdBytes = 128;       ///< "idUser"
    std::size_t maxNameBytes = 256;     ///< "name", after percent-decoding
    std::size_t maxAvatarBytes = 1024;  ///< "avatar"
    std::size_t maxCountryBytes = 8;    ///< "country"
    std::int64_t maxScore = 1'000'000'000;
    std::int64_t maxRaceIncrement = 10'000;  ///< "win", "lose", "fail" of one post
    int maxListLines = 30;                   ///< a larger "limit" is cut to this
};

struct Request {
    std::string_view method;       ///< "GET", "POST", ...
    std::string_view target;       ///< path and query, as sent
    std::string_view contentType;  ///< "" when the header is missing
    std::string_view body;
};

struct Answer {
    int status = 200;
    std::string body;
    std::string location;  ///< for a redirect
};

/// What the protocol layer needs from the server around it.
struct Context {
    const ProtocolLimits& limits;
    Store* store;            ///< this thread's connection, for lists and health; may be null
    ScheduleFile* schedule;  ///< null: no schedule, missions and challenges answer "null"
    const ScheduleClock& clock;
    const std::vector<std::string>& changeLinks;  ///< "/Others/ChangeLink.php?index=N" goes to entry N
    std::int64_t nowMicros;
    ListCache* lists = nullptr;  ///< lists kept ready; null: every list is a query
};

/// A request is either answered at once, or is a score post to store (then answer "Done" or an error).
using Outcome = std::variant<Answer, ScorePost>;

Outcome Dispatch(const Request& request, const Context& context);

/// The answer once a post was stored, or failed to be.
Answer PostAnswer(bool stored);

/// Checks one score post's form body; the error answer or the post.
Outcome ParseScorePost(std::string_view body, const ProtocolLimits& limits, std::int64_t nowMicros);

/// Valid UTF-8 without NUL.
bool IsCleanUtf8(std::string_view text);

/// Valid UTF-8 that holds a control character (C0, DEL, C1 such as U+0085) or U+2028 / U+2029.
bool HasControlOrLineBreak(std::string_view utf8);

/// A Content-Type that announces a form body: none at all, or application/x-www-form-urlencoded (any case)
/// alone or followed by parameters after ";".
bool IsFormContentType(std::string_view contentType);

}  // namespace score
