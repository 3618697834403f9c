// quindle-score-seed: fills a score database with N made-up players for the benchmarks.
//   quindle-score-seed --db sqlite:PATH|postgresql://... [--players 1000000] [--seed 1]
// The schema is the server's own (created through OpenStore); rows are bulk-loaded (one SQLite transaction,
// or PostgreSQL COPY). Player ids are "bench-<n>", so post benchmarks can hit existing players.

#include <libpq-fe.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "server/score/store.h"

namespace {

struct Row {
    std::string id, name, avatar, country;
    long long score, wins, losses, fails, at, racesAt, winsAt;
};

// Countries with a skew, as a real player base has: per mille of players, in order. A player's country
// follows from its number alone (post.lua computes the same), so benchmark posts repeat it.
constexpr const char* kCountries[] = {"VN", "US", "BR", "IN", "ID", "FR", "DE", "JP", "KR", "GB",
                                      "MX", "TH", "PH", "ES", "IT", "TR", "RU", "PL", "CA", "AU"};
constexpr int kPerMille[] = {270, 135, 90, 68, 54, 45, 39, 34, 30, 27,
                             24,  23,  20, 19, 18, 17, 16, 15, 14, 42};

const char* CountryOf(long long n) {
    long long bucket = (n * 2654435761LL) % 1000;
    for (int i = 0; i < 20; ++i) {
        if (bucket < kPerMille[i]) return kCountries[i];
        bucket -= kPerMille[i];
    }
    return kCountries[19];
}

class Generator {
public:
    explicit Generator(unsigned seed) : random_(seed) {}
    Row Make(long long n) {
        Row row;
        row.id = "bench-" + std::to_string(n);
        row.name = "Player" + std::to_string(n);
        row.avatar = "https://graph.example.com/" + std::to_string(100000000000LL + n) +
                     "/picture?g&width=128&height=128";
        row.country = CountryOf(n);
        row.score = std::uniform_int_distribution<long long>(0, 5'000'000)(random_);
        const bool raced = std::uniform_int_distribution<int>(0, 9)(random_) < 3;
        row.wins = raced ? std::uniform_int_distribution<long long>(0, 200)(random_) : 0;
        row.losses = raced ? std::uniform_int_distribution<long long>(0, 200)(random_) : 0;
        row.fails = raced ? std::uniform_int_distribution<long long>(0, 20)(random_) : 0;
        row.at = 1'700'000'000'000'000LL + n * 1000;
        row.racesAt = raced ? row.at : 0;
        row.winsAt = row.wins > 0 ? row.at : 0;
        return row;
    }

private:
    std::mt19937_64 random_;
};

int SeedSqlite(const std::string& path, long long players, unsigned seed) {
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK)
        return std::fprintf(stderr, "cannot open %s\n", path.c_str()), 1;
    sqlite3_exec(db, "PRAGMA synchronous=OFF; BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(
        db, "INSERT OR REPLACE INTO players VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?9, ?9, ?10, ?11)",
        -1, &insert, nullptr);
    Generator generator(seed);
    for (long long n = 0; n < players; ++n) {
        const Row row = generator.Make(n);
        sqlite3_bind_text(insert, 1, row.id.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 2, row.name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 3, row.avatar.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 4, row.country.c_str(), -1, SQLITE_TRANSIENT);
        const long long numbers[] = {row.score, row.wins,    row.losses, row.fails,
                                     row.at,    row.racesAt, row.winsAt};
        for (int i = 0; i < 7; ++i) sqlite3_bind_int64(insert, 5 + i, numbers[i]);
        if (sqlite3_step(insert) != SQLITE_DONE) {
            std::fprintf(stderr, "insert failed: %s\n", sqlite3_errmsg(db));
            return 1;
        }
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    const int rc =
        sqlite3_exec(db, "COMMIT; ANALYZE; PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return rc == SQLITE_OK ? 0 : 1;
}

int SeedPostgres(const std::string& url, long long players, unsigned seed) {
    PGconn* conn = PQconnectdb(url.c_str());
    if (PQstatus(conn) != CONNECTION_OK) return std::fprintf(stderr, "%s", PQerrorMessage(conn)), 1;
    PGresult* result = PQexec(conn, "TRUNCATE players; COPY players FROM STDIN");
    if (PQresultStatus(result) != PGRES_COPY_IN) return std::fprintf(stderr, "%s", PQerrorMessage(conn)), 1;
    PQclear(result);
    Generator generator(seed);
    std::string chunk;
    for (long long n = 0; n < players; ++n) {
        const Row row = generator.Make(n);
        chunk += row.id + '\t' + row.name + '\t' + row.avatar + '\t' + row.country;
        for (long long value :
             {row.score, row.wins, row.losses, row.fails, row.at, row.at, row.at, row.racesAt, row.winsAt}) {
            chunk += '\t' + std::to_string(value);
        }
        chunk += '\n';
        if (chunk.size() > (1 << 20) || n + 1 == players) {
            if (PQputCopyData(conn, chunk.data(), static_cast<int>(chunk.size())) != 1) {
                return std::fprintf(stderr, "%s", PQerrorMessage(conn)), 1;
            }
            chunk.clear();
        }
    }
    PQputCopyEnd(conn, nullptr);
    result = PQgetResult(conn);
    const bool ok = PQresultStatus(result) == PGRES_COMMAND_OK;
    if (!ok) std::fprintf(stderr, "%s", PQerrorMessage(conn));
    PQclear(result);
    PQclear(PQexec(conn, "VACUUM ANALYZE players"));
    PQfinish(conn);
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::string db;
    long long players = 1'000'000;
    unsigned seed = 1;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--db") == 0) db = argv[i + 1];
        if (std::strcmp(argv[i], "--players") == 0) players = std::stoll(argv[i + 1]);
        if (std::strcmp(argv[i], "--seed") == 0) seed = static_cast<unsigned>(std::stoul(argv[i + 1]));
    }
    if (db.empty()) {
        std::fprintf(
            stderr, "usage: quindle-score-seed --db sqlite:PATH|postgresql://... [--players N] [--seed S]\n");
        return 2;
    }
    const auto opened = score::OpenStore({db}, true);  // creates the schema
    if (!opened.store) return std::fprintf(stderr, "%s\n", opened.error.c_str()), 1;
    const auto start = std::chrono::steady_clock::now();
    const int rc = score::StoreKind(db) == "sqlite" ? SeedSqlite(db.substr(7), players, seed)
                                                    : SeedPostgres(db, players, seed);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::fprintf(stderr, "seeded %lld players in %.1f s\n", players, seconds);
    return rc;
}
