#include "server/score/protocol.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <memory>

#include "platform/wire/wire.h"

namespace score {
namespace {

namespace wire = engine::wire;

// Compared byte for byte with the request's "table" field. Score posts and all three top lists
// share the first name; missions and challenges have one each.
constexpr std::string_view kScoreTable = "useQuindle";
constexpr std::string_view kMissionsTable = "MissionsTazzle";
constexpr std::string_view kChallengeTable = "ChallengeTazzle";

Answer Error(int status, std::string_view why) {
    return {status, "Error: " + std::string(why), {}};
}

Answer Text(std::string body) {
    return {200, std::move(body), {}};
}

// Letters, digits and "_", at most 32 of them.
bool IsPlainWord(std::string_view text) {
    if (text.empty() || text.size() > 32) return false;
    for (const char c : text) {
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'))
            return false;
    }
    return true;
}

// The fields of a form body, with each field present at most once.
class Form {
public:
    static std::optional<Form> Read(std::string_view body, Answer& error) {
        auto fields = wire::DecodeForm(body);
        if (!fields) {
            error = Error(400, "broken percent-encoding");
            return std::nullopt;
        }
        for (std::size_t i = 0; i < fields->size(); ++i) {
            for (std::size_t j = i + 1; j < fields->size(); ++j) {
                if ((*fields)[i].name == (*fields)[j].name) {
                    // The name is the client's: named only when it is a plain word, so that an error
                    // answer never carries a separator.
                    const std::string& name = (*fields)[i].name;
                    error = Error(400, IsPlainWord(name) ? "field " + name + " given twice"
                                                         : std::string("a field given twice"));
                    return std::nullopt;
                }
            }
        }
        return Form(std::move(*fields));
    }

