// The clip and controller library: what a data file turns into, and clear errors with nothing lost for
// bad files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>

#include "platform/anim/anim.h"
#include "platform/log/log.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

// Checks how AnimationLibrary turns JSON text, single files and whole folders into clips and
// controllers. The tests load data, read the result record (ok, error and the counts of what was
// added), then look the clips and controllers up by name and inspect them. Bad input has to show
// up in the error text and in the log, while what was loaded earlier stays findable. Controllers
// refer to clips by name, so a clip has to be in the library before the controller that plays it
// is resolved. The folder test writes its files into a directory that exists as long as its
// TempFolder object, so that object must outlive the loads.
class TempFolder {
public:
    // The process id keeps test processes running at the same time apart, and the counter keeps
    // objects within one process apart. Without both, one test could read or delete the files of
    // another.
    TempFolder() {
        static std::atomic<int> counter{0};
        path_ = fs::temp_directory_path() /
                ("quindle-anim-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        fs::create_directories(path_);
    }
    // The error_code overload of remove_all reports failure through ec instead of throwing. An
    // exception leaving a destructor would end the whole test run, so a folder that can't be
    // deleted is simply left behind.
    ~TempFolder() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    // Takes a name relative to the folder, which may contain subfolders: "sub/z_clips.json" first
    // creates "sub". Returns the full path of the written file.
    std::string Write(const std::string& name, const std::string& text) const {
        fs::path p = path_ / name;
        fs::create_directories(p.parent_path());
        // The stream is a temporary, so it is flushed and closed at the end of this statement and
        // the file is complete before the path is returned. Binary mode keeps line ends as given.
        std::ofstream(p, std::ios::binary) << text;
        return p.string();
    }
    std::string path() const { return path_.string(); }

private:
    fs::path path_;
};

TEST(AnimationLibraryTest, ReadsClipsAndControllers) {
    AnimationLibrary library;
    auto r = library.LoadText(R"json({
      "clips": [
        {"clip": "Jump", "length": 1.5, "wrap": "clampForever",
         "curves": [
           {"path": "Body/Arm", "property": "localEulerAngles", "interp": "hermite",
            "keys": [[0, 0, 0, 0], [0.5, 10, 20, 30], [1, 0, 0, 0]]},
           {"property": "alpha", "interp": "hermite", "keys": [[0, 0, 0, 2], [1, 1, 0, 0]]},
           {"path": "Board", "property": "localScale.y", "interp": "step", "keys": [[0, 1], [0.25, 2]]}
         ],
         "events": [{"time": 1.2, "method": "Land", "arg": [1, 2, 3]}, {"time": 0.1, "method": "TakeOff", "arg": 2},
                    {"time": 0.1, "method": "Say", "arg": "hop"}, {"time": 0.3, "method": "Rate", "arg": 0.5},
                    {"time": 0.4, "method": "Flag", "arg": true}, {"time": 0.5, "method": "Plain"}]},
        {"clip": "Idle", "wrap": "loop", "curves": [{"property": "localPosition.y", "keys": [[0, 0], [2, 0]]}]}
      ],
      "controllers": [
        {"controller": "Hero", "unscaledTime": false, "entry": "Idle",
         "parameters": {"Go": "trigger", "Fast": false, "Speed": 1.5, "Lives": "int", "Rate": "float", "On": "bool"},
         "states": [
           {"name": "Jump", "clip": "Jump", "speed": 2, "speedParameter": "Speed", "loop": true, "unscaledTime": true,
            "events": [{"time": 0.2, "method": "Mid"}],
            "transitions": [{"to": "Idle", "exitTime": 0.9, "duration": 0.25, "offset": 0.5}]},
           {"name": "Idle", "clip": "Idle",
            "transitions": [{"to": "Jump", "trigger": "Go", "when": [["Fast", false], ["Lives", ">", 0], ["On"]]}]}
         ],
         "anyState": [{"to": "Idle", "when": [["Speed", "!=", 3]], "toSelf": true}]}
      ]
    })json",
                              "hero.json");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.clips, 2);
    EXPECT_EQ(r.controllers, 1);

    auto jump = library.FindClip("Jump");
    ASSERT_NE(jump, nullptr);
    EXPECT_FLOAT_EQ(jump->length(), 1.5f);
    EXPECT_EQ(jump->wrapMode(), WrapMode::ClampForever);
    ASSERT_EQ(jump->curves().size(), 5u);  // the vector shorthand gives three curves
    EXPECT_EQ(jump->curves()[1].path, "Body/Arm");
    EXPECT_EQ(jump->curves()[1].property, "localEulerAngles.y");
    EXPECT_FLOAT_EQ(jump->curves()[2].curve.Evaluate(0.5f), 30);
    EXPECT_FLOAT_EQ(jump->curves()[0].curve.keys()[1].outTangent, 0);  // automatic: flat at the peak
    EXPECT_NEAR(jump->curves()[3].curve.Evaluate(0.5f), 0.5f + 0.125f * 2, 1e-5f);  // given tangents
    EXPECT_FLOAT_EQ(jump->curves()[4].curve.Evaluate(0.2f), 1);                     // step
    const auto& ev = jump->events();
    ASSERT_EQ(ev.size(), 6u);
    EXPECT_EQ(ev[0].method, "TakeOff");  // in time order, ties kept in file order
    EXPECT_EQ(std::get<int>(ev[0].arg), 2);
    EXPECT_EQ(std::get<std::string>(ev[1].arg), "hop");
    EXPECT_FLOAT_EQ(std::get<float>(ev[2].arg), 0.5f);
    EXPECT_TRUE(std::get<bool>(ev[3].arg));
    EXPECT_TRUE(std::holds_alternative<std::monostate>(ev[4].arg));
    EXPECT_EQ(std::get<Vector3>(ev[5].arg), (Vector3{1, 2, 3}));
    EXPECT_FLOAT_EQ(library.FindClip("Idle")->length(), 2);  // from the last key

    auto hero = library.FindController("Hero");
    ASSERT_NE(hero, nullptr);
    EXPECT_EQ(hero->entryState, 1);
    ASSERT_EQ(hero->parameters.size(), 6u);
    const AnimatorParameter& speed = hero->parameters[static_cast<size_t>(hero->FindParameter("Speed"))];
    EXPECT_EQ(speed.type, AnimatorParameterType::Float);
    EXPECT_FLOAT_EQ(speed.defaultValue, 1.5f);
    EXPECT_EQ(hero->parameters[static_cast<size_t>(hero->FindParameter("Lives"))].type,
              AnimatorParameterType::Int);
    const AnimatorStateDef& s = hero->states[0];
    EXPECT_EQ(s.clip, jump);
    EXPECT_FLOAT_EQ(s.speed, 2);
    EXPECT_EQ(s.speedParameter, hero->FindParameter("Speed"));
    EXPECT_TRUE(s.loop);
    EXPECT_TRUE(s.unscaledTime);
    ASSERT_EQ(s.events.size(), 1u);
    const AnimatorTransition& back = s.transitions[0];
    EXPECT_EQ(back.destination, 1);
    EXPECT_TRUE(back.hasExitTime);
    EXPECT_FLOAT_EQ(back.exitTime, 0.9f);
    EXPECT_FLOAT_EQ(back.duration, 0.25f);
    EXPECT_FLOAT_EQ(back.offset, 0.5f);
    EXPECT_TRUE(hero->states[1].loop);  // from the clip's wrap mode
    const auto& conds = hero->states[1].transitions[0].conditions;
    ASSERT_EQ(conds.size(), 4u);
    EXPECT_EQ(conds[0].mode, ConditionMode::If);  // the trigger
    EXPECT_EQ(conds[1].mode, ConditionMode::IfNot);
    EXPECT_EQ(conds[2].mode, ConditionMode::Greater);
    EXPECT_EQ(conds[3].mode, ConditionMode::If);
    ASSERT_EQ(hero->anyStateTransitions.size(), 1u);
    EXPECT_EQ(hero->anyStateTransitions[0].conditions[0].mode, ConditionMode::NotEquals);
    EXPECT_TRUE(hero->anyStateTransitions[0].canTransitionToSelf);
}

