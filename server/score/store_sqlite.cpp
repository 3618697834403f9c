// The players table on SQLite: WAL journal, one connection per Store, prepared statements only.

#include "server/score/store_sqlite.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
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

    // The shared statements number their parameters $n; SQLite's positional form is ?n.
    bool Prepare(sqlite3* db, std::string_view sql) {
        std::string text(sql);
        for (char& c : text) {
            if (c == '$') c = '?';
        }
        return sqlite3_prepare_v3(db, text.c_str(), static_cast<int>(text.size()), SQLITE_PREPARE_PERSISTENT,
                                  &stmt_, nullptr) == SQLITE_OK;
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
        return text ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)))
                    : std::string();
    }

private:
    sqlite3_stmt* stmt_ = nullptr;
};

std::string_view ColumnView(sqlite3_stmt* stmt, int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
    return text ? std::string_view(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt, column)))
                : std::string_view();
}

constexpr int kCheckpointFrames = 2048;  // WAL pages (8 MiB) that start a background copy
constexpr int kRestartFrames = 16384;    // WAL pages (64 MiB) from which the WAL is made to start over
constexpr int kWalLimitFrames = 65536;   // WAL pages (256 MiB) past which a commit waits for a full copy

// Lets the checkpointer have the database between two write transactions of this process's writer
// (a busy-wait on SQLite's lock would lose the race to a writer that always has the next batch ready).
class WriteGate {
public:
    void BeginWrite() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return !checkpointWaiting_ && !checkpointing_; });
        writing_ = true;
    }
    void EndWrite() {
        {
            std::lock_guard lock(mutex_);
            writing_ = false;
        }
        changed_.notify_all();
    }
    void BeginCheckpoint() {
        std::unique_lock lock(mutex_);
        checkpointWaiting_ = true;
        changed_.wait(lock, [this] { return !writing_; });
        checkpointWaiting_ = false;
        checkpointing_ = true;
    }
    void EndCheckpoint() {
        {
            std::lock_guard lock(mutex_);
            checkpointing_ = false;
        }
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool writing_ = false;
    bool checkpointWaiting_ = false;
    bool checkpointing_ = false;
};

// Copies the WAL back into the database file on a thread and connection of its own, so that commits do
// not wait for it (SQLite would otherwise checkpoint inside whichever commit crosses the threshold).
class Checkpointer {
public:
    Checkpointer(std::string path, WriteGate& gate)
        : path_(std::move(path)), gate_(gate), thread_([this] { Run(); }) {}
    ~Checkpointer() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }
    void Poke() {
        {
            std::lock_guard lock(mutex_);
            poked_ = true;
        }
        wake_.notify_one();
    }

private:
    void Run() {
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) !=
            SQLITE_OK) {
            std::fprintf(stderr, "score: sqlite checkpoints: cannot open %s\n", path_.c_str());
            sqlite3_close_v2(db);
            return;
        }
        sqlite3_busy_timeout(db, 1000);
        // A connection knows its database is in WAL mode only once it has read it. A checkpoint syncs the
        // WAL before it copies from it (commits may reach it unsynced, see WalSync), and the database after.
        sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
        sqlite3_exec(db, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
        std::unique_lock lock(mutex_);
        while (!stopping_) {
            // Poked after commits that left a long WAL; otherwise once a second, when a quiet moment lets the
            // WAL start over at little cost.
            const bool wasPoked =
                wake_.wait_for(lock, std::chrono::seconds(1), [this] { return stopping_ || poked_; });
            if (stopping_) break;
            poked_ = false;
            lock.unlock();
            // Passive copies run beside the writer. The WAL file only starts over once wholly copied, which a
            // copy beside a steady stream of commits never quite reaches; so once it has grown large, the
            // last pages are copied between two of the writer's transactions (a restart), which holds the
            // writer for a few tens of milliseconds: rarely, not at every copy.
            int logFrames = 0, copiedFrames = 0;
            for (int pass = 0; pass < 4; ++pass) {
                if (sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, &logFrames,
                                              &copiedFrames) != SQLITE_OK ||
                    logFrames - copiedFrames < 256) {
                    break;
                }
            }
            if (logFrames >= kRestartFrames || (logFrames > 0 && !wasPoked)) {
                gate_.BeginCheckpoint();
                sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_RESTART, nullptr, nullptr);
                gate_.EndCheckpoint();
            }
            lock.lock();
        }
        lock.unlock();
        sqlite3_close_v2(db);
    }

    std::string path_;
    WriteGate& gate_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool poked_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