    // A present field of at most maxBytes; otherwise the error answer is set.
    std::optional<std::string_view> Get(std::string_view name, std::size_t maxBytes, Answer& error) const {
        const wire::FormField* field = wire::FindField(fields_, name);
        if (!field) {
            error = Error(400, "missing field " + std::string(name));
            return std::nullopt;
        }
        if (field->value.size() > maxBytes) {
            error = Error(400, "field " + std::string(name) + " is too long");
            return std::nullopt;
        }
        return std::string_view(field->value);
    }

private:
    explicit Form(std::vector<wire::FormField> fields) : fields_(std::move(fields)) {}
    std::vector<wire::FormField> fields_;
};

// A whole number in [0, max] written with digits only (no sign, no blanks).
std::optional<std::int64_t> WholeNumber(std::string_view text, std::int64_t max) {
    if (text.empty() || text.size() > 12) return std::nullopt;
    std::int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value > max) return std::nullopt;
    return value;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

bool EqualsNoCase(std::string_view text, std::string_view lowerCase) {
    return text.size() == lowerCase.size() && StartsWithNoCase(text, lowerCase);
}

// "Null" in any case, or empty, is the missing country "Null"; otherwise one to eight letters or digits,
// stored in capitals.
std::optional<std::string> Country(std::string_view text) {
    if (text.empty() || EqualsNoCase(text, "null")) return std::string(wire::kNullField);
    std::string code;
    for (const char c : text) {
        if (c >= 'a' && c <= 'z') {
            code += static_cast<char>(c - 'a' + 'A');
        } else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
            code += c;
        } else {
            return std::nullopt;
        }
    }
    return code;
}

// A form body is a POST whose Content-Type, when given, is the form type, alone or with parameters after
// ";". The error answer otherwise.
std::optional<Answer> CheckFormRequest(const Request& request) {
    if (request.method != "POST") return Error(405, "use POST");
    if (!IsFormContentType(request.contentType))
        return Error(415, "the body must be a form (application/x-www-form-urlencoded)");
    return std::nullopt;
}

std::optional<Form> ReadForm(const Request& request, Answer& error) {
    if (auto refused = CheckFormRequest(request)) {
        error = std::move(*refused);
        return std::nullopt;
    }
    return Form::Read(request.body, error);
}

bool CheckTable(const Form& form, std::string_view expected, Answer& error) {
    const auto table = form.Get("table", 64, error);
    if (!table) return false;
    if (*table != expected) {
        error = Error(400, "unknown table");
        return false;
    }
    return true;
}

// Up to `lines` lines of a list, each made safe for the game; nothing when the storage failed.
std::shared_ptr<ListCache::Built> QueryList(Store& store, ListKind kind, std::string_view country,
                                            int lines) {
    auto built = std::make_shared<ListCache::Built>();
    built->body.reserve(static_cast<std::size_t>(lines) * 96);
    built->ends.reserve(static_cast<std::size_t>(lines));
    built->ids.reserve(static_cast<std::size_t>(lines));
    char number[24];
    const bool ok = store.VisitTopList(
        kind, country, lines,
        [&](std::string_view id, std::string_view name, std::string_view avatar, std::int64_t value) {
            if (!built->body.empty()) built->body += wire::kLineSeparator;
            const auto [end, ignored] = std::to_chars(number, number + sizeof number, value);
            wire::AppendListLine(built->body, name, avatar,
                                 std::string_view(number, static_cast<std::size_t>(end - number)));
            built->ends.push_back(static_cast<std::uint32_t>(built->body.size()));
            built->ids.emplace_back(id);
            built->lowest = value;
        });
    if (!ok) return nullptr;
    built->full = static_cast<int>(built->ends.size()) >= lines;
    return built;
}

Answer TopList(const Request& request, const Context& context, ListKind kind) {
    Answer error;
    const auto form = ReadForm(request, error);
    if (!form || !CheckTable(*form, kScoreTable, error)) return error;
    const auto limitText = form->Get("limit", 16, error);
    if (!limitText) return error;
    const auto limit = WholeNumber(*limitText, 1'000'000);
    if (!limit || *limit < 1) return Error(400, "limit is a whole number from 1");
    std::string country;
    if (kind == ListKind::country) {
        const auto countryText = form->Get("country", context.limits.maxCountryBytes, error);
        if (!countryText) return error;
        const auto code = Country(*countryText);
        if (!code) return Error(400, "bad country");
        // A player whose country is unknown has no country list.
        if (*code == wire::kNullField) return Text(std::string(wire::kNoList));
        country = *code;
    }
    if (!context.store) return Error(503, "storage unavailable");
    const int lines = static_cast<int>(std::min<std::int64_t>(*limit, context.limits.maxListLines));
    ListCache* const lists = context.lists && context.lists->enabled() ? context.lists : nullptr;
    if (!lists) {
        const auto built = QueryList(*context.store, kind, country, lines);
        if (!built) return Error(503, "storage unavailable");
        return Text(ListCache::Body(*built, lines));
    }
    ListCache::Ticket ticket;
    if (const auto kept = lists->Find(kind, country, ticket)) return Text(ListCache::Body(*kept, lines));
    // Kept with every line a list may have, for any limit asked later.
    auto built = QueryList(*context.store, kind, country, context.limits.maxListLines);
    if (!built) return Error(503, "storage unavailable");
    std::string body = ListCache::Body(*built, lines);
    lists->Keep(kind, country, ticket, std::move(built));
    return Text(std::move(body));
}

Answer DailyRecord(const Request& request, const Context& context, bool mission) {
    Answer error;
    const auto form = ReadForm(request, error);
    if (!form || !CheckTable(*form, mission ? kMissionsTable : kChallengeTable, error)) return error;
    if (!context.schedule) return Text(std::string(wire::kNoList));
    const auto schedule = context.schedule->Current();
    if (!schedule) return Text(std::string(wire::kNoList));
    const std::int64_t today = context.clock.DayAt(
        std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::microseconds(context.nowMicros))));
    const std::string& record = mission ? schedule->MissionFor(today) : schedule->ChallengeFor(today);
    return Text(record.empty() ? std::string(wire::kNoList) : record);
}

Answer ChangeLink(const Request& request, const Context& context) {
    if (request.method != "GET" && request.method != "HEAD") return Error(405, "use GET");
    const std::size_t question = request.target.find('?');
    const auto query = wire::DecodeForm(
        question == std::string_view::npos ? std::string_view{} : request.target.substr(question + 1));
    if (!query) return Error(400, "broken percent-encoding");
    const wire::FormField* index = wire::FindField(*query, "index");
    if (!index) return Error(400, "missing index");
    const auto number = WholeNumber(index->value, 1'000'000);
    if (!number) return Error(400, "index is a whole number");
    if (*number >= static_cast<std::int64_t>(context.changeLinks.size())) return Error(404, "unknown link");
    return {302, "", context.changeLinks[static_cast<std::size_t>(*number)]};
}

}  // namespace

bool IsCleanUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == 0) return false;
        if (c < 0x80) {
            ++i;
            continue;
        }
        int extra = 0;
        std::uint32_t point = 0;
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
            point = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            point = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            point = c & 0x07;
        } else {
            return false;
        }
        if (i + static_cast<std::size_t>(extra) >= text.size()) return false;
        for (int k = 1; k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            if ((next & 0xC0) != 0x80) return false;
            point = (point << 6) | (next & 0x3F);
        }
        // Overlong forms, UTF-16 surrogates and points past U+10FFFF.
        if ((extra == 2 && point < 0x800) || (extra == 3 && point < 0x10000) ||
            (point >= 0xD800 && point <= 0xDFFF) || point > 0x10FFFF) {
            return false;
        }
        i += static_cast<std::size_t>(extra) + 1;
    }
    return true;
}

