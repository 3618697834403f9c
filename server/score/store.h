#pragma once
// Storage of the score server: one table of players, on SQLite or PostgreSQL.
// A Store is one connection; it is used by one thread at a time. Nothing is cached in memory, so several
// server processes can share one PostgreSQL database.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace score {

/// One accepted score post, already checked.
struct ScorePost {
    std::string idUser;
    std::string name;     ///< as posted (may hold ";" or line breaks; lists make it safe)
    std::string avatar;   ///< as posted, "Null" for none
    std::string country;  ///< upper-case code, or "Null"
    std::int64_t score = 0;
    std::int64_t win = 0;       ///< races won since the player's last stored post
    std::int64_t lose = 0;      ///< races lost since then
    std::int64_t fail = 0;      ///< races broken off since then
    std::int64_t atMicros = 0;  ///< when the post arrived, microseconds since 1970 (UTC)
};

enum class ListKind {
    world,        ///< everyone, by best score
    country,      ///< players of one country, by best score
    multiplayer,  ///< players who raced at least once, by races won
};

struct ListEntry {
    std::string name;
    std::string avatar;
    std::int64_t value = 0;  ///< best score, or races won for the multiplayer list
};

/// Everything kept about one player (for tests and tools).
struct PlayerRecord {
    std::string idUser, name, avatar, country;
    std::int64_t bestScore = 0, wins = 0, losses = 0, fails = 0;
    std::int64_t createdAt = 0, profileAt = 0, scoreAt = 0, racesAt = 0,
                 winsAt = 0;  ///< microseconds; 0 = never
};

class Store {
public:
    virtual ~Store() = default;

    /// Stores every post in one transaction: the best score only ever rises, race counters are added.
    /// False when nothing was stored. On success `profileChanged[i]` (as long as `posts`) is 1 when post i
    /// changed the stored name, picture or country of a player who had been stored before.
    virtual bool ApplyPosts(std::span<const ScorePost> posts, std::span<std::uint8_t> profileChanged) = 0;

    /// Calls `row` (with the player's id) for at most `limit` players, best first; ties go to the earlier
    /// best (or the earlier win), then by id. `value` is the best score, or the races won for the multiplayer
    /// list. The views last for the call only. False when the storage failed (some rows may have been
    /// visited).
    using RowVisitor = std::function<void(std::string_view idUser, std::string_view name,
                                          std::string_view avatar, std::int64_t value)>;
    virtual bool VisitTopList(ListKind kind, std::string_view country, int limit, const RowVisitor& row) = 0;

    /// The same rows as a list; nothing when the storage failed.
    std::optional<std::vector<ListEntry>> TopList(ListKind kind, std::string_view country, int limit) {
        std::vector<ListEntry> entries;
        const bool ok = VisitTopList(
            kind, country, limit,
            [&](std::string_view, std::string_view name, std::string_view avatar, std::int64_t value) {
                entries.push_back({std::string(name), std::string(avatar), value});
            });
        if (!ok) return std::nullopt;
        return entries;
    }

    virtual std::optional<PlayerRecord> FindPlayer(std::string_view idUser) = 0;

    /// The players table answers a query.
    virtual bool Healthy() = 0;

    /// For a store whose commits reach the disk apart from ApplyPosts: the step that makes them durable.
    /// It may run on another thread while ApplyPosts runs, and returns once every commit that ApplyPosts
    /// finished before the step began is on disk (false when that failed). Null: ApplyPosts returns only
    /// after its commit is on disk.
    virtual std::function<bool()> DurabilityStep() { return nullptr; }
};

enum class SqliteSync {
    normal,  ///< a commit survives a crash of the process, not always a power cut
    full,    ///< a commit survives a power cut too (one sync per write transaction)
};

struct StoreSettings {
    std::string url;  ///< "sqlite:PATH" or "postgresql://..." (also "postgres://...")
    SqliteSync sqliteSync = SqliteSync::full;
    int busyTimeoutMs = 5000;       ///< SQLite: wait this long for another writer's lock
    int statementTimeoutMs = 5000;  ///< PostgreSQL: a statement running longer is cancelled
    /// SQLite with `full`: a commit returns once written, and DurabilityStep syncs the log, so that the
    /// next batch can be written while the previous one reaches the disk.
    bool deferSync = false;
};

struct OpenResult {
    std::unique_ptr<Store> store;
    std::string error;  ///< why the store could not be opened (no secrets in it)
};

/// Opens one connection. With `migrate`, creates the schema or brings it up to date first (safe to run from
/// several processes at once); a database written by a newer version of the server is refused.
OpenResult OpenStore(const StoreSettings& settings, bool migrate);

/// "sqlite", "postgresql", or "" for a url of neither kind.
std::string_view StoreKind(std::string_view url);

/// A description of the url safe to log: the kind and the place, never a password.
std::string DescribeStoreUrl(std::string_view url);

/// Process-wide SQLite set-up for a server (no memory statistics, so no global lock per allocation).
/// Call before any store is opened.
void ConfigureStorageLibraries();

/// The schema version this build creates.
int CurrentSchemaVersion();

}  // namespace score
