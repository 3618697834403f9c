// The renderer: primitive meshes, PNG files, batching and culling (null backend), particles, and real
// drawing offscreen through EGL (lit boxes on a curved track, render targets, sky, fog).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "platform/render/render.h"

using namespace engine;

namespace {

/// Writes `image` to $QUINDLE_RENDER_DUMP/<name>.png when that variable is set (to look at failures).
void Dump(const Image& image, const std::string& name) {
    if (const char* dir = std::getenv("QUINDLE_RENDER_DUMP"))
        WritePng(image, std::string(dir) + "/" + name + ".png");
}

// Mesh and material come in as shared pointers. Passing the same two to many calls is what lets
// the renderer put those boxes into one draw.
GameObject* AddBox(World& world, Vector3 pos, Vector3 scale, const MeshPtr& mesh, const MaterialPtr& mat,
                   std::string name = "Box") {
    GameObject* o = world.CreateObject(std::move(name));
    o->transform().SetPosition(pos);
    o->transform().SetLocalScale(scale);
    auto* r = o->AddComponent<MeshRenderer>();
    r->mesh = mesh;
    r->material = mat;
    return o;
}

// Each camera made here is tagged as the main one, so a test that adds a second has to change its
// tag, as the render target test does.
Camera* AddCamera(World& world, Vector3 pos, Vector3 euler) {
    GameObject* o = world.CreateObject("Camera");
    o->tag = "MainCamera";
    o->transform().SetPosition(pos);
    o->transform().SetEulerAngles(euler);
    return o->AddComponent<Camera>();
}

}  // namespace

// -------------------------------------------------------------------------------------------- pictures

TEST(Texture, RegionUpdatesAreRememberedUntilAWholeNewPicture) {
    TexturePtr t = Texture::FromImage(Image(8, 8, {255, 255, 255, 255}));
    Image from(8, 8, {10, 20, 30, 255});
    const uint32_t v0 = t->version();
    Texture::Region box;
    auto same = [](Texture::Region a, Texture::Region b) {
        return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
    };
    t->UpdateRegion(Image(4, 4), {0, 0, 2, 2});
    t->UpdateRegion(from, {3, 3, 0, 5});
    EXPECT_EQ(t->version(), v0) << "another size or an empty box changes nothing";

    t->UpdateRegion(from, {-2, -2, 4, 4});  // cut to the picture
    t->UpdateRegion(from, {6, 5, 5, 5});
    EXPECT_EQ(t->image().At(1, 1), (Color32{10, 20, 30, 255}));
    EXPECT_EQ(t->image().At(3, 3), (Color32{255, 255, 255, 255})) << "outside both boxes";
    ASSERT_TRUE(t->ChangedSince(v0, box));
    EXPECT_TRUE(same(box, {0, 0, 8, 8})) << "both boxes together";
    ASSERT_TRUE(t->ChangedSince(v0 + 1, box));
    EXPECT_TRUE(same(box, {6, 5, 2, 3})) << "the second box alone, cut to the picture";
    ASSERT_TRUE(t->ChangedSince(t->version(), box));
    EXPECT_EQ(box.width * box.height, 0) << "nothing since the current version";

    for (int i = 0; i < 8; ++i) t->UpdateRegion(from, {i, 0, 1, 1});
    EXPECT_FALSE(t->ChangedSince(v0, box)) << "older boxes are forgotten: the whole picture goes";
    ASSERT_TRUE(t->ChangedSince(t->version() - 1, box));
    EXPECT_TRUE(same(box, {7, 0, 1, 1}));
    t->SetImage(Image(8, 8));
    EXPECT_FALSE(t->ChangedSince(t->version() - 1, box)) << "a new picture is sent whole";

    TexturePtr target = Texture::RenderTarget(8, 8);
    const uint32_t tv = target->version();
    target->UpdateRegion(from, {0, 0, 2, 2});
    EXPECT_EQ(target->version(), tv);
}

// -------------------------------------------------------------------------------------------- primitives

