// The display: headless drawing and screenshots, the one-line answer without a display, and the pointer
// gestures that keys stand for.
#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "platform/ui/ui.h"
#include "platform/window/detail/gestures.h"
#include "platform/window/window.h"

using namespace engine;

TEST(HeadlessDisplay, DrawsTheWorldAndItsUiAndWritesScreenshots) {
    World world;
    ui::EventSystem events(world);
    DisplaySettings ds;
    ds.headless = true;
    ds.width = 240;
    ds.height = 400;
    std::string why;
    auto display = Display::Create(world, ds, &why);
    if (!display) GTEST_SKIP() << "no offscreen drawing here: " << why;
    EXPECT_TRUE(display->headless());
    EXPECT_TRUE(display->PollEvents());
    EXPECT_FLOAT_EQ(display->FrameSeconds(), 1.0f / 60.0f);
    EXPECT_EQ(events.ScreenSize(), Vector2(240, 400)) << "the UI learns the screen size";

    auto* cam = world.CreateObject("Camera")->AddComponent<Camera>();
    cam->clearFlags = CameraClear::SolidColor;
    cam->backgroundColor = {0, 0, 1};
    ui::Canvas* canvas = ui::CreateCanvas(world, "Canvas");
    auto* bar = ui::CreateUiObject(world, "Bar", &canvas->transform());
    bar->SetAnchors({0, 1}, {1, 1});
    bar->SetPivot({0.5f, 1});
    bar->SetSizeDelta({0, 100});  // reference pixels: a quarter of... 100/800 of the height
    bar->gameObject()->AddComponent<ui::Image>()->color = {1, 0, 0};
    world.Step(1 / 60.0f);
    RenderStats stats = display->Draw();
    EXPECT_EQ(stats.cameras, 1);
    EXPECT_GE(stats.overlayDrawCalls, 1);
    Image frame = display->ReadFrame();
    ASSERT_EQ(frame.width, 240);
    EXPECT_EQ(frame.AtScreen(120, 395), (Color32{255, 0, 0, 255}))
        << "the UI bar at the top, scaled to the screen";
    EXPECT_EQ(frame.AtScreen(120, 340), (Color32{0, 0, 255, 255})) << "the camera's view below it";

    auto dir = std::filesystem::temp_directory_path() / ("quindle_shots_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::string path = (dir / "menu.png").string(), error;
    ASSERT_TRUE(display->Screenshot(path, &error)) << error;
    auto back = ReadPng(path);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->rgba, frame.rgba);
    EXPECT_FALSE(display->Screenshot((dir / "missing" / "x.png").string(), &error));
    std::filesystem::remove_all(dir);
}

TEST(WindowDisplay, WithoutADisplaySaysSoInOneLine) {
    std::optional<std::string> x11, wayland;
    if (const char* d = std::getenv("DISPLAY")) x11 = d;
    if (const char* w = std::getenv("WAYLAND_DISPLAY")) wayland = w;
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    World world;
    std::string why;
    auto display = Display::Create(world, {}, &why);
    if (x11) ::setenv("DISPLAY", x11->c_str(), 1);
    if (wayland) ::setenv("WAYLAND_DISPLAY", wayland->c_str(), 1);
    if (display) GTEST_SKIP() << "this machine opens windows without X11 or Wayland";
    EXPECT_NE(why.find("--headless"), std::string::npos) << why;
    EXPECT_EQ(why.find('\n'), std::string::npos);
}

TEST(WindowDisplay, OpensOnSdlsOffscreenDriverAndDraws) {
    // SDL's own offscreen driver (EGL) stands in for a desktop: the window code runs as on a desktop.
    std::optional<std::string> old;
    if (const char* d = std::getenv("SDL_VIDEODRIVER")) old = d;
    auto restore = [&] {
        if (old) {
            ::setenv("SDL_VIDEODRIVER", old->c_str(), 1);
        } else {
            ::unsetenv("SDL_VIDEODRIVER");
        }
    };
    ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
    {
        World world;
        ui::EventSystem events(world);
        DisplaySettings ds;
        ds.width = 200;
        ds.height = 320;
        std::string why;
        auto display = Display::Create(world, ds, &why);
        if (!display) {
            restore();
            GTEST_SKIP() << "SDL cannot open an offscreen window here: " << why;
        }
        EXPECT_FALSE(display->headless());
        EXPECT_EQ(display->width(), 200);
        EXPECT_EQ(display->height(), 320);
        auto* cam = world.CreateObject("Camera")->AddComponent<Camera>();
        cam->clearFlags = CameraClear::SolidColor;
        cam->backgroundColor = {0, 1, 0};
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(display->PollEvents());
            float dt = display->FrameSeconds();
            EXPECT_GE(dt, 0);
            EXPECT_LE(dt, 1.0f / 3.0f);
            world.Step(dt);
            display->Draw();
            if (i == 2) {
                EXPECT_EQ(display->ReadFrame().AtScreen(100, 160), (Color32{0, 255, 0, 255}));
            }
            display->Present();
        }
        display->SetFullscreen(true);
        display->SetFullscreen(false);
        EXPECT_TRUE(display->PollEvents());
    }
    restore();
}

