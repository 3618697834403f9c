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
    // The country and multiplayer lists read everything they show from their index (no look-up of the row
    // per line); the multiplayer list holds the players who won a race.
    {2,
     R"sql(
DROP INDEX players_country;
DROP INDEX players_multiplayer;
CREATE INDEX players_country_list ON players (country, best_score DESC, score_at, id_user, name, avatar);
CREATE INDEX players_multiplayer_list ON players (wins DESC, wins_at, id_user, name, avatar) WHERE wins > 0;
)sql",
     R"sql(
DROP INDEX players_country;
DROP INDEX players_multiplayer;
CREATE INDEX players_country_list ON players (country, best_score DESC, score_at, id_user) INCLUDE (name, avatar);
CREATE INDEX players_multiplayer_list ON players (wins DESC, wins_at, id_user) INCLUDE (name, avatar)
  WHERE wins > 0;
ALTER TABLE players SET (fillfactor = 85);
)sql"},
};

inline constexpr int kCurrentVersion = kMigrations[std::size(kMigrations) - 1].version;

// Statements are written once with $n parameters; SQLite reads them as ?n.
//
// A post is folded into the player's row by small statements that each touch only what the post changes,
// so that a post which changes nothing (the usual one: same best score, no races) writes nothing, and one
// that raises the best score moves only the entries of the score lists:
//   1. kInsertPlayer  a first post makes an empty row (score 0, no races);
//   2. kRaiseScore    the best score only ever rises; its time is when it rose;
//   3. kAddWins or kAddRaces  race counters are added; the multiplayer list is ordered by wins, so a post
//                     without a win leaves its entries alone;
//   4. kUpdateProfile name, picture and country, when they differ.
inline constexpr std::string_view kInsertPlayer = R"sql(
INSERT INTO players (id_user, name, avatar, country, best_score, wins, losses, fails,
                     created_at, profile_at, score_at, races_at, wins_at)
VALUES ($1, $2, $3, $4, 0, 0, 0, 0, $5, $5, $5, 0, 0)
ON CONFLICT (id_user) DO NOTHING)sql";
inline constexpr std::string_view kRaiseScore =
    "UPDATE players SET best_score = $2, score_at = $3 WHERE id_user = $1 AND best_score < $2";
inline constexpr std::string_view kAddWins =
    "UPDATE players SET wins = wins + $2, losses = losses + $3, fails = fails + $4, races_at = $5, wins_at = "
    "$5 "
    "WHERE id_user = $1";
inline constexpr std::string_view kAddRaces =
    "UPDATE players SET losses = losses + $2, fails = fails + $3, races_at = $4 WHERE id_user = $1";
inline constexpr std::string_view kUpdateProfile =
    "UPDATE players SET name = $2, avatar = $3, country = $4, profile_at = $5 "
    "WHERE id_user = $1 AND (name <> $2 OR avatar <> $3 OR country <> $4)";

// Top lists: (limit), or (country, limit) for the country list; id, name, picture, value. The multiplayer
// list holds the players who won at least one race.
inline constexpr std::string_view kWorldList =
    "SELECT id_user, name, avatar, best_score FROM players ORDER BY best_score DESC, score_at, id_user LIMIT "
    "$1";
inline constexpr std::string_view kCountryList =
    "SELECT id_user, name, avatar, best_score FROM players WHERE country = $1 "
    "ORDER BY best_score DESC, score_at, id_user LIMIT $2";
inline constexpr std::string_view kMultiplayerList =
    "SELECT id_user, name, avatar, wins FROM players WHERE wins > 0 ORDER BY wins DESC, wins_at, id_user "
    "LIMIT $1";

inline constexpr std::string_view kFindPlayer =
    "SELECT id_user, name, avatar, country, best_score, wins, losses, fails, created_at, profile_at, "
    "score_at, "
    "races_at, wins_at FROM players WHERE id_user = $1";

}  // namespace score::schema