bool HasControlOrLineBreak(std::string_view utf8) {
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x20 || c == 0x7F) return true;
        // U+0080 to U+009F (C2 80 to C2 9F): C1 controls, U+0085 next line among them.
        if (c == 0xC2 && i + 1 < utf8.size() && static_cast<unsigned char>(utf8[i + 1]) < 0xA0) return true;
        // U+2028 line separator, U+2029 paragraph separator (E2 80 A8, E2 80 A9).
        if (c == 0xE2 && i + 2 < utf8.size() && utf8[i + 1] == '\x80' &&
            (utf8[i + 2] == '\xA8' || utf8[i + 2] == '\xA9'))
            return true;
    }
    return false;
}

bool IsFormContentType(std::string_view contentType) {
    if (contentType.empty()) return true;
    constexpr std::string_view kForm = "application/x-www-form-urlencoded";
    if (!StartsWithNoCase(contentType, kForm)) return false;
    std::string_view rest = contentType.substr(kForm.size());
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
    return rest.empty() || rest.front() == ';';
}

Outcome ParseScorePost(std::string_view body, const ProtocolLimits& limits, std::int64_t nowMicros) {
    Answer error;
    const auto form = Form::Read(body, error);
    if (!form || !CheckTable(*form, kScoreTable, error)) return error;
    const auto id = form->Get("idUser", limits.maxIdBytes, error);
    if (!id) return error;
    if (id->empty() || *id == wire::kNullField || !IsCleanUtf8(*id) || HasControlOrLineBreak(*id))
        return Error(400, "bad idUser");
    const auto name = form->Get("name", limits.maxNameBytes, error);
    if (!name) return error;
    if (!IsCleanUtf8(*name)) return Error(400, "bad name");
    const auto avatar = form->Get("avatar", limits.maxAvatarBytes, error);
    if (!avatar) return error;
    // A picture address other players' phones will download: web addresses only.
    const bool noAvatar = avatar->empty() || *avatar == wire::kNullField;
    if (!IsCleanUtf8(*avatar) ||
        (!noAvatar && !StartsWithNoCase(*avatar, "http://") && !StartsWithNoCase(*avatar, "https://"))) {
        return Error(400, "bad avatar");
    }
    const auto scoreText = form->Get("score", 16, error);
    if (!scoreText) return error;
    const auto scoreValue = WholeNumber(*scoreText, limits.maxScore);
    if (!scoreValue)
        return Error(400, "score is a whole number from 0 to " + std::to_string(limits.maxScore));
    const auto countryText = form->Get("country", limits.maxCountryBytes, error);
    if (!countryText) return error;
    auto country = Country(*countryText);
    if (!country) return Error(400, "bad country");

    ScorePost post;
    std::int64_t* counters[] = {&post.win, &post.lose, &post.fail};
    const char* names[] = {"win", "lose", "fail"};
    for (int i = 0; i < 3; ++i) {
        const auto text = form->Get(names[i], 16, error);
        if (!text) return error;
        const auto value = WholeNumber(*text, limits.maxRaceIncrement);
        if (!value) {
            return Error(400, std::string(names[i]) + " is a whole number from 0 to " +
                                  std::to_string(limits.maxRaceIncrement));
        }
        *counters[i] = *value;
    }
    post.idUser = std::string(*id);
    post.name = std::string(*name);
    post.avatar = noAvatar ? std::string(wire::kNullField) : std::string(*avatar);
    post.country = std::move(*country);
    post.score = *scoreValue;
    post.atMicros = nowMicros;
    return post;
}

Answer PostAnswer(bool stored) {
    return stored ? Text(std::string(wire::kDone)) : Error(503, "not stored");
}

Outcome Dispatch(const Request& request, const Context& context) {
    const std::string_view path = request.target.substr(0, request.target.find('?'));
    if (path == "/PostScoreQuindle.php") {
        if (auto refused = CheckFormRequest(request)) return std::move(*refused);
        return ParseScorePost(request.body, context.limits, context.nowMicros);
    }
    if (path == "/GetScoreQuindle.php") return TopList(request, context, ListKind::world);
    if (path == "/GetScoreCountryQuindle.php") return TopList(request, context, ListKind::country);
    if (path == "/GetDataMultiplayerQuindle.php") return TopList(request, context, ListKind::multiplayer);
    if (path == "/GetMissions.php") return DailyRecord(request, context, true);
    if (path == "/GetChallenge.php") return DailyRecord(request, context, false);
    if (path == "/Others/ChangeLink.php") return ChangeLink(request, context);
    if (path == "/health") {
        if (request.method != "GET" && request.method != "HEAD") return Error(405, "use GET");
        if (!context.store || !context.store->Healthy()) return Error(503, "storage unavailable");
        return Text("ok");
    }
    return Error(404, "not found");
}

}  // namespace score
