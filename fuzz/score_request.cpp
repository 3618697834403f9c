// The score server's requests as a client may send them, through the protocol layer: every answer is one
// the game reads safely, and every accepted score post holds only what storage may keep.
//
// Input: one byte choosing the path (bits 0-2), the method (bits 3-4) and whether a Content-Type is sent
// (bits 5-6: none, the form type, or the text up to the first line feed); then the body. For the change
// link the body is the query.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "fuzz/fuzz_check.h"
#include "platform/wire/wire.h"
#include "server/score/protocol.h"

namespace wire = engine::wire;

namespace {

// Lists of players whose names and pictures need making safe.
class FakeStore final : public score::Store {
public:
    bool ApplyPosts(std::span<const score::ScorePost>, std::span<std::uint8_t>) override { return true; }
    bool VisitTopList(score::ListKind, std::string_view, int limit, const RowVisitor& row) override {
        static constexpr struct {
            std::string_view name, avatar;
            std::int64_t value;
        } kRows[] = {{"Eve;x\ny\xE2\x80\xA8z", "https://p.example/a;b\nc d.png", 900},
                     {"", "", 700},
                     {"Null", "Null", 0},
                     {"Zo\xC3\xAB\xC2\x85", "https://p.example/\xC3\xAB", 10}};
        for (int i = 0; i < limit && i < 4; ++i) row("id", kRows[i].name, kRows[i].avatar, kRows[i].value);
        return true;
    }
    std::optional<score::PlayerRecord> FindPlayer(std::string_view) override { return std::nullopt; }
    bool Healthy() override { return true; }
};

bool HasSeparator(std::string_view text) {
    return text.find_first_of(";\r\n") != std::string_view::npos;
}

// Decodes valid UTF-8 and says whether any code point is a control character or a line or paragraph
// separator: written apart from the server's own check.
bool HasForbiddenPoint(std::string_view utf8) {
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        std::uint32_t point = length == 1 ? lead : lead & (0x7F >> length);
        for (int k = 1; k < length; ++k)
            point = point << 6 | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        if (point < 0x20 || (point >= 0x7F && point <= 0x9F) || point == 0x2028 || point == 0x2029)
            return true;
        i += static_cast<std::size_t>(length);
    }
    return false;
}

bool IsCountryCode(std::string_view code) {
    if (code == wire::kNullField) return true;
    if (code.empty() || code.size() > 8 || code == "NULL") return false;
    for (const char c : code) {
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
    }
    return true;
}

void CheckPost(const score::ScorePost& post, const score::ProtocolLimits& limits) {
    FUZZ_CHECK(!post.idUser.empty() && post.idUser != wire::kNullField);
    FUZZ_CHECK(post.idUser.size() <= limits.maxIdBytes && score::IsCleanUtf8(post.idUser));
    FUZZ_CHECK(!HasForbiddenPoint(post.idUser));
    FUZZ_CHECK(post.name.size() <= limits.maxNameBytes && score::IsCleanUtf8(post.name));
    std::string scheme = post.avatar.substr(0, 8);
    for (char& c : scheme) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    FUZZ_CHECK(post.avatar == wire::kNullField || scheme.starts_with("http://") || scheme == "https://");
    FUZZ_CHECK(score::IsCleanUtf8(post.avatar) && post.avatar.size() <= limits.maxAvatarBytes);
    FUZZ_CHECK(IsCountryCode(post.country));
    FUZZ_CHECK(post.score >= 0 && post.score <= limits.maxScore);
    for (const std::int64_t counter : {post.win, post.lose, post.fail})
        FUZZ_CHECK(counter >= 0 && counter <= limits.maxRaceIncrement);
}

void CheckAnswer(const score::Answer& answer) {
    if (answer.status >= 400) {
        FUZZ_CHECK(answer.body.starts_with("Error: ") && !HasSeparator(answer.body));
        return;
    }
    if (answer.status == 302) {
        FUZZ_CHECK(!answer.location.empty());
        return;
    }
    FUZZ_CHECK(answer.status == 200);
    if (answer.body == wire::kNoList || answer.body == "ok") return;
    const auto lines = wire::ParseListBody(answer.body);
    FUZZ_CHECK(lines);
    int index = 0;
    for (const wire::ListLine& line : *lines) {
        FUZZ_CHECK(line.lineIndex == index++);  // no line of a list is split or empty
        FUZZ_CHECK(!line.name.empty() && !line.picture.empty() && !line.value.empty());
        FUZZ_CHECK(line.name.find("\xE2\x80\xA8") == std::string::npos);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    static constexpr std::string_view kPaths[] = {"/PostScoreQuindle.php",
                                                  "/GetScoreQuindle.php",
                                                  "/GetScoreCountryQuindle.php",
                                                  "/GetDataMultiplayerQuindle.php",
                                                  "/GetMissions.php",
                                                  "/GetChallenge.php",
                                                  "/Others/ChangeLink.php",
                                                  "/health"};
    static constexpr std::string_view kMethods[] = {"POST", "GET", "HEAD", "PUT"};
    const std::uint8_t selector = data[0];
    std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    std::string_view contentType;
    switch ((selector >> 5) & 3) {
        case 1:
            contentType = "application/x-www-form-urlencoded";
            break;
        case 2:
        case 3: {
            const std::size_t end = rest.find('\n');
            contentType = rest.substr(0, end);
            rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
            break;
        }
        default:
            break;
    }
    const std::string_view path = kPaths[selector & 7];
    std::string target(path);
    if (path == "/Others/ChangeLink.php") {
        target += '?';
        target.append(rest);
    }

    static const score::ProtocolLimits limits;
    static const std::vector<std::string> links = {"https://example.org/get"};
    static const score::ScheduleClock clock = [] {
        std::string error;
        return *score::ScheduleClock::Make("UTC", "", error);
    }();
    FakeStore store;
    const score::Context context{limits, &store, nullptr, clock, links, 1'700'000'000'000'000, nullptr};
    const score::Request request{kMethods[(selector >> 3) & 3], target, contentType, rest};
    const score::Outcome outcome = score::Dispatch(request, context);
    if (const auto* post = std::get_if<score::ScorePost>(&outcome)) {
        FUZZ_CHECK(path == "/PostScoreQuindle.php" && request.method == "POST");
        FUZZ_CHECK(score::IsFormContentType(contentType));
        CheckPost(*post, limits);
    } else {
        CheckAnswer(std::get<score::Answer>(outcome));
    }
    return 0;
}