// Makes the commits written to the WAL so far durable: fdatasync on a descriptor of the WAL file's own
// (opened again should the file ever be made anew). Frames in the WAL are only valid in order (each
// carries a checksum over all before it), so a commit that was never synced can be lost after a power cut,
// but never one that was synced, nor one made after a lost one. A checkpoint syncs the WAL before it copies
// from it, so what it copied is durable too.
class WalSync {
public:
    explicit WalSync(std::string path) : path_(std::move(path)) {}
    ~WalSync() {
        if (fd_ >= 0) ::close(fd_);
    }
    WalSync(const WalSync&) = delete;
    WalSync& operator=(const WalSync&) = delete;

    bool Sync() {
        struct stat now {};
        if (::stat(path_.c_str(), &now) != 0) {
            std::fprintf(stderr, "score: sqlite: cannot find the log %s to sync it\n", path_.c_str());
            return false;
        }
        if (fd_ < 0 || now.st_ino != inode_ || now.st_dev != device_) {
            if (fd_ >= 0) ::close(fd_);
            fd_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd_ < 0) {
                std::fprintf(stderr, "score: sqlite: cannot open the log %s to sync it\n", path_.c_str());
                return false;
            }
            inode_ = now.st_ino;
            device_ = now.st_dev;
        }
        if (::fdatasync(fd_) != 0) {
            std::fprintf(stderr, "score: sqlite: syncing the log %s failed\n", path_.c_str());
            return false;
        }
        return true;
    }

private:
    std::string path_;
    int fd_ = -1;
    ino_t inode_ = 0;
    dev_t device_ = 0;
};

class SqliteStore final : public Store {
public:
    SqliteStore(sqlite3* db, std::string path, bool deferredSync) : db_(db), path_(std::move(path)) {
        if (deferredSync) walSync_ = std::make_shared<WalSync>(path_ + "-wal");
        sqlite3_wal_hook(db_, &SqliteStore::OnCommit, this);
    }
    // sqlite3_close_v2 waits for the statements, which the members' destructors finalise right after.
    ~SqliteStore() override {
        checkpointer_.reset();
        sqlite3_close_v2(db_);
    }

    bool PrepareAll(std::string& error) {
        if (!insert_.Prepare(db_, schema::kInsertPlayer) || !raiseScore_.Prepare(db_, schema::kRaiseScore) ||
            !addWins_.Prepare(db_, schema::kAddWins) || !addRaces_.Prepare(db_, schema::kAddRaces) ||
            !profile_.Prepare(db_, schema::kUpdateProfile) || !world_.Prepare(db_, schema::kWorldList) ||
            !country_.Prepare(db_, schema::kCountryList) ||
            !multiplayer_.Prepare(db_, schema::kMultiplayerList) ||
            !find_.Prepare(db_, schema::kFindPlayer) || !begin_.Prepare(db_, "BEGIN IMMEDIATE") ||
            !commit_.Prepare(db_, "COMMIT") ||
            !ping_.Prepare(db_, "SELECT count(*) FROM (SELECT 1 FROM players LIMIT 1)")) {
            error = std::string("sqlite: cannot prepare statements: ") + sqlite3_errmsg(db_);
            return false;
        }
        return true;
    }

    bool ApplyPosts(std::span<const ScorePost> posts, std::span<std::uint8_t> profileChanged) override {
        if (posts.empty()) return true;
        gate_.BeginWrite();
        const bool ok = Transaction(posts, profileChanged);
        gate_.EndWrite();
        return ok;
    }

    bool VisitTopList(ListKind kind, std::string_view country, int limit, const RowVisitor& row) override {
        Statement* stmt = kind == ListKind::world     ? &world_
                          : kind == ListKind::country ? &country_
                                                      : &multiplayer_;
        stmt->Reset();
        if (kind == ListKind::country) {
            stmt->BindText(1, country);
            stmt->BindInt(2, limit);
        } else {
            stmt->BindInt(1, limit);
        }
        sqlite3_stmt* raw = stmt->get();
        for (;;) {
            const int rc = sqlite3_step(raw);
            if (rc == SQLITE_DONE) break;
            if (rc != SQLITE_ROW) {
                LogError("list");
                stmt->Reset();
                return false;
            }
            row(ColumnView(raw, 0), ColumnView(raw, 1), ColumnView(raw, 2), sqlite3_column_int64(raw, 3));
        }
        stmt->Reset();
        return true;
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
        std::int64_t* numbers[] = {&record.bestScore, &record.wins,      &record.losses,
                                   &record.fails,     &record.createdAt, &record.profileAt,
                                   &record.scoreAt,   &record.racesAt,   &record.winsAt};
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

    std::function<bool()> DurabilityStep() override {
        if (!walSync_) return nullptr;
        return [sync = walSync_] { return sync->Sync(); };
    }

private:
    bool Transaction(std::span<const ScorePost> posts, std::span<std::uint8_t> profileChanged) {
        if (!Step(begin_)) return false;
        for (std::size_t i = 0; i < posts.size(); ++i) {
            bool profile = false;
            if (!ApplyOne(posts[i], profile)) {
                Rollback();
                return false;
            }
            if (i < profileChanged.size()) profileChanged[i] = profile ? 1 : 0;
        }
        if (!Step(commit_)) {
            Rollback();
            return false;
        }
        return true;
    }

    // After each commit: the WAL holds `frames` pages.
    static int OnCommit(void* self, sqlite3* db, const char*, int frames) {
        auto* store = static_cast<SqliteStore*>(self);
        if (frames >= kWalLimitFrames) {
            // The background copy cannot keep up: catch up here before the WAL grows any further.
            sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_RESTART, nullptr, nullptr);
        } else if (frames >= kCheckpointFrames) {
            if (!store->checkpointer_)
                store->checkpointer_ = std::make_unique<Checkpointer>(store->path_, store->gate_);
            store->checkpointer_->Poke();
        }
        return SQLITE_OK;
    }

