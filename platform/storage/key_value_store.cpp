// The key-value store on SQLite.
//
// Life of a store: open the file, check that it is a readable store with our table (else move it aside
// and start afresh), then serve reads and writes. The first write after a flush opens a transaction;
// Flush commits it. The write-ahead log makes each commit atomic, so a killed program leaves the file
// at its last commit.
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/log/log.h"
#include "platform/storage/detail/sqlite_memory.h"
#include "platform/storage/storage.h"

namespace engine {
namespace {

constexpr const char* kCreateTable =
    "CREATE TABLE prefs (key TEXT PRIMARY KEY, kind TEXT NOT NULL CHECK (kind IN ('int','string')), "
    "value NOT NULL)";

// How long a statement waits for another process that holds the file's write lock.
constexpr int kBusyTimeoutMs = 500;

bool FileExists(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0;
}

bool IsDamageCode(int rc) {
    const int primary = rc & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

// "20260305-100000" in local time, for names of moved-aside files.
std::string TimeTag() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    return text;
}

}  // namespace

struct KeyValueStore::Impl {
    KeyValueStoreSettings settings;
    std::string path;  // "" when held in memory
    sqlite3* db = nullptr;
    sqlite3_stmt* putStmt = nullptr;
    sqlite3_stmt* getStmt = nullptr;
    sqlite3_stmt* deleteStmt = nullptr;
    sqlite3_stmt* deleteAllStmt = nullptr;
    sqlite3_stmt* beginStmt = nullptr;
    sqlite3_stmt* commitStmt = nullptr;

    ~Impl() {
        Commit();
        Close();
    }

    // Why a file could not be used as the store.
    enum class OpenResult { Ok, Damaged, Unusable };

    void Open() {
        std::string dir = settings.dataDir.empty() ? ResolveDataDir() : settings.dataDir;
        if (!EnsureDataDir(dir)) {
            OpenInMemory("the data folder cannot be used");
            return;
        }
        if (dir.back() != '/') dir += '/';
        const std::string file = dir + settings.fileName;
        std::string reason;
        OpenResult result = OpenFile(file, reason);
        if (result == OpenResult::Damaged) {
            Close();
            std::string aside;
            if (!MoveAside(file, aside)) {
                OpenInMemory("a damaged store file cannot be moved aside");
                return;
            }
            LogError("key-value store: ", file, " is unreadable (", reason, "); moved aside as ", aside,
                     " and starting a fresh store");
            result = OpenFile(file, reason);
        }
        if (result != OpenResult::Ok) {
            Close();
            OpenInMemory(reason);
            return;
        }
        path = file;
    }

