#pragma once
// The players table and its migrations, for both storage kinds. Migration n brings a database from
// version n - 1 to version n; the version sits in the one-row table quindle_schema.

#include <span>
#include <string_view>

namespace score::schema {

struct Migration {
  int version;
  std::string_view sqlite;    ///< statements for SQLite, run in one transaction
  std::string_view postgres;  ///< statements for PostgreSQL, run in one transaction
};

// Times are microseconds since 1970 (UTC); 0 means "never" (races_at, wins_at).
inline constexpr Migration kMigrations[] = {
    {1,
     R"sql(
CREATE TABLE players (
  id_user TEXT NOT NULL PRIMARY KEY,
  name TEXT NOT NULL,
  avatar TEXT NOT NULL,
  country TEXT NOT NULL,
  best_score INTEGER NOT NULL,
  wins INTEGER NOT NULL,
  losses INTEGER NOT NULL,
  fails INTEGER NOT NULL,
  created_at INTEGER NOT NULL,
  profile_at INTEGER NOT NULL,
  score_at INTEGER NOT NULL,
  races_at INTEGER NOT NULL,
  wins_at INTEGER NOT NULL
) WITHOUT ROWID;
CREATE INDEX players_world ON players (best_score DESC, score_at, id_user);
CREATE INDEX players_country ON players (country, best_score DESC, score_at, id_user);
CREATE INDEX players_multiplayer ON players (wins DESC, wins_at, id_user) WHERE races_at > 0;
)sql",
     R"sql(
CREATE TABLE players (
  id_user TEXT COLLATE "C" NOT NULL PRIMARY KEY,
  name TEXT NOT NULL,
  avatar TEXT NOT NULL,
  country TEXT COLLATE "C" NOT NULL,
  best_score BIGINT NOT NULL,
  wins BIGINT NOT NULL,
  losses BIGINT NOT NULL,
  fails BIGINT NOT NULL,
  created_at BIGINT NOT NULL,
  profile_at BIGINT NOT NULL,
  score_at BIGINT NOT NULL,
  races_at BIGINT NOT NULL,
  wins_at BIGINT NOT NULL
);
CREATE INDEX players_world ON players (best_score DESC, score_at, id_user);
CREATE INDEX players_country ON players (country, best_score DESC, score_at, id_user);
CREATE INDEX players_multiplayer ON players (wins DESC, wins_at, id_user) WHERE races_at > 0;
)sql"},
};

inline constexpr int kCurrentVersion = kMigrations[std::size(kMigrations) - 1].version;

// One post: insert the player or fold the post into the stored row. Every right-hand side sees the row as
// it was before the post. Parameters: 1 id, 2 name, 3 avatar, 4 country, 5 score, 6 win, 7 lose, 8 fail,
// 9 time.
inline constexpr std::string_view kUpsertSqlite = R"sql(
INSERT INTO players (id_user, name, avatar, country, best_score, wins, losses, fails,
                     created_at, profile_at, score_at, races_at, wins_at)
VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?9, ?9,
        CASE WHEN ?6 + ?7 + ?8 > 0 THEN ?9 ELSE 0 END, CASE WHEN ?6 > 0 THEN ?9 ELSE 0 END)
ON CONFLICT (id_user) DO UPDATE SET
  name = excluded.name, avatar = excluded.avatar, country = excluded.country,
  profile_at = CASE WHEN players.name = excluded.name AND players.avatar = excluded.avatar
                         AND players.country = excluded.country THEN players.profile_at ELSE ?9 END,
  best_score = MAX(players.best_score, excluded.best_score),
  score_at = CASE WHEN excluded.best_score > players.best_score THEN ?9 ELSE players.score_at END,
  wins = players.wins + excluded.wins,
  losses = players.losses + excluded.losses,
  fails = players.fails + excluded.fails,
  races_at = CASE WHEN excluded.wins + excluded.losses + excluded.fails > 0 THEN ?9 ELSE players.races_at END,
  wins_at = CASE WHEN excluded.wins > 0 THEN ?9 ELSE players.wins_at END
)sql";

inline constexpr std::string_view kUpsertPostgres = R"sql(
INSERT INTO players (id_user, name, avatar, country, best_score, wins, losses, fails,
                     created_at, profile_at, score_at, races_at, wins_at)
VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $9, $9,
        CASE WHEN $6::bigint + $7::bigint + $8::bigint > 0 THEN $9::bigint ELSE 0 END,
        CASE WHEN $6::bigint > 0 THEN $9::bigint ELSE 0 END)
ON CONFLICT (id_user) DO UPDATE SET
  name = EXCLUDED.name, avatar = EXCLUDED.avatar, country = EXCLUDED.country,
  profile_at = CASE WHEN players.name = EXCLUDED.name AND players.avatar = EXCLUDED.avatar
                         AND players.country = EXCLUDED.country THEN players.profile_at ELSE EXCLUDED.profile_at END,
  best_score = GREATEST(players.best_score, EXCLUDED.best_score),
  score_at = CASE WHEN EXCLUDED.best_score > players.best_score THEN EXCLUDED.score_at ELSE players.score_at END,
  wins = players.wins + EXCLUDED.wins,
  losses = players.losses + EXCLUDED.losses,
  fails = players.fails + EXCLUDED.fails,
  races_at = CASE WHEN EXCLUDED.wins + EXCLUDED.losses + EXCLUDED.fails > 0 THEN EXCLUDED.created_at
                  ELSE players.races_at END,
  wins_at = CASE WHEN EXCLUDED.wins > 0 THEN EXCLUDED.created_at ELSE players.wins_at END
)sql";

// Top lists. SQLite parameters: (limit) or (country, limit); PostgreSQL the same with $n.
inline constexpr std::string_view kWorldSqlite =
    "SELECT name, avatar, best_score FROM players ORDER BY best_score DESC, score_at, id_user LIMIT ?1";
inline constexpr std::string_view kCountrySqlite =
    "SELECT name, avatar, best_score FROM players WHERE country = ?1 "
    "ORDER BY best_score DESC, score_at, id_user LIMIT ?2";
inline constexpr std::string_view kMultiplayerSqlite =
    "SELECT name, avatar, wins FROM players WHERE races_at > 0 ORDER BY wins DESC, wins_at, id_user LIMIT ?1";
inline constexpr std::string_view kWorldPostgres =
    "SELECT name, avatar, best_score FROM players ORDER BY best_score DESC, score_at, id_user LIMIT $1";
inline constexpr std::string_view kCountryPostgres =
    "SELECT name, avatar, best_score FROM players WHERE country = $1 "
    "ORDER BY best_score DESC, score_at, id_user LIMIT $2";
inline constexpr std::string_view kMultiplayerPostgres =
    "SELECT name, avatar, wins FROM players WHERE races_at > 0 ORDER BY wins DESC, wins_at, id_user LIMIT $1";

inline constexpr std::string_view kFindPlayerColumns =
    "SELECT id_user, name, avatar, country, best_score, wins, losses, fails, created_at, profile_at, score_at, "
    "races_at, wins_at FROM players WHERE id_user = ";

}  // namespace score::schema