TEST(Primitives, TrianglesFaceOutwardAndIndicesAreValid) {
    // Every shape is convex and centred on the origin: each triangle's Cross(b - a, c - a) and each vertex
    // normal must point away from the centre, or back-face culling would hide the outside.
    struct Case {
        const char* name;
        Mesh mesh;
    };
    Case cases[] = {
        {"box", Primitives::Box({2, 1, 3})},
        {"wedge", Primitives::Wedge({3, 1.5f, 5})},
        {"cylinder", Primitives::Cylinder(0.5f, 2, 10)},
        {"cone", Primitives::Cylinder(0.5f, 1, 8, Color::White(), 0.1f)},
        {"sphere", Primitives::Sphere(1, 12, 8)},
        {"capsule", Primitives::Capsule(0.4f, 2, 10, 6)},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        Mesh& m = c.mesh;
        ASSERT_TRUE(m.Validate());
        ASSERT_GT(m.TriangleCount(), 0);
        // A point inside: the mean of the triangle centres (the bounds' centre lies on the wedge's slope).
        Vector3 center{};
        for (size_t i = 0; i < m.indices.size(); i += 3)
            center +=
                (m.positions[m.indices[i]] + m.positions[m.indices[i + 1]] + m.positions[m.indices[i + 2]]) /
                3.0f;
        center = center / static_cast<float>(m.TriangleCount());
        for (size_t i = 0; i < m.indices.size(); i += 3) {
            Vector3 a = m.positions[m.indices[i]], b = m.positions[m.indices[i + 1]],
                    d = m.positions[m.indices[i + 2]];
            Vector3 n = Cross(b - a, d - a);
            ASSERT_GT(n.Magnitude(), 1e-7f) << "degenerate triangle " << i / 3;
            Vector3 centroid = (a + b + d) / 3.0f;
            EXPECT_GT(Dot(n, centroid - center), 0) << "triangle " << i / 3 << " faces inwards";
        }
        for (size_t i = 0; i < m.positions.size(); ++i)
            EXPECT_GT(Dot(m.normals[i], m.positions[i] - center), 0) << "normal " << i;
    }
    Mesh quad = Primitives::Quad({2, 1});
    Vector3 n = Cross(quad.positions[quad.indices[1]] - quad.positions[quad.indices[0]],
                      quad.positions[quad.indices[2]] - quad.positions[quad.indices[0]]);
    EXPECT_LT(n.z, 0) << "a quad faces -z, towards a camera behind it";
    Mesh plane = Primitives::Plane({2, 2});
    n = Cross(plane.positions[plane.indices[1]] - plane.positions[plane.indices[0]],
              plane.positions[plane.indices[2]] - plane.positions[plane.indices[0]]);
    EXPECT_GT(n.y, 0) << "a plane faces up";
}

TEST(Primitives, AppendMovesNormalsAndKeepsWindingWhenMirrored) {
    Mesh box = Primitives::Box({1, 1, 1});
    Mesh merged;
    // The scale of -2 mirrors the box, which turns the winding of its triangles round; Append has
    // to reverse their order or they would face inwards. The turn by 90 degrees and the uneven
    // scale make sure that normals copied unchanged are noticed too.
    merged.Append(box, Matrix4x4::TRS({10, 0, 0}, Quaternion::Euler(0, 90, 0), {-2, 1, 1}), Color(1, 0, 0));
    ASSERT_EQ(merged.TriangleCount(), box.TriangleCount());
    // The centre of the bounds can serve as the inside point here, unlike for the wedge above,
    // because a box is symmetric. The source is centred on the origin, so only the translation
    // moves it, to x = 10.
    Vector3 center = merged.bounds().center;
    EXPECT_NEAR(center.x, 10, 1e-4f);
    for (size_t i = 0; i < merged.indices.size(); i += 3) {
        Vector3 a = merged.positions[merged.indices[i]], b = merged.positions[merged.indices[i + 1]],
                c = merged.positions[merged.indices[i + 2]];
        EXPECT_GT(Dot(Cross(b - a, c - a), (a + b + c) / 3.0f - center), 0);
    }
    for (size_t i = 0; i < merged.positions.size(); ++i)
        EXPECT_GT(Dot(merged.normals[i], merged.positions[i] - center), 0);
    // The tint ends up in the vertex colours as bytes: 1, 0, 0 becomes 255, 0, 0 with full alpha.
    EXPECT_EQ(merged.colors[0], (Color32{255, 0, 0, 255}));
}

// ---------------------------------------------------------------------------------------------------- PNG

