// Models: every shipped model file loads and builds; characters stand on the shared skeleton; copies share
// meshes; malformed data is refused with a reason and never crashes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>

#include <nlohmann/json.hpp>

#include "platform/log/log.h"
#include "platform/render/render.h"

using namespace engine;

namespace {

// The path starts from QUINDLE_SOURCE_DIR when the environment has it. Without it the path is
// relative, so the tests find the models only when started from the source root.
std::string ModelsDir() {
    const char* src = std::getenv("QUINDLE_SOURCE_DIR");
    return std::string(src ? src : ".") + "/content/models";
}

// Counts mesh renderers and nothing else. An effect made purely of particle systems gives 0 here,
// which is why the loading test also looks for those.
int CountRenderers(GameObject& root) {
    std::vector<MeshRenderer*> rs;
    root.GetComponentsInChildren(rs, true);
    return static_cast<int>(rs.size());
}

/// World-space bounds of every renderer under `root`.
Bounds TreeBounds(GameObject& root) {
    std::vector<MeshRenderer*> rs;
    root.GetComponentsInChildren(rs, true);
    // The box starts inside out, so the first vertex replaces both corners whatever its sign. A
    // tree without vertices keeps that state and comes back with extents of -1e30, so pass a tree
    // that has at least one mesh.
    Vector3 lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
    for (MeshRenderer* r : rs) {
        // Vertices are moved to world space one by one, not the corners of a local box, which
        // keeps the result tight when a part is turned. Each renderer must have its mesh set by
        // now, since it is read without a check.
        const Matrix4x4& m = r->transform().LocalToWorldMatrix();
        for (const Vector3& p : r->mesh->positions) {
            Vector3 w = m.MultiplyPoint(p);
            lo = {std::min(lo.x, w.x), std::min(lo.y, w.y), std::min(lo.z, w.z)};
            hi = {std::max(hi.x, w.x), std::max(hi.y, w.y), std::max(hi.z, w.z)};
        }
    }
    // Bounds takes a centre and half sizes: corners at 0 and 2 give centre 1 and extents 1. That
    // is why the tests double the extents when they compare widths and heights.
    return {(lo + hi) * 0.5f, (hi - lo) * 0.5f};
}

// The order of the members matters, because they are initialised from top to bottom. The log
// capture is already running when `count` loads the directory, so complaints about the files land
// in `log`; with `count` first, loading would use members that do not exist yet.
struct Shipped {
    ModelLibrary library;
    LogCapture log;
    // The load happens in this initialiser, so declaring a Shipped is all a test needs to have the
    // library filled.
    int count = library.LoadDirectory(ModelsDir());
};

}  // namespace

TEST(Models, EveryShippedModelLoadsAndBuilds) {
    Shipped s;
    EXPECT_EQ(s.log.Count("models:"), 0) << s.log.Text();
    std::vector<std::string> expected = {"humanoid_body",
                                         "chaser",
                                         "blob_shadow",
                                         "coin",
                                         "key",
                                         "sneaker",
                                         "magnet",
                                         "jetpack",
                                         "trampoline",
                                         "xpoint",
                                         "hoverboard_item",
                                         "score_booster",
                                         "head_start",
                                         "mystery_box",
                                         "hoverbike",
                                         "balloon",
                                         "mission_item",
                                         "challenge_letter",
                                         "barrier_low",
                                         "barrier_high",
                                         "barrier_block",
                                         "barrier_slow",
                                         "ramp",
                                         "train_red",
                                         "train_blue",
                                         "train_green",
                                         "train_moving",
                                         "track_tile",
                                         "pavement_left",
                                         "pavement_right",
                                         "tunnel",
                                         "bonus_tile",
                                         "street_lamp",
                                         "tree",
                                         "traffic_light",
                                         "backdrop_city",
                                         "fx_coin_sparkle",
                                         "fx_pickup_burst",
                                         "fx_speed_lines",
                                         "fx_revive",
                                         "fx_board_crash"};
    for (int i = 1; i <= 7; ++i) expected.push_back("hero_00" + std::to_string(i));
    for (int i = 1; i <= 10; ++i) expected.push_back(i < 10 ? "board_00" + std::to_string(i) : "board_010");
    for (int i = 1; i <= 8; ++i) expected.push_back("building_" + std::to_string(i));
    for (const std::string& name : expected) EXPECT_TRUE(s.library.Has(name)) << name;

    World world;
    for (const std::string& name : s.library.Names()) {
        SCOPED_TRACE(name);
        GameObject* o = s.library.Instantiate(world, name);
        ASSERT_NE(o, nullptr);
        std::vector<ParticleSystem*> ps;
        o->GetComponentsInChildren(ps, true);
        EXPECT_TRUE(CountRenderers(*o) > 0 || !ps.empty()) << "draws something";
        auto b = s.library.ModelBounds(name);
        ASSERT_TRUE(b);
        EXPECT_TRUE(std::isfinite(b->extents.x) && b->extents.x < 600 && b->extents.y < 100) << "a sane size";
    }
    EXPECT_EQ(s.log.Count("models:"), 0) << s.log.Text();
}

