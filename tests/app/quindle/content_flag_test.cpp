// A normal run reads every kind of content from the folder --content names, as from $QUINDLE_CONTENT_DIR;
// a track value that cannot be played is replaced with a log line instead of holding up a frame.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/platform/storage/temp_dir.h"

namespace fs = std::filesystem;

namespace {

TEST(ContentFlag, EveryKindOfContentComesFromTheNamedFolder) {
    quindle_test::TempDir dir;
    const fs::path copy = dir.File("content");
    fs::copy(fs::path(std::getenv("QUINDLE_SOURCE_DIR")) / "content", copy, fs::copy_options::recursive);
    // One mark in the track and one in the languages, each seen in the log only when read from the copy.
    auto replace = [](const fs::path& file, const std::string& from, const std::string& to) {
        std::string text = quindle_test::ReadFile(file.string());
        const std::size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
        quindle_test::WriteFile(file.string(), text);
    };
    replace(copy / "track/scenes.json", "\"timeChangeSpeed\": 3", "\"timeChangeSpeed\": 0");
    replace(copy / "languages/de.json", "\"menuTapToPlay\"", "\"menuTapToPlayX\"");

    for (const std::string& how : {"--content '" + copy.string() + "'", std::string("env")}) {
        SCOPED_TRACE(how);
        const std::string log = dir.File("log.txt");
        std::string cmd = std::string(std::getenv("QUINDLE_BINARY_DIR")) +
                          "/quindle --headless --frames 300 " + "--data-dir '" + dir.File("data") + "' ";
        cmd = how == "env" ? "env QUINDLE_CONTENT_DIR='" + copy.string() + "' " + cmd : cmd + how;
        const int status = std::system(("timeout 120 " + cmd + " >'" + log + "' 2>&1").c_str());
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << quindle_test::ReadFile(log);
        const std::string text = quindle_test::ReadFile(log);
        EXPECT_NE(text.find("timeChangeSpeed 0 cannot be played, using 3"), std::string::npos) << text;
        EXPECT_NE(text.find("de.json"), std::string::npos) << text;
    }
}

}  // namespace