TEST(AnimationLibraryTest, BadDataIsReportedClearlyAndAddsNothing) {
    const std::string okClip = R"("curves": [{"property": "localPosition.x", "keys": [[0, 0], [1, 1]]}])";
    std::string deep = std::string(100000, '[') + std::string(100000, ']');
    struct Case {
        std::string json;
        std::string error;
    } cases[] = {
        {"not json", "not valid JSON"},
        {"", "not valid JSON"},
        {"[1, 2]", "must hold a JSON object"},
        {"{}", "holds no"},
        {R"({"clips": {}})", "clips must be a list"},
        {R"({"clip": "A", "clips": []})", "a file holds one clip"},
        {R"({"clip": "A", "wrapMode": "loop"})", "bad.json: clip 'A': unknown field 'wrapMode'"},
        {R"({"clips": [{"clip": 7}]})", "clips[0]: clip must be a text"},
        {R"({"clip": ""})", "clip name must not be empty"},
        {R"({"clip": 3})", "clip must be a text"},
        {R"({"clip": "A", "wrap": "pingpong"})", "wrap must be once, loop or clampForever, not 'pingpong'"},
        {R"({"clip": "A", "curves": [{"keys": [[0, 0]]}]})", "curves[0]: needs property"},
        {R"({"clip": "A", "curves": [{"property": "x", "keys": []}]})",
         "keys must be a list of at least one key"},
        {R"({"clip": "A", "curves": [{"property": "x", "keys": [[0, 0], [0, 1]]}]})",
         "key times must increase (key 1 at 0)"},
        {R"({"clip": "A", "curves": [{"property": "x", "keys": [[-1, 0]]}]})", "key 0 has a negative time"},
        {R"({"clip": "A", "curves": [{"property": "x", "keys": [[0, "a"]]}]})",
         "key 0 holds something other"},
        {R"({"clip": "A", "curves": [{"property": "x", "keys": [[0, 1e300]]}]})",
         "key 0 holds something other"},
        {R"({"clip": "A", "curves": [{"property": "x", "keys": [[0, 1, 2]]}]})",
         "each key must be [time, value]"},
        {R"({"clip": "A", "curves": [{"property": "x", "keys": [[0, 1], [1, 1, 0, 0]]}]})",
         "key 1 must have 2"},
        {R"({"clip": "A", "curves": [{"property": "localScale", "keys": [[0, 1]]}]})",
         "each key must be [time, x, y, z]"},
        {R"({"clip": "A", "curves": [{"property": "x", "keys": [[0, 1, 0, 0]]}]})",
         "keys with tangents need interp hermite"},
        {R"({"clip": "A", "curves": [{"property": "x", "interp": "cubic", "keys": [[0, 1]]}]})",
         "interp must be linear, step or hermite"},
        {R"({"clip": "A", "length": 0.5, )" + okClip + "}", "a key or event at 1 lies after the length 0.5"},
        {R"({"clip": "A", "length": -1})", "length must be a number of at least 0"},
        {R"({"clip": "A", "events": [{"time": 0.5}]})", "events[0]: needs method"},
        {R"({"clip": "A", "events": [{"method": "M"}]})", "events[0]: needs time"},
        {R"({"clip": "A", "events": [{"time": 0, "method": "M", "arg": {}}]})", "arg must be a number"},
        {R"({"clip": "A", "events": [{"time": 0, "method": "M", "arg": 99999999999}]})",
         "arg must be a number"},
        {R"({"clips": [)" + deep + "]}", "clips[0]: must be an object"},
        {R"({"controller": "C"})", "controller 'C': states must be a list of at least one state"},
        {R"({"controller": "C", "states": [{"name": "S", "clip": "Nope"}]})", "state 'S': no clip 'Nope'"},
        {R"({"controller": "C", "states": [{"name": "S"}, {"name": "S"}]})", "state 'S' appears twice"},
        {R"({"controller": "C", "entry": "T", "states": [{"name": "S"}]})", "no entry state 'T'"},
        {R"({"controller": "C", "states": [{"name": "S", "transitions": [{"to": "X", "exitTime": 1}]}]})",
         "transitions[0]: no state 'X'"},
        {R"({"controller": "C", "states": [{"name": "S", "transitions": [{"to": "S"}]}]})",
         "needs a trigger, a when or an exitTime"},
        {R"({"controller": "C", "parameters": {"F": 1}, "states": [{"name": "S", "transitions": [{"to": "S", "when": [["F"]]}]}]})",
         "does not fit the type of 'F'"},
        {R"({"controller": "C", "parameters": {"B": false}, "states": [{"name": "S", "transitions": [{"to": "S", "trigger": "B"}]}]})",
         "no trigger parameter 'B'"},
        {R"({"controller": "C", "parameters": {"F": 1}, "states": [{"name": "S", "transitions": [{"to": "S", "when": [["F", "=>", 2]]}]}]})",
         "needs an operator"},
        {R"({"controller": "C", "states": [{"name": "S", "transitions": [{"to": "S", "when": [["G"]]}]}]})",
         "no parameter 'G'"},
        {R"({"controller": "C", "parameters": {"P": "double"}, "states": [{"name": "S"}]})",
         "type must be trigger, bool, float or int"},
        {R"({"controller": "C", "parameters": {"T": "trigger"}, "states": [{"name": "S", "speedParameter": "T"}]})",
         "speedParameter 'T' is not a float parameter"},
        {R"({"controller": "C", "states": [{"name": "S", "transitions": [{"to": "S", "exitTime": 1, "toSelf": true}]}]})",
         "unknown field 'toSelf'"},
    };
    AnimationLibrary library;
    ASSERT_TRUE(library.LoadText(R"({"clip": "Keep", )" + okClip + "}"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json.substr(0, 200));
        LogCapture log;
        auto r = library.LoadText(c.json, "bad.json");
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.clips + r.controllers, 0);
        // "…" in an expected text stands for the middle of the message.
        std::string want = c.error;
        size_t gap = want.find("...");
        EXPECT_EQ(r.error.rfind("bad.json: ", 0), 0u) << r.error;
        if (gap == std::string::npos) {
            EXPECT_NE(r.error.find(want), std::string::npos) << r.error;
        } else {
            size_t a = r.error.find(want.substr(0, gap));
            EXPECT_NE(a, std::string::npos) << r.error;
            EXPECT_NE(r.error.find(want.substr(gap + 3), a), std::string::npos) << r.error;
        }
        EXPECT_EQ(log.Count(r.error.substr(0, 40)), 1);  // logged too
        EXPECT_EQ(library.ClipCount(), 1u);
        EXPECT_EQ(library.ControllerCount(), 0u);
    }
    EXPECT_NE(library.FindClip("Keep"), nullptr);
}

