// Saved data across real starts of the program: the same data folder, two runs, the store read in between.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "game/core/save_load_data.h"
#include "platform/storage/storage.h"
#include "tests/platform/storage/temp_dir.h"

namespace {

std::string Program() {
    return std::string(std::getenv("QUINDLE_BINARY_DIR")) + "/quindle";
}

/// Runs the game headless for a few frames (or as long as `length` says); returns its exit status and fills
/// `report`.
int RunGame(const quindle_test::TempDir& dir, const std::string& extra, nlohmann::json* report = nullptr,
            const std::string& length = "--frames 30") {
    std::string reportFile = dir.File("report.json");
    std::string cmd = Program() + " --headless " + length + " --data-dir '" + dir.File("data") +
                      "' --report '" + reportFile + "' " + extra + " >/dev/null 2>&1";
    int status = std::system(cmd.c_str());
    if (report) {
        std::ifstream in(reportFile);
        *report = nlohmann::json::parse(in, nullptr, false);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(RestartTest, TheFirstStartWritesItsDefaultsAndLaterStartsReadThem) {
    quindle_test::TempDir dir;
    nlohmann::json report;
    ASSERT_EQ(RunGame(dir, "--clock 2026-03-05T10:00:00 --language Vietnamese", &report), 0);
    EXPECT_EQ(report["saved"]["starts"], 1);
    EXPECT_EQ(report["saved"]["language"], "VN") << "a first start takes the device language";
    EXPECT_EQ(report["saved"]["keys"], 0);
    EXPECT_EQ(report["saved"]["hoverboards"], 5);
    EXPECT_EQ(report["saved"]["head_starts"], 3);
    EXPECT_EQ(report["best_score"], 100);
    EXPECT_TRUE(report["saved"]["new_day"]);
    {
        // The inner block closes this store before the next run opens the same folder.
        engine::KeyValueStoreSettings ks;
        ks.dataDir = dir.File("data");
        engine::KeyValueStore store(ks);
        EXPECT_EQ(store.GetInt("SaveTotalUseGame"), 1);
        // Day, month and year without leading zeros: 2026-03-05 is kept as "5;3;2026".
        EXPECT_EQ(store.GetString("SaveOldDay"), "5;3;2026");
        EXPECT_EQ(store.GetString("SaveSetLanguage"), "VN");
        EXPECT_EQ(store.GetInt("GetKeyYear"), 2026);
        // Coins edited by hand: the scrambled copy no longer agrees.
        store.SetString("SaveCoin", "100000");
        store.SetString("SaveCoinmh", "garbage");
        // The next run is a separate process, so the edits have to reach the disk first.
        store.Flush();
    }
    // Same date, eight hours on, with a different language flag to show that the saved choice
    // wins.
    ASSERT_EQ(RunGame(dir, "--clock 2026-03-05T18:00:00 --language English", &report), 0);
    EXPECT_EQ(report["saved"]["starts"], 2);
    EXPECT_EQ(report["saved"]["coins"], 0) << "an edited value reads back as its default";
    EXPECT_EQ(report["saved"]["language"], "VN") << "the language, once chosen, stays";
    EXPECT_FALSE(report["saved"]["new_day"]) << "the same day";
    // Only 14 hours after the previous run's clock, so it is the change of date that counts, not a
    // full day elapsed.
    ASSERT_EQ(RunGame(dir, "--clock 2026-03-06T08:00:00", &report), 0);
    EXPECT_TRUE(report["saved"]["new_day"]) << "the day check follows the clock";
    EXPECT_EQ(report["saved"]["starts"], 3);
}

TEST(RestartTest, WhatTheShoppingAutopilotBuysIsKeptByTheNextStart) {
    quindle_test::TempDir dir;
    nlohmann::json report;
    // Long enough for several runs, and the coins of the first runs pay the first upgrades.
    ASSERT_EQ(RunGame(dir, "--autopilot --autopilot-shop --seed 1", &report, "--seconds 1500"), 0);
    const nlohmann::json bought = report["autopilot"]["purchases"];
    ASSERT_TRUE(bought.is_array());
    ASSERT_FALSE(bought.empty()) << "coins were earned and nothing was bought";
    const nlohmann::json levels = report["saved"]["upgrade_levels"];
    int upgrades = 0;
    for (const auto& p : bought) upgrades += p.get<std::string>().rfind("upgrade ", 0) == 0;
    int levelSum = 0;
    for (const auto& l : levels) levelSum += l.get<int>();
    EXPECT_EQ(levelSum, upgrades) << "every upgrade bought is one level";
    ASSERT_TRUE(report["autopilot"]["missions_done"].is_number());
    ASSERT_TRUE(report["autopilot"]["challenges_done"].is_number());

    nlohmann::json again;
    ASSERT_EQ(RunGame(dir, "--autopilot-shop", &again), 0);
    EXPECT_EQ(again["saved"]["upgrade_levels"], levels);
    EXPECT_EQ(again["saved"]["coins"], report["saved"]["coins"]);
    EXPECT_EQ(again["saved"]["hoverboards"], report["saved"]["hoverboards"]);
    EXPECT_FALSE(again.contains("autopilot")) << "the option alone plays nothing";

    nlohmann::json plain;
    ASSERT_EQ(RunGame(dir, "--autopilot", &plain, "--seconds 5"), 0);
    EXPECT_FALSE(plain["autopilot"].contains("purchases")) << "without the option the report is as before";
    EXPECT_FALSE(plain["saved"].contains("upgrade_levels"));
}

TEST(RestartTest, BadFlagsExitWithTwo) {
    quindle_test::TempDir dir;
    // A known flag with a bad value and, next, an unknown flag must end in the same status.
    EXPECT_EQ(RunGame(dir, "--frames ten"), 2);
    EXPECT_EQ(RunGame(dir, "--no-such-flag"), 2);
}

}  // namespace
