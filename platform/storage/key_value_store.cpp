// The key-value store on SQLite.
//
// Life of a store: open the file, check that it is a readable store with our table (else move it aside
// and start afresh), then serve reads and writes. The first write after a flush opens a transaction;
// Flush commits it. The write-ahead log makes each commit atomic, so a killed program leaves the file
// at its last commit.
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "platform/log/log.h"
#include "platform/storage/detail/persist.h"
#include "platform/storage/detail/sqlite_memory.h"
#include "platform/storage/storage.h"

namespace engine {
namespace {

constexpr const char* kCreateTable =
    "CREATE TABLE prefs (key TEXT PRIMARY KEY, kind TEXT NOT NULL CHECK (kind IN ('int','string')), "
    "value NOT NULL)";

// How long a statement waits for another process that holds the file's write lock.
constexpr int kBusyTimeoutMs = 500;
// How long opening waits for another program that holds the file locked: the saved data is worth a pause
// at start-up rather than a session on defaults.
constexpr int kOpenBusyTimeoutMs = 5000;
// Damaged files larger than this are not read for rows (a store holds some kilobytes).
constexpr std::int64_t kMaxSalvageBytes = 64 << 20;
// Values longer than this are not read from a damaged file: a damaged record can claim megabytes, and each
// retry of the scan would read them again. The game's values are far shorter.
constexpr int kMaxSalvageValueBytes = 1 << 20;

// Reads the store's rows the way they are stored (kind text and value of any type) from any connection.
constexpr const char* kScanRows =
    "SELECT rowid, key, kind, value FROM prefs NOT INDEXED WHERE rowid > ?1 ORDER BY rowid";

bool FileExists(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0;
}

bool IsDamageCode(int rc) {
    const int primary = rc & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

bool IsBusyCode(int rc) {
    const int primary = rc & 0xff;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

// What is found at the store's path before SQLite opens it.
enum class FileKind { Missing, NotRegular, NotSqlite, Sqlite, Unreadable };

// Never blocks: the type is checked before the file is opened (without waiting, so that a FIFO made there
// after the check does not hang either).
FileKind InspectFile(const std::string& file, std::string& what) {
    struct stat info {};
    if (stat(file.c_str(), &info) != 0) return errno == ENOENT ? FileKind::Missing : FileKind::Unreadable;
    auto notRegular = [&](mode_t mode) {
        what = S_ISDIR(mode)                    ? "a folder"
               : S_ISFIFO(mode)                 ? "a named pipe"
               : S_ISSOCK(mode)                 ? "a socket"
               : S_ISCHR(mode) || S_ISBLK(mode) ? "a device"
                                                : "not a regular file";
        return FileKind::NotRegular;
    };
    if (!S_ISREG(info.st_mode)) return notRegular(info.st_mode);
    const int fd = open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return FileKind::Unreadable;  // sqlite3_open reports why
    FileKind kind = FileKind::Sqlite;
    char header[16] = {};
    if (fstat(fd, &info) != 0) {
        kind = FileKind::Unreadable;
    } else if (!S_ISREG(info.st_mode)) {
        kind = notRegular(info.st_mode);
    } else {
        // An empty file is fine: SQLite makes a new database in it.
        const ssize_t got = read(fd, header, sizeof header);
        if (got != 0 && (got != sizeof header || std::memcmp(header, "SQLite format 3", 16) != 0))
            kind = FileKind::NotSqlite;
    }
    close(fd);
    return kind;
}

// One row of the table as stored.
struct StoredRow {
    std::string key;
    std::string kind;
    int type = SQLITE_NULL;
    sqlite3_int64 integer = 0;
    double real = 0;
    std::string bytes;  // text or blob
};

// Every row of the prefs table that reads, in rowid order. A page that does not read ends a scan; the scan
// then goes on past it, seeking rowids further and further ahead. Returns SQLITE_OK when the table read
// to its end without a fault.
int ScanRows(sqlite3* db, std::vector<StoredRow>& rows) {
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db, kScanRows, -1, &stmt, nullptr);
    if (rc != SQLITE_OK) return rc;
    int firstFault = SQLITE_OK;
    sqlite3_int64 last = INT64_MIN;
    sqlite3_int64 skip = 0;  // rowids passed over after a fault, doubled while the faults go on
    for (int probes = 0; probes < 1000; ++probes) {
        sqlite3_bind_int64(stmt, 1, last + skip);
        bool progress = false;
        int step;
        while ((step = sqlite3_step(stmt)) == SQLITE_ROW) {
            progress = true;
            last = sqlite3_column_int64(stmt, 0);
            const auto* key = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1));
            const auto* kind = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 2));
            if (key == nullptr || kind == nullptr) continue;
            StoredRow row;
            row.key.assign(key, static_cast<std::size_t>(sqlite3_column_bytes(stmt, 1)));
            row.kind = kind;
            row.type = sqlite3_column_type(stmt, 3);
            if (row.type == SQLITE_INTEGER) {
                row.integer = sqlite3_column_int64(stmt, 3);
            } else if (row.type == SQLITE_FLOAT) {
                row.real = sqlite3_column_double(stmt, 3);
            } else if (row.type == SQLITE_TEXT || row.type == SQLITE_BLOB) {
                const void* data =
                    row.type == SQLITE_TEXT ? sqlite3_column_text(stmt, 3) : sqlite3_column_blob(stmt, 3);
                if (data != nullptr)
                    row.bytes.assign(static_cast<const char*>(data),
                                     static_cast<std::size_t>(sqlite3_column_bytes(stmt, 3)));
            } else {
                continue;
            }
            rows.push_back(std::move(row));
        }
        sqlite3_reset(stmt);
        if (step == SQLITE_DONE) break;
        if (firstFault == SQLITE_OK) firstFault = step;
        // Past the rows that do not read: one rowid further after rows read, twice as far after a fault.
        // Rowids below 1 are only made by hand: a fault before any row goes on from rowid 1.
        if (last == INT64_MIN) {
            last = 0;
            skip = 0;
        } else if (progress || skip == 0) {
            skip = 1;
        } else if (skip > INT64_MAX / 2) {
            break;
        } else {
            skip *= 2;
        }
        if (last > INT64_MAX - skip) break;
    }
    sqlite3_finalize(stmt);
    return firstFault;
}

