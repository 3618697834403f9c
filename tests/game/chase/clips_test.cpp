// The clip content: the shared skeleton, every clip the character and the chaser need (by their clip fields),
// full poses on real bones, seamless loops, lengths that fit the moves they go with, the roll under half
// height, and the main page's camera intro with its run view and the start of the run.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/log/log.h"
#include "tests/game/chase/chase_world.h"

namespace chase_test {
namespace {

/// The character's clip fields and the clips of content/clips the templates give them (lists: variants).
const std::map<std::string, std::vector<std::string>>& HeroClipFields() {
    // Built once on the first call and shared by reference after that. Tests look fields up with
    // `at`, which throws on a name that is not a key here, so a renamed field has to be renamed in
    // the tests' lists too. A clip may stand under more than one field: HeroBoardJumpSpin serves
    // both aniJumpSkis and aniJumpSkisPower.
    static const std::map<std::string, std::vector<std::string>> fields = {
        {"aniRunNormal", {"HeroRun"}},
        {"aniRunMagnet", {"HeroRunMagnet"}},
        {"aniRunSkis", {"HeroBoardRun"}},
        {"aniRunSkisMagnet", {"HeroBoardRunMagnet"}},
        {"aniRunRocket", {"HeroJetpackFly"}},
        {"aniRunRocketMagnet", {"HeroJetpackFlyMagnet"}},
        {"aniRunJumper", {"HeroTrampolineJump"}},
        {"aniRunCable", {"HeroHoverbikeRide"}},
        {"aniRunCableMagnet", {"HeroHoverbikeRideMagnet"}},
        {"aniRunBonus", {"HeroBonusRun"}},
        {"aniJumpNormal", {"HeroJumpA", "HeroJumpB"}},
        {"aniJumpMagnet", {"HeroJumpMagnetA", "HeroJumpMagnetB"}},
        {"aniJumpSkis", {"HeroBoardJumpA", "HeroBoardJumpSpin"}},
        {"aniJumpSkisMagnet", {"HeroBoardJumpMagnetA", "HeroBoardJumpSpinMagnet"}},
        {"aniJumpPower", {"HeroJumpPower"}},
        {"aniJumpMagnetPower", {"HeroJumpMagnetPower"}},
        {"aniJumpSkisPower", {"HeroBoardJumpSpin"}},
        {"aniJumpSkisMagnetPower", {"HeroBoardJumpSpinMagnet"}},
        {"aniDownNormal", {"HeroRollA", "HeroRollB"}},
        {"aniDownMagnet", {"HeroRollMagnetA", "HeroRollMagnetB"}},
        {"aniDownSkis", {"HeroBoardDuck"}},
        {"aniDownSkisMagnet", {"HeroBoardDuckMagnet"}},
        {"aniLeftNormal", {"HeroStepLeft"}},
        {"aniRightNormal", {"HeroStepRight"}},
        {"aniLeftMagnet", {"HeroStepLeftMagnet"}},
        {"aniRightMagnet", {"HeroStepRightMagnet"}},
        {"aniLeftSkis", {"HeroBoardStepLeft"}},
        {"aniRightSkis", {"HeroBoardStepRight"}},
        {"aniLeftSkisMagnet", {"HeroBoardStepLeftMagnet"}},
        {"aniRightSkisMagnet", {"HeroBoardStepRightMagnet"}},
        {"aniLeftRocket", {"HeroJetpackStepLeft"}},
        {"aniRightRocket", {"HeroJetpackStepRight"}},
        {"aniLeftRocketMagnet", {"HeroJetpackStepLeftMagnet"}},
        {"aniRightRocketMagnet", {"HeroJetpackStepRightMagnet"}},
        {"aniLeftCable", {"HeroHoverbikeStepLeft", "HeroHoverbikeStepLeftB"}},
        {"aniRightCable", {"HeroHoverbikeStepRight", "HeroHoverbikeStepRightB"}},
        {"aniLeftCableMagnet", {"HeroHoverbikeStepLeftMagnet"}},
        {"aniRightCableMagnet", {"HeroHoverbikeStepRightMagnet"}},
        {"aniLeftSkisWall", {"HeroBoardWallLeft"}},
        {"aniRightSkisWall", {"HeroBoardWallRight"}},
        {"aniLeftSkisWallMagnet", {"HeroBoardWallLeftMagnet"}},
        {"aniRightSkisWallMagnet", {"HeroBoardWallRightMagnet"}},
        {"aniFallNormal", {"HeroFall"}},
        {"aniFallMagnet", {"HeroFallMagnet"}},
        {"aniFallSkis", {"HeroBoardFall"}},
        {"aniFallSkisMagnet", {"HeroBoardFallMagnet"}},
        {"aniFallRocket", {"HeroJetpackLand"}},
        {"aniFallJumper", {"HeroTrampolineLand"}},
        {"aniFallCable", {"HeroHoverbikeLand"}},
        {"aniDieFront", {"HeroDieFront"}},
        {"aniDieBack", {"HeroDieBack"}},
        {"aniDieBackScene", {"HeroDieBackScene"}},
        {"aniDieCatch", {"HeroDieCatch"}},
        {"aniMoveUp", {"HeroBalloonRise"}},
        {"aniMoveDown", {"HeroBalloonLand"}},
        {"aniDriver", {"HeroBalloonFly"}},
        {"aniCallSkis", {"HeroBoardCall"}},
        {"aniSideLeft", {"HeroLookLeft"}},
        {"aniSideRight", {"HeroLookRight"}},
        {"aniIdleMenu", {"HeroIdle"}},
        {"aniActionMenu", {"HeroMenuAction"}},
        {"aniOhNoMenu", {"HeroMenuOhNo"}},
    };
    return fields;
}

const std::map<std::string, std::string>& ChaserClipFields() {
    // The same six pairs that ChaseWorld::ChaserTemplate assigns by hand, so a renamed chaser clip
    // has to change in both places.
    static const std::map<std::string, std::string> fields = {
        {"aniRun", "EnemyRun"},   {"aniJump", "EnemyJump"},     {"aniFall", "EnemyFall"},
        {"aniStan", "EnemyStun"}, {"aniAttack", "EnemyAttack"}, {"aniIdleStart", "EnemyIdle"},
    };
    return fields;
}

class Clips : public ::testing::Test {
protected:
    engine::AnimationLibrary library;
    nlohmann::json skeleton;
    std::vector<std::string> bones;

