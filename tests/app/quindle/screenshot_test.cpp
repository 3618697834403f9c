// The real program drawn offscreen: screenshots of the menu and of a running frame show a drawn game (many
// colours, the runner near the bottom centre, the lane lines, the road unlike the sky, the menu's button).
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/render/render.h"
#include "tests/platform/storage/temp_dir.h"

namespace {

namespace fs = std::filesystem;

/// Runs the program headless with screenshots into `dir`; returns its exit status.
int RunProgram(const quindle_test::TempDir& tmp, const std::string& shots, const std::string& extra) {
    std::string cmd = std::string(std::getenv("QUINDLE_BINARY_DIR")) +
                      "/quindle --headless --seed 3 --data-dir '" + tmp.File("data") + "' --screenshots '" +
                      shots + "' " + extra + " >/dev/null 2>&1";
    int status = std::system(cmd.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

/// The screenshots whose name holds `state`, in the order they were taken.
std::vector<engine::Image> Shots(const std::string& dir, const std::string& state) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.path().filename().string().find("_" + state + ".png") != std::string::npos)
            names.push_back(entry.path().string());
    std::sort(names.begin(), names.end());
    std::vector<engine::Image> images;
    for (const auto& name : names) {
        std::string error;
        auto image = engine::ReadPng(name, &error);
        EXPECT_TRUE(image.has_value()) << name << ": " << error;
        if (image) images.push_back(std::move(*image));
    }
    return images;
}

/// Pixels in the box (x0..x1, y0..y1 from the top left) that pass `test`.
template <class F>
int Count(const engine::Image& image, int x0, int y0, int x1, int y1, F test) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) n += test(image.At(x, y)) ? 1 : 0;
    return n;
}

struct Mean {
    double r = 0, g = 0, b = 0;
};
Mean MeanOf(const engine::Image& image, int x0, int y0, int x1, int y1) {
    Mean m;
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x, ++n) {
            engine::Color32 c = image.At(x, y);
            m.r += c.r, m.g += c.g, m.b += c.b;
        }
    if (n) m.r /= n, m.g /= n, m.b /= n;
    return m;
}

bool ShirtBlue(engine::Color32 c) {
    return c.b > 150 && c.r < 110 && c.b > c.g + 40;
}
bool LaneWhite(engine::Color32 c) {
    return c.r > 215 && c.g > 215 && c.b > 215;
}
bool ButtonYellow(engine::Color32 c) {
    return c.r > 200 && c.g > 150 && c.g < 220 && c.b < 100;
}

class ScreenshotTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        if (!engine::OffscreenContext::Create({}, &why)) GTEST_SKIP() << "no EGL offscreen context: " << why;
    }
    quindle_test::TempDir tmp;
};

TEST_F(ScreenshotTest, TheMenuShowsTheRunnerAndTheButtonToPlay) {
    const std::string dir = tmp.File("menu");
    // Nobody taps: after the loading screen the menu stays; the last screenshot (6 s) is the menu.
    ASSERT_EQ(RunProgram(tmp, dir, "--seconds 7"), 0);
    std::vector<engine::Image> menu = Shots(dir, "menu");
    ASSERT_GE(menu.size(), 3u);
    const engine::Image& last = menu.back();
    ASSERT_EQ(last.width, 480);
    ASSERT_EQ(last.height, 800);
    EXPECT_GT(last.CountColors(), 200) << "not one colour";
    EXPECT_GT(Count(last, 100, 560, 380, 640, ButtonYellow), 5000) << "the tap-to-play button";
    EXPECT_GT(Count(last, 150, 300, 330, 540, ShirtBlue), 800) << "the runner above the button";
    EXPECT_GT(Count(menu.front(), 0, 0, 480, 800, [](engine::Color32 c) { return c.b > c.r + 60; }), 100000)
        << "the loading screen came first";
}

TEST_F(ScreenshotTest, ARunningFrameShowsTheRunnerBetweenTheLaneLinesUnderTheSky) {
    const std::string dir = tmp.File("run");
    ASSERT_EQ(RunProgram(tmp, dir, "--autopilot --seconds 14"), 0);
    std::vector<engine::Image> play = Shots(dir, "play");
    ASSERT_GE(play.size(), 2u);
    int withRunner = 0, withLanes = 0;
    for (const engine::Image& frame : play) {
        ASSERT_EQ(frame.width, 480);
        EXPECT_GT(frame.CountColors(), 200) << "not one colour";
        withRunner += Count(frame, 120, 380, 360, 650, ShirtBlue) > 300 ? 1 : 0;
        withLanes += Count(frame, 0, 550, 220, 800, LaneWhite) > 200 &&
                     Count(frame, 260, 550, 480, 800, LaneWhite) > 200;
        // The road at the bottom centre is darker and greyer than the sky above the far end of the track.
        Mean road = MeanOf(frame, 200, 700, 280, 790);
        Mean sky = MeanOf(frame, 200, 60, 280, 140);
        EXPECT_GT(sky.b - road.b, 40) << "sky " << sky.b << " road " << road.b;
        EXPECT_GT((sky.r + sky.g + sky.b) - (road.r + road.g + road.b), 120);
    }
    EXPECT_EQ(withRunner, static_cast<int>(play.size()))
        << "the runner in front of the camera in every frame";
    EXPECT_GE(withLanes * 2, static_cast<int>(play.size())) << "lane lines left and right of the runner";
}

}  // namespace