namespace {

/// Records what a full-screen touch area hears.
struct TouchLog {
    std::vector<std::pair<char, Vector2>> events;  // 'd' down, 'h' hold, 'u' up
};

TouchLog* MakeTouchArea(World& world, TouchLog& log) {
    ui::Canvas* canvas = ui::CreateCanvas(world, "Canvas");
    auto* area = ui::CreateUiObject(world, "TouchArea", &canvas->transform());
    area->SetAnchors({0, 0}, {1, 1});
    area->SetSizeDelta({0, 0});
    area->gameObject()->AddComponent<ui::Image>()->color = {0, 0, 0, 0};
    auto* trigger = area->gameObject()->AddComponent<ui::EventTrigger>();
    trigger->onPointerDown.AddListener([&log](const ui::PointerEventData& e) {
        log.events.push_back({'d', e.position});
    });
    trigger->onPointerHold.AddListener([&log](const ui::PointerEventData& e) {
        log.events.push_back({'h', e.position});
    });
    trigger->onPointerUp.AddListener([&log](const ui::PointerEventData& e) {
        log.events.push_back({'u', e.position});
    });
    return &log;
}

}  // namespace

TEST(KeyboardGestures, SwipesTravelReferencePixelsOverFramesAndDoubleTapsTapTwice) {
    struct Case {
        detail::Gesture gesture;
        Vector2 screen;
        Vector2 travel;  // screen pixels
    };
    const Case cases[] = {
        {detail::Gesture::SwipeLeft, {480, 800}, {-120, 0}},
        {detail::Gesture::SwipeUp, {480, 800}, {0, 120}},
        {detail::Gesture::SwipeRight, {1080, 1920}, {270, 0}},
        {detail::Gesture::SwipeDown, {1080, 1920}, {0, -288}},
    };
    for (const Case& c : cases) {
        World world;
        ui::EventSystem events(world, {c.screen});
        TouchLog log;
        MakeTouchArea(world, log);
        detail::GestureQueue q;
        q.Start(c.gesture, c.screen);
        q.Start(detail::Gesture::DoubleTap, c.screen);  // ignored: one gesture at a time
        int frames = 0;
        while (q.busy()) {
            q.DeliverFrame(events);
            world.Step(1 / 60.0f);
            ++frames;
        }
        EXPECT_EQ(frames, 3) << "press, move and release come on frames of their own";
        ASSERT_GE(log.events.size(), 3u);
        EXPECT_EQ(log.events.front().first, 'd');
        EXPECT_EQ(log.events.front().second, c.screen * 0.5f);
        EXPECT_EQ(log.events.back().first, 'u');
        Vector2 moved = log.events.back().second - log.events.front().second;
        EXPECT_NEAR(moved.x, c.travel.x, 1e-3f);
        EXPECT_NEAR(moved.y, c.travel.y, 1e-3f);
        int holds = 0;
        for (auto& e : log.events) holds += e.first == 'h';
        EXPECT_GE(holds, 2) << "the press is held while it moves";
    }
    World world;
    ui::EventSystem events(world);
    TouchLog log;
    MakeTouchArea(world, log);
    detail::GestureQueue q;
    q.Start(detail::Gesture::DoubleTap, {480, 800});
    while (q.busy()) {
        q.DeliverFrame(events);
        world.Step(1 / 60.0f);
    }
    int downs = 0;
    for (auto& e : log.events) downs += e.first == 'd';
    EXPECT_EQ(downs, 2);
}
