// The race rules that stand alone: the win milestones, the name list's text form, the room service's
// address, and the race layouts built with their behaviours.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "game/localization/language_data.h"
#include "game/multiplayer/network_magnager.h"
#include "game/multiplayer/picture_worker.h"
#include "game/multiplayer/race_scene.h"
#include "game/multiplayer/race_services.h"
#include "game/ui/layout.h"
#include "platform/data/data.h"

namespace {

TEST(RaceMilestones, PayTheCoinsOfEveryMilestoneReachedAndNotYetPaid) {
    struct Case {
        int totalWin, bonusBefore, coins, bonusAfter;
        const char* times;
    };
    const Case cases[] = {
        {1, 0, 0, 0, ""},        {2, 0, 0, 0, ""},        {3, 0, 1000, 1, "3"},    {4, 1, 0, 1, ""},
        {9, 1, 0, 1, ""},        {10, 0, 6000, 2, "10"},  {10, 1, 5000, 2, "10"},  {29, 2, 0, 2, ""},
        {30, 0, 16000, 3, "30"}, {30, 1, 15000, 3, "30"}, {30, 2, 10000, 3, "30"}, {31, 3, 0, 3, ""},
        {100, 3, 0, 3, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.totalWin << " wins, milestone " << c.bonusBefore);
        const races::WinMilestone m = races::MilestoneFor(c.totalWin, c.bonusBefore);
        EXPECT_EQ(m.coins, c.coins);
        EXPECT_EQ(m.bonusWin, c.bonusAfter);
        EXPECT_EQ(m.times, c.times);
    }
}

TEST(RaceNames, JoinWithTheSeparatorAndSplitKeepingEmptyPieces) {
    EXPECT_EQ(races::ImportDataArray({"Ann", "Bob"}, ";"), "Ann;Bob");
    EXPECT_EQ(races::ImportDataArray({}, ";"), "");
    EXPECT_EQ(races::ExportDataArray("Ann;Bob", ";"), (std::vector<std::string>{"Ann", "Bob"}));
    EXPECT_EQ(races::ExportDataArray("a;;b,c", ";,"), (std::vector<std::string>{"a", "", "b", "c"}));
    EXPECT_EQ(races::ExportDataArray("", ";"), (std::vector<std::string>{""}));
}

TEST(RoomsAddress, ReadsHostAndPortAndRefusesTheRest) {
    engine::RoomSettings s;
    EXPECT_TRUE(races::ParseRoomsAddress("http://127.0.0.1:3000/", s));
    EXPECT_EQ(s.host, "127.0.0.1");
    EXPECT_EQ(s.port, 3000);
    EXPECT_TRUE(races::ParseRoomsAddress("localhost", s));
    EXPECT_EQ(s.host, "localhost");
    EXPECT_EQ(s.port, 2567);
    for (const char* bad : {"https://h:1", "http://:80", "http://h:0", "http://h:99999", "http://h:12x",
                            "http://u@h:1", "http://h/path:1"}) {
        std::string why;
        EXPECT_FALSE(races::ParseRoomsAddress(bad, s, &why)) << bad;
        EXPECT_FALSE(why.empty()) << bad;
    }
}

TEST(RaceLayouts, BuildWithTheRacesBehavioursAndNotWithout) {
    engine::World world;
    ui_layout::BuildOptions options;
    options.behaviours = races::LayoutBehaviours();
    for (const char* name : {"races/find_opponents", "races/result_online", "races/view_enemy",
                             "races/network_box", "races/room_box"}) {
        SCOPED_TRACE(name);
        ui_layout::Layout layout = ui_layout::LoadLayout(world, name, nullptr, options);
        EXPECT_TRUE(layout) << engine::data::JoinProblems(layout.problems);
    }
    ui_layout::Layout box = ui_layout::LoadLayout(world, "races/find_opponents", nullptr, options);
    EXPECT_NE(box.Get<MessageFindOpponent>("FindOpponentsBox"), nullptr);
    // Without them the type is unknown and the file builds nothing.
    ui_layout::Layout plain = ui_layout::LoadLayout(world, "races/find_opponents", nullptr, {});
    EXPECT_FALSE(plain);
    EXPECT_TRUE(plain.roots.empty());
}

}  // namespace