TEST(Models, CharactersStandOnTheSharedSkeleton) {
    Shipped s;
    World world;
    std::vector<std::string> characters = {"chaser"};
    for (int i = 1; i <= 7; ++i) characters.push_back("hero_00" + std::to_string(i));
    for (const std::string& name : characters) {
        SCOPED_TRACE(name);
        GameObject* root = s.library.Instantiate(world, name);
        ASSERT_NE(root, nullptr);
        for (const std::string& bone : ModelLibrary::HumanoidBones())
            EXPECT_NE(root->transform().FindDeep(bone), nullptr) << bone;
        EXPECT_EQ(root->transform().FindDeep("HandR")->Parent()->gameObject()->name, "LowerArmR");
        Bounds b = TreeBounds(*root);
        EXPECT_NEAR(b.center.y - b.extents.y, 0, 0.05f) << "feet on the ground";
        EXPECT_GT(b.extents.y * 2, 1.85f);
        EXPECT_LT(b.extents.y * 2, 2.5f);
        EXPECT_LT(b.extents.x * 2, 1.2f);
    }
    // Turning a bone by name moves the parts on it: a positive x angle swings the left leg back.
    GameObject* hero = s.library.Instantiate(world, "hero_001");
    Transform* leg = hero->transform().FindDeep("UpperLegL");
    GameObject* foot = hero->transform().FindDeep("FootL")->gameObject();
    float before = TreeBounds(*foot).center.z;
    leg->SetLocalEulerAngles({40, 0, 0});
    EXPECT_LT(TreeBounds(*foot).center.z, before - 0.3f);
}

// Ties two descriptions of one skeleton together, the bone file and the one the library builds.
// Changing a bone in one of them alone makes this test fail.
TEST(Models, SkeletonMatchesTheOneTheClipsAreMadeFor) {
    const char* src = std::getenv("QUINDLE_SOURCE_DIR");
    std::ifstream in(std::string(src ? src : ".") + "/content/characters/skeleton.json");
    if (!in) GTEST_SKIP() << "no content/characters/skeleton.json";
    // The last argument turns exceptions off: broken JSON yields a discarded value, which is no
    // object and so fails the next line as an ordinary assertion.
    nlohmann::json doc = nlohmann::json::parse(in, nullptr, false);
    // The order of the two tests matters, since asking a value that is no object for a key throws.
    // On an object that is not const, a missing "bones" is added as null, which is_array() turns
    // down.
    ASSERT_TRUE(doc.is_object() && doc["bones"].is_array());
    Shipped s;
    World world;
    GameObject* hero = s.library.Instantiate(world, "hero_003");
    ASSERT_NE(hero, nullptr);
    // The loop below shows that the hero has each bone of the file. The equal count catches the
    // opposite case, a bone the library has and the file lacks.
    EXPECT_EQ(doc["bones"].size(), ModelLibrary::HumanoidBones().size());
    for (const auto& bone : doc["bones"]) {
        std::string name = bone["name"], parent = bone["parent"];
        SCOPED_TRACE(name);
        Transform* t = hero->transform().FindDeep(name);
        ASSERT_NE(t, nullptr);
        // An empty parent marks a bone that hangs directly from the model's own object, so the
        // expected name is then the hero's.
        EXPECT_EQ(t->Parent()->gameObject()->name, parent.empty() ? hero->name : parent);
        // Positions are compared relative to the parent, so one wrong offset is reported for its
        // own bone and not again for those below it.
        Vector3 p = t->LocalPosition();
        EXPECT_NEAR(p.x, bone["position"][0].get<float>(), 1e-5f);
        EXPECT_NEAR(p.y, bone["position"][1].get<float>(), 1e-5f);
        EXPECT_NEAR(p.z, bone["position"][2].get<float>(), 1e-5f);
    }
}