    OpenResult OpenFile(const std::string& file, std::string& reason) {
        // A file that is not SQLite at all is recognised before SQLite touches it or its companions, so
        // that the moved-aside copies keep every byte.
        if (!HasSqliteHeader(file)) {
            reason = "not an SQLite file";
            return OpenResult::Damaged;
        }
        int rc = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        if (rc != SQLITE_OK) {
            reason = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
            return IsDamageCode(rc) ? OpenResult::Damaged : OpenResult::Unusable;
        }
        sqlite3_extended_result_codes(db, 1);
        sqlite3_busy_timeout(db, kBusyTimeoutMs);

        // Read-only checks first: a file that is not ours is moved aside as it was found.
        std::string check;
        rc = QueryText("PRAGMA quick_check", check);
        if (rc != SQLITE_OK) return Failed(rc, reason);
        if (check != "ok") {
            reason = "integrity check: " + check;
            return OpenResult::Damaged;
        }
        bool empty = false;
        std::string problem;
        rc = CheckSchema(problem, empty);
        if (rc != SQLITE_OK) return Failed(rc, reason);
        if (!problem.empty()) {
            reason = problem;
            return OpenResult::Damaged;
        }

        std::string mode;
        rc = QueryText("PRAGMA journal_mode=WAL", mode);
        if (rc != SQLITE_OK) return Failed(rc, reason);
        if (mode != "wal")
            LogWarning("key-value store: ", file, " runs without a write-ahead log (", mode, ")");
        rc = Exec(settings.syncOnFlush ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=NORMAL");
        if (rc == SQLITE_OK && empty) rc = Exec(kCreateTable);
        if (rc == SQLITE_OK) rc = Prepare();
        if (rc != SQLITE_OK) return Failed(rc, reason);
        return OpenResult::Ok;
    }

    // True for a missing or empty file too: SQLite makes a new database in it.
    static bool HasSqliteHeader(const std::string& file) {
        std::FILE* in = std::fopen(file.c_str(), "rb");
        if (in == nullptr) return true;  // missing, or unreadable: sqlite3_open reports that
        char header[16] = {};
        const std::size_t got = std::fread(header, 1, sizeof header, in);
        std::fclose(in);
        return got == 0 || (got == sizeof header && std::memcmp(header, "SQLite format 3", 16) == 0);
    }

    OpenResult Failed(int rc, std::string& reason) {
        reason = sqlite3_errmsg(db);
        return IsDamageCode(rc) ? OpenResult::Damaged : OpenResult::Unusable;
    }

    // Sets `empty` for a file without tables and `problem` when the file holds something else.
    int CheckSchema(std::string& problem, bool& empty) {
        int tables = 0;
        bool hasPrefs = false;
        int rc = ForEachRow("SELECT name FROM sqlite_master WHERE type = 'table'", [&](sqlite3_stmt* stmt) {
            ++tables;
            const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
            if (name != nullptr && std::strcmp(name, "prefs") == 0) hasPrefs = true;
        });
        if (rc != SQLITE_OK) return rc;
        if (!hasPrefs) {
            if (tables > 0) problem = "another schema: no prefs table";
            empty = tables == 0;
            return SQLITE_OK;
        }

        // Columns as (name, declared type, not null, primary key).
        struct Column {
            const char* name;
            const char* type;
            bool checkNotNull;
            int notNull;
            int primaryKey;
        };
        static constexpr Column kColumns[] = {
            {"key", "TEXT", false, 0, 1}, {"kind", "TEXT", true, 1, 0}, {"value", "", true, 1, 0}};
        int index = 0;
        bool matches = true;
        rc = ForEachRow("PRAGMA table_info(prefs)", [&](sqlite3_stmt* stmt) {
            if (index >= 3) {
                matches = false;
                return;
            }
            const Column& want = kColumns[index++];
            const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1));
            const auto* type = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 2));
            if (name == nullptr || sqlite3_stricmp(name, want.name) != 0) matches = false;
            if (sqlite3_stricmp(type != nullptr ? type : "", want.type) != 0) matches = false;
            if (want.checkNotNull && sqlite3_column_int(stmt, 3) != want.notNull) matches = false;
            if (sqlite3_column_int(stmt, 5) != want.primaryKey) matches = false;
        });
        if (rc != SQLITE_OK) return rc;
        if (!matches || index != 3) problem = "another schema: the prefs table has other columns";
        return SQLITE_OK;
    }

    int Prepare() {
        int rc = sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO prefs (key, kind, value) VALUES (?1, ?2, ?3)",
                                    -1, &putStmt, nullptr);
        if (rc == SQLITE_OK) {
            rc =
                sqlite3_prepare_v2(db, "SELECT kind, value FROM prefs WHERE key = ?1", -1, &getStmt, nullptr);
        }
        if (rc == SQLITE_OK) {
            rc = sqlite3_prepare_v2(db, "DELETE FROM prefs WHERE key = ?1", -1, &deleteStmt, nullptr);
        }
        if (rc == SQLITE_OK) rc = sqlite3_prepare_v2(db, "DELETE FROM prefs", -1, &deleteAllStmt, nullptr);
        // The transaction's statements too: preparing them for each write would allocate every time.
        if (rc == SQLITE_OK) rc = sqlite3_prepare_v2(db, "BEGIN IMMEDIATE", -1, &beginStmt, nullptr);
        if (rc == SQLITE_OK) rc = sqlite3_prepare_v2(db, "COMMIT", -1, &commitStmt, nullptr);
        return rc;
    }

    void OpenInMemory(const std::string& reason) {
        LogError("key-value store: ", reason, "; keeping values in memory for this run only");
        path.clear();
        if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
                SQLITE_OK ||
            Exec(kCreateTable) != SQLITE_OK || Prepare() != SQLITE_OK) {
            // Only a failed allocation gets here; the store then answers every read with its default.
            LogError("key-value store: cannot make a store in memory");
            Close();
        }
    }

    // Renames the file and its companions to "<file>.corrupt-<time>[-n]" (+ "-wal", "-shm", "-journal").
    bool MoveAside(const std::string& file, std::string& aside) {
        const std::string base = file + ".corrupt-" + TimeTag();
        aside = base;
        for (int n = 2; FileExists(aside) || FileExists(aside + "-wal"); ++n)
            aside = base + "-" + std::to_string(n);
        if (std::rename(file.c_str(), aside.c_str()) != 0) {
            LogError("key-value store: cannot move ", file, " aside: ", std::strerror(errno));
            return false;
        }
        for (const char* suffix : {"-wal", "-shm", "-journal"}) {
            const std::string from = file + suffix;
            if (FileExists(from) && std::rename(from.c_str(), (aside + suffix).c_str()) != 0) {
                // A log that stays behind would be replayed into the fresh store: remove it instead.
                if (std::remove(from.c_str()) != 0) {
                    LogError("key-value store: cannot move ", from, " aside: ", std::strerror(errno));
                    return false;
                }
            }
        }
        return true;
    }

    void Close() {
        for (sqlite3_stmt** stmt :
             {&putStmt, &getStmt, &deleteStmt, &deleteAllStmt, &beginStmt, &commitStmt}) {
            sqlite3_finalize(*stmt);
            *stmt = nullptr;
        }
        if (db != nullptr) sqlite3_close_v2(db);
        db = nullptr;
    }

    int Exec(const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }

    // Runs a prepared statement without parameters or rows (BEGIN, COMMIT) and makes it ready again.
    static int RunPrepared(sqlite3_stmt* stmt) {
        const int rc = sqlite3_step(stmt);
        sqlite3_reset(stmt);
        return rc == SQLITE_DONE ? SQLITE_OK : rc;
    }

    template <typename RowFn>
    int ForEachRow(const char* sql, RowFn&& onRow) {
        sqlite3_stmt* stmt = nullptr;
        int rc = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
        while (rc == SQLITE_OK) {
            const int step = sqlite3_step(stmt);
            if (step == SQLITE_ROW) {
                onRow(stmt);
            } else {
                if (step != SQLITE_DONE) rc = step;
                break;
            }
        }
        sqlite3_finalize(stmt);
        return rc;
    }

    // The first column of the first row as text ("" when there is none).
    int QueryText(const char* sql, std::string& out) {
        out.clear();
        bool first = true;
        return ForEachRow(sql, [&](sqlite3_stmt* stmt) {
            if (!first) return;
            first = false;
            if (const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0))) out = text;
        });
    }

    // A write or read failed. A damaged file found now is handled as at opening: moved aside, fresh store.
    void Report(int rc, const char* what) {
        LogError("key-value store: ", what,
                 " failed: ", db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
        if (IsDamageCode(rc) && !path.empty()) {
            Close();
            path.clear();
            Open();
        }
    }

    bool BeginIfNeeded() {
        if (db == nullptr) return false;
        if (!sqlite3_get_autocommit(db)) return true;
        const int rc = RunPrepared(beginStmt);
        if (rc != SQLITE_OK) {
            Report(rc, "starting a transaction");
            return false;
        }
        return true;
    }

    // Runs a prepared write statement whose parameters are bound.
    bool RunWrite(sqlite3_stmt* stmt, const char* what) {
        const int rc = sqlite3_step(stmt);
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
        if (rc != SQLITE_DONE) {
            Report(rc, what);
            return false;
        }
        return true;
    }

    bool Put(std::string_view key, const char* kind, const auto& bindValue) {
        if (!BeginIfNeeded()) return false;
        // Bound without a copy (SQLITE_STATIC): the key and value outlive the step, and the bindings are
        // cleared before this returns.
        sqlite3_bind_text(putStmt, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
        sqlite3_bind_text(putStmt, 2, kind, -1, SQLITE_STATIC);
        bindValue(putStmt, 3);
        return RunWrite(putStmt, "writing a value");
    }

    // Runs the look-up of `key` and hands (kind, statement) of its row to `onRow`; false when there is none.
    template <typename RowFn>
    bool LookUp(std::string_view key, RowFn&& onRow) {
        if (getStmt == nullptr) return false;
        sqlite3_bind_text(getStmt, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
        const int rc = sqlite3_step(getStmt);
        bool found = false;
        if (rc == SQLITE_ROW) {
            found = true;
            const auto* kind = reinterpret_cast<const char*>(sqlite3_column_text(getStmt, 0));
            onRow(kind != nullptr ? std::string_view(kind) : std::string_view(), getStmt);
        }
        sqlite3_reset(getStmt);
        sqlite3_clear_bindings(getStmt);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) Report(rc, "reading a value");
        return found;
    }

    bool Commit() {
        if (db == nullptr || sqlite3_get_autocommit(db)) return true;
        const int rc = RunPrepared(commitStmt);
        if (rc != SQLITE_OK) {
            Report(rc, "committing");
            return false;
        }
        return true;
    }
};

KeyValueStore::KeyValueStore(KeyValueStoreSettings settings) : impl(std::make_unique<Impl>()) {
    impl->settings = std::move(settings);
    if (impl->settings.fileName.empty() || impl->settings.fileName.find('/') != std::string::npos) {
        LogError("key-value store: bad file name '", impl->settings.fileName, "', using prefs.db");
        impl->settings.fileName = "prefs.db";
    }
    // Before SQLite's first use: its writes during play then reuse blocks of our own (see sqlite_memory.h).
    storage_detail::InstallSqliteMemory();
    impl->Open();
}

KeyValueStore::~KeyValueStore() = default;
KeyValueStore::KeyValueStore(KeyValueStore&&) noexcept = default;
KeyValueStore& KeyValueStore::operator=(KeyValueStore&&) noexcept = default;

bool KeyValueStore::SetInt(std::string_view key, int value) {
    if (!impl) return false;
    return impl->Put(key, "int",
                     [value](sqlite3_stmt* stmt, int column) { sqlite3_bind_int(stmt, column, value); });
}

bool KeyValueStore::SetString(std::string_view key, std::string_view value) {
    if (!impl) return false;
    return impl->Put(key, "string", [value](sqlite3_stmt* stmt, int column) {
        sqlite3_bind_text(stmt, column, value.data(), static_cast<int>(value.size()), SQLITE_STATIC);
    });
}

int KeyValueStore::GetInt(std::string_view key, int defaultValue) const {
    if (!impl) return defaultValue;
    int result = defaultValue;
    impl->LookUp(key, [&](std::string_view kind, sqlite3_stmt* stmt) {
        if (kind != "int" || sqlite3_column_type(stmt, 1) != SQLITE_INTEGER) return;
        const sqlite3_int64 value = sqlite3_column_int64(stmt, 1);
        if (value >= INT_MIN && value <= INT_MAX) result = static_cast<int>(value);
    });
    return result;
}

std::string KeyValueStore::GetString(std::string_view key, std::string_view defaultValue) const {
    std::string result(defaultValue);
    if (!impl) return result;
    impl->LookUp(key, [&](std::string_view kind, sqlite3_stmt* stmt) {
        if (kind != "string" || sqlite3_column_type(stmt, 1) != SQLITE_TEXT) return;
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1));
        result.assign(text != nullptr ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(stmt, 1)));
    });
    return result;
}

bool KeyValueStore::HasKey(std::string_view key) const {
    if (!impl) return false;
    return impl->LookUp(key, [](std::string_view, sqlite3_stmt*) {});
}

bool KeyValueStore::DeleteKey(std::string_view key) {
    if (!impl || !impl->BeginIfNeeded()) return false;
    sqlite3_bind_text(impl->deleteStmt, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    return impl->RunWrite(impl->deleteStmt, "deleting a key");
}

bool KeyValueStore::DeleteAll() {
    if (!impl || !impl->BeginIfNeeded()) return false;
    return impl->RunWrite(impl->deleteAllStmt, "deleting every key");
}

bool KeyValueStore::Flush() {
    return impl && impl->Commit();
}

const std::string& KeyValueStore::Path() const {
    static const std::string kNone;
    return impl ? impl->path : kNone;
}

bool KeyValueStore::IsPersistent() const {
    return impl && !impl->path.empty();
}

}  // namespace engine