TEST(Png, RoundTripAndDamagedFiles) {
    auto dir = std::filesystem::temp_directory_path() / ("quindle_png_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    Image img(7, 5, {10, 20, 30, 255});
    img.Set(0, 0, {255, 0, 0, 255});
    img.Set(6, 4, {0, 255, 0, 128});
    std::string path = (dir / "a.png").string(), error;
    ASSERT_TRUE(WritePng(img, path, &error)) << error;
    auto back = ReadPng(path, &error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(back->width, 7);
    EXPECT_EQ(back->height, 5);
    EXPECT_EQ(back->rgba, img.rgba);
    EXPECT_EQ(back->AtScreen(6, 0), (Color32{0, 255, 0, 128}))
        << "row 4 from the top is row 0 from the bottom";

    // A cut-off file, garbage and a missing file are errors, not crashes.
    auto bytes = std::filesystem::file_size(path);
    std::filesystem::resize_file(path, bytes / 2);
    EXPECT_FALSE(ReadPng(path, &error));
    EXPECT_FALSE(error.empty());
    const uint8_t junk[] = {0x89, 'P', 'N', 'G', 1, 2, 3, 4, 5, 6, 7, 8, 9};
    EXPECT_FALSE(DecodePng(junk, sizeof junk));
    EXPECT_FALSE(ReadPng((dir / "missing.png").string()));
    EXPECT_FALSE(WritePng(Image(), path, &error));
    EXPECT_FALSE(WritePng(img, (dir / "no" / "such" / "dir.png").string(), &error));
    std::filesystem::remove_all(dir);
}

// ------------------------------------------------------------------------------- null backend: batching

TEST(NullRenderer, GroupsEqualMeshAndMaterialIntoOneDraw) {
    World world;
    Renderer renderer(world, {RenderBackend::Null});
    ASSERT_TRUE(renderer.ok());
    AddCamera(world, {0, 5, -30}, {10, 0, 0})->clearFlags = CameraClear::SolidColor;
    auto box = Primitives::Shared(Primitives::Box({1, 1, 1}));
    auto cyl = Primitives::Shared(Primitives::Cylinder(0.5f, 1));
    auto red = Materials::Lit({1, 0, 0}), blue = Materials::Lit({0, 0, 1});
    for (int i = 0; i < 100; ++i)
        AddBox(world, {(i % 10 - 5) * 1.5f, 0, 5.0f + i / 10 * 2}, {1, 1, 1}, box, red);
    for (int i = 0; i < 10; ++i) AddBox(world, {i - 5.0f, 2, 10}, {1, 1, 1}, box, blue);
    for (int i = 0; i < 10; ++i) AddBox(world, {i - 5.0f, 4, 10}, {1, 1, 1}, cyl, blue);
    RenderStats s = renderer.Render();
    EXPECT_EQ(s.instances, 120);
    EXPECT_EQ(s.drawCalls, 3);
    EXPECT_EQ(s.cameras, 1);
}

TEST(NullRenderer, SkipsWhatIsOutOfViewMaskedInactiveOrGone) {
    World world;
    Renderer renderer(world, {RenderBackend::Null});
    Camera* cam = AddCamera(world, {0, 0, 0}, {0, 0, 0});
    cam->farClipPlane = 200;
    auto box = Primitives::Shared(Primitives::Box({1, 1, 1}));
    auto mat = Materials::Lit();
    AddBox(world, {0, 0, 10}, {1, 1, 1}, box, mat);   // in view
    AddBox(world, {0, 0, -10}, {1, 1, 1}, box, mat);  // behind the camera
    AddBox(world, {0, 0, 500}, {1, 1, 1}, box, mat);  // past the far plane
    AddBox(world, {60, 0, 10}, {1, 1, 1}, box, mat);  // far to the right
    GameObject* hidden = AddBox(world, {0, 1, 10}, {1, 1, 1}, box, mat);
    hidden->SetLayer(world.LayerFromName("Hidden"));
    cam->cullingMask &= ~Camera::LayerBit(hidden->layer());
    AddBox(world, {0, 2, 10}, {1, 1, 1}, box, mat)->SetActive(false);
    AddBox(world, {0, 3, 10}, {1, 1, 1}, box, mat)->GetComponent<MeshRenderer>()->SetEnabled(false);
    GameObject* gone = AddBox(world, {0, 4, 10}, {1, 1, 1}, box, mat);
    GameObject* tpl = world.CreateTemplate("Template");
    auto* tr = tpl->AddComponent<MeshRenderer>();
    tr->mesh = box;
    tr->material = mat;
    world.Destroy(gone);
    world.Step(1 / 60.0f);
    RenderStats s = renderer.Render();
    EXPECT_EQ(s.instances, 1);
    EXPECT_EQ(s.culled, 3);
    // A copy of the template shows once it is active.
    world.Instantiate(tpl)->transform().SetPosition({1, 0, 10});
    s = renderer.Render();
    EXPECT_EQ(s.instances, 2);
    EXPECT_EQ(s.drawCalls, 1);
}

TEST(NullRenderer, CullsByTheBentPosition) {
    // Bent strongly downwards, a box far ahead at eye height drops into view of a camera looking down.
    World world;
    Renderer renderer(world, {RenderBackend::Null});
    AddCamera(world, {0, 0, 0}, {40, 0, 0});
    AddBox(world, {0, 0, 100}, {1, 1, 1}, Primitives::Shared(Primitives::Box({1, 1, 1})), Materials::Lit());
    EXPECT_EQ(renderer.Render().instances, 0);
    auto* curve = world.CreateObject("Curve")->AddComponent<CurvedWorld>();
    // With no bias, a box 100 ahead sinks by 8 * 100 * 100 * 0.001 = 80. That is about 39 degrees
    // below the horizon, close to the middle of a view tilted down by 40.
    curve->verticalBend = -8;
    EXPECT_EQ(renderer.Render().instances, 1);
    // The curve is looked up anew for each frame: once its object is inactive, the world counts as
    // flat again and the box is culled as before.
    curve->gameObject()->SetActive(false);
    EXPECT_EQ(CurvedWorld::Active(world), nullptr);
    EXPECT_EQ(renderer.Render().instances, 0);
}

TEST(CurvedWorld, OffsetGrowsWithTheSquareOfTheDistancePastTheBias) {
    World world;
    auto* c = world.CreateObject("Curve")->AddComponent<CurvedWorld>();
    c->horizontalBend = 1;
    c->verticalBend = -2;
    // The bias is the distance ahead of the camera at which bending starts. The two axes get
    // different values, so mixing them up would show below.
    c->horizontalBias = 10;
    c->verticalBias = 0;
    Vector3 cam{0, 5, -10};
    EXPECT_EQ(c->Offset({3, 0, -20}, cam), Vector3(0, 0, 0)) << "nothing behind the camera";
    Vector3 o = c->Offset({0, 0, 90}, cam);  // 100 ahead
    // The camera is at z = -10, so the point is 100 ahead. Sideways, 100 - 10 = 90 counts: 90 * 90
    // * 0.001 = 8.1. Vertically there is no bias: -2 * 100 * 100 * 0.001 = -20. The camera's
    // height of 5 plays no part.
    EXPECT_NEAR(o.x, 1 * 90 * 90 * 0.001f, 1e-4f);
    EXPECT_NEAR(o.y, -2 * 100 * 100 * 0.001f, 1e-4f);
}

TEST(Camera, WorldToScreenPointMatchesTheAxes) {
    World world;
    // The screen size comes from the renderer, with the null backend as well. At 480 by 800, a
    // point straight ahead has to land on 240, 400.
    Renderer renderer(world, {RenderBackend::Null, 480, 800});
    Camera* cam = AddCamera(world, {0, 0, 0}, {0, 0, 0});
    Vector3 ahead = cam->WorldToScreenPoint({0, 0, 10});
    EXPECT_NEAR(ahead.x, 240, 1e-3f);
    EXPECT_NEAR(ahead.y, 400, 1e-3f);
    // The z of a screen point is the distance along the view in world units, not a value from the
    // depth buffer.
    EXPECT_NEAR(ahead.z, 10, 1e-4f);
    EXPECT_GT(cam->WorldToScreenPoint({-2, 0, 10}).x, 0);
    EXPECT_LT(cam->WorldToScreenPoint({-2, 0, 10}).x, 240) << "-x is on the left: the world is not mirrored";
    EXPECT_GT(cam->WorldToScreenPoint({0, 3, 10}).y, 400) << "+y is up";
    // Turned 90 degrees about y, the camera looks along +x.
    cam->transform().SetEulerAngles({0, 90, 0});
    EXPECT_NEAR(cam->WorldToScreenPoint({10, 0, 0}).x, 240, 1e-3f);
    // The camera still looks along +x, so the middle of the view at depth 7 is the world point (7,
    // 0, 0). The z passed in is a distance, just as the z that WorldToScreenPoint returns.
    Vector3 back = cam->ViewportToWorldPoint({0.5f, 0.5f, 7});
    EXPECT_NEAR(back.x, 7, 1e-4f);
}

// ----------------------------------------------------------------------------------------------- particles

TEST(Particles, BurstsRateLifetimeAndLimits) {
    World world;
    auto* ps = world.CreateObject("Burst")->AddComponent<ParticleSystem>();
    ps->loop = false;
    ps->duration = 1;
    ps->rateOverTime = 0;
    // Each burst is a time in seconds and a number of particles. With the rate at 0, these are the
    // only source of particles, so the counts below are exact.
    ps->bursts = {{0, 20}, {0.5f, 5}};
    ps->startLifetime = {0.4f, 0.4f};
    ps->Play();
    ps->Simulate(0.1f);
    EXPECT_EQ(ps->ParticleCount(), 20);
    ps->Simulate(0.35f);  // t = 0.45: the first burst has died, the second is due at 0.5
    EXPECT_EQ(ps->ParticleCount(), 0);
    // t = 0.55: the second burst has fired and its particles are 0.05 old.
    ps->Simulate(0.1f);
    EXPECT_EQ(ps->ParticleCount(), 5);
    // t = 1.15, past the duration of 1. The five particles born at 0.5 live for 0.4, so they were
    // gone by 0.9.
    ps->Simulate(0.6f);
    EXPECT_FALSE(ps->IsPlaying()) << "a cycle that does not loop ends after its duration";
    ps->Simulate(0.5f);
    EXPECT_FALSE(ps->IsAlive());

    auto* rate = world.CreateObject("Rate")->AddComponent<ParticleSystem>();
    rate->rateOverTime = 10;
    // The lifetime outlasts the three seconds simulated here, so no particle dies and the count is
    // simply what was emitted.
    rate->startLifetime = 100;
    rate->Play();
    // Each step is worth 10 / 60 of a particle. The fraction has to be carried from step to step,
    // since rounding it down each time would never emit one. The tolerance of 1 allows for float
    // rounding in the sum.
    for (int i = 0; i < 60; ++i) rate->Simulate(1 / 60.0f);
    EXPECT_NEAR(rate->ParticleCount(), 10, 1);
    rate->maxParticles = 12;
    // Two more seconds at this rate would add 20 to the 10 already there; the limit stops the
    // count at 12.
    for (int i = 0; i < 120; ++i) rate->Simulate(1 / 60.0f);
    EXPECT_EQ(rate->ParticleCount(), 12);
    rate->gameObject()->SetActive(false);
    EXPECT_EQ(rate->ParticleCount(), 0) << "deactivating clears the particles";
}

TEST(Particles, WorldSpaceParticlesStayWhenTheEmitterMoves) {
    World world;
    auto* ps = world.CreateObject("Trail")->AddComponent<ParticleSystem>();
    ps->shape = ParticleShape::Point;
    // No speed here and no gravity below, with a point as shape: nothing but the emitter's move
    // could shift the particle.
    ps->startSpeed = 0;
    ps->rateOverTime = 0;
    ps->gravityModifier = 0;
    ps->startLifetime = 10;
    ps->transform().SetPosition({3, 0, 0});
    // Emit adds the particle at once, without Play, while the emitter is still at x = 3.
    ps->Emit(1);
    ps->transform().SetPosition({100, 0, 0});
    ps->Simulate(0.1f);
    ASSERT_EQ(ps->ParticleCount(), 1);
    EXPECT_NEAR(ps->particles()[0].position.x, 3, 1e-4f);
    // The bounds have to surround the particles and not the emitter, which is now at x = 100.
    EXPECT_NEAR(ps->ParticleBounds().center.x, 3, 0.5f);
}

// ---------------------------------------------------------------------------------------- GL offscreen

namespace {

struct Rgb {
    int r, g, b;
};
bool Near(Color32 c, Rgb want, int tol) {
    return std::abs(c.r - want.r) <= tol && std::abs(c.g - want.g) <= tol && std::abs(c.b - want.b) <= tol;
}
/// Pixels that are clearly red / blue (dominant channel).
bool IsRed(Color32 c) {
    return c.r > 120 && c.r > c.g * 2 && c.r > c.b * 2;
}
bool IsBlue(Color32 c) {
    return c.b > 120 && c.b > c.r * 2 && c.b > c.g * 1.5;
}

/// Centre of the pixels that match, in screen coordinates (origin bottom left); count in `n`.
Vector2 Centroid(const Image& img, const std::function<bool(Color32)>& match, int& n) {
    // The sums are doubles because a large picture adds up far past the 16.7 million up to which a
    // float holds each whole number: 384000 pixels at 480 by 800, with rows up to 799.
    double sx = 0, sy = 0;
    n = 0;
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x)
            if (match(img.AtScreen(x, y))) {
                sx += x;
                sy += y;
                ++n;
            }
    // Without a match there is nothing to divide by, and the result is (-1, -1). That looks like a
    // position just off the screen, so check `n` before using it.
    return n ? Vector2{static_cast<float>(sx / n), static_cast<float>(sy / n)} : Vector2{-1, -1};
}

/// A small street: a lit grey track on a curved world, a red box straight ahead, a blue one in the left lane.
struct StreetScene {
    // The world owns the objects that the pointers below refer to. Tests declare the scene before
    // their Renderer, so the renderer is destroyed while the world it refers to still exists.
    World world;
    Camera* camera = nullptr;
    GameObject* red = nullptr;
    GameObject* blue = nullptr;
    CurvedWorld* curve = nullptr;

    StreetScene() {
        camera = AddCamera(world, {0, 6, -12}, {18, 0, 0});
        auto* light = world.CreateObject("Light");
        light->transform().SetEulerAngles({50, -30, 0});
        light->AddComponent<Light>();
        curve = world.CreateObject("Curve")->AddComponent<CurvedWorld>();
        curve->verticalBend = -1;
        auto box = Primitives::Shared(Primitives::Box({1, 1, 1}));
        auto track = Materials::Lit({0.55f, 0.55f, 0.58f});
        for (int i = -2; i < 12; ++i)
            AddBox(world, {0, -0.25f, i * 10.0f}, {16, 0.5f, 10}, box, track, "Track");
        red = AddBox(world, {0, 1, 8}, {2, 2, 2}, box, Materials::Lit({0.9f, 0.05f, 0.05f}), "Red");
        blue = AddBox(world, {-5, 1, 8}, {2, 2, 2}, box, Materials::Lit({0.05f, 0.1f, 0.95f}), "Blue");
    }
};

// The context is made in SetUp, before a test body creates its Renderer, and is kept by the
// fixture until the body's own objects are gone. Without a current context the renderer would have
// nothing to draw with.
class GlRender : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        std::string why;
        OffscreenSettings s;
        s.gles = GetParam();
        context_ = OffscreenContext::Create(s, &why);
        // A machine without EGL makes the test skip, not fail. Skipping in SetUp also keeps the
        // test body from running without a context.
        if (!context_) {
            std::printf("offscreen drawing is not available here: %s\n", why.c_str());
            GTEST_SKIP() << "no EGL offscreen context: " << why;
        }
    }
    // Each test runs for both kinds of context, so the suffix keeps the second run from
    // overwriting the first one's pictures.
    std::string Tag(const std::string& name) const { return name + (GetParam() ? "_gles" : "_gl"); }
    std::unique_ptr<OffscreenContext> context_;
};

}  // namespace