// Rows that still read from a damaged store file. The file's bytes are read into memory, their header
// mended where a wrong page count or a cut-off end would stop every read, and the table scanned there.
// The file itself is not touched.
void SalvageRows(const std::string& file, std::vector<StoredRow>& rows) {
    std::FILE* in = std::fopen(file.c_str(), "rb");
    if (in == nullptr) return;
    std::string bytes;
    char chunk[65536];
    std::size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, in)) > 0) {
        bytes.append(chunk, got);
        if (static_cast<std::int64_t>(bytes.size()) > kMaxSalvageBytes) break;
    }
    std::fclose(in);
    if (static_cast<std::int64_t>(bytes.size()) > kMaxSalvageBytes || bytes.size() < 100 ||
        std::memcmp(bytes.data(), "SQLite format 3", 16) != 0)
        return;
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    std::size_t pageSize = byte(16) << 8 | byte(17);
    if (pageSize == 1) pageSize = 65536;
    if (pageSize < 512 || pageSize > 65536 || (pageSize & (pageSize - 1)) != 0) pageSize = 4096;
    // A cut-off last page is left out: its cells sit at its end, so what is left of it holds no whole row.
    bytes.resize(bytes.size() / pageSize * pageSize);
    if (bytes.empty()) return;
    const std::size_t pages = bytes.size() / pageSize;
    // Page size, then no write-ahead log (the copy is read on its own), then the page count the bytes have,
    // marked valid by a copy of the change counter.
    bytes[16] = static_cast<char>(pageSize == 65536 ? 0 : pageSize >> 8);
    bytes[17] = static_cast<char>(pageSize == 65536 ? 1 : pageSize & 0xff);
    bytes[18] = bytes[19] = 1;
    for (int i = 0; i < 4; ++i) {
        bytes[28 + static_cast<std::size_t>(i)] = static_cast<char>(pages >> (24 - 8 * i));
        bytes[92 + static_cast<std::size_t>(i)] = bytes[24 + static_cast<std::size_t>(i)];
    }

    sqlite3* db = nullptr;
    if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return;
    }
    sqlite3_limit(db, SQLITE_LIMIT_LENGTH, kMaxSalvageValueBytes);
    auto* copy = static_cast<unsigned char*>(sqlite3_malloc64(bytes.size()));
    if (copy != nullptr) {
        std::memcpy(copy, bytes.data(), bytes.size());
        const auto size = static_cast<sqlite3_int64>(bytes.size());
        if (sqlite3_deserialize(db, "main", copy, size, size,
                                SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_READONLY) == SQLITE_OK)
            ScanRows(db, rows);
    }
    sqlite3_close(db);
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
    bool writeFailed = false;  // a write of this session did not reach the file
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

    // Why a file could not be used as the store. ReadOnly: it reads, but this session cannot write it.
    enum class OpenResult { Ok, Damaged, Unusable, ReadOnly };

    void Open() {
        std::string dir = settings.dataDir.empty() ? ResolveDataDir() : settings.dataDir;
        if (!EnsureDataDir(dir)) {
            OpenInMemory("the data folder cannot be used");
            return;
        }
        if (dir.back() != '/') dir += '/';
        const std::string file = dir + settings.fileName;
        std::string reason;
        bool salvage = false;
        OpenResult result = OpenFile(file, reason, salvage);
        if (result == OpenResult::Damaged) {
            Close();
            std::vector<StoredRow> rows;
            if (salvage) SalvageRows(file, rows);
            std::string aside;
            if (!MoveAside(file, aside)) {
                OpenInMemory("a damaged store file cannot be moved aside");
                PutRows(rows);
                return;
            }
            const std::string damage = reason;
            result = OpenFile(file, reason, salvage);
            const int kept = result == OpenResult::Ok ? PutRows(rows) : 0;
            LogError("key-value store: ", file, " is unreadable (", damage, "); moved aside as ", aside,
                     kept > 0
                         ? "; " + std::to_string(kept) + " values that still read are kept in a fresh store"
                         : std::string(" and starting a fresh store"));
        }
        if (result == OpenResult::ReadOnly) {
            // What the file holds is read into memory: the player keeps it, and this session's changes are
            // lost at the end (the game says so).
            std::vector<StoredRow> rows;
            const int rc = ScanRows(db, rows);
            Close();
            if (rc == SQLITE_OK || !rows.empty()) {
                OpenInMemory(reason);
                Log("key-value store: read ", PutRows(rows), " values from ", file);
                return;
            }
            result = OpenResult::Unusable;
        }
        if (result != OpenResult::Ok) {
            Close();
            OpenInMemory(reason);
            return;
        }
        path = file;
    }

    // `salvage` is set for a damaged file whose rows may still read.
    OpenResult OpenFile(const std::string& file, std::string& reason, bool& salvage) {
        salvage = false;
        // The file's type first, without waiting on it; and a file that is not SQLite at all is recognised
        // before SQLite touches it or its companions, so that the moved-aside copies keep every byte.
        std::string what;
        switch (InspectFile(file, what)) {
            case FileKind::NotRegular:
                reason = "it is " + what;
                return OpenResult::Damaged;
            case FileKind::NotSqlite:
                reason = "not an SQLite file";
                return OpenResult::Damaged;
            default:
                break;
        }
        int rc = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        if (rc != SQLITE_OK) {
            reason = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
            return IsDamageCode(rc) ? OpenResult::Damaged : OpenReadOnly(file, reason);
        }
        sqlite3_extended_result_codes(db, 1);
        sqlite3_busy_timeout(db, kOpenBusyTimeoutMs);

        // Read-only checks first: a file that is not ours is moved aside as it was found.
        std::string check;
        // The full check, which also compares the key index with the rows (a store file is some kilobytes):
        // an index that disagrees would read and write other keys' rows.
        rc = QueryText("PRAGMA integrity_check", check);
        if ((rc & 0xff) == SQLITE_ERROR) {
            // A header SQLite does not take ("unsupported file format"): as damaged as a broken page.
            reason = sqlite3_errmsg(db);
            salvage = true;
            return OpenResult::Damaged;
        }
        if (rc != SQLITE_OK) {
            salvage = IsDamageCode(rc);
            return FailedAtOpen(rc, file, reason);
        }
        if (check != "ok") {
            reason = "integrity check: " + check;
            salvage = true;
            return OpenResult::Damaged;
        }
        bool empty = false;
        std::string problem;
        rc = CheckSchema(problem, empty);
        if (rc != SQLITE_OK) return FailedAtOpen(rc, file, reason);
        if (!problem.empty()) {
            reason = problem;
            return OpenResult::Damaged;
        }
        if (sqlite3_db_readonly(db, "main") == 1) {
            reason = "the store file cannot be written";
            return empty ? OpenResult::Unusable : OpenResult::ReadOnly;
        }

        std::string mode;
        rc = QueryText("PRAGMA journal_mode=WAL", mode);
        if (rc != SQLITE_OK) return FailedAtOpen(rc, file, reason);
        if (mode != "wal")
            LogWarning("key-value store: ", file, " runs without a write-ahead log (", mode, ")");
        rc = Exec(settings.syncOnFlush ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=NORMAL");
        if (rc == SQLITE_OK && empty) rc = Exec(kCreateTable);
        if (rc == SQLITE_OK) rc = Prepare();
        if (rc != SQLITE_OK) return FailedAtOpen(rc, file, reason);
        sqlite3_busy_timeout(db, kBusyTimeoutMs);
        return OpenResult::Ok;
    }

    // A failure while opening: damage; another program's lock that outlasted the wait; or a file that this
    // session can only read (a read-only folder has no room for the log's companions).
    OpenResult FailedAtOpen(int rc, const std::string& file, std::string& reason) {
        if (IsBusyCode(rc)) {
            reason = "the store file is locked by another program";
            return OpenResult::Unusable;
        }
        const OpenResult result = Failed(rc, reason);
        if (result == OpenResult::Damaged) return result;
        return OpenReadOnly(file, reason);
    }

    // Opens the file for reading only; as an unchanging file when its folder cannot hold the log's
    // companions. ReadOnly when the store's table is there, else Unusable (with the first reason).
    OpenResult OpenReadOnly(const std::string& file, std::string& reason) {
        Close();
        std::string uri = "file:";
        for (unsigned char c : file) {
            if (std::isalnum(c) || c == '/' || c == '.' || c == '-' || c == '_') {
                uri += static_cast<char>(c);
            } else {
                char escaped[4];
                std::snprintf(escaped, sizeof escaped, "%%%02X", c);
                uri += escaped;
            }
        }
        for (const std::string& name : {uri + "?mode=ro", uri + "?mode=ro&immutable=1"}) {
            if (sqlite3_open_v2(name.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) ==
                SQLITE_OK) {
                sqlite3_extended_result_codes(db, 1);
                sqlite3_busy_timeout(db, kBusyTimeoutMs);
                bool empty = false;
                std::string problem;
                if (CheckSchema(problem, empty) == SQLITE_OK && problem.empty() && !empty) {
                    reason = "the store file can only be read (" + reason + ")";
                    return OpenResult::ReadOnly;
                }
            }
            Close();
        }
        return OpenResult::Unusable;
    }

    // Writes rows read from another file; returns how many went in (rows the table refuses are left out).
    int PutRows(const std::vector<StoredRow>& rows) {
        if (putStmt == nullptr || rows.empty() || !BeginIfNeeded()) return 0;
        int kept = 0;
        for (const StoredRow& row : rows) {
            sqlite3_bind_text(putStmt, 1, row.key.data(), static_cast<int>(row.key.size()), SQLITE_STATIC);
            sqlite3_bind_text(putStmt, 2, row.kind.data(), static_cast<int>(row.kind.size()), SQLITE_STATIC);
            if (row.type == SQLITE_INTEGER) {
                sqlite3_bind_int64(putStmt, 3, row.integer);
            } else if (row.type == SQLITE_FLOAT) {
                sqlite3_bind_double(putStmt, 3, row.real);
            } else if (row.type == SQLITE_TEXT) {
                sqlite3_bind_text(putStmt, 3, row.bytes.data(), static_cast<int>(row.bytes.size()),
                                  SQLITE_STATIC);
            } else {
                sqlite3_bind_blob(putStmt, 3, row.bytes.data(), static_cast<int>(row.bytes.size()),
                                  SQLITE_STATIC);
            }
            if (sqlite3_step(putStmt) == SQLITE_DONE) ++kept;
            sqlite3_reset(putStmt);
            sqlite3_clear_bindings(putStmt);
        }
        Commit();
        return kept;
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
    void Report(int rc, const char* what, bool writing = true) {
        LogError("key-value store: ", what,
                 " failed: ", db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
        if (writing) writeFailed = true;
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
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) Report(rc, "reading a value", false);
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
    const bool ok = impl && impl->Commit();
    if (ok && IsPersistent()) storage_detail::PersistDataFolder();
    return ok;
}

const std::string& KeyValueStore::Path() const {
    static const std::string kNone;
    return impl ? impl->path : kNone;
}

bool KeyValueStore::IsPersistent() const {
    return impl && !impl->path.empty();
}

bool KeyValueStore::CanSave() const {
    return IsPersistent() && !impl->writeFailed;
}

}  // namespace engine
