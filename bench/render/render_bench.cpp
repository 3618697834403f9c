// Drawing benchmark: a busy frame of the running game (a curved city street with the runner on a board, the
// chaser, barriers, trains, coins, buildings, lamps, trees, effects, sky, fog and the HUD) drawn offscreen at
// 480 x 800 on this machine's renderer. Prints frames per second, draw calls per frame and the CPU time our
// code spends on drawing.
//
//   LP_NUM_THREADS=2 build/release/bench/render/render_bench [--frames 600] [--size 480x800] [--gles]
//                                                             [--shot street.png]
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/render/render.h"
#include "platform/ui/ui.h"

using namespace engine;

namespace {

/// Swings the limbs of a humanoid like a run cycle.
class RunCycle : public Behaviour<RunCycle> {
public:
    float speed = 9;  // radians per second
    void Update() override {
        float t = static_cast<float>(time().time) * speed;
        auto turn = [&](const char* bone, Vector3 e) {
            if (Transform* b = transform().FindDeep(bone)) b->SetLocalEulerAngles(e);
        };
        float s = std::sin(t);
        turn("UpperLegL", {-40 * s, 0, 0});
        turn("UpperLegR", {40 * s, 0, 0});
        turn("LowerLegL", {35 + 30 * s, 0, 0});
        turn("LowerLegR", {35 - 30 * s, 0, 0});
        turn("UpperArmL", {35 * s, 0, 0});
        turn("UpperArmR", {-35 * s, 0, 0});
        turn("LowerArmL", {-40, 0, 0});
        turn("LowerArmR", {-40, 0, 0});
        if (Transform* hips = transform().FindDeep("Hips"))
            hips->SetLocalPosition({0, 0.95f + 0.05f * std::fabs(s), 0});
    }
};

/// Moves the street towards the runner and lays each segment again ahead once it is behind.
class StreetMover : public Behaviour<StreetMover> {
public:
    float speed = 30;    // units per second
    float length = 200;  // of the whole street
    void Update() override {
        float dz = speed * time().deltaTime;
        for (Transform* seg : transform().Children()) {
            Vector3 p = seg->LocalPosition();
            p.z -= dz;
            // Adds the length instead of setting a fixed position, so the spacing survives the
            // overshoot: at 1/60 s a step is 0.5, and a segment at -29.8 goes to -30.3 and then
            // 169.7, 20 behind the one at 149.7. One wrap per update is enough while a step is
            // shorter than the street.
            if (p.z < -30) p.z += length;
            seg->SetLocalPosition(p);
        }
    }
};

// Turns about the vertical axis, 3 degrees per step at 1/60 s.
class Spin : public Behaviour<Spin> {
public:
    float degreesPerSecond = 180;
    void Update() override { transform().Rotate({0, degreesPerSecond * time().deltaTime, 0}); }
};

struct Options {
    int frames = 600;
    int width = 480, height = 800;
    bool gles = false;
    // Left empty, no picture is written.
    std::string shot;
};

// The environment variable takes precedence over the folder compiled in.
std::string ContentDir() {
    if (const char* env = std::getenv("QUINDLE_CONTENT_DIR")) return env;
    return QUINDLE_DEFAULT_CONTENT_DIR;
}

GameObject* Place(ModelLibrary& lib, World& world, const char* model, Transform* parent, Vector3 at,
                  float yaw = 0) {
    GameObject* o = lib.Instantiate(world, model, parent);
    if (!o) return nullptr;
    o->transform().SetLocalPosition(at);
    o->transform().SetLocalEulerAngles({0, yaw, 0});
    return o;
}

void BuildStreet(World& world, ModelLibrary& lib, int& coinCount) {
    GameObject* street = world.CreateObject("Street");
    street->AddComponent<StreetMover>();
    const char* buildings[] = {"building_1", "building_2", "building_3", "building_4",
                               "building_5", "building_6", "building_7", "building_8"};
    const char* barriers[] = {"barrier_low", "barrier_high", "barrier_block", "barrier_slow"};
    const char* trains[] = {"train_red", "train_blue", "train_green"};
    uint32_t seed = 12345;
    auto rnd = [&](int n) {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<int>((seed >> 8) % static_cast<uint32_t>(n));
    };
    for (int i = 0; i < 10; ++i) {
        GameObject* seg = world.CreateObject("Segment", &street->transform());
        seg->transform().SetLocalPosition({0, 0, i * 20.0f});
        Transform* t = &seg->transform();
        Place(lib, world, "track_tile", t, {0, 0, 0});
        Place(lib, world, "pavement_left", t, {0, 0, 0});
        Place(lib, world, "pavement_right", t, {0, 0, 0});
        for (int side : {-1, 1}) {
            Place(lib, world, buildings[rnd(8)], t, {side * 21.0f, 0, -5}, side < 0 ? 90.0f : -90.0f);
            Place(lib, world, buildings[rnd(8)], t, {side * 22.0f, 0, 6}, side < 0 ? 90.0f : -90.0f);
            if (i % 2 == 0)
                Place(lib, world, "street_lamp", t, {side * 8.6f, 0, 0}, side < 0 ? 0.0f : 180.0f);
            else
                Place(lib, world, "tree", t, {side * 11.5f, 0.25f, 2});
        }
        if (i % 3 == 1) Place(lib, world, "traffic_light", t, {8.6f, 0.25f, 8});
        int lane = rnd(3) - 1;
        if (i >= 2) {
            if (i % 3 == 0)
                Place(lib, world, trains[rnd(3)], t, {lane * 5.0f, 0, 0});
            else
                Place(lib, world, barriers[rnd(4)], t, {lane * 5.0f, 0, -4});
        }
        int coinLane = (lane + 2) % 3 - 1;
        for (int c = 0; c < 6; ++c) {
            GameObject* coin = Place(lib, world, "coin", t, {coinLane * 5.0f, 1.0f, -8.0f + c * 3.0f});
            if (coin) {
                coin->AddComponent<Spin>();
                ++coinCount;
            }
        }
    }
    Place(lib, world, "backdrop_city", nullptr, {0, 0, 330});
}

}  // namespace

