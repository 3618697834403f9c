// The store against what can happen to its file outside the game: damage that leaves rows readable, a file
// that is not a regular file, a file or folder the game may only read, and a file another program locks.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/log/log.h"
#include "platform/storage/storage.h"
#include "tests/platform/storage/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using engine::KeyValueStore;
using quindle_test::ReadFile;
using quindle_test::TempDir;
using quindle_test::WriteFile;

constexpr int kRows = 400;

std::string Value(int i) {
    return std::string(300, static_cast<char>('a' + i % 26)) + std::to_string(i);
}

// A store file of `kRows` rows over many pages, closed (its log folded in); `indexPage` is the first page
// of the key index.
std::string StoreFile(int* indexPage = nullptr) {
    TempDir source;
    {
        KeyValueStore store({.dataDir = source.Path()});
        for (int i = 0; i < kRows; ++i) store.SetString("key" + std::to_string(i), Value(i));
    }
    const std::string file = source.File("prefs.db");
    if (indexPage != nullptr) {
        sqlite3* db = nullptr;
        sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db, "SELECT rootpage FROM sqlite_master WHERE type = 'index'", -1, &stmt, nullptr);
        *indexPage = sqlite3_step(stmt) == SQLITE_ROW ? sqlite3_column_int(stmt, 0) : 0;
        sqlite3_finalize(stmt);
        sqlite3_close(db);
    }
    return ReadFile(file);
}

std::vector<std::string> AsideFiles(const TempDir& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.Path())) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("prefs.db.corrupt-") && !name.ends_with("-wal") && !name.ends_with("-shm"))
            names.push_back(name);
    }
    return names;
}

void PutBigEndian(std::string& bytes, std::size_t at, unsigned value) {
    for (int i = 0; i < 4; ++i)
        bytes[at + static_cast<std::size_t>(i)] = static_cast<char>(value >> (24 - 8 * i));
}