TEST(Models, CopiesShareMeshesAndDrawInstanced) {
    Shipped s;
    World world;
    Renderer renderer(world, {RenderBackend::Null});
    auto* cam = world.CreateObject("Camera")->AddComponent<Camera>();
    cam->transform().SetPosition({0, 3, -12});
    for (int i = 0; i < 50; ++i)
        s.library.Instantiate(world, "coin")->transform().SetPosition({(i % 5 - 2) * 2.0f, 1, i * 1.5f});
    GameObject* a = world.Find("coin");
    ASSERT_NE(a, nullptr);
    RenderStats st = renderer.Render();
    EXPECT_EQ(st.drawCalls, 1) << "fifty coins, one draw";
    EXPECT_GE(st.instances, 40);
    // Looks that match share one material across models; the backdrop's named look has its own.
    GameObject* key = s.library.Instantiate(world, "key");
    EXPECT_EQ(a->GetComponent<MeshRenderer>()->material, key->GetComponent<MeshRenderer>()->material);
    GameObject* city = s.library.Instantiate(world, "backdrop_city");
    MaterialPtr bg = s.library.NamedMaterial("BGFakeCity");
    ASSERT_NE(bg, nullptr);
    EXPECT_EQ(city->GetComponent<MeshRenderer>()->material, bg);
    EXPECT_FALSE(bg->fog);
    EXPECT_FALSE(bg->curved);
    EXPECT_TRUE(bg->isTransparent());
    // Named children are separate objects with their own renderer (the game swaps the lamp's material).
    GameObject* light = s.library.Instantiate(world, "traffic_light");
    Transform* lamp = light->transform().Find("Lamp");
    ASSERT_NE(lamp, nullptr);
    EXPECT_NE(lamp->gameObject()->GetComponent<MeshRenderer>(), nullptr);
    // Effects wait to be played; playing starts every child.
    GameObject* burst = s.library.Instantiate(world, "fx_pickup_burst");
    std::vector<ParticleSystem*> systems;
    burst->GetComponentsInChildren(systems);
    ASSERT_EQ(systems.size(), 2u);
    for (ParticleSystem* p : systems) {
        EXPECT_FALSE(p->IsPlaying());
        p->Play();
        p->Simulate(0.05f);
        EXPECT_GT(p->ParticleCount(), 0);
    }
}

