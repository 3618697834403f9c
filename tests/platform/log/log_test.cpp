// The log: one line per call with its level, and the capture that tests use.
#include <gtest/gtest.h>

#include "platform/log/log.h"

namespace {

TEST(Log, EachCallIsOneLineWithItsLevel) {
    engine::LogCapture log;
    engine::Log("store opened: ", "/x/prefs.db");
    engine::LogWarning("bad value ", 42, " for ", std::string("SaveCoin"));
    // Newline, carriage return and tab each become one space, so "\r\t" leaves two and the call
    // still makes a single line.
    engine::LogError("line\nbreak\r\tand tab");
    const auto entries = log.Entries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].level, engine::LogLevel::Info);
    EXPECT_EQ(entries[1].level, engine::LogLevel::Warning);
    EXPECT_EQ(entries[2].level, engine::LogLevel::Error);
    EXPECT_EQ(log.Text(),
              "[info] store opened: /x/prefs.db\n"
              "[warning] bad value 42 for SaveCoin\n"
              "[error] line break  and tab\n");
    EXPECT_EQ(log.Count("SaveCoin"), 1);
    log.Clear();
    EXPECT_TRUE(log.Entries().empty());
}

TEST(Log, InnermostCaptureWinsAndTheOuterOneResumes) {
    engine::LogCapture outer;
    engine::Log("one");
    {
        // Only `inner` takes the calls made while it lives: "two" never shows up in `outer`. Its
        // destructor at the end of the block hands logging back.
        engine::LogCapture inner;
        engine::Log("two");
        EXPECT_EQ(inner.Text(), "[info] two\n");
    }
    engine::Log("three");
    EXPECT_EQ(outer.Text(), "[info] one\n[info] three\n");
}

TEST(Log, WithoutCaptureWritesToStderr) {
    // gtest diverts stderr until GetCapturedStderr() ends the capture and returns the text. No
    // LogCapture may be alive here, or it would take the line instead.
    testing::internal::CaptureStderr();
    engine::LogWarning("to ", "stderr");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[warning] to stderr\n");
}

}  // namespace
