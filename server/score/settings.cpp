// Command line of quindle-score-server.

#include <charconv>
#include <cstdlib>

#include "server/score/score_server.h"

namespace score {
namespace {

std::optional<long long> Integer(const std::string& text, long long low, long long high) {
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < low || value > high)
        return std::nullopt;
    return value;
}

bool IsWebAddress(const std::string& text) {
    if (!text.starts_with("http://") && !text.starts_with("https://")) return false;
    for (const char c : text) {
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) return false;
    }
    return true;
}

}  // namespace

std::string HelpText() {
    return R"(quindle-score-server: the game's score server (leaderboards, race counters, daily missions and challenges)

Usage: quindle-score-server [options]

  --port P                 TCP port (default 8080; 0 takes a free port, printed on start)
  --bind ADDRESS           address to listen on (default 127.0.0.1)
  --db URL                 sqlite:PATH (default sqlite:quindle-score.db) or postgresql://HOST/DB?...
                           (also read from QUINDLE_SCORE_DB; keep passwords in PGPASSFILE or
                           PGPASSWORD, not in the url)
  --schedule FILE          daily mission and challenge schedule (re-read when it changes);
                           without it both answer "null"
  --timezone ZONE          calendar of the schedule: UTC (default), local, +HH:MM, or a zone name
                           such as Europe/Paris
  --schedule-date DATE     pin the schedule's day to YYYY-MM-DD (rehearsals, tests)
  --change-link URL        target of /Others/ChangeLink.php?index=N; give it once per index, 0 first
  --threads N              HTTP threads (default 2)
  --request-timeout-ms N   time for a whole request to arrive and its answer to leave (default 10000)
  --idle-timeout-ms N      close a kept-alive connection idle this long (default 30000)
  --shutdown-grace-ms N    on SIGTERM, time for requests under way to finish (default 10000)
  --max-body-bytes N       largest request body (default 8192)
  --max-connections N      open connections at most (default 4096); further ones are answered 503
  --max-client-connections N
                           open connections from one client address (an IPv6 client: its /64) at
                           most (default 64); further ones are answered 503
  --client-rate N          requests per second one client address may make, sustained (default 20;
                           0: no limit); further requests are answered 503
  --client-burst N         requests one client address may make at once above that rate (default 100)
  --max-list-lines N       lines per top list at most (default 30)
  --list-cache-ms N        answer a top list from memory for up to N ms after its query (default
                           1000; 0: query every time). This server's own posts update the lists at
                           once; posts that other servers store in the same database show after N ms
                           at most
  --sqlite-sync MODE       full (default: a stored post survives a power cut) or normal
  --help                   this text

Endpoints: POST /PostScoreQuindle.php, /GetScoreQuindle.php, /GetScoreCountryQuindle.php,
/GetDataMultiplayerQuindle.php, /GetMissions.php, /GetChallenge.php; GET /Others/ChangeLink.php?index=N;
GET /health. One access-log line per request goes to stderr. SIGTERM lets requests under way finish and
exits with 0.
)";
}

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
    ParsedCommandLine parsed;
    ServerSettings settings;
    if (const char* db = std::getenv("QUINDLE_SCORE_DB"); db && *db) settings.store.url = db;
    auto fail = [&](const std::string& why) {
        parsed.exitCode = 2;
        parsed.message = why + "\n(see --help)";
        return parsed;
    };
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string flag = arguments[i];
        std::optional<std::string> inlineValue;
        if (const std::size_t equals = flag.find('=');
            flag.starts_with("--") && equals != std::string::npos) {
            inlineValue = flag.substr(equals + 1);
            flag.resize(equals);
        }
        if (flag == "--help" || flag == "-h") {
            parsed.message = HelpText();
            return parsed;
        }
        std::string value;
        if (inlineValue) {
            value = *inlineValue;
        } else if (i + 1 < arguments.size()) {
            value = arguments[++i];
        } else {
            return fail(flag.starts_with("--") ? flag + " needs a value" : "unknown argument " + flag);
        }
        auto number = [&](long long low, long long high) { return Integer(value, low, high); };
        if (flag == "--port") {
            const auto port = number(0, 65535);
            if (!port) return fail("--port is 0 to 65535");
            settings.port = static_cast<int>(*port);
        } else if (flag == "--bind") {
            settings.bindAddress = value;
        } else if (flag == "--db") {
            settings.store.url = value;
        } else if (flag == "--schedule") {
            settings.schedulePath = value;
        } else if (flag == "--timezone") {
            settings.timezone = value;
        } else if (flag == "--schedule-date") {
            settings.scheduleDate = value;
        } else if (flag == "--change-link") {
            if (!IsWebAddress(value))
                return fail("--change-link needs an http:// or https:// address without blanks");
            settings.changeLinks.push_back(value);
        } else if (flag == "--threads") {
            const auto threads = number(1, 256);
            if (!threads) return fail("--threads is 1 to 256");
            settings.threads = static_cast<int>(*threads);
        } else if (flag == "--request-timeout-ms" || flag == "--idle-timeout-ms" ||
                   flag == "--shutdown-grace-ms") {
            const auto ms = number(1, 3'600'000);
            if (!ms) return fail(flag + " is 1 to 3600000");
            (flag == "--request-timeout-ms" ? settings.requestTimeoutMs
             : flag == "--idle-timeout-ms"  ? settings.idleTimeoutMs
                                            : settings.shutdownGraceMs) = static_cast<int>(*ms);
        } else if (flag == "--max-body-bytes") {
            const auto bytes = number(256, 1 << 20);
            if (!bytes) return fail("--max-body-bytes is 256 to 1048576");
            settings.maxBodyBytes = static_cast<std::size_t>(*bytes);
        } else if (flag == "--max-connections") {
            const auto count = number(1, 1'000'000);
            if (!count) return fail("--max-connections is 1 to 1000000");
            settings.maxConnections = static_cast<int>(*count);
        } else if (flag == "--max-client-connections" || flag == "--client-burst") {
            const auto count = number(1, 1'000'000);
            if (!count) return fail(flag + " is 1 to 1000000");
            (flag == "--client-burst" ? settings.clientRequestBurst : settings.maxClientConnections) =
                static_cast<int>(*count);
        } else if (flag == "--client-rate") {
            const auto rate = number(0, 1'000'000);
            if (!rate) return fail("--client-rate is 0 to 1000000");
            settings.clientRequestsPerSecond = static_cast<int>(*rate);
        } else if (flag == "--max-list-lines") {
            const auto lines = number(1, 1000);
            if (!lines) return fail("--max-list-lines is 1 to 1000");
            settings.limits.maxListLines = static_cast<int>(*lines);
        } else if (flag == "--list-cache-ms") {
            const auto ms = number(0, 3'600'000);
            if (!ms) return fail("--list-cache-ms is 0 to 3600000");
            settings.listCacheMs = static_cast<int>(*ms);
        } else if (flag == "--sqlite-sync") {
            if (value != "full" && value != "normal") return fail("--sqlite-sync is full or normal");
            settings.store.sqliteSync = value == "full" ? SqliteSync::full : SqliteSync::normal;
        } else {
            return fail("unknown option " + flag);
        }
    }
    if (StoreKind(settings.store.url).empty()) return fail("--db must be sqlite:PATH or postgresql://...");
    parsed.settings = std::move(settings);
    return parsed;
}

}  // namespace score
