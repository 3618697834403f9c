// The key-value store: its values, its file as other tools see it, and damaged files.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/log/log.h"
#include "platform/storage/storage.h"
#include "tests/platform/storage/temp_dir.h"

namespace {

using engine::KeyValueStore;
using quindle_test::ReadFile;
using quindle_test::TempDir;
using quindle_test::WriteFile;

// Runs the key-value store in temporary folders and judges it from two sides: through its own
// calls, and through separate SQLite connections or the raw bytes of prefs.db. Many tests keep a
// store in a block of its own, because leaving the block commits its open transaction and lets go
// of the file before the next step looks at it. The tests for damaged files plant the bytes first,
// open a store over them, and then check the log, the file moved aside and the new store. The last
// test covers how the data folder is chosen.
KeyValueStore OpenStore(const TempDir& dir) {
    return KeyValueStore({.dataDir = dir.Path()});
}

// Runs SQL on the file with a connection of its own, as a tool would.
void RunSql(const std::string& file, const std::string& sql) {
    // Opening creates the file when it is missing, which the cases that build a foreign schema
    // rely on.
    sqlite3* db = nullptr;
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    // Runs all statements in the string in turn and stops at the first that fails.
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    EXPECT_EQ(rc, SQLITE_OK) << (error != nullptr ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
}

// Rows of a query on the file, each column as text ("NULL" for null), joined by "|".
std::vector<std::string> QuerySql(const std::string& file, const std::string& sql) {
    std::vector<std::string> rows;
    sqlite3* db = nullptr;
    // Read-only, so a missing file is not created by looking at it. Even a failed open can leave a
    // handle behind, which is why it is closed before returning.
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return rows;
    }
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK) {
        // Ends at the last row and on an error alike, so a failed query looks like a short or
        // empty result and shows up in the caller's comparison.
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            std::string row;
            for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
                if (i > 0) row += '|';
                // SQLite turns numbers into text here, so an integer 2 reads "2". The pointer
                // holds only until the next step, so the text is copied into the row at once.
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
                row += text != nullptr ? text : "NULL";
            }
            rows.push_back(row);
        }
    }
    // Must come before the close, which would refuse with a statement still open. A null
    // statement, left by a failed prepare, is accepted.
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return rows;
}

// Moved-aside store files, without their -wal/-shm companions.
std::vector<std::string> CorruptFiles(const TempDir& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
        const std::string name = entry.path().filename().string();
        const bool companion = name.ends_with("-wal") || name.ends_with("-shm") || name.ends_with("-journal");
        // A moved log such as "prefs.db.corrupt-...-wal" has the same beginning, so without the
        // second condition one damaged store could count twice.
        if (name.starts_with("prefs.db.corrupt-") && !companion) names.push_back(name);
    }
    return names;
}

TEST(KeyValueStore, StoresIntsAndStringsUnderKeys) {
    TempDir dir;
    KeyValueStore store = OpenStore(dir);
    // A store that fell back to memory would pass the value checks below too, so this is settled
    // first.
    ASSERT_TRUE(store.IsPersistent());
    EXPECT_EQ(store.Path(), dir.File("prefs.db"));

    EXPECT_FALSE(store.HasKey("SaveCoin"));
    EXPECT_EQ(store.GetInt("SaveCoin", 7), 7);
    EXPECT_EQ(store.GetString("SaveCoin", "none"), "none");

    EXPECT_TRUE(store.SetInt("SaveTotalUseGame", 3));
    EXPECT_TRUE(store.SetString("SaveCoin", "250"));
    // The two ends of the int range must survive storage without being cut or wrapped.
    EXPECT_TRUE(store.SetInt("low", INT_MIN));
    EXPECT_TRUE(store.SetInt("high", INT_MAX));
    EXPECT_EQ(store.GetInt("SaveTotalUseGame"), 3);
    EXPECT_EQ(store.GetString("SaveCoin"), "250");
    EXPECT_EQ(store.GetInt("low", 0), INT_MIN);
    EXPECT_EQ(store.GetInt("high", 0), INT_MAX);

    // A key holding the other kind reads as missing.
    EXPECT_EQ(store.GetInt("SaveCoin", -1), -1);
    EXPECT_EQ(store.GetString("SaveTotalUseGame", "x"), "x");

    // Writing a key again replaces value and kind.
    EXPECT_TRUE(store.SetInt("SaveCoin", 300));
    EXPECT_EQ(store.GetInt("SaveCoin"), 300);
    // After the change of kind the old text must not be readable any more.
    EXPECT_EQ(store.GetString("SaveCoin", "gone"), "gone");

    // An empty string is a value, not a missing key.
    EXPECT_TRUE(store.SetString("SaveCodeRunTerrain", ""));
    EXPECT_TRUE(store.HasKey("SaveCodeRunTerrain"));
    EXPECT_EQ(store.GetString("SaveCodeRunTerrain", "default"), "");

    EXPECT_TRUE(store.DeleteKey("SaveCoin"));
    EXPECT_FALSE(store.HasKey("SaveCoin"));
    // Deleting a key that does not exist counts as success.
    EXPECT_TRUE(store.DeleteKey("never there"));
    EXPECT_TRUE(store.HasKey("SaveTotalUseGame"));
    EXPECT_TRUE(store.DeleteAll());
    EXPECT_FALSE(store.HasKey("SaveTotalUseGame"));
    EXPECT_FALSE(store.HasKey("high"));
}