TEST_P(GlRender, StreetSceneLandsWhereTheCameraSaysItShould) {
    StreetScene scene;
    Renderer renderer(scene.world, {});
    ASSERT_TRUE(renderer.ok()) << renderer.error();
    // There is no window, so what would go to the screen is drawn into this texture, and
    // ReadScreen takes the pixels from it.
    renderer.SetScreenTarget(Texture::RenderTarget(480, 800));
    RenderStats stats = renderer.Render();
    Image img = renderer.ReadScreen();
    Dump(img, Tag("street"));
    ASSERT_EQ(img.width, 480);
    ASSERT_EQ(img.height, 800);
    EXPECT_GT(img.CountColors(), 4) << "not one colour: sky, track and the lit faces of two boxes";
    // The fourteen slabs share one mesh and material and make one draw, the red and the blue box
    // one each; that leaves one to spare.
    EXPECT_LE(stats.drawCalls, 4);

    int nRed = 0, nBlue = 0;
    Vector2 red = Centroid(img, IsRed, nRed);
    Vector2 blue = Centroid(img, IsBlue, nBlue);
    // Several hundred pixels are asked for, so that the centre below is that of a box and not of a
    // few stray pixels.
    ASSERT_GT(nRed, 500);
    ASSERT_GT(nBlue, 500);
    EXPECT_NEAR(red.x, 240, 12) << "the red box is straight ahead";
    EXPECT_LT(blue.x, 170) << "the blue box is in the left lane, on the left of the screen";
    EXPECT_NEAR(blue.y, red.y, 25);
    // Where the camera's maths puts the boxes (bend is small this close).
    Vector3 expect = scene.camera->WorldToScreenPoint({0, 1, 8});
    EXPECT_NEAR(red.x, expect.x, 12);
    // The camera's point is the centre of the unbent box, while the centroid is that of the faces
    // in sight, lowered a little by the bend. Height therefore gets more slack than x.
    EXPECT_NEAR(red.y, expect.y, 40);
    // The top rows show the clear sky colour of the camera; the bottom rows the track.
    EXPECT_TRUE(Near(img.AtScreen(240, 790), {48, 77, 120}, 3));
    Color32 road = img.AtScreen(240, 5);
    // Near the bottom edge the picture shows the track close to the camera. Red and blue lie close
    // together for a grey, and the minimum keeps a black picture from passing.
    EXPECT_TRUE(std::abs(road.r - road.b) < 30 && road.r > 60) << "grey track at the bottom";
}

