// The players table on PostgreSQL through libpq: prepared statements only, batches sent as one pipeline in
// one transaction, rows locked in id order so that several servers writing at once cannot deadlock.

#include "server/score/store_postgres.h"

#include <libpq-fe.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <numeric>
#include <string>
#include <utility>

#include "server/score/schema.h"

namespace score {
namespace {

// Keeps players in PostgreSQL over one libpq connection per store. OpenPostgresStore connects,
// migrates if asked, then hands the connection to a PostgresStore and prepares its statements.
// Prepared statements belong to the server session, so SetUpSession must run again after each
// reset, before a statement is used by name. Writes go through ApplyPosts, which orders and
// retries, to RunBatch, which sends one transaction; reads run a single prepared statement. A
// dropped connection shows only when a command fails, which is why the public methods call
// EnsureConnected first.
constexpr unsigned kTextOid = 25;
constexpr unsigned kInt8Oid = 20;
constexpr long long kMigrationLockKey = 0x51756E646C65;  // any constant shared by every server

struct ResultDeleter {
    void operator()(PGresult* result) const { PQclear(result); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

std::string Trimmed(const char* message) {
    std::string text = message ? message : "";
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

bool CommandOk(const PGresult* result) {
    const ExecStatusType status = PQresultStatus(result);
    return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
}

std::int64_t ToInt(const char* text) {
    return text ? std::strtoll(text, nullptr, 10) : 0;
}

class PostgresStore final : public Store {
public:
    PostgresStore(PGconn* conn, const StoreSettings& settings) : conn_(conn), settings_(settings) {}
    ~PostgresStore() override { PQfinish(conn_); }

    bool SetUpSession(std::string& error) {
        const std::string setup = "SET statement_timeout = " + std::to_string(settings_.statementTimeoutMs) +
                                  "; SET client_encoding = 'UTF8'";
        Result result(PQexec(conn_, setup.c_str()));
        if (!CommandOk(result.get())) {
            error = "postgresql: session set-up failed: " + Trimmed(PQerrorMessage(conn_));
            return false;
        }
        const unsigned insertTypes[] = {kTextOid, kTextOid, kTextOid, kTextOid, kInt8Oid};
        const unsigned raiseTypes[] = {kTextOid, kInt8Oid, kInt8Oid};
        const unsigned winsTypes[] = {kTextOid, kInt8Oid, kInt8Oid, kInt8Oid, kInt8Oid};
        const unsigned racesTypes[] = {kTextOid, kInt8Oid, kInt8Oid, kInt8Oid};
        const unsigned profileTypes[] = {kTextOid, kTextOid, kTextOid, kTextOid, kInt8Oid};
        const unsigned limitType[] = {kInt8Oid};
        const unsigned countryTypes[] = {kTextOid, kInt8Oid};
        const unsigned findType[] = {kTextOid};
        struct {
            const char* name;
            std::string_view sql;
            int count;
            const unsigned* types;
        } const statements[] = {
            {"insert", schema::kInsertPlayer, 5, insertTypes},
            {"raise", schema::kRaiseScore, 3, raiseTypes},
            {"wins", schema::kAddWins, 5, winsTypes},
            {"races", schema::kAddRaces, 4, racesTypes},
            {"profile", schema::kUpdateProfile, 5, profileTypes},
            {"world", schema::kWorldList, 1, limitType},
            {"country", schema::kCountryList, 2, countryTypes},
            {"multiplayer", schema::kMultiplayerList, 1, limitType},
            {"find", schema::kFindPlayer, 1, findType},
        };
        for (const auto& statement : statements) {
            const std::string sql(statement.sql);
            Result prepared(PQprepare(conn_, statement.name, sql.c_str(), statement.count, statement.types));
            if (!CommandOk(prepared.get())) {
                error = std::string("postgresql: cannot prepare ") + statement.name + ": " +
                        Trimmed(PQerrorMessage(conn_));
                return false;
            }
        }
        return true;
    }

    bool ApplyPosts(std::span<const ScorePost> posts, std::span<std::uint8_t> profileChanged) override {
        if (posts.empty()) return true;
        // Lock rows in one order across all servers: sort by id (stable, so one player's posts keep their
        // order).
        std::vector<std::size_t> order(posts.size());
        std::iota(order.begin(), order.end(), std::size_t{0});
        std::stable_sort(order.begin(), order.end(),
                         [&](std::size_t a, std::size_t b) { return posts[a].idUser < posts[b].idUser; });
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (!EnsureConnected()) return false;
            std::string sqlState;
            if (RunBatch(posts, order, profileChanged, sqlState)) return true;
            // Only a lost connection or a lock conflict is worth another go.
            const bool retry = sqlState == "40P01" || sqlState == "40001" || PQstatus(conn_) != CONNECTION_OK;
            if (!retry) return false;
        }
        return false;
    }

    bool VisitTopList(ListKind kind, std::string_view country, int limit, const RowVisitor& row) override {
        const std::string limitText = std::to_string(limit);
        const std::string countryText(country);
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (!EnsureConnected()) return false;
            Result result;
            if (kind == ListKind::country) {
                const char* values[] = {countryText.c_str(), limitText.c_str()};
                result.reset(PQexecPrepared(conn_, "country", 2, values, nullptr, nullptr, 0));
            } else {
                const char* values[] = {limitText.c_str()};
                result.reset(PQexecPrepared(conn_, kind == ListKind::world ? "world" : "multiplayer", 1,
                                            values, nullptr, nullptr, 0));
            }
            if (PQresultStatus(result.get()) != PGRES_TUPLES_OK) {
                LogError("list");
                continue;
            }
            const int rows = PQntuples(result.get());
            for (int i = 0; i < rows; ++i) {
                auto text = [&](int column) {
                    return std::string_view(PQgetvalue(result.get(), i, column),
                                            static_cast<std::size_t>(PQgetlength(result.get(), i, column)));
                };
                row(text(0), text(1), text(2), ToInt(PQgetvalue(result.get(), i, 3)));
            }
            return true;
        }
        return false;
    }

    std::optional<PlayerRecord> FindPlayer(std::string_view idUser) override {
        if (!EnsureConnected()) return std::nullopt;
        const std::string id(idUser);
        const char* values[] = {id.c_str()};
        Result result(PQexecPrepared(conn_, "find", 1, values, nullptr, nullptr, 0));
        if (PQresultStatus(result.get()) != PGRES_TUPLES_OK) {
            LogError("find");
            return std::nullopt;
        }
        if (PQntuples(result.get()) != 1) return std::nullopt;
        PlayerRecord record;
        record.idUser = PQgetvalue(result.get(), 0, 0);
        record.name = std::string(PQgetvalue(result.get(), 0, 1),
                                  static_cast<std::size_t>(PQgetlength(result.get(), 0, 1)));
        record.avatar = PQgetvalue(result.get(), 0, 2);
        record.country = PQgetvalue(result.get(), 0, 3);
        std::int64_t* numbers[] = {&record.bestScore, &record.wins,      &record.losses,
                                   &record.fails,     &record.createdAt, &record.profileAt,
                                   &record.scoreAt,   &record.racesAt,   &record.winsAt};
        for (int i = 0; i < 9; ++i) *numbers[i] = ToInt(PQgetvalue(result.get(), 0, 4 + i));
        return record;
    }

    bool Healthy() override {
        if (!EnsureConnected()) return false;
        Result result(PQexec(conn_, "SELECT count(*) FROM (SELECT 1 FROM players LIMIT 1) AS one"));
        return PQresultStatus(result.get()) == PGRES_TUPLES_OK;
    }

private:
    // One pipeline: BEGIN, one upsert per post, COMMIT, then read every result.
    bool RunBatch(std::span<const ScorePost> posts, const std::vector<std::size_t>& order,
                  std::span<std::uint8_t> profileChanged, std::string& sqlState) {
        if (PQenterPipelineMode(conn_) != 1) {
            LogError("pipeline");
            return false;
        }
        std::size_t queries = 0;
        // For each query, the post whose profile update it is (or none): its row count says whether the
        // profile changed.
        std::vector<std::ptrdiff_t>& profileOf = profileOf_;
        profileOf.clear();
        auto send = [&](const char* statement, std::initializer_list<const char*> values) {
            ++queries;
            profileOf.push_back(-1);
            return PQsendQueryPrepared(conn_, statement, static_cast<int>(values.size()), values.begin(),
                                       nullptr, nullptr, 0) == 1;
        };
        bool sent = PQsendQueryParams(conn_, "BEGIN", 0, nullptr, nullptr, nullptr, nullptr, 0) == 1;
        ++queries;
        profileOf.push_back(-1);
        for (std::size_t i = 0; sent && i < order.size(); ++i) {
            const ScorePost& post = posts[order[i]];
            const std::string score = std::to_string(post.score), win = std::to_string(post.win),
                              lose = std::to_string(post.lose), fail = std::to_string(post.fail),
                              at = std::to_string(post.atMicros);
            const char* id = post.idUser.c_str();
            sent = send("insert",
                        {id, post.name.c_str(), post.avatar.c_str(), post.country.c_str(), at.c_str()});
            if (sent && post.score > 0) sent = send("raise", {id, score.c_str(), at.c_str()});
            if (sent && post.win > 0) {
                sent = send("wins", {id, win.c_str(), lose.c_str(), fail.c_str(), at.c_str()});
            } else if (sent && (post.lose > 0 || post.fail > 0)) {
                sent = send("races", {id, lose.c_str(), fail.c_str(), at.c_str()});
            }
            if (sent) {
                sent = send("profile",
                            {id, post.name.c_str(), post.avatar.c_str(), post.country.c_str(), at.c_str()});
                profileOf.back() = static_cast<std::ptrdiff_t>(order[i]);
            }
        }
        sent = sent && PQsendQueryParams(conn_, "COMMIT", 0, nullptr, nullptr, nullptr, nullptr, 0) == 1;
        ++queries;
        sent = sent && PQpipelineSync(conn_) == 1;
        bool ok = sent;
        if (sent) {
            // Each query's result is followed by a null result; the sync marker comes last.
            for (std::size_t i = 0; i < queries; ++i) {
                Result result(PQgetResult(conn_));
                if (!result) {
                    ok = false;
                    break;
                }
                if (!CommandOk(result.get())) {
                    if (ok) {
                        const char* state = PQresultErrorField(result.get(), PG_DIAG_SQLSTATE);
                        sqlState = state ? state : "";
                        if (PQresultStatus(result.get()) != PGRES_PIPELINE_ABORTED)
                            LogResultError("write", result.get());
                    }
                    ok = false;
                } else if (i < profileOf.size() && profileOf[i] >= 0 &&
                           static_cast<std::size_t>(profileOf[i]) < profileChanged.size()) {
                    const char* rows = PQcmdTuples(result.get());
                    profileChanged[static_cast<std::size_t>(profileOf[i])] =
                        rows && std::strcmp(rows, "0") != 0 && *rows != '\0' ? 1 : 0;
                }
                while (Result extra{PQgetResult(conn_)}) {
                }
            }
            // Read up to the sync marker so the connection is ready for the next command.
            for (int guard = 0; guard < 4; ++guard) {
                Result result(PQgetResult(conn_));
                if (!result) continue;
                if (PQresultStatus(result.get()) == PGRES_PIPELINE_SYNC) break;
            }
        } else {
            // Half a pipeline is on its way: start the connection afresh rather than read what came of it.
            LogError("send");
            PQexitPipelineMode(conn_);
            PQreset(conn_);
            std::string error;
            if (PQstatus(conn_) == CONNECTION_OK) SetUpSession(error);
            return false;
        }
        PQexitPipelineMode(conn_);
        if (PQstatus(conn_) == CONNECTION_OK && PQtransactionStatus(conn_) != PQTRANS_IDLE) {
            Result rollback(PQexec(conn_, "ROLLBACK"));
        }
        return ok;
    }

    bool EnsureConnected() {
        if (PQstatus(conn_) == CONNECTION_OK) return true;
        PQreset(conn_);
        std::string error;
        if (PQstatus(conn_) != CONNECTION_OK || !SetUpSession(error)) {
            std::fprintf(stderr, "score: postgresql reconnect failed: %s\n",
                         error.empty() ? Trimmed(PQerrorMessage(conn_)).c_str() : error.c_str());
            return false;
        }
        return true;
    }

    void LogError(const char* what) {
        std::fprintf(stderr, "score: postgresql %s failed: %s\n", what,
                     Trimmed(PQerrorMessage(conn_)).c_str());
    }
    void LogResultError(const char* what, const PGresult* result) {
        std::fprintf(stderr, "score: postgresql %s failed: %s\n", what,
                     Trimmed(PQresultErrorMessage(result)).c_str());
    }

    PGconn* conn_;
    StoreSettings settings_;
    std::vector<std::ptrdiff_t> profileOf_;
};

bool Exec(PGconn* conn, const std::string& sql, std::string& error) {
    Result result(PQexec(conn, sql.c_str()));
    if (!CommandOk(result.get())) {
        error = Trimmed(PQerrorMessage(conn));
        return false;
    }
    return true;
}

bool Migrate(PGconn* conn, std::string& error) {
    auto fail = [&](const std::string& what) {
        error = what + ": " + error;
        Result rollback(PQexec(conn, "ROLLBACK"));
        return false;
    };
    if (!Exec(conn, "BEGIN", error)) return false;
    // Servers starting together take turns here.
    if (!Exec(conn, "SELECT pg_advisory_xact_lock(" + std::to_string(kMigrationLockKey) + ")", error) ||
        !Exec(conn, "CREATE TABLE IF NOT EXISTS quindle_schema (version INTEGER NOT NULL)", error)) {
        return fail("schema table");
    }
    Result current(PQexec(conn, "SELECT version FROM quindle_schema"));
    if (PQresultStatus(current.get()) != PGRES_TUPLES_OK) {
        error = Trimmed(PQerrorMessage(conn));
        return fail("schema version");
    }
    const bool hasRow = PQntuples(current.get()) > 0;
    const int version = hasRow ? static_cast<int>(ToInt(PQgetvalue(current.get(), 0, 0))) : 0;
    if (version > schema::kCurrentVersion) {
        error = "the database has schema version " + std::to_string(version) + ", newer than this server's " +
                std::to_string(schema::kCurrentVersion);
        Result rollback(PQexec(conn, "ROLLBACK"));
        return false;
    }
    for (const schema::Migration& migration : schema::kMigrations) {
        if (migration.version <= version) continue;
        if (!Exec(conn, std::string(migration.postgres), error)) {
            return fail("migration " + std::to_string(migration.version));
        }
    }
    if (version != schema::kCurrentVersion) {
        const std::string number = std::to_string(schema::kCurrentVersion);
        const std::string set = hasRow ? "UPDATE quindle_schema SET version = " + number
                                       : "INSERT INTO quindle_schema VALUES (" + number + ")";
        if (!Exec(conn, set, error)) return fail("schema version");
    }
    if (!Exec(conn, "COMMIT", error)) return fail("commit");
    return true;
}

}  // namespace

OpenResult OpenPostgresStore(const std::string& conninfo, const StoreSettings& settings, bool migrate) {
    OpenResult result;
    PGconn* conn = PQconnectdb(conninfo.c_str());
    if (!conn || PQstatus(conn) != CONNECTION_OK) {
        result.error = "postgresql: cannot connect: " +
                       (conn ? Trimmed(PQerrorMessage(conn)) : std::string("no memory"));
        PQfinish(conn);
        return result;
    }
    // Warnings (such as "table already exists" notices) are not worth a log line per connection.
    PQsetNoticeProcessor(
        conn, [](void*, const char*) {}, nullptr);
    std::string error;
    if (migrate && !Migrate(conn, error)) {
        result.error = "postgresql: " + error;
        PQfinish(conn);
        return result;
    }
    auto store = std::make_unique<PostgresStore>(conn, settings);
    if (!store->SetUpSession(result.error)) return result;
    result.store = std::move(store);
    return result;
}

}  // namespace score