// Each clip and controller succeeds or fails on its own. UsesBad fails only because its clip was
// refused, and both problems must appear in the same error text, while ok is false even though two
// items were added.
TEST(AnimationLibraryTest, AGoodClipBesideABadOneIsKeptAndANameLoadedAgainIsReplaced) {
    AnimationLibrary library;
    LogCapture log;
    auto r = library.LoadText(R"json({"clips": [
        {"clip": "Good", "curves": [{"property": "a", "keys": [[0, 1]]}]},
        {"clip": "Bad", "wrap": "sometimes"}],
      "controllers": [{"controller": "UsesBad", "states": [{"name": "S", "clip": "Bad"}]},
                      {"controller": "UsesGood", "states": [{"name": "S", "clip": "Good"}]}]})json",
                              "mixed.json");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.clips, 1);
    EXPECT_EQ(r.controllers, 1);
    EXPECT_NE(r.error.find("mixed.json: clip 'Bad': wrap must be"), std::string::npos) << r.error;
    EXPECT_NE(r.error.find("mixed.json: controller 'UsesBad' state 'S': no clip 'Bad'"), std::string::npos)
        << r.error;
    EXPECT_NE(library.FindController("UsesGood"), nullptr);
    EXPECT_EQ(library.FindClip("Bad"), nullptr);

    // Holds on to the first Good clip so that it can be compared after the name is loaded again.
    // Its only key is at 0, so its length is 0; the new one has no curves and a given length of 3.
    auto before = library.FindClip("Good");
    ASSERT_TRUE(library.LoadText(R"({"clip": "Good", "length": 3})"));
    EXPECT_EQ(log.Count("clip 'Good' replaced"), 1);
    EXPECT_FLOAT_EQ(library.FindClip("Good")->length(), 3);
    EXPECT_FLOAT_EQ(before->length(), 1.0f - 1.0f);  // players holding the old clip keep it unchanged
    // Replacing keeps the count at 1: a name stands for one clip, and the newer one takes its
    // place.
    EXPECT_EQ(library.ClipCount(), 1u);
}