namespace {

TEST(LivePicture, AveragesTheDrawnViewDownAndKeepsEachPictureWithinTheBudget) {
    // A 2 x 2 checkerboard of black and white at twice the size averages to an even grey.
    engine::Image drawn(120, 160);
    for (int y = 0; y < 160; ++y)
        for (int x = 0; x < 120; ++x)
            for (int k = 0; k < 3; ++k)
                drawn.rgba[(static_cast<size_t>(y) * 120 + x) * 4 + k] = (x + y) % 2 ? 255 : 0;
    const engine::Picture small = SendViewEnemyNew::Downsample(drawn, 2, 60, 80);
    ASSERT_EQ(small.width, 60);
    ASSERT_EQ(small.height, 80);
    for (size_t i = 0; i < small.rgba.size(); i += 4) {
        ASSERT_EQ(small.rgba[i], 128) << i;
        ASSERT_EQ(small.rgba[i + 3], 255) << i;
    }

    // A smooth view encodes within the budget and decodes at the picture's size; noise that no encoding at
    // quality 75 fits is dropped rather than sent too large.
    engine::Picture smooth{60, 80, std::vector<std::uint8_t>(60 * 80 * 4, 255)};
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 60; ++x)
            smooth.rgba[(static_cast<size_t>(y) * 60 + x) * 4] = static_cast<std::uint8_t>(x * 4);
    auto jpeg = SendViewEnemyNew::EncodePicture(smooth);
    ASSERT_TRUE(jpeg);
    EXPECT_LE(jpeg->size(), SendViewEnemyNew::kMaxBytes);
    auto back = engine::DecodePicture(*jpeg);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->width, 60);
    EXPECT_EQ(back->height, 80);
    engine::Picture noise{60, 80, std::vector<std::uint8_t>(60 * 80 * 4)};
    std::uint32_t seed = 12345;
    for (auto& b : noise.rgba) b = static_cast<std::uint8_t>((seed = seed * 1664525u + 1013904223u) >> 24);
    auto noisy = SendViewEnemyNew::EncodePicture(noise);
    if (noisy) {
        EXPECT_LE(noisy->size(), SendViewEnemyNew::kMaxBytes);
    }
}

/// Takes the worker's picture, waiting for it at most 10 s.
races::PictureWorker::Result TakeWhenDone(races::PictureWorker& worker, std::vector<std::uint8_t>& jpeg) {
    for (int i = 0; i < 10000; ++i) {
        const auto result = worker.Take(jpeg);
        if (result != races::PictureWorker::Result::None) return result;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return races::PictureWorker::Result::None;
}

TEST(LivePicture, TheEncoderThreadTakesOneViewAtATimeAndGivesBackItsPicture) {
    races::PictureWorker worker(60, 80);
    std::vector<std::uint8_t> jpeg;
    EXPECT_EQ(worker.Take(jpeg), races::PictureWorker::Result::None);  // nothing handed over yet

    // A view drawn at twice the size: white on the left half, black on the right.
    engine::Image view(120, 160);
    for (int y = 0; y < 160; ++y)
        for (int x = 0; x < 120; ++x)
            for (int k = 0; k < 3; ++k)
                view.rgba[(static_cast<size_t>(y) * 120 + x) * 4 + k] = x < 60 ? 255 : 0;
    ASSERT_TRUE(worker.Submit(view));
    EXPECT_TRUE(view.rgba.empty());  // swapped with the worker's empty buffer, not copied
    engine::Image another(120, 160);
    EXPECT_FALSE(worker.Submit(another)) << "one view at a time, until its picture is taken";
    EXPECT_EQ(another.width, 120);
    ASSERT_EQ(TakeWhenDone(worker, jpeg), races::PictureWorker::Result::Ready);
    EXPECT_FALSE(worker.Busy());
    EXPECT_LE(jpeg.size(), SendViewEnemyNew::kMaxBytes);
    auto picture = engine::DecodePicture(jpeg);
    ASSERT_TRUE(picture);
    ASSERT_EQ(picture->width, 60);
    ASSERT_EQ(picture->height, 80);
    EXPECT_GT(picture->rgba[(40 * 60 + 10) * 4], 240);  // left: white
    EXPECT_LT(picture->rgba[(40 * 60 + 50) * 4], 15);   // right: black

    // Noise at the picture's own scale (each 2 x 2 block one random colour), which no encoding fits within
    // the limit, is reported; then the worker takes the next view.
    std::uint32_t seed = 12345;
    for (int y = 0; y < 160; y += 2)
        for (int x = 0; x < 120; x += 2)
            for (int k = 0; k < 3; ++k) {
                const auto v = static_cast<std::uint8_t>((seed = seed * 1664525u + 1013904223u) >> 24);
                for (int d = 0; d < 4; ++d)
                    another.rgba[(static_cast<size_t>(y + d / 2) * 120 + x + d % 2) * 4 + k] = v;
            }
    ASSERT_TRUE(worker.Submit(another));
    const auto noisy = TakeWhenDone(worker, jpeg);
    EXPECT_EQ(noisy, races::PictureWorker::Result::TooLarge);
    ASSERT_TRUE(worker.Submit(view = engine::Image(120, 160)));
    EXPECT_EQ(TakeWhenDone(worker, jpeg), races::PictureWorker::Result::Ready);
}

}  // namespace
