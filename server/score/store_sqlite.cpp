// The players table on SQLite: WAL journal, one connection per Store, prepared statements only.

#include "server/score/store_sqlite.h"

#include <sqlite3.h>

#include <cstdio>
#include <string>
#include <utility>

#include "server/score/schema.h"

namespace score {
namespace {

class Statement {
 public:
  Statement() = default;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement() { sqlite3_finalize(stmt_); }

  bool Prepare(sqlite3* db, std::string_view sql) {
    return sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &stmt_,
                              nullptr) == SQLITE_OK;
  }
  sqlite3_stmt* get() const { return stmt_; }
  void Reset() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
  }
  void BindText(int index, std::string_view text) {
    sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
  }
  void BindInt(int index, std::int64_t value) { sqlite3_bind_int64(stmt_, index, value); }
  std::string ColumnText(int column) const {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    return text ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column))) : std::string();
  }

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

class SqliteStore final : public Store {
 public:
  explicit SqliteStore(sqlite3* db) : db_(db) {}
  // sqlite3_close_v2 waits for the statements, which the members' destructors finalise right after.
  ~SqliteStore() override { sqlite3_close_v2(db_); }

  bool PrepareAll(std::string& error) {
    if (!upsert_.Prepare(db_, schema::kUpsertSqlite) || !world_.Prepare(db_, schema::kWorldSqlite) ||
        !country_.Prepare(db_, schema::kCountrySqlite) || !multiplayer_.Prepare(db_, schema::kMultiplayerSqlite) ||
        !find_.Prepare(db_, std::string(schema::kFindPlayerColumns) + "?1") ||
        !begin_.Prepare(db_, "BEGIN IMMEDIATE") || !commit_.Prepare(db_, "COMMIT") ||
        !ping_.Prepare(db_, "SELECT count(*) FROM (SELECT 1 FROM players LIMIT 1)")) {
      error = std::string("sqlite: cannot prepare statements: ") + sqlite3_errmsg(db_);
      return false;
    }
    return true;
  }

  bool ApplyPosts(std::span<const ScorePost> posts) override {
    if (posts.empty()) return true;
    if (!Step(begin_)) return false;
    for (const ScorePost& post : posts) {
      upsert_.Reset();
      upsert_.BindText(1, post.idUser);
      upsert_.BindText(2, post.name);
      upsert_.BindText(3, post.avatar);
      upsert_.BindText(4, post.country);
      upsert_.BindInt(5, post.score);
      upsert_.BindInt(6, post.win);
      upsert_.BindInt(7, post.lose);
      upsert_.BindInt(8, post.fail);
      upsert_.BindInt(9, post.atMicros);
      if (!Step(upsert_)) {
        Rollback();
        return false;
      }
    }
    if (!Step(commit_)) {
      Rollback();
      return false;
    }
    return true;
  }

  std::optional<std::vector<ListEntry>> TopList(ListKind kind, std::string_view country, int limit) override {
    Statement* stmt = kind == ListKind::world ? &world_ : kind == ListKind::country ? &country_ : &multiplayer_;
    stmt->Reset();
    if (kind == ListKind::country) {
      stmt->BindText(1, country);
      stmt->BindInt(2, limit);
    } else {
      stmt->BindInt(1, limit);
    }
    std::vector<ListEntry> entries;
    for (;;) {
      const int rc = sqlite3_step(stmt->get());
      if (rc == SQLITE_DONE) break;
      if (rc != SQLITE_ROW) {
        LogError("list");
        stmt->Reset();
        return std::nullopt;
      }
      entries.push_back({stmt->ColumnText(0), stmt->ColumnText(1), sqlite3_column_int64(stmt->get(), 2)});
    }
    stmt->Reset();
    return entries;
  }