    void SetUp() override {
        // Has to be in place before LoadDirectory runs, or the messages of the load would not be
        // caught for the check below.
        engine::LogCapture log;  // a replaced name or a bad field would be logged
        engine::AnimationLoadResult r = library.LoadDirectory((ContentRoot() / "clips").string());
        ASSERT_TRUE(r) << r.error;
        // Success alone is not enough: the error text must be empty as well.
        ASSERT_EQ(r.error, "");
        EXPECT_EQ(log.Text(), "");
        skeleton = ReadJson(ContentRoot() / "characters" / "skeleton.json");
        // ReadJson parses with exceptions off, so a missing or malformed file comes back as a
        // discarded value rather than a throw. This check is what turns that into a failure.
        ASSERT_TRUE(skeleton.is_object());
        for (const auto& b : skeleton["bones"]) bones.push_back(b["name"].get<std::string>());
    }

    std::shared_ptr<const engine::AnimationClip> Clip(const std::string& name) const {
        return library.FindClip(name);
    }

    /// Every clip a character or the chaser plays.
    std::set<std::string> BodyClips() const {
        // A set, so a clip listed under several fields is tested once. The camera clips stay out
        // because neither table names them; their target is the camera object, not bones.
        std::set<std::string> out;
        for (const auto& [field, names] : HeroClipFields()) out.insert(names.begin(), names.end());
        for (const auto& [field, name] : ChaserClipFields()) out.insert(name);
        return out;
    }
};

TEST_F(Clips, TheSkeletonIsOneTreeOfUniquelyNamedBonesWithTheItemPointsOnIt) {
    std::set<std::string> seen;
    int roots = 0;
    for (const auto& b : skeleton["bones"]) {
        std::string name = b["name"], parent = b["parent"];
        EXPECT_TRUE(seen.insert(name).second) << name << " twice";
        if (parent.empty())
            ++roots;
        else
            EXPECT_TRUE(seen.count(parent)) << name << "'s parent " << parent << " is not listed before it";
        EXPECT_EQ(b["position"].size(), 3u) << name;
        EXPECT_EQ(b["tail"].size(), 3u) << name;
        EXPECT_GE(b["radius"].get<float>(), 0) << name;
    }
    EXPECT_EQ(roots, 1);
    for (const auto& [item, bone] : skeleton["attach"].items()) EXPECT_TRUE(seen.count(bone)) << item;
    // The feet stand at the origin and the head is at the stated height.
    engine::World world;
    GameObject* body = world.CreateObject("Body");
    ASSERT_NE(BuildSkeleton(world, body->transform()), nullptr);
    EXPECT_NEAR(body->transform().FindDeep("FootL")->Position().y, 0.07, 0.02);
    for (const auto& b : skeleton["bones"]) {
        if (b["name"] != "Head") continue;
        EXPECT_NEAR(body->transform().FindDeep("Head")->Position().y + b["tail"][1].get<float>(),
                    skeleton["height"].get<float>(), 0.02);
    }
}

TEST_F(Clips, EveryClipFieldOfTheCharacterAndTheChaserHasItsClips) {
    for (const auto& [field, names] : HeroClipFields()) {
        // With an empty list the loop below would check nothing and the field would pass
        // unnoticed.
        EXPECT_FALSE(names.empty()) << field;
        for (const auto& name : names) EXPECT_TRUE(Clip(name)) << field << ": " << name;
    }
    for (const auto& [field, name] : ChaserClipFields()) EXPECT_TRUE(Clip(name)) << field << ": " << name;
}

TEST_F(Clips, EachBodyClipWritesAFullPoseOnRealBones) {
    engine::World world;
    GameObject* body = world.CreateObject("Body");
    ASSERT_NE(BuildSkeleton(world, body->transform()), nullptr);
    for (const std::string& name : BodyClips()) {
        auto clip = Clip(name);
        ASSERT_TRUE(clip) << name;
        // Counts rather than a set, so that a curve written twice can be told from one written
        // once.
        std::map<std::string, int> written;  // "bone property" -> curves
        for (const auto& c : clip->curves()) {
            EXPECT_NE(body->transform().FindDeep(c.path), nullptr) << name << ": no bone " << c.path;
            // `rfind` with start 0 can match only at the beginning, so this is a prefix test; the
            // axis letter follows the dot.
            bool rotation = c.property.rfind("localEulerAngles.", 0) == 0;
            bool position = c.property.rfind("localPosition.", 0) == 0;
            EXPECT_TRUE(rotation || position) << name << ": " << c.path << " " << c.property;
            ++written[c.path + " " + c.property];
        }
        // Every bone's angles, and the places of Root and Hips, so no clip leaves a bone where another put
        // it.
        for (const std::string& bone : bones) {
            // Indexing the map adds a zero for a key that is not there, so a missing curve fails
            // as 0 and a doubled one as 2.
            for (const char* axis : {"x", "y", "z"}) {
                EXPECT_EQ(written[bone + " localEulerAngles." + axis], 1) << name << ": " << bone;
                if (bone == "Root" || bone == "Hips") {
                    EXPECT_EQ(written[bone + " localPosition." + axis], 1) << name << ": " << bone;
                }
            }
        }
        // Three angle curves per bone plus three position curves each for Root and Hips; 20 bones
        // would make 66. With the checks above holding, a higher total means an extra curve, such
        // as a position on some other bone.
        EXPECT_EQ(clip->curves().size(), bones.size() * 3 + 6) << name;
    }
}

TEST_F(Clips, PlayedOnTheSkeletonTheyMoveItsBones) {
    engine::World world;
    engine::AnimationSystem system(world);
    GameObject* body = world.CreateObject("Body");
    GameObject* model = world.CreateObject("Model", &body->transform());
    ASSERT_NE(BuildSkeleton(world, model->transform()), nullptr);
    auto* player = body->AddComponent<engine::Animation>();
    for (const std::string& name : BodyClips()) player->AddClip(Clip(name));
    engine::LogCapture log;
    for (const std::string& name : BodyClips()) {
        player->Play(name);
        world.Step(0.02f);
        auto clip = Clip(name);
        float t = player->GetState(name)->time();
        for (const auto& c : clip->curves()) {
            if (c.path != "Hips" || c.property != "localPosition.y") continue;
            EXPECT_NEAR(body->transform().FindDeep("Hips")->LocalPosition().y, c.curve.Evaluate(t), 1e-4)
                << name;
        }
    }
    EXPECT_EQ(log.Text(), "");
}

// Goes through the whole library, camera clips included, and compares the first and last key of
// each curve in value and in slope.
TEST_F(Clips, LoopsMeetThemselvesAtTheSeam) {
    int loops = 0;
    for (const std::string& name : library.ClipNames()) {
        auto clip = Clip(name);
        if (clip->wrapMode() != engine::WrapMode::Loop) continue;
        ++loops;
        for (const auto& c : clip->curves()) {
            const auto& keys = c.curve.keys();
            // A curve with fewer than two keys has no separate ends to compare.
            if (keys.size() < 2) continue;
            EXPECT_FLOAT_EQ(keys.back().time, clip->length()) << name << " " << c.path << " " << c.property;
            float turn = keys.back().value - keys.front().value;
            bool angle = c.property.rfind("localEulerAngles", 0) == 0;
            // Angles may differ by whole turns: 10 to 370 degrees gives 360, which folds to 0 and
            // passes, while 0 to 350 folds to -10 and fails. Positions have to return to the same
            // value.
            float off = angle ? std::remainder(turn, 360.0f) : turn;
            EXPECT_NEAR(off, 0, 1e-3) << name << " " << c.path << " " << c.property;
            // Equal values alone would still let the motion change speed abruptly at the seam, so
            // the slopes must agree too.
            EXPECT_NEAR(keys.front().outTangent, keys.back().inTangent, 1e-3) << name << " " << c.path;
        }
    }
    // Keeps the test from passing on nothing, for example if the clips lost their loop mode and
    // were all skipped above.
    EXPECT_GE(loops, 15);
}

TEST_F(Clips, LengthsFitTheMovesAtTheSpeedsTheyArePlayedAt) {
    const float aniSpeed = 3;  // the character's base clip speed
    struct Case {
        std::vector<std::string> fields;
        float speed;     // the clip speed the character plays them at
        float min, max;  // seconds
    };
    const Case cases[] = {
        // Side steps at 0.75 x 3: about the time of a lane change.
        {{"aniLeftNormal", "aniRightNormal", "aniLeftMagnet", "aniRightMagnet", "aniLeftSkis", "aniRightSkis",
          "aniLeftSkisMagnet", "aniRightSkisMagnet", "aniLeftRocket", "aniRightRocket", "aniLeftRocketMagnet",
          "aniRightRocketMagnet", "aniLeftCable", "aniRightCable", "aniLeftCableMagnet",
          "aniRightCableMagnet"},
         0.75f * aniSpeed,
         0.35f,
         0.55f},
        // Rolls at 3: long enough to pass under a barrier, short enough to react again.
        {{"aniDownNormal", "aniDownMagnet", "aniDownSkis", "aniDownSkisMagnet"}, aniSpeed, 0.65f, 0.95f},
        // Jumps at 1.75 x 3; their last pose then holds until the landing.
        {{"aniJumpNormal", "aniJumpMagnet", "aniJumpSkis", "aniJumpSkisMagnet", "aniJumpSkisPower",
          "aniJumpSkisMagnetPower"},
         1.75f * aniSpeed,
         0.6f,
         1.0f},
        // Runs at the cap 1.75: a stride cycle of a sprint.
        {{"aniRunNormal", "aniRunMagnet"}, 1.75f, 0.45f, 0.7f},
        // Crashes at 3: over before the revive offer opens (1 s; 2 s for the back-scene crash).
        {{"aniDieFront", "aniDieBack", "aniDieCatch"}, aniSpeed, 0.8f, 1.3f},
        {{"aniDieBackScene"}, aniSpeed, 0.5f, 1.0f},
        // The start scene of a run (played at 1 in the menu).
        {{"aniOhNoMenu"}, 1, 1.2f, 2.0f},
    };
    for (const Case& c : cases)
        for (const std::string& field : c.fields)
            for (const std::string& name : HeroClipFields().at(field)) {
                float seconds = Clip(name)->length() / c.speed;
                EXPECT_GE(seconds, c.min) << field << ": " << name;
                EXPECT_LE(seconds, c.max) << field << ": " << name;
            }
    // The camera's swing ends with the start scene, so the run view is there when the run begins.
    float startScene = Clip("HeroMenuOhNo")->length();
    EXPECT_NEAR(Clip("CameraMenuPlay")->length(), startScene, 0.2f);
}

TEST_F(Clips, RollsKeepTheWholeBodyUnderTheHalvedColliderWhileTheyLast) {
    engine::World world;
    engine::AnimationSystem system(world);
    GameObject* body = world.CreateObject("Body");
    GameObject* model = world.CreateObject("Model", &body->transform());
    ASSERT_NE(BuildSkeleton(world, model->transform()), nullptr);
    auto* player = body->AddComponent<engine::Animation>();
    std::vector<engine::Transform*> joints;
    for (const std::string& bone : bones) joints.push_back(body->transform().FindDeep(bone));
    for (const char* field : {"aniDownNormal", "aniDownMagnet"})
        for (const std::string& name : HeroClipFields().at(field)) {
            player->AddClip(Clip(name))->speed = 3;
            player->Play(name);
            float top = 0, low = 10;
            for (float t = 0.02f; t < 0.8f; t += 0.02f) {
                world.Step(0.02f);
                if (t < 0.12f || t > 0.6f) continue;
                for (engine::Transform* j : joints) {
                    top = std::max(top, j->Position().y);
                    low = std::min(low, j->Position().y);
                }
            }
            EXPECT_LT(top, 1.0f) << name;    // the body collider is 2 high, halved while rolling
            EXPECT_GT(low, -0.05f) << name;  // and nothing sinks into the street
        }
}

// Checks the controller's names and its one event first, then plays the intro on a bare object and
// looks at where the camera ends up.
TEST_F(Clips, TheCameraIntroStartsTheRunAtItsFirstFrameAndEndsOnTheRunView) {
    auto controller = library.FindController("CameraMenu");
    ASSERT_TRUE(controller);
    for (const char* state : {"CameraMenuIdle", "CameraMenuPlay", "CameraMenuRun"})
        EXPECT_GE(controller->FindState(state), 0) << state;
    EXPECT_GE(controller->FindParameter("TriPlay"), 0);
    EXPECT_GE(controller->FindParameter("TriReset"), 0);
    EXPECT_EQ(controller->states[static_cast<size_t>(controller->entryState)].name, "CameraMenuIdle");
    auto play = Clip("CameraMenuPlay");
    ASSERT_EQ(play->events().size(), 1u);
    EXPECT_EQ(play->events()[0].method, "StartMainGame");
    EXPECT_EQ(play->events()[0].time, 0);
    // The run view is the follow camera's home: (0, 8, -13), looking 20 degrees down the track.
    engine::World world;
    engine::AnimationSystem system(world);
    GameObject* cam = world.CreateObject("MainCamera");
    auto* animator = cam->AddComponent<engine::Animator>();
    // On the same object as the animator, so the clip's event reaches it by method name and can be
    // counted.
    auto* page = cam->AddComponent<CallProbe>();
    ASSERT_TRUE(animator->SetController(controller));
    // Set before any time passes, so the controller leaves its idle entry state for the intro.
    animator->SetTrigger("TriPlay");
    world.Advance(2.0f, 0.02f);
    // Exactly one: a second call would mean the event fired again, and none that the intro never
    // played.
    EXPECT_EQ(page->startMainGame, 1);
    EXPECT_EQ(animator->GetCurrentStateName(), "CameraMenuRun");
    // The same place and angle that ChaseWorld::MakeCamera gives the follow camera as originPoint
    // and originAngle. If they differed, the view would jump when the follow controller takes
    // over.
    EXPECT_LT((cam->transform().LocalPosition() - engine::Vector3{0, 8, -13}).Magnitude(), 1e-4f);
    EXPECT_NEAR(cam->transform().EulerAngles().x, 20, 1e-3);
    // Folds an angle just under a full turn, such as 359.9999, to about -0.0001, so it counts as
    // facing straight ahead.
    EXPECT_NEAR(std::remainder(cam->transform().EulerAngles().y, 360.0f), 0, 1e-3);
}

}  // namespace
}  // namespace chase_test