TEST_P(GlRender, BendingDownMovesFarThingsDownTheScreen) {
    StreetScene scene;
    // The box is moved far away because the bend grows with the square of the distance: 92 from
    // the camera, a bend of -1.5 lowers it by about 1.5 * 92 * 92 * 0.001 = 12.7, leaving out any
    // bias.
    scene.red->transform().SetPosition({0, 1, 80});
    Renderer renderer(scene.world, {});
    renderer.SetScreenTarget(Texture::RenderTarget(240, 400));
    scene.curve->verticalBend = 0;
    renderer.Render();
    int n = 0;
    Vector2 flat = Centroid(renderer.ReadScreen(), IsRed, n);
    // Ten pixels have to do, as the box is small at this distance and the target is only 240 by
    // 400.
    ASSERT_GT(n, 10);
    scene.curve->verticalBend = -1.5f;
    scene.curve->horizontalBend = 1.0f;
    renderer.Render();
    Image bent = renderer.ReadScreen();
    Dump(bent, Tag("bent"));
    Vector2 down = Centroid(bent, IsRed, n);
    ASSERT_GT(n, 10);
    EXPECT_LT(down.y, flat.y - 20) << "a negative vertical bend lowers the far box";
    EXPECT_GT(down.x, flat.x + 10) << "a positive horizontal bend moves it right";
}