    bool ApplyOne(const ScorePost& post, bool& profileChanged) {
        insert_.BindText(1, post.idUser);
        insert_.BindText(2, post.name);
        insert_.BindText(3, post.avatar);
        insert_.BindText(4, post.country);
        insert_.BindInt(5, post.atMicros);
        if (!Step(insert_)) return false;
        if (post.score > 0) {
            raiseScore_.BindText(1, post.idUser);
            raiseScore_.BindInt(2, post.score);
            raiseScore_.BindInt(3, post.atMicros);
            if (!Step(raiseScore_)) return false;
        }
        if (post.win > 0) {
            addWins_.BindText(1, post.idUser);
            addWins_.BindInt(2, post.win);
            addWins_.BindInt(3, post.lose);
            addWins_.BindInt(4, post.fail);
            addWins_.BindInt(5, post.atMicros);
            if (!Step(addWins_)) return false;
        } else if (post.lose > 0 || post.fail > 0) {
            addRaces_.BindText(1, post.idUser);
            addRaces_.BindInt(2, post.lose);
            addRaces_.BindInt(3, post.fail);
            addRaces_.BindInt(4, post.atMicros);
            if (!Step(addRaces_)) return false;
        }
        profile_.BindText(1, post.idUser);
        profile_.BindText(2, post.name);
        profile_.BindText(3, post.avatar);
        profile_.BindText(4, post.country);
        profile_.BindInt(5, post.atMicros);
        if (!Step(profile_)) return false;
        profileChanged = sqlite3_changes(db_) > 0;
        return true;
    }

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
    void LogError(const char* what) {
        std::fprintf(stderr, "score: sqlite %s failed: %s\n", what, sqlite3_errmsg(db_));
    }

    sqlite3* db_;
    std::string path_;
    std::shared_ptr<WalSync> walSync_;  // set when commits are synced apart from ApplyPosts
    WriteGate gate_;
    std::unique_ptr<Checkpointer> checkpointer_;  // after gate_: it uses the gate until it is gone
    Statement insert_, raiseScore_, addWins_, addRaces_, profile_, world_, country_, multiplayer_, find_,
        begin_, commit_, ping_;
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
        const std::string set =
            hasRow ? "UPDATE quindle_schema SET version = " : "INSERT INTO quindle_schema VALUES (";
        if (!Exec(db, set + std::to_string(schema::kCurrentVersion) + (hasRow ? "" : ")"), error)) {
            return fail("schema version");
        }
    }
    if (!Exec(db, "COMMIT", error)) return fail("commit");
    return true;
}

}  // namespace

void ConfigureSqliteLibrary() {
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
}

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
    // Reads through a memory map (list pages are used in place, not copied); up to 64 MiB of cache for pages
    // the WAL holds. Checkpoints: see Checkpointer.
    // A writer whose commits are synced apart (see WalSync) commits without a sync of its own, after a
    // migration that does sync.
    const bool deferredSync = settings.deferSync && settings.sqliteSync == SqliteSync::full;
    if (!Exec(db, "PRAGMA journal_mode=WAL", error) || !Exec(db, "PRAGMA synchronous=" + sync, error) ||
        !Exec(db, "PRAGMA mmap_size=1073741824", error) || !Exec(db, "PRAGMA cache_size=-65536", error) ||
        (migrate && !Migrate(db, error)) || (deferredSync && !Exec(db, "PRAGMA synchronous=NORMAL", error))) {
        result.error = "sqlite: " + path + ": " + error;
        sqlite3_close_v2(db);
        return result;
    }
    auto store = std::make_unique<SqliteStore>(db, path, deferredSync);
    if (!store->PrepareAll(result.error)) return result;
    result.store = std::move(store);
    return result;
}

}  // namespace score