int main(int argc, char** argv) {
    Options opt;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--frames" && i + 1 < argc)
            opt.frames = std::max(1, std::atoi(argv[++i]));
        else if (a == "--size" && i + 1 < argc)
            std::sscanf(argv[++i], "%dx%d", &opt.width, &opt.height);
        else if (a == "--gles")
            opt.gles = true;
        else if (a == "--shot" && i + 1 < argc)
            opt.shot = argv[++i];
        else {
            std::fprintf(stderr, "usage: render_bench [--frames N] [--size WxH] [--gles] [--shot FILE]\n");
            return 2;
        }
    }
    // Mesa reads this when the context is made: the same two rasteriser threads as CI, unless told otherwise.
    setenv("LP_NUM_THREADS", "2", 0);
    std::string why;
    OffscreenSettings os;
    os.gles = opt.gles;
    auto context = OffscreenContext::Create(os, &why);
    if (!context) {
        std::fprintf(stderr, "render_bench: no offscreen context: %s\n", why.c_str());
        return 1;
    }

    World world;
    ui::EventSystem events(world, {{static_cast<float>(opt.width), static_cast<float>(opt.height)}});
    Renderer renderer(world, {RenderBackend::OpenGL, opt.width, opt.height});
    if (!renderer.ok()) {
        std::fprintf(stderr, "render_bench: %s\n", renderer.error().c_str());
        return 1;
    }
    renderer.SetScreenTarget(Texture::RenderTarget(opt.width, opt.height));
    UiPainterSettings ps;
    ps.iconDir = ContentDir() + "/icons";
    UiPainter painter(world, ps);
    renderer.SetOverlay([&](OverlayList& l) { painter.Paint(l, opt.width, opt.height); });

    ModelLibrary lib;
    lib.LoadDirectory(ContentDir() + "/models");
    int coins = 0;
    BuildStreet(world, lib, coins);

    auto& rs = RenderSettings::Of(world);
    rs.skybox = Materials::Sky();
    rs.fog = true;
    rs.fogColor = {0.80f, 0.91f, 1.0f};
    auto* light = world.CreateObject("Light");
    light->transform().SetEulerAngles({50, -30, 0});
    light->AddComponent<Light>();
    auto* curve = world.CreateObject("Curve")->AddComponent<CurvedWorld>();
    curve->verticalBend = -1.2f;
    curve->horizontalBend = 0.6f;
    curve->verticalBias = 10;
    auto* cam = world.CreateObject("Main Camera");
    cam->tag = "MainCamera";
    cam->transform().SetPosition({0, 7.5f, -11.5f});
    cam->transform().SetEulerAngles({20, 0, 0});
    cam->AddComponent<Camera>()->farClipPlane = 600;

    GameObject* hero = Place(lib, world, "hero_001", nullptr, {0, 0.35f, 0});
    hero->AddComponent<RunCycle>();
    Place(lib, world, "board_001", nullptr, {0, 0.2f, 0.05f});
    Place(lib, world, "blob_shadow", nullptr, {0, 0.1f, 0});
    GameObject* chaser = Place(lib, world, "chaser", nullptr, {-1.5f, 0, -5});
    chaser->AddComponent<RunCycle>();
    Place(lib, world, "blob_shadow", nullptr, {-1.5f, 0.1f, -5});
    Place(lib, world, "fx_speed_lines", nullptr, {0, 3, 34});
    GameObject* sparkle = Place(lib, world, "fx_coin_sparkle", nullptr, {0, 1.2f, 2});
    auto* sparkles = sparkle->GetComponent<ParticleSystem>();

    // The HUD: a bar with the score, coins with their icon, a multiplier with a colour tag, power-up bars.
    ui::Canvas* canvas = ui::CreateCanvas(world, "HUD");
    auto make = [&](const char* name, Vector2 anchor, Vector2 pos, Vector2 size) {
        auto* rt = ui::CreateUiObject(world, name, &canvas->transform());
        rt->SetAnchors(anchor, anchor);
        rt->SetPivot(anchor);
        rt->SetAnchoredPosition(pos);
        rt->SetSizeDelta(size);
        return rt->gameObject();
    };
    make("TopBar", {0.5f, 1}, {0, 0}, {480, 90})->AddComponent<ui::Image>()->color = {0, 0, 0, 0.35f};
    auto* score = make("Score", {1, 1}, {-16, -10}, {260, 44})->AddComponent<ui::Text>();
    score->fontSize = 34;
    score->alignment = ui::TextAnchor::MiddleRight;
    auto* coinText = make("Coins", {1, 1}, {-16, -52}, {200, 34})->AddComponent<ui::Text>();
    coinText->fontSize = 26;
    coinText->alignment = ui::TextAnchor::MiddleRight;
    make("CoinIcon", {1, 1}, {-220, -52}, {32, 32})->AddComponent<ui::Image>()->sprite.name = "coin";
    auto* multi = make("Multiplier", {0, 1}, {16, -14}, {120, 40})->AddComponent<ui::Text>();
    multi->fontSize = 30;
    multi->SetText("<color=orange>x</color>12");
    auto* pauseButton = make("Pause", {0, 1}, {16, -56}, {40, 30})->AddComponent<ui::Image>();
    pauseButton->color = {1, 1, 1, 0.8f};
    std::vector<ui::Image*> bars;
    for (int i = 0; i < 3; ++i) {
        auto* bg = make("BarBack", {0, 0}, {16, 120.0f + i * 50}, {44, 44})->AddComponent<ui::Image>();
        bg->color = {0, 0, 0, 0.4f};
        auto* bar = make("Bar", {0, 0}, {16, 120.0f + i * 50}, {44, 44})->AddComponent<ui::Image>();
        bar->type = ui::ImageType::Filled;
        bar->fillMethod = i == 1 ? ui::FillMethod::Horizontal : ui::FillMethod::Radial360;
        bar->color = i == 0 ? Color{0.3f, 0.9f, 0.4f} : i == 1 ? Color{1, 0.8f, 0.2f} : Color{0.3f, 0.7f, 1};
        bars.push_back(bar);
    }
    auto* fpsText = make("Fps", {0, 0}, {16, 16}, {200, 28})->AddComponent<ui::Text>();
    fpsText->fontSize = 18;

    using Clock = std::chrono::steady_clock;
    auto ms = [](Clock::time_point a, Clock::time_point b) {
        return std::chrono::duration<double, std::milli>(b - a).count();
    };
    const int warmup = 30;
    double wall = 0, step = 0, render = 0, gather = 0, submit = 0, finish = 0;
    long drawSum = 0, instSum = 0, triSum = 0, overlaySum = 0;
    int drawMax = 0, measured = 0;
    for (int f = 0; f < opt.frames + warmup; ++f) {
        auto t0 = Clock::now();
        score->SetText(std::to_string(123450 + f * 7));
        coinText->SetText(std::to_string(f / 3));
        for (size_t i = 0; i < bars.size(); ++i)
            bars[i]->SetFillAmount(std::fmod(f * 0.004f + i * 0.3f, 1.0f));
        if (f % 30 == 0) sparkles->Play();
        curve->horizontalBend = 0.6f * std::sin(f * 0.01f);
        world.Step(1.0f / 60.0f);
        auto t1 = Clock::now();
        RenderStats s = renderer.Render();
        auto t2 = Clock::now();
        renderer.Finish();
        auto t3 = Clock::now();
        if (f < warmup) continue;
        ++measured;
        wall += ms(t0, t3);
        step += ms(t0, t1);
        render += ms(t1, t2);
        finish += ms(t2, t3);
        gather += s.gatherMilliseconds;
        submit += s.submitMilliseconds;
        drawSum += s.drawCalls;
        drawMax = std::max(drawMax, s.drawCalls);
        instSum += s.instances;
        triSum += s.triangles;
        overlaySum += s.overlayDrawCalls;
        if (f % 60 == 0) {
            char buf[64];
            std::snprintf(buf, sizeof buf, "FPS: %.0f", 1000.0 / std::max(1e-3, wall / measured));
            fpsText->SetText(buf);
        }
    }
    if (!opt.shot.empty()) {
        std::string error;
        if (!WritePng(renderer.ReadScreen(), opt.shot, &error))
            std::fprintf(stderr, "render_bench: %s\n", error.c_str());
    }
    double n = measured;
    const char* threads = std::getenv("LP_NUM_THREADS");
    std::printf("render_bench: %d frames at %dx%d, %s, LP_NUM_THREADS=%s\n", measured, opt.width, opt.height,
                renderer.Description().c_str(), threads ? threads : "(unset)");
    std::printf("  scene: %d objects, %d coins\n", static_cast<int>(world.ObjectCount()), coins);
    std::printf(
        "  frames per second          %8.1f   (%.2f ms per frame: world step + draw + wait for the GPU)\n",
        1000.0 / (wall / n), wall / n);
    std::printf("  draw calls per frame       %8.1f   (max %d; %.1f of them UI)\n", drawSum / n, drawMax,
                overlaySum / n);
    std::printf("  meshes, triangles          %8.0f   %.0f\n", instSum / n, triSum / n);
    std::printf("  our CPU per frame, drawing %8.3f ms (culling, sorting, batching, UI meshes and texts)\n",
                gather / n);
    std::printf("  GL submission per frame    %8.3f ms (Render() minus the above: %.3f ms in Render())\n",
                submit / n, render / n);
    std::printf("  waiting for the GPU        %8.3f ms\n", finish / n);
    std::printf("  world step per frame       %8.3f ms (scene, particles, this benchmark's movers)\n",
                step / n);
    return 0;
}