TEST_P(GlRender, RenderTargetCameraSkyRotationAndFog) {
    StreetScene scene;
    Renderer renderer(scene.world, {});
    renderer.SetScreenTarget(Texture::RenderTarget(240, 400));
    // A second camera draws a close view of the red box into its own target.
    TexturePtr target = Texture::RenderTarget(64, 64);
    Camera* close = AddCamera(scene.world, {0, 1, 4}, {0, 0, 0});
    // AddCamera tagged this one as the main camera too; taking the tag away leaves the street
    // camera as the only one.
    close->gameObject()->tag = "Untagged";
    close->targetTexture = target;
    close->clearFlags = CameraClear::SolidColor;
    close->backgroundColor = {0, 1, 0};
    // One call draws both cameras, each into its own target.
    renderer.Render();
    Image closeUp = renderer.ReadPixels(target);
    ASSERT_EQ(closeUp.width, 64);
    EXPECT_TRUE(IsRed(closeUp.AtScreen(32, 32))) << "the box fills the middle of the close view";
    // This is the top left corner, as rows count from the bottom. The face of the box is 2 wide
    // and 3 away, which leaves the corners to the background.
    EXPECT_TRUE(Near(closeUp.AtScreen(0, 63), {0, 255, 0}, 2));
    EXPECT_TRUE(renderer.ReadPixels(Texture::FromImage(Image(2, 2))).empty()) << "a picture is not a target";

    // The sky: turning it changes the clouds, not the gradient at the zenith.
    auto& rs = RenderSettings::Of(scene.world);
    rs.skybox = Materials::Sky();
    scene.camera->clearFlags = CameraClear::Sky;
    scene.camera->transform().SetEulerAngles({-10, 0, 0});
    renderer.Render();
    Image sky0 = renderer.ReadScreen();
    rs.skybox->SetFloat("_Rotation", 40);
    renderer.Render();
    Image sky1 = renderer.ReadScreen();
    Dump(sky1, Tag("sky"));
    int changed = 0;
    // With the camera tilted up by ten degrees, rows from 250 upwards look at the sky. Of these
    // 240 * 150 = 36000 pixels, more than 200 have to differ.
    for (int x = 0; x < 240; ++x)
        for (int y = 250; y < 400; ++y) changed += !(sky0.AtScreen(x, y) == sky1.AtScreen(x, y));
    EXPECT_GT(changed, 200) << "the clouds turned";
    EXPECT_FALSE(IsRed(sky0.AtScreen(120, 399)));

    // Fog: with the fog ending before the red box, it takes the fog colour.
    scene.camera->transform().SetEulerAngles({18, 0, 0});
    scene.camera->clearFlags = CameraClear::SolidColor;
    rs.fog = true;
    rs.fogColor = {1, 1, 1};
    rs.fogStartDistance = 1;
    // The red box's front is at z = 7, 19 ahead of the camera in z, so it lies well past the end
    // of the fog and should keep nothing of its own colour.
    rs.fogEndDistance = 5;
    renderer.Render();
    Image fogged = renderer.ReadScreen();
    Dump(fogged, Tag("fog"));
    int n = 0;
    Centroid(fogged, IsRed, n);
    EXPECT_EQ(n, 0);
    EXPECT_TRUE(Near(fogged.AtScreen(120, 150), {255, 255, 255}, 3));
}