TEST(AnimationLibraryTest, LoadsFilesAndFolders) {
    TempFolder folder;
    // The controller's file sorts before the clips' file: clips are read from every file first.
    folder.Write("a_dialog.json",
                 R"({"controller": "Dialog", "states": [{"name": "Open", "clip": "Open"}]})");
    folder.Write(
        "sub/z_clips.json",
        R"({"clips": [{"clip": "Open", "curves": [{"property": "alpha", "keys": [[0, 0], [1, 1]]}]}]})");
    folder.Write("broken.json", R"({"clip": "Broken", )");
    folder.Write("notes.txt", "not read");
    AnimationLibrary library;
    LogCapture log;
    auto r = library.LoadDirectory(folder.path());
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.clips, 1);
    EXPECT_EQ(r.controllers, 1);
    EXPECT_NE(r.error.find("broken.json: not valid JSON"), std::string::npos) << r.error;
    EXPECT_EQ(std::count(r.error.begin(), r.error.end(), '\n'), 0) << r.error;  // one problem, one line
    ASSERT_NE(library.FindController("Dialog"), nullptr);
    EXPECT_EQ(library.FindController("Dialog")->states[0].clip, library.FindClip("Open"));

    AnimationLibrary single;
    auto one = single.LoadFile(folder.path() + "/sub/z_clips.json");
    EXPECT_TRUE(one.ok) << one.error;
    EXPECT_EQ(one.clips, 1);
    auto missing = single.LoadFile(folder.path() + "/nothing.json");
    EXPECT_FALSE(missing.ok);
    EXPECT_NE(missing.error.find("nothing.json: cannot read the file"), std::string::npos) << missing.error;
    auto noFolder = single.LoadDirectory(folder.path() + "/nowhere");
    EXPECT_FALSE(noFolder.ok);
    EXPECT_NE(noFolder.error.find("cannot read the folder"), std::string::npos) << noFolder.error;
    EXPECT_EQ(single.ClipCount(), 1u);
}

}  // namespace