  std::optional<PlayerRecord> FindPlayer(std::string_view idUser) override {
    find_.Reset();
    find_.BindText(1, idUser);
    const int rc = sqlite3_step(find_.get());
    if (rc != SQLITE_ROW) {
      if (rc != SQLITE_DONE) LogError("find");
      find_.Reset();
      return std::nullopt;
    }
    PlayerRecord record;
    record.idUser = find_.ColumnText(0);
    record.name = find_.ColumnText(1);
    record.avatar = find_.ColumnText(2);
    record.country = find_.ColumnText(3);
    std::int64_t* numbers[] = {&record.bestScore, &record.wins,    &record.losses,  &record.fails, &record.createdAt,
                               &record.profileAt, &record.scoreAt, &record.racesAt, &record.winsAt};
    for (int i = 0; i < 9; ++i) *numbers[i] = sqlite3_column_int64(find_.get(), 4 + i);
    find_.Reset();
    return record;
  }

  bool Healthy() override {
    ping_.Reset();
    const bool ok = sqlite3_step(ping_.get()) == SQLITE_ROW;
    ping_.Reset();
    return ok;
  }

 private:
  bool Step(Statement& stmt) {
    const int rc = sqlite3_step(stmt.get());
    const bool ok = rc == SQLITE_DONE || rc == SQLITE_ROW;
    if (!ok) LogError("write");
    stmt.Reset();
    return ok;
  }
  void Rollback() {
    if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  void LogError(const char* what) { std::fprintf(stderr, "score: sqlite %s failed: %s\n", what, sqlite3_errmsg(db_)); }

  sqlite3* db_;
  Statement upsert_, world_, country_, multiplayer_, find_, begin_, commit_, ping_;
};

bool Exec(sqlite3* db, const std::string& sql, std::string& error) {
  char* message = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    error = message ? message : sqlite3_errmsg(db);
    sqlite3_free(message);
    return false;
  }
  return true;
}

bool Migrate(sqlite3* db, std::string& error) {
  if (!Exec(db, "BEGIN IMMEDIATE", error)) return false;
  auto fail = [&](const std::string& what) {
    error = what + ": " + error;
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    return false;
  };
  if (!Exec(db, "CREATE TABLE IF NOT EXISTS quindle_schema (version INTEGER NOT NULL)", error)) {
    return fail("schema table");
  }
  int version = 0;
  bool hasRow = false;
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT version FROM quindle_schema", -1, &stmt, nullptr) == SQLITE_OK) {
    if (sqlite3_step(stmt) == SQLITE_ROW) {
      version = sqlite3_column_int(stmt, 0);
      hasRow = true;
    }
  }
  sqlite3_finalize(stmt);
  if (version > schema::kCurrentVersion) {
    error = "the database has schema version " + std::to_string(version) + ", newer than this server's " +
            std::to_string(schema::kCurrentVersion);
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    return false;
  }
  for (const schema::Migration& migration : schema::kMigrations) {
    if (migration.version <= version) continue;
    if (!Exec(db, std::string(migration.sqlite), error)) {
      return fail("migration " + std::to_string(migration.version));
    }
  }
  if (version != schema::kCurrentVersion) {
    const std::string set = hasRow ? "UPDATE quindle_schema SET version = " : "INSERT INTO quindle_schema VALUES (";
    if (!Exec(db, set + std::to_string(schema::kCurrentVersion) + (hasRow ? "" : ")"), error)) {
      return fail("schema version");
    }
  }
  if (!Exec(db, "COMMIT", error)) return fail("commit");
  return true;
}

}  // namespace

OpenResult OpenSqliteStore(const std::string& path, const StoreSettings& settings, bool migrate) {
  OpenResult result;
  sqlite3* db = nullptr;
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
  if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
    result.error = "sqlite: cannot open " + path + ": " + (db ? sqlite3_errmsg(db) : "out of memory");
    sqlite3_close_v2(db);
    return result;
  }
  sqlite3_busy_timeout(db, settings.busyTimeoutMs);
  sqlite3_extended_result_codes(db, 1);
  std::string error;
  const std::string sync = settings.sqliteSync == SqliteSync::full ? "FULL" : "NORMAL";
  if (!Exec(db, "PRAGMA journal_mode=WAL", error) || !Exec(db, "PRAGMA synchronous=" + sync, error) ||
      (migrate && !Migrate(db, error))) {
    result.error = "sqlite: " + path + ": " + error;
    sqlite3_close_v2(db);
    return result;
  }
  auto store = std::make_unique<SqliteStore>(db);
  if (!store->PrepareAll(result.error)) return result;
  result.store = std::move(store);
  return result;
}

}  // namespace score