TEST_P(GlRender, ParticlesAndTransparentThingsDraw) {
    StreetScene scene;
    scene.red->SetActive(false);
    Renderer renderer(scene.world, {});
    renderer.SetScreenTarget(Texture::RenderTarget(240, 400));
    auto* ps = scene.world.CreateObject("Sparks")->AddComponent<ParticleSystem>();
    ps->transform().SetPosition({0, 1.5f, 6});
    ps->startColor = {1, 1, 0};
    ps->startSize = 1.2f;
    ps->startSpeed = 0;
    ps->shape = ParticleShape::Point;
    ps->rateOverTime = 0;
    ps->bursts = {{0, 30}};
    ps->material = Materials::Particle("dot", BlendMode::Alpha);
    ps->Play();
    auto* shadow = scene.world.CreateObject("Shadow");
    shadow->transform().SetPosition({5, 0.02f, 6});
    shadow->transform().SetLocalScale({3, 1, 3});
    auto* sr = shadow->AddComponent<MeshRenderer>();
    sr->mesh = Primitives::Shared(Primitives::Plane());
    sr->material = Materials::BlobShadow(0.8f);
    scene.world.Advance(0.05f);
    RenderStats stats = renderer.Render();
    EXPECT_EQ(stats.particles, 30);
    Image img = renderer.ReadScreen();
    Dump(img, Tag("particles"));
    Vector3 at = scene.camera->WorldToScreenPoint({0, 1.5f, 6});
    Color32 c = img.AtScreen(static_cast<int>(at.x), static_cast<int>(at.y));
    EXPECT_TRUE(c.r > 200 && c.g > 200 && c.b < 120)
        << "yellow sparks: " << int(c.r) << "," << int(c.g) << "," << int(c.b);
    Vector3 ground{5, 0, 6};
    Vector3 s = scene.camera->WorldToScreenPoint(
        ground + scene.curve->Offset(ground, scene.camera->transform().Position()));
    Color32 dark = img.AtScreen(static_cast<int>(s.x), static_cast<int>(s.y));
    Color32 lit = img.AtScreen(static_cast<int>(s.x), static_cast<int>(s.y) + 20);
    EXPECT_LT(dark.r + 40, lit.r) << "the blob shadow darkens the track";
}