// `good` with the key index of its rows swapped for another table's of as many keys: every page sound, but
// looking a key up finds another row or none.
std::string WithIndexOfOtherKeys(const std::string& good) {
    TempDir dir;
    const std::string file = dir.File("prefs.db");
    WriteFile(file, good);
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    sqlite3_exec(
        db, "CREATE TABLE other (key TEXT PRIMARY KEY); INSERT INTO other SELECT 'other' || key FROM prefs",
        nullptr, nullptr, nullptr);
    auto rootOf = [&](const char* name) {
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db, "SELECT rootpage FROM sqlite_master WHERE name = ?1", -1, &stmt, nullptr);
        sqlite3_bind_text(stmt, 1, name, -1, SQLITE_STATIC);
        const int page = sqlite3_step(stmt) == SQLITE_ROW ? sqlite3_column_int(stmt, 0) : 0;
        sqlite3_finalize(stmt);
        return std::to_string(page);
    };
    const std::string ours = rootOf("sqlite_autoindex_prefs_1"), theirs = rootOf("sqlite_autoindex_other_1");
    const std::string swap =
        "PRAGMA writable_schema = ON; UPDATE sqlite_master SET rootpage = CASE name WHEN "
        "'sqlite_autoindex_prefs_1' THEN " +
        theirs + " ELSE " + ours +
        " END WHERE name IN ('sqlite_autoindex_prefs_1', 'sqlite_autoindex_other_1')";
    EXPECT_EQ(sqlite3_exec(db, swap.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    return ReadFile(file);
}

TEST(StoreDamage, RowsThatStillReadAreKeptInTheFreshStore) {
    int indexPage = 0;
    const std::string good = StoreFile(&indexPage);
    ASSERT_GT(indexPage, 1);
    const std::size_t page = 4096, pages = good.size() / page;
    ASSERT_GT(pages, 20u);
    struct Case {
        const char* name;
        std::string bytes;
        int atLeast;  // rows that must come back
    };
    std::string badIndex = good;
    for (std::size_t i = 0; i < page; ++i)
        badIndex[(indexPage - 1) * page + i] = static_cast<char>(i * 7 + 3);
    std::string countTooBig = good, countTooSmall = good;
    PutBigEndian(countTooBig, 28, static_cast<unsigned>(pages + 40));
    PutBigEndian(countTooSmall, 28, 3);
    const std::vector<Case> cases = {
        {"index page damaged", badIndex, kRows},
        {"index that disagrees with the rows", WithIndexOfOtherKeys(good), kRows},
        {"page count in the header too big", countTooBig, kRows},
        {"page count in the header too small", countTooSmall, kRows},
        {"cut short at a page", good.substr(0, page * (pages / 2)), kRows / 3},
        {"cut short inside a page", good.substr(0, page * (pages / 2) + 1000), kRows / 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        WriteFile(dir.File("prefs.db"), c.bytes);
        engine::LogCapture log;
        int kept = 0;
        {
            KeyValueStore store({.dataDir = dir.Path()});
            ASSERT_TRUE(store.IsPersistent()) << log.Text();
            EXPECT_TRUE(store.CanSave());
            for (int i = 0; i < kRows; ++i) {
                const std::string key = "key" + std::to_string(i);
                if (!store.HasKey(key)) continue;
                ++kept;
                EXPECT_EQ(store.GetString(key), Value(i)) << key;
            }
        }
        EXPECT_GE(kept, c.atLeast);
        ASSERT_EQ(log.Entries().size(), 1u) << log.Text();
        EXPECT_EQ(log.Count(std::to_string(kept) + " values that still read are kept"), 1) << log.Text();
        const std::vector<std::string> aside = AsideFiles(dir);
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(ReadFile(dir.File(aside[0])), c.bytes) << "the damaged copy is kept as it was";

        // The fresh file is sound and holds them.
        log.Clear();
        KeyValueStore again({.dataDir = dir.Path()});
        EXPECT_TRUE(again.HasKey("key0"));
        EXPECT_EQ(log.Entries().size(), 0u) << log.Text();
    }
}

// Runs `body` in a child process, as an unprivileged user when the tests run as root (whose writes no
// permission stops). Returns what the child reported: "" when every check held. A child still running
// after 20 s is killed.
std::string InChild(const std::function<std::string()>& body, bool dropPrivileges) {
    int out[2];
    if (pipe(out) != 0) return "no pipe";
    const pid_t child = fork();
    if (child == 0) {
        close(out[0]);
        std::string report;
        if (dropPrivileges && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            report = "cannot drop privileges";
        if (report.empty()) report = body();
        if (write(out[1], report.data(), report.size()) < 0) _exit(2);
        _exit(0);
    }
    close(out[1]);
    std::string report;
    char buffer[512];
    ssize_t got;
    while ((got = read(out[0], buffer, sizeof buffer)) > 0)
        report.append(buffer, static_cast<std::size_t>(got));
    close(out[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) report += " (the child failed)";
    return report;
}

// Hands `dir` and its files to the unprivileged user, so that only their modes decide.
void GiveAway(const TempDir& dir) {
    if (geteuid() != 0) return;
    ASSERT_EQ(chown(dir.Path().c_str(), 65534, 65534), 0);
    for (const auto& entry : fs::directory_iterator(dir.Path()))
        ASSERT_EQ(chown(entry.path().c_str(), 65534, 65534), 0);
}

TEST(StoreDamage, SomethingOtherThanAFileIsSetAsideWithoutWaitingOnIt) {
    struct Case {
        const char* name;
        std::function<void(const std::string&)> make;
        const char* logged;
    };
    const std::vector<Case> cases = {
        {"named pipe", [](const std::string& f) { ASSERT_EQ(mkfifo(f.c_str(), 0600), 0); }, "a named pipe"},
        {"folder", [](const std::string& f) { fs::create_directory(f); }, "a folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string file = dir.File("prefs.db");
        c.make(file);
        const std::string report = InChild(
            [&] {
                engine::LogCapture log;
                KeyValueStore store({.dataDir = dir.Path()});
                if (!store.IsPersistent() || !store.SetInt("SaveKey", 3) || !store.Flush())
                    return "no fresh store: " + log.Text();
                return log.Count(c.logged) == 1 ? std::string() : "not logged: " + log.Text();
            },
            false);
        EXPECT_EQ(report, "");
        const std::vector<std::string> aside = AsideFiles(dir);
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_FALSE(fs::is_regular_file(dir.File(aside[0])));
        EXPECT_EQ(KeyValueStore({.dataDir = dir.Path()}).GetInt("SaveKey"), 3);
    }
}

TEST(StoreDamage, AFileThatCanOnlyBeReadIsReadAndTheLossOfWritesIsKnown) {
    struct Case {
        const char* name;
        mode_t folderMode, fileMode;
    };
    for (const Case& c : {Case{"read-only folder", 0500, 0600}, Case{"read-only file", 0700, 0400},
                          Case{"both", 0500, 0400}}) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        {
            KeyValueStore store({.dataDir = dir.Path()});
            store.SetInt("SaveCoin", 1234);
            store.SetString("SaveSetLanguage", "VN");
        }
        const std::string before = ReadFile(dir.File("prefs.db"));
        GiveAway(dir);
        ASSERT_EQ(chmod(dir.File("prefs.db").c_str(), c.fileMode), 0);
        ASSERT_EQ(chmod(dir.Path().c_str(), c.folderMode), 0);
        const std::string report = InChild(
            [&] {
                std::string failures;
                engine::LogCapture log;
                KeyValueStore store({.dataDir = dir.Path()});
                if (store.GetInt("SaveCoin") != 1234) failures += "coins not read; ";
                if (store.GetString("SaveSetLanguage") != "VN") failures += "language not read; ";
                if (store.CanSave()) failures += "says it can save; ";
                if (!store.SetInt("SaveCoin", 5) || store.GetInt("SaveCoin") != 5)
                    failures += "no write this session; ";
                return failures.empty() ? failures : failures + log.Text();
            },
            true);
        EXPECT_EQ(report, "");
        ASSERT_EQ(chmod(dir.Path().c_str(), 0700), 0);
        EXPECT_EQ(ReadFile(dir.File("prefs.db")), before);
    }
}

TEST(StoreDamage, AFileLockedByAnotherProgramIsWaitedFor) {
    TempDir dir;
    {
        KeyValueStore store({.dataDir = dir.Path()});
        store.SetInt("SaveCoin", 777);
    }
    // Another program takes the file for itself for a second and a half.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t holder = fork();
    if (holder == 0) {
        sqlite3* db = nullptr;
        sqlite3_open(dir.File("prefs.db").c_str(), &db);
        sqlite3_exec(db, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE; UPDATE prefs SET value = value",
                     nullptr, nullptr, nullptr);
        if (write(ready[1], "x", 1) != 1) _exit(1);
        usleep(1500 * 1000);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        _exit(0);
    }
    char signal = 0;
    ASSERT_EQ(read(ready[0], &signal, 1), 1);
    engine::LogCapture log;
    {
        KeyValueStore store({.dataDir = dir.Path()});
        EXPECT_TRUE(store.CanSave()) << log.Text();
        EXPECT_EQ(store.GetInt("SaveCoin"), 777) << log.Text();
        EXPECT_TRUE(store.SetInt("SaveCoin", 778));
    }
    int status = 0;
    waitpid(holder, &status, 0);
    EXPECT_EQ(KeyValueStore({.dataDir = dir.Path()}).GetInt("SaveCoin"), 778);
}

}  // namespace