TEST(KeyValueStore, KeepsAnyBytesInKeysAndValues) {
    TempDir dir;
    // The strings with NUL bytes are given with their length, as a plain literal would end at the
    // first NUL. "nul\0inside" is three letters, the NUL and six more letters, so 10.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"quote'key", "it's \"quoted\""},
        {"'); DROP TABLE prefs; --", "still a value"},
        {"Tiếng Việt", "日本語 한국어 عربى"},
        {std::string("nul\0inside", 10), std::string("a\0b\0c", 5)},
        {"", "empty key"},
        {"big", std::string(1 << 20, 'z')},
    };
    {
        KeyValueStore store = OpenStore(dir);
        for (const auto& [key, value] : cases) ASSERT_TRUE(store.SetString(key, value));
        // Keys that differ only after a NUL are different keys.
        EXPECT_FALSE(store.HasKey("nul"));
        ASSERT_TRUE(store.Flush());
    }
    KeyValueStore store = OpenStore(dir);
    // Read through a second store, so the values come from the file and not from anything the
    // first one held.
    for (const auto& [key, value] : cases) EXPECT_EQ(store.GetString(key, "missing"), value) << key;
    // One row for each of the six pairs: no two keys were merged, and the key that looks like SQL
    // was stored as plain data.
    EXPECT_EQ(QuerySql(dir.File("prefs.db"), "SELECT count(*) FROM prefs"), std::vector<std::string>{"6"});
}

TEST(KeyValueStore, FileHasTheDocumentedTableForOtherTools) {
    TempDir dir;
    {
        KeyValueStore store = OpenStore(dir);
        store.SetInt("SaveVersionCode", 2);
        store.SetString("SaveBodyHero", "001");
        store.Flush();
    }
    const std::string file = dir.File("prefs.db");
    // The text of the statement is compared as a whole, so even a change of spacing in the table's
    // definition fails here.
    EXPECT_EQ(QuerySql(file, "SELECT type, name, sql FROM sqlite_master WHERE type = 'table'"),
              std::vector<std::string>{
                  "table|prefs|CREATE TABLE prefs (key TEXT PRIMARY KEY, kind TEXT NOT NULL CHECK (kind IN "
                  "('int','string')), value NOT NULL)"});
    // The value column has no declared type, so SQLite keeps what it is given: "001" stays text
    // with its zeros, and 2 stays an integer.
    EXPECT_EQ(QuerySql(file, "SELECT key, kind, value, typeof(value) FROM prefs ORDER BY key"),
              (std::vector<std::string>{"SaveBodyHero|string|001|text", "SaveVersionCode|int|2|integer"}));
    // This mode is recorded in the file itself, so a new connection sees it.
    EXPECT_EQ(QuerySql(file, "PRAGMA journal_mode"), std::vector<std::string>{"wal"});
}