TEST_P(GlRender, ChangedMeshesTexturesAndTargetsShowOnTheNextFrame) {
    World world;
    Renderer renderer(world, {});
    TexturePtr screen = Texture::RenderTarget(64, 64);
    renderer.SetScreenTarget(screen);
    Camera* cam = AddCamera(world, {0, 0, -2}, {0, 0, 0});
    cam->clearFlags = CameraClear::SolidColor;
    cam->backgroundColor = {0, 0, 0};
    auto mesh = Primitives::Shared(Primitives::Quad({4, 4}, {1, 0, 0}));
    TexturePtr tex = Texture::FromImage(Image(2, 2, {255, 255, 255, 255}), TextureFilter::Nearest);
    auto* r = world.CreateObject("Quad")->AddComponent<MeshRenderer>();
    r->mesh = mesh;
    r->material = Materials::Unlit(Color::White(), tex);
    renderer.Render();
    EXPECT_EQ(renderer.ReadScreen().AtScreen(32, 32), (Color32{255, 0, 0, 255}));
    for (Color32& c : mesh->colors) c = {0, 255, 0, 255};
    mesh->MarkChanged();
    renderer.Render();
    EXPECT_EQ(renderer.ReadScreen().AtScreen(32, 32), (Color32{0, 255, 0, 255})) << "the mesh went up again";
    tex->SetImage(Image(2, 2, {0, 0, 255, 255}));
    renderer.Render();
    EXPECT_EQ(renderer.ReadScreen().AtScreen(32, 32), (Color32{0, 0, 0, 255}))
        << "green vertices times a blue picture";
    renderer.SetScreenSize(32, 16);
    renderer.Render();
    Image small = renderer.ReadScreen();
    EXPECT_EQ(small.width, 32);
    EXPECT_EQ(small.height, 16);
    // Thousands of copies of one mesh still draw in a few instanced batches.
    auto box = Primitives::Shared(Primitives::Box({0.01f, 0.01f, 0.01f}));
    auto mat = Materials::Unlit();
    for (int i = 0; i < 5000; ++i)
        AddBox(world, {(i % 100) * 0.02f - 1, (i / 100) * 0.02f - 0.5f, 2}, {1, 1, 1}, box, mat);
    RenderStats st = renderer.Render();
    EXPECT_EQ(st.instances, 5001);
    EXPECT_LE(st.drawCalls, 4);
}

TEST_P(GlRender, ChangedRowsOfAPictureAloneGoUpAndDrawAsTheWholePicture) {
    World world;
    Renderer renderer(world, {});
    renderer.SetScreenTarget(Texture::RenderTarget(64, 64));
    Camera* cam = AddCamera(world, {0, 0, -2}, {0, 0, 0});
    cam->clearFlags = CameraClear::SolidColor;
    auto* r = world.CreateObject("Quad")->AddComponent<MeshRenderer>();
    r->mesh = Primitives::Shared(Primitives::Quad({4, 4}));
    TexturePtr tex = Texture::FromImage(Image(8, 8, {255, 255, 255, 255}), TextureFilter::Nearest);
    r->material = Materials::Unlit(Color::White(), tex);
    RenderStats first = renderer.Render();
    EXPECT_EQ(first.textureUploads, 1);
    EXPECT_EQ(first.meshUploads, 1);

    // Two boxes changed between frames, away from the picture's corners and edges.
    Image after = tex->image();
    for (int y = 2; y < 4; ++y)
        for (int x = 1; x < 4; ++x) after.Set(x, y, {255, 0, 0, 255});
    for (int x = 5; x < 7; ++x) after.Set(x, 6, {0, 0, 255, 255});
    tex->UpdateRegion(after, {1, 2, 3, 2});
    tex->UpdateRegion(after, {5, 6, 2, 1});
    RenderStats second = renderer.Render();
    EXPECT_EQ(second.textureUploads, 1);
    EXPECT_EQ(second.uploadBytes, 6 * 5 * 4) << "the rows and columns of both boxes, not the whole picture";
    Image inParts = renderer.ReadScreen();
    Dump(inParts, Tag("picture_in_parts"));

    tex->SetImage(after);
    EXPECT_EQ(renderer.Render().uploadBytes, 8 * 8 * 4);
    Image whole = renderer.ReadScreen();
    int red = 0, blue = 0;
    for (int y = 0; y < whole.height; ++y)
        for (int x = 0; x < whole.width; ++x) {
            red += IsRed(whole.At(x, y));
            blue += IsBlue(whole.At(x, y));
        }
    EXPECT_GT(red, 0);
    EXPECT_GT(blue, 0);
    EXPECT_EQ(inParts.rgba, whole.rgba) << "the picture sent in parts draws as the whole one";
}

// Each test above runs twice, with false for desktop GL and true for GLES; the function gives the
// two runs readable names.
INSTANTIATE_TEST_SUITE_P(Contexts, GlRender, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "GLES3" : "GL33"; });
