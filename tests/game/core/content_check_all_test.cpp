// The program's content check over every kind of content, on the shipped content and on a copy with one
// fault in each kind, and a further kind of content joining the check.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "game/flow/content_check_all.h"

namespace fs = std::filesystem;

namespace {

fs::path ShippedContent() {
    const char* src = std::getenv("QUINDLE_SOURCE_DIR");
    return fs::path(src ? src : ".") / "content";
}

std::string ReadAll(std::FILE* f) {
    std::rewind(f);
    std::string text;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, f)) text += buffer;
    return text;
}

/// Runs the program's check on `root`: (exit code, what went to out, what went to err).
struct CheckRun {
    int code;
    std::string out, err;
};
CheckRun Check(const fs::path& root) {
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    CheckRun run{content_check::RunContentCheck(root, out, err), ReadAll(out), ReadAll(err)};
    std::fclose(out);
    std::fclose(err);
    return run;
}

TEST(ContentCheck, ShippedContentPassesForEveryKind) {
    const CheckRun run = Check(ShippedContent());
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_TRUE(run.err.empty()) << run.err;
    for (const char* kind :
         {"pieces ", ", languages 11, models ", ", clips ", ", characters 7, icons ", ", layouts "})
        EXPECT_NE(run.out.find(kind), std::string::npos) << kind << " in " << run.out;
}

TEST(ContentCheck, AFaultInAnyKindIsReportedWithItsFile) {
    const fs::path root = fs::temp_directory_path() / ("quindle-content-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::copy(ShippedContent(), root, fs::copy_options::recursive);
    auto write = [&](const std::string& file, const std::string& text) {
        std::ofstream(root / file, std::ios::trunc) << text;
    };
    write("icons/coin.svg", "<svg");
    write("models/items.json", "{\"models\": [");
    write("clips/hero_roll.json", "{");
    auto edit = [&](const std::string& file, const std::string& from, const std::string& to) {
        std::ifstream in(root / file);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from << " in " << file;
        write(file, text.replace(at, from.size(), to));
    };
    edit("languages/fr.json", "\"menuTapToPlay\"", "\"menuTapToPlayX\"");
    // A layout that reads but lost an object the game links to, and one whose button calls nothing.
    edit("ui/save_me.json", "\"TextSaveMe\"", "\"TextSaveMeX\"");
    edit("ui/pause.json", "\"ButtonHomeClick\"", "\"ButtonHomeClickX\"");
    int extraCalls = 0;
    content_check::AddContentCheck("effects", [&](const fs::path& r, std::vector<content_check::Problem>& p) {
        ++extraCalls;
        if (fs::exists(r / "effects")) return 1;
        p.push_back({"effects", "folder is missing"});
        return 0;
    });

    const CheckRun run = Check(root);
    fs::remove_all(root);
    EXPECT_EQ(run.code, 1);
    EXPECT_TRUE(run.out.empty()) << run.out;
    EXPECT_EQ(extraCalls, 1);
    for (const char* line :
         {"icons/coin.svg: does not draw", "models/items.json: ", "clips/hero_roll.json: ",
          "languages/fr.json: ", "characters/hero_001.json: ",
          "ui/save_me.json: MesSaveMeBox/Box/TextSaveMe: ", "ui/pause.json: ", "effects: folder is missing"})
        EXPECT_NE(run.err.find(std::string("\n") + line), std::string::npos) << line << " in\n" << run.err;
    EXPECT_EQ(run.err.find("track/"), std::string::npos) << "the track is fine: " << run.err;
}

}  // namespace