TEST(Models, FittedModelsFillTheirObjectsBox) {
    // The track's objects are unit cubes scaled to their size: a fitted model fills that box in world units.
    Shipped s;
    World world;
    auto object = [&](Vector3 at, Vector3 size) {
        GameObject* o = world.CreateObject("Prim");
        o->transform().SetPosition(at);
        o->transform().SetLocalScale(size);
        return o;
    };
    struct Case {
        const char* model;
        Vector3 size;
        float tolerance;  // parts may stand out a little (lamps, rails on top)
    };
    const Case cases[] = {{"road", {15, 1, 60}, 0.05f},
                          {"office", {10, 24, 16}, 0.8f},
                          {"container", {4.2f, 5, 12}, 0.1f},
                          {"kerb_wall", {1, 3, 80}, 0.15f},
                          {"no_such_model", {2, 3, 4}, 0.001f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        GameObject* o = object({5, 1, 100}, c.size);
        GameObject* look = s.library.BuildFitted(*o, c.model, c.size, Color(0.2f, 0.4f, 0.6f));
        ASSERT_NE(look, nullptr);
        Bounds b = TreeBounds(*o);
        EXPECT_NEAR(b.center.x, 5, c.tolerance);
        EXPECT_NEAR(b.center.z, 100, c.tolerance);
        EXPECT_NEAR(b.extents.x * 2, c.size.x, c.tolerance * 2);
        EXPECT_NEAR(b.extents.z * 2, c.size.z, c.tolerance * 2);
        EXPECT_NEAR(b.extents.y * 2, c.size.y, c.tolerance * 2 + 0.2f);
    }
    // A long road is laid again every 20 units: three copies of one shared mesh.
    GameObject* road = object({}, {15, 1, 60});
    GameObject* look = s.library.BuildFitted(*road, "road", {15, 1, 60}, Color(0.25f, 0.25f, 0.28f));
    ASSERT_EQ(look->transform().ChildCount(), 3);
    auto meshOf = [](Transform* t) { return t->gameObject()->GetComponent<MeshRenderer>()->mesh; };
    EXPECT_EQ(meshOf(look->transform().GetChild(0)), meshOf(look->transform().GetChild(2)));
    // The data's colour fills "$color": equal colours share a mesh, other colours get their own.
    auto containerMesh = [&](Color c) {
        GameObject* o = object({}, {4.2f, 5, 12});
        return meshOf(s.library.BuildFitted(*o, "container", {4.2f, 5, 12}, c)->transform().GetChild(0));
    };
    MeshPtr orange = containerMesh({0.75f, 0.35f, 0.16f}), again = containerMesh({0.75f, 0.35f, 0.16f}),
            green = containerMesh({0.16f, 0.54f, 0.35f});
    EXPECT_EQ(orange, again);
    EXPECT_NE(orange, green);
    EXPECT_EQ(orange->colors[0], Color32::From({0.75f, 0.35f, 0.16f}));
    // A model without "$color" ignores the colour and keeps sharing its mesh.
    GameObject* a = object({}, {1.2f, 1.2f, 1.2f});
    GameObject* b2 = object({}, {1.2f, 1.2f, 1.2f});
    EXPECT_EQ(meshOf(s.library.BuildFitted(*a, "item_key", {1.2f, 1.2f, 1.2f}, Color(1, 0, 0))
                         ->transform()
                         .GetChild(0)),
              meshOf(s.library.BuildFitted(*b2, "item_key", {1.2f, 1.2f, 1.2f}, Color(0, 1, 0))
                         ->transform()
                         .GetChild(0)));
    // Unknown wedges are drawn as wedges.
    GameObject* w = object({}, {4, 2, 6});
    GameObject* wl = s.library.BuildFitted(*w, "no_such_ramp", {4, 2, 6}, Color::White(), true);
    EXPECT_EQ(meshOf(wl->transform().GetChild(0))->TriangleCount(), 8);
    // Every model the track's data names exists.
    for (const char* name : {"ballast",
                             "bar_high",
                             "bonus_tile",
                             "bus",
                             "cloud",
                             "concrete_block",
                             "container",
                             "crane",
                             "crane_beam",
                             "crate_row",
                             "fence_low",
                             "forklift",
                             "gate_frame",
                             "headlight",
                             "hedge",
                             "kerb_wall",
                             "lamp_post",
                             "office",
                             "post",
                             "quay",
                             "quay_edge",
                             "rail_gold",
                             "ramp_steel",
                             "ramp_wood",
                             "road",
                             "roadworks",
                             "sawhorse",
                             "shed",
                             "ship",
                             "shop",
                             "sign_overhead",
                             "signal_box",
                             "tower",
                             "train_car",
                             "train_engine",
                             "truck",
                             "tunnel_roof",
                             "warehouse",
                             "yard_fence",
                             "coin",
                             "item_key",
                             "item_sneaker",
                             "item_magnet",
                             "item_jetpack",
                             "item_trampoline",
                             "item_xpoint",
                             "item_hoverboard",
                             "item_scoreBooster",
                             "item_headStart",
                             "item_mysteryBox",
                             "item_hoverbike",
                             "item_balloon"})
        EXPECT_TRUE(s.library.Has(name)) << name;
}

TEST(Models, MalformedDataIsRefusedWithAReason) {
    struct Case {
        const char* what;
        const char* json;
        const char* reason;
    };
    const Case cases[] = {
        {"not json", "{ models: ", "not a JSON object"},
        {"unknown shape", R"({"models": {"m": {"parts": [{"shape": "teapot"}]}}})", "unknown shape"},
        {"size not numbers", R"({"models": {"m": {"parts": [{"shape": "box", "size": [1, "two", 3]}]}}})",
         "three numbers"},
        {"bad colour", R"({"models": {"m": {"parts": [{"shape": "box", "color": "#12"}]}}})",
         "is not a colour"},
        {"unknown look", R"({"models": {"m": {"parts": [{"look": "shiny"}]}}})", "unknown look"},
        {"bad particles", R"({"models": {"m": {"particles": {"shape": "donut"}}}})",
         "unknown particle shape"},
        {"child without name", R"({"models": {"m": {"children": [{"parts": []}]}}})", "no name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ModelLibrary lib;
        LogCapture log;
        std::string error;
        bool ok = lib.LoadText(c.json, "case", &error);
        World world;
        // Particle settings are checked when a model is built.
        if (ok && lib.Has("m")) {
            lib.Instantiate(world, "m");
            error = log.Text();
        }
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
    // Problems found while building (a loop of nested models, an unknown bone or base) are logged; the
    // model builds without the bad parts.
    ModelLibrary lib;
    LogCapture log;
    ASSERT_TRUE(lib.LoadText(R"({"models": {
        "a": {"parts": [{"model": "b"}, {"shape": "box"}]},
        "b": {"parts": [{"model": "a"}]},
        "arm": {"skeleton": "humanoid", "parts": [{"shape": "box", "bone": "Tail"}, {"shape": "box", "bone": "Head"}]},
        "orphan": {"base": "nothing", "parts": [{"shape": "sphere", "color": "$missing"}]},
        "fine": {"parts": [{"shape": "box", "size": 2}]}}})"));
    World world;
    for (const char* name : {"a", "arm", "orphan", "fine"})
        EXPECT_NE(lib.Instantiate(world, name), nullptr) << name;
    EXPECT_GE(log.Count("nested too deep"), 1);
    EXPECT_EQ(log.Count("unknown bone 'Tail'"), 1);
    EXPECT_EQ(log.Count("unknown base"), 1);
    EXPECT_EQ(log.Count("no colour for slot"), 1);
    EXPECT_EQ(lib.Instantiate(world, "missing"), nullptr);
    EXPECT_NEAR(lib.ModelBounds("fine")->extents.x, 1, 1e-4f);
}