TEST(KeyValueStore, WritesWaitInAnOpenTransactionUntilFlush) {
    TempDir dir;
    const std::string file = dir.File("prefs.db");
    KeyValueStore store = OpenStore(dir);
    store.SetInt("a", 1);
    // Commits a = 1, the state the other reader must go on seeing.
    store.Flush();
    store.SetInt("a", 2);
    store.SetString("b", "new");
    // A delete between two writes of the same key, to show that the order of writes inside the
    // transaction is kept.
    store.DeleteKey("a");
    store.SetInt("a", 3);
    // The store reads its own writes; another reader sees the last commit only.
    EXPECT_EQ(store.GetInt("a"), 3);
    // With write-ahead logging a reader is not blocked by the open transaction and gets the state
    // of the last commit.
    EXPECT_EQ(QuerySql(file, "SELECT key, value FROM prefs ORDER BY key"), std::vector<std::string>{"a|1"});
    ASSERT_TRUE(store.Flush());
    EXPECT_EQ(QuerySql(file, "SELECT key, value FROM prefs ORDER BY key"),
              (std::vector<std::string>{"a|3", "b|new"}));
    EXPECT_TRUE(store.Flush());  // nothing to commit
}

TEST(KeyValueStore, ClosingCommitsUnflushedWrites) {
    TempDir dir;
    {
        KeyValueStore store = OpenStore(dir);
        store.SetString("SaveSetLanguage", "VN");
    }
    // The store is a temporary here and is closed again at the end of the statement.
    EXPECT_EQ(OpenStore(dir).GetString("SaveSetLanguage"), "VN");

    // A moved store carries its open transaction along.
    KeyValueStore moved = OpenStore(dir);
    moved.SetInt("moved", 5);
    {
        // The target goes out of scope at the end of this block, and that is what commits the
        // value written through the moved store.
        KeyValueStore target = std::move(moved);
        EXPECT_EQ(target.GetInt("moved"), 5);
    }
    // The emptied store answers with the default instead of failing.
    EXPECT_EQ(moved.GetInt("moved", -1), -1);  // NOLINT(bugprone-use-after-move): documented as empty
    EXPECT_FALSE(moved.SetInt("moved", 6));
    // 5 and not 6: the write refused above has left no trace in the file.
    EXPECT_EQ(OpenStore(dir).GetInt("moved"), 5);
}

TEST(KeyValueStore, HandEditedRowsOfTheWrongFormReadAsMissing) {
    TempDir dir;
    { KeyValueStore store = OpenStore(dir); }
    // The table accepts these rows, since the kinds are valid and the value column takes any type,
    // so the store has to check on reading. 9000000000 is a proper integer but above INT_MAX,
    // 2147483647, and the blob is refused although its bytes spell "ABC".
    RunSql(dir.File("prefs.db"),
           "INSERT INTO prefs VALUES ('textInt', 'int', '12');"
           "INSERT INTO prefs VALUES ('realInt', 'int', 1.5);"
           "INSERT INTO prefs VALUES ('huge', 'int', 9000000000);"
           "INSERT INTO prefs VALUES ('numberString', 'string', 12);"
           "INSERT INTO prefs VALUES ('blobString', 'string', x'414243');"
           "INSERT INTO prefs VALUES ('fine', 'int', 12);");
    KeyValueStore store = OpenStore(dir);
    EXPECT_EQ(store.GetInt("textInt", -1), -1);
    EXPECT_EQ(store.GetInt("realInt", -1), -1);
    EXPECT_EQ(store.GetInt("huge", -1), -1);
    EXPECT_EQ(store.GetString("numberString", "d"), "d");
    EXPECT_EQ(store.GetString("blobString", "d"), "d");
    // The control row: an edited value of the right form is read normally.
    EXPECT_EQ(store.GetInt("fine", -1), 12);
    // HasKey asks whether the row exists, not whether its value can be used.
    EXPECT_TRUE(store.HasKey("huge"));
}

// Bytes of a store file with enough rows to span many pages.
std::string BigStoreFile() {
    TempDir source;
    {
        KeyValueStore store = OpenStore(source);
        // 400 values of 500 bytes come to 200,000 bytes, far more than the range that is
        // overwritten later.
        for (int i = 0; i < 400; ++i) store.SetString("key" + std::to_string(i), std::string(500, 'v'));
    }
    // Read after the store has closed. Closing the last connection brings the rows from the
    // write-ahead log into the main file, which is the only one read here.
    return ReadFile(source.File("prefs.db"));
}

