// The program's options: every flag parses, a bad flag or value is one line naming it.
#include "app/quindle/options.h"

#include <gtest/gtest.h>

using app::ParseOptions;

TEST(OptionsTest, EveryFlagParses) {
    auto r = ParseOptions(
        {"--headless",  "--frames",   "600",           "--seconds=2.5", "--seed",    "7",
         "--data-dir",  "/tmp/q",     "--language",    "Vietnamese",    "--clock",   "2026-03-05T10:00:00",
         "--autopilot", "--report",   "r.json",        "--size",        "1080x1920", "--autopilot-hold",
         "-1",          "--show-fps", "--frame-times", "frames.csv"});
    ASSERT_EQ(r.error, "");
    EXPECT_TRUE(r.options.headless);
    EXPECT_EQ(*r.options.frames, 600);
    EXPECT_DOUBLE_EQ(*r.options.seconds, 2.5);
    EXPECT_EQ(r.options.seed, 7u);
    EXPECT_EQ(r.options.dataDir, "/tmp/q");
    EXPECT_EQ(r.options.language, "Vietnamese");
    EXPECT_EQ(r.options.clock, "2026-03-05T10:00:00");
    EXPECT_TRUE(r.options.autopilot);
    EXPECT_DOUBLE_EQ(*r.options.autopilotHold, -1);
    EXPECT_EQ(r.options.report, "r.json");
    EXPECT_EQ(r.options.width, 1080);
    EXPECT_EQ(r.options.height, 1920);
    EXPECT_TRUE(r.options.showFps);
    EXPECT_EQ(r.options.frameTimes, "frames.csv");
    EXPECT_FALSE(ParseOptions({}).options.showFps) << "the frame rate is off by default";
}

TEST(OptionsTest, BadFlagsAndValuesNameWhatIsWrong) {
    struct Case {
        std::vector<std::string> args;
        std::string mustMention;
    };
    for (const Case& c : std::vector<Case>{{{"--fly"}, "--fly"},
                                           {{"--frames", "ten"}, "--frames"},
                                           {{"--frames", "-1"}, "--frames"},
                                           {{"--frames"}, "--frames"},
                                           {{"--seconds", "nan"}, "--seconds"},
                                           {{"--seed", "1.5"}, "--seed"},
                                           {{"--language", "Klingon"}, "Klingon"},
                                           {{"--clock", "2026-02-30T10:00:00"}, "--clock"},
                                           {{"--autopilot-hold", "soon"}, "--autopilot-hold"},
                                           {{"--size", "10x10"}, "--size"},
                                           {{"--headless=yes"}, "--headless"},
                                           {{"--frame-times", ""}, "--frame-times"}}) {
        auto r = ParseOptions(c.args);
        EXPECT_NE(r.error.find(c.mustMention), std::string::npos) << c.args[0] << ": " << r.error;
        EXPECT_EQ(r.error.find('\n'), std::string::npos);
    }
}

TEST(OptionsTest, HelpListsEveryFlag) {
    std::string help = app::HelpText();
    for (const char* flag :
         {"--help", "--version", "--headless", "--frames", "--seconds", "--seed", "--data-dir", "--language",
          "--clock", "--autopilot-hold", "--show-fps", "--frame-times"})
        EXPECT_NE(help.find(flag), std::string::npos) << flag;
}
