// Small helpers shared by the animation tests: a world with an AnimationSystem, clips built in code, a
// component that records calls by name and one with animatable properties.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/anim/anim.h"

namespace animtest {

using namespace engine;

/// Records the calls it receives by name, with the world's unscaled time.
class Receiver : public Behaviour<Receiver> {
public:
    struct Call {
        std::string method;
        MethodArg arg;
        double unscaledTime;
    };
    std::vector<Call> calls;
    bool deactivateOnPing = false;

    void Ping() { Record("Ping", {}); }
    void Start2() { Record("Start2", {}); }
    void Count(int n) { Record("Count", n); }
    void Say(const std::string& s) { Record("Say", s); }
    void Off() {
        Record("Off", {});
        gameObject()->SetActive(false);
    }
    int CountOf(std::string_view method) const {
        int n = 0;
        for (const Call& c : calls) n += c.method == method;
        return n;
    }
    static void RegisterMethods(MethodList<Receiver>& m) {
        m.Add<&Receiver::Ping>("Ping")
            .Add<&Receiver::Start2>("Start2")
            .Add<&Receiver::Count>("Count")
            .Add<&Receiver::Say>("Say")
            .Add<&Receiver::Off>("Off");
    }

private:
    void Record(std::string method, MethodArg arg) {
        calls.push_back({std::move(method), std::move(arg), world().time().unscaledTime});
    }
};

/// Stands in for a UI element: takes "alpha" and "anchoredPosition.x".
class FakeGraphic : public Behaviour<FakeGraphic> {
public:
    float alpha = 1;
    float anchoredX = 0;
    int writes = 0;
    bool SetAnimatedFloat(std::string_view property, float value) override {
        if (property == "alpha")
            alpha = value;
        else if (property == "anchoredPosition.x")
            anchoredX = value;
        else
            return false;
        ++writes;
        return true;
    }
};

/// A clip with one linear curve.
inline std::shared_ptr<AnimationClip> LinearClip(std::string name, std::string path, std::string property,
                                                 std::vector<std::pair<float, float>> keys,
                                                 WrapMode wrap = WrapMode::Once) {
    auto clip = std::make_shared<AnimationClip>(std::move(name));
    std::vector<Keyframe> k;
    for (auto [t, v] : keys) k.push_back({t, v, 0, 0});
    clip->AddCurve(std::move(path), std::move(property), AnimationCurve(std::move(k)));
    clip->SetWrapMode(wrap);
    return clip;
}

/// A world stepped at 1/60 s with (by default) an AnimationSystem.
class AnimWorld : public ::testing::Test {
protected:
    World world;
    std::unique_ptr<AnimationSystem> system = std::make_unique<AnimationSystem>(world);

    // The clock gives a frame its scaled time from the frame's first fixed step on (a frame without one
    // reports the previous frame's): one frame first, so that the tests' frames all report their time.
    AnimWorld() { world.Step(1.0f / 60.0f); }

    void Run(float seconds, float frame = 1.0f / 60.0f) { world.Advance(seconds, frame); }
    void TearDown() override { system.reset(); }  // before the world
};

}  // namespace animtest