TEST(KeyValueStore, MovesAnUnreadableFileAsideAndStartsAfresh) {
    struct Case {
        const char* name;
        std::string bytes;  // prefs.db before opening ("" = made by `prepare`)
        void (*prepare)(const std::string& file);
    };
    std::string damagedPages = BigStoreFile();
    ASSERT_GT(damagedPages.size(), 40000u);
    for (std::size_t i = 8192; i < 8192 + 20000; ++i) damagedPages[i] = static_cast<char>(i * 7);
    std::string damagedHeader = BigStoreFile();
    damagedHeader.replace(0, 16, "not a database!!");
    std::string unknownFormat = BigStoreFile();
    unknownFormat.replace(44, 4, "\xff\xff\xff\xff");  // a schema format no SQLite knows

    const std::vector<Case> cases = {
        {"garbage bytes", std::string(5000, '\x5a'), nullptr},
        {"text file", "SaveCoin=100\nSaveKey=3\n", nullptr},
        {"damaged pages", damagedPages, nullptr},
        {"damaged header", damagedHeader, nullptr},
        {"header of an unknown format", unknownFormat, nullptr},
        {"another schema", "",
         [](const std::string& file) { RunSql(file, "CREATE TABLE scores (name TEXT, score INT)"); }},
        {"prefs with other columns", "",
         [](const std::string& file) {
             RunSql(file, "CREATE TABLE prefs (key TEXT PRIMARY KEY, value TEXT)");
         }},
        {"prefs with an int value column", "",
         [](const std::string& file) {
             RunSql(file,
                    "CREATE TABLE prefs (key TEXT PRIMARY KEY, kind TEXT NOT NULL, value INT NOT NULL)");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string file = dir.File("prefs.db");
        if (c.prepare != nullptr) {
            c.prepare(file);
        } else {
            WriteFile(file, c.bytes);
            WriteFile(file + "-wal", "stale log bytes");
        }
        const std::string original = ReadFile(file);

        engine::LogCapture log;
        {
            KeyValueStore store = OpenStore(dir);
            ASSERT_TRUE(store.IsPersistent()) << log.Text();
            EXPECT_FALSE(store.HasKey("SaveCoin"));
            EXPECT_FALSE(store.HasKey("key1"));
            EXPECT_TRUE(store.SetInt("SaveCoin", 42));
        }
        ASSERT_EQ(log.Entries().size(), 1u) << log.Text();
        EXPECT_EQ(log.Entries()[0].level, engine::LogLevel::Error);
        EXPECT_EQ(log.Count("moved aside as " + file + ".corrupt-"), 1) << log.Text();

        const std::vector<std::string> aside = CorruptFiles(dir);
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(ReadFile(dir.File(aside[0])), original);
        // A file that is not SQLite is moved before SQLite reads it, its log untouched. (SQLite itself
        // resets a log without valid frames next to a real database file.)
        if (c.prepare == nullptr && !c.bytes.starts_with("SQLite format 3")) {
            EXPECT_EQ(ReadFile(dir.File(aside[0] + "-wal")), "stale log bytes");
        }

        // The fresh store is a good store from now on.
        log.Clear();
        EXPECT_EQ(OpenStore(dir).GetInt("SaveCoin"), 42);
        EXPECT_EQ(log.Entries().size(), 0u) << log.Text();
    }
}

TEST(KeyValueStore, SecondDamagedFileGetsItsOwnName) {
    TempDir dir;
    engine::LogCapture log;
    WriteFile(dir.File("prefs.db"), std::string(4096, 'a'));
    { KeyValueStore store = OpenStore(dir); }
    // Replaces the fresh store made by the first opening, so that a second file has to be moved
    // soon after the first.
    WriteFile(dir.File("prefs.db"), std::string(4096, 'b'));
    { KeyValueStore store = OpenStore(dir); }
    std::vector<std::string> aside = CorruptFiles(dir);
    ASSERT_EQ(aside.size(), 2u);
    std::sort(aside.begin(), aside.end());
    // One file holds a's and the other b's. Equal contents would mean that one damaged file had
    // been lost.
    EXPECT_NE(ReadFile(dir.File(aside[0])), ReadFile(dir.File(aside[1])));
}

TEST(KeyValueStore, EmptyFileBecomesAFreshStoreInPlace) {
    TempDir dir;
    // SQLite takes a file of no bytes as an empty database, so there is nothing to rescue and
    // nothing to report.
    WriteFile(dir.File("prefs.db"), "");
    engine::LogCapture log;
    {
        KeyValueStore store = OpenStore(dir);
        EXPECT_TRUE(store.IsPersistent());
        EXPECT_TRUE(store.SetString("SaveBodyHero", "002"));
    }
    EXPECT_TRUE(CorruptFiles(dir).empty());
    EXPECT_EQ(log.Entries().size(), 0u) << log.Text();
    EXPECT_EQ(OpenStore(dir).GetString("SaveBodyHero"), "002");
}

TEST(KeyValueStore, UnusableFolderKeepsValuesInMemory) {
    TempDir dir;
    WriteFile(dir.File("not-a-folder"), "x");
    engine::LogCapture log;
    // The path leads through a regular file, so the folder cannot be made whatever rights the test
    // runs with.
    KeyValueStore store({.dataDir = dir.File("not-a-folder") + "/quindle"});
    EXPECT_FALSE(store.IsPersistent());
    // An empty path says that there is no file behind the store.
    EXPECT_EQ(store.Path(), "");
    EXPECT_TRUE(store.SetInt("SaveKey", 4));
    EXPECT_EQ(store.GetInt("SaveKey"), 4);
    // Succeeds although nothing reaches a disk, so callers need no separate path for this state.
    EXPECT_TRUE(store.Flush());
    EXPECT_GE(log.Count("memory"), 1) << log.Text();
}

TEST(KeyValueStore, MakesItsDataFolderOnFirstUse) {
    TempDir dir;
    // None of the three levels exists yet.
    const std::string nested = dir.File("a/b/quindle");
    { KeyValueStore store({.dataDir = nested}); }
    EXPECT_TRUE(std::filesystem::is_regular_file(nested + "/prefs.db"));
    // Owner only, no rights for group or others. The mask leaves out the special bits, and just
    // the innermost folder is checked.
    EXPECT_EQ(std::filesystem::status(nested).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
}

TEST(DataDir, ResolvesFlagThenEnvironmentThenHome) {
    using quindle_test::ScopedEnv;
    // In the table an empty string and null, which stands for an unset variable, must lead to the
    // same result.
    struct Case {
        const char* flag;
        const char* quindleDataDir;
        const char* xdgDataHome;
        const char* home;
        const char* expected;
    };
    // The flag and QUINDLE_DATA_DIR are used as given, while the other two get a subfolder added.
    // "/xdg/" must not produce a double slash, and a relative XDG_DATA_HOME is passed over in
    // favour of the home folder.
    const Case cases[] = {
        {"/flag/dir", "/env/dir", "/xdg", "/home/u", "/flag/dir"},
        {"", "/env/dir", "/xdg", "/home/u", "/env/dir"},
        {"", "", "/xdg", "/home/u", "/xdg/quindle"},
        {"", nullptr, "/xdg/", "/home/u", "/xdg/quindle"},
        {"", nullptr, "relative/xdg", "/home/u", "/home/u/.local/share/quindle"},
        {"", nullptr, "", "/home/u", "/home/u/.local/share/quindle"},
        {"", nullptr, nullptr, "/home/u/", "/home/u/.local/share/quindle"},
    };
    for (const Case& c : cases) {
        // The three variables are set for one round of the loop only.
        ScopedEnv data("QUINDLE_DATA_DIR", c.quindleDataDir);
        ScopedEnv xdg("XDG_DATA_HOME", c.xdgDataHome);
        ScopedEnv home("HOME", c.home);
        EXPECT_EQ(engine::ResolveDataDir(c.flag), c.expected)
            << c.flag << " " << (c.quindleDataDir ? c.quindleDataDir : "-");
    }
    // Without $HOME the user database still knows the home folder.
    ScopedEnv data("QUINDLE_DATA_DIR", nullptr);
    ScopedEnv xdg("XDG_DATA_HOME", nullptr);
    ScopedEnv home("HOME", nullptr);
    const std::string resolved = engine::ResolveDataDir();
    // Only the ending is compared, as the home folder depends on the account that runs the test.
    EXPECT_TRUE(resolved.ends_with("/.local/share/quindle")) << resolved;
}

}  // namespace
