// Costs of animation: one frame of N running characters (10 bones, 30 Hermite curves each, with cross-fades
// and events), one frame of N animators writing UI properties, and reading a file of clips.
//
//   cmake --build <build> --target platform_anim_bench && <build>/tests/platform/anim/platform_anim_bench
#include <benchmark/benchmark.h>

#include <string>

#include "platform/anim/anim.h"

using namespace engine;

namespace {

const char* const kBones[] = {"Hips",  "Spine", "Head", "ArmL", "ArmR",
                              "HandL", "HandR", "LegL", "LegR", "FootL"};

class Counter : public Behaviour<Counter> {
public:
    int calls = 0;
    void Step() { ++calls; }
    // Events find their method by name, so this string has to match the one BoneClip passes to
    // AddEvent.
    static void RegisterMethods(MethodList<Counter>& m) { m.Add<&Counter::Step>("Step"); }
};

class Graphic : public Behaviour<Graphic> {
public:
    float alpha = 1, x = 0;
    bool SetAnimatedFloat(std::string_view property, float value) override {
        if (property == "alpha")
            alpha = value;
        else if (property == "anchoredPosition.x")
            x = value;
        else
            return false;
        return true;
    }
};

std::shared_ptr<AnimationClip> BoneClip(const char* name, float amplitude) {
    auto clip = std::make_shared<AnimationClip>(name);
    clip->SetWrapMode(WrapMode::Loop);
    for (const char* bone : kBones)
        for (const char* prop : {"localEulerAngles.x", "localEulerAngles.z", "localPosition.y"}) {
            AnimationCurve c({{0, 0}, {0.33f, amplitude}, {0.66f, -amplitude}, {1, 0}},
                             Interpolation::Hermite);
            c.SetAutoTangents();
            clip->AddCurve(bone, prop, c);
        }
    clip->AddEvent(0.25f, "Step");
    clip->AddEvent(0.75f, "Step");
    return clip;
}

void BM_CharactersFrame(benchmark::State& state) {
    World world;
    AnimationSystem system(world);
    auto run = BoneClip("run", 20), side = BoneClip("side", 35);
    std::vector<Animation*> players;
    for (int i = 0; i < state.range(0); ++i) {
        GameObject* hero = world.CreateObject("hero");
        Transform* parent = &hero->transform();
        for (const char* bone : kBones) parent = &world.CreateObject(bone, parent)->transform();
        hero->AddComponent<Counter>();
        auto* p = hero->AddComponent<Animation>();
        p->AddClip(run);
        p->AddClip(side);
        p->Play("run");
        players.push_back(p);
    }
    world.Step(1.0f / 60);
    world.Step(1.0f / 60);
    int frame = 0;
    for (auto _ : state) {
        if (++frame % 30 == 0)
            for (size_t i = 0; i < players.size(); ++i)
                players[i]->CrossFade(frame % 60 ? "side" : "run", 0.1f);
        system.PostUpdate(world);  // the frame's animation work alone
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.counters["curves/s"] = benchmark::Counter(
        static_cast<double>(state.iterations() * state.range(0) * 30), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CharactersFrame)->Arg(1)->Arg(20)->Arg(200);

void BM_AnimatorsFrame(benchmark::State& state) {
    AnimationLibrary library;
    // "Go" fades A into B over 0.2 s. B leaves by itself at exit time 2, counted in clip lengths:
    // two loops of the 1 s clip at speed 2, so about 60 frames.
    auto r = library.LoadText(R"json({
      "clips": [{"clip": "Pulse", "wrap": "loop", "curves": [
         {"path": "Panel", "property": "alpha", "interp": "hermite", "keys": [[0, 0], [0.5, 1], [1, 0]]},
         {"path": "Panel", "property": "anchoredPosition.x", "keys": [[0, 0], [1, 10]]},
         {"path": "Panel", "property": "localScale", "keys": [[0, 1, 1, 1], [0.5, 1.2, 1.2, 1], [1, 1, 1, 1]]}]}],
      "controllers": [{"controller": "Panel", "parameters": {"Go": "trigger"},
         "states": [{"name": "A", "clip": "Pulse", "transitions": [{"to": "B", "trigger": "Go", "duration": 0.2}]},
                    {"name": "B", "clip": "Pulse", "speed": 2, "transitions": [{"to": "A", "exitTime": 2}]}]}]})json");
    if (!r.ok) {
        state.SkipWithError(r.error.c_str());
        return;
    }
    World world;
    AnimationSystem system(world);
    std::vector<Animator*> animators;
    for (int i = 0; i < state.range(0); ++i) {
        GameObject* o = world.CreateObject("panel");
        // The curves name the path "Panel", so the Graphic has to be on this child and not on the
        // animator's own object.
        world.CreateObject("Panel", &o->transform())->AddComponent<Graphic>();
        auto* a = o->AddComponent<Animator>();
        a->SetController(library.FindController("Panel"));
        animators.push_back(a);
    }
    world.Step(1.0f / 60);
    world.Step(1.0f / 60);
    int frame = 0;
    for (auto _ : state) {
        // 90 frames leave B its 60 or so to return to A, so each "Go" finds the state that has a
        // transition for it.
        if (++frame % 90 == 0)
            for (Animator* a : animators) a->SetTrigger("Go");
        system.PostUpdate(world);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_AnimatorsFrame)->Arg(1)->Arg(100);

void BM_LoadClips(benchmark::State& state) {
    std::string text = "{\"clips\": [";
    for (int c = 0; c < 100; ++c) {
        if (c) text += ",";
        text += "{\"clip\": \"C" + std::to_string(c) + "\", \"wrap\": \"loop\", \"curves\": [";
        for (int b = 0; b < 10; ++b) {
            if (b) text += ",";
            text += "{\"path\": \"Bone" + std::to_string(b) +
                    "\", \"property\": \"localEulerAngles\", \"interp\": \"hermite\", \"keys\": "
                    "[[0, 0, 0, 0], [0.25, 10, 5, 0], [0.5, 0, 0, 0], [0.75, -10, -5, 0], [1, 0, 0, 0]]}";
        }
        text += "], \"events\": [{\"time\": 0.5, \"method\": \"Step\"}]}";
    }
    text += "]}";
    for (auto _ : state) {
        AnimationLibrary library;
        auto r = library.LoadText(text, "bench");
        benchmark::DoNotOptimize(r.clips);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
    state.counters["clips/s"] =
        benchmark::Counter(static_cast<double>(state.iterations() * 100), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LoadClips);

}  // namespace

BENCHMARK_MAIN();
