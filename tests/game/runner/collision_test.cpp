// What the character's contacts mean, on the real character and the real barrier kinds of content/track: the
// side of a contact, and the landing, stumble, wall ride, hoverboard save or crash it becomes; the chaser's
// distance and the catch; the revive offer after each crash kind; leaving the world; the stop after a won
// race.
#include <cmath>
#include <functional>

#include "tests/game/runner/hero_world.h"

namespace hero_test {
namespace {

using engine::Vector3;

/// Records, for every contact that begins, the last contact point in the body collider's own space: the
/// point the character's side test reads.
class ContactRecorder : public engine::Behaviour<ContactRecorder> {
public:
    GameObject* body = nullptr;
    std::vector<std::string> names;
    std::vector<Vector3> locals;
    void OnCollisionEnter(const engine::Collision& c) override {
        if (!c.gameObject || !c.LastContact()) return;
        names.push_back(c.gameObject->name);
        locals.push_back(body->transform().InverseTransformPoint(c.LastContact()->point));
    }
    /// The local point of the first contact with the object of that name.
    const Vector3* With(const std::string& name) const {
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i] == name) return &locals[i];
        return nullptr;
    }
};

class Contacts : public HeroWorld {
protected:
    /// A contact with `other` whose last point lies at `local` in the body collider's space, delivered to
    /// the character as the physics delivers a contact that begins.
    void Touch(GameObject* other, Vector3 local) {
        engine::Collision c;
        c.gameObject = other;
        c.transform = &other->transform();
        c.collider = other->GetComponent<engine::Collider>();
        c.otherInstanceId = other->GetInstanceID();
        c.thisCollider = controller->myCollider->GetComponent<engine::Collider>();
        engine::ContactPoint p;
        p.point = controller->myCollider->transform().TransformPoint(local);
        c.contacts.push_back(p);
        controller->OnCollisionEnter(c);
    }
    /// The same without contact points.
    void TouchWithoutPoints(GameObject* other) {
        engine::Collision c;
        c.gameObject = other;
        c.transform = &other->transform();
        c.otherInstanceId = other->GetInstanceID();
        controller->OnCollisionEnter(c);
    }
    /// The kerb along the left of the street, as the pieces carry it (a wall on the character's left).
    GameObject* AddKerbLeft() {
        GameObject* kerb = AddBox("SideLeft", {-8, 1.5f, 0}, {1, 3, 60}, "MCG-Barrier");
        kerb->transform().SetLocalScale({1, 3, 60});
        kerb->GetComponent<engine::BoxCollider>()->SetSize({1, 1, 1});
        auto* info = kerb->AddComponent<BarrierInformation>();
        info->typeFalling = TypeFalling::back;
        info->isWallLeft = true;
        info->neverDestroy = true;
        return kerb;
    }
    ContactRecorder* Record() {
        auto* r = hero->AddComponent<ContactRecorder>();
        r->body = controller->myCollider.get();
        return r;
    }
    /// Seconds until the revive dialog opens (counted in frames), at most `limit`.
    float SecondsUntilOffer(float limit = 5) {
        int frames = StepUntil([&] { return saveMeCalls->Count("StartShowMessage") > 0; },
                               static_cast<int>(limit / kFrame));
        return frames * kFrame;
    }
};

// ------------------------------------------------------------------------------------------------ sides

TEST_F(Contacts, TheSideOfAContactFollowsItsPointOnTheBodyAndTheObstacle) {
    enum class Obstacle { container, sawhorse, ramp, train, hedge, wall, kerb, scenery };
    struct Case {
        const char* name;
        Obstacle obstacle;
        float x, z;     // where the obstacle stands
        Vector3 local;  // the contact point in the body collider's space
        bool rolling;
        float heroX;  // the character's x; it came from lane x 0
        TypeCollider side;
    };
    const Vector3 low{0, -0.6f, 0.5f}, centre{0, 0.25f, 0.5f}, left{-0.5f, 0.25f, 0}, right{0.5f, 0.25f, 0};
    const Case cases[] = {
        // Low on the body: ground, unless the obstacle's top is more than 1.5 above the point.
        {"low, tall container", Obstacle::container, 0, 20, low, false, 0, TypeCollider::front},
        {"low, sawhorse a step high", Obstacle::sawhorse, 0, 20, low, false, 0, TypeCollider::bottom},
        {"low, tall ramp that is run up", Obstacle::ramp, 0, 20, low, false, 0, TypeCollider::bottom},
        // The low band reaches higher while rolling.
        {"rolling, lower half", Obstacle::sawhorse, 0, 20, {0, -0.2f, 0.5f}, true, 0, TypeCollider::bottom},
        {"standing, same point", Obstacle::sawhorse, 0, 20, {0, -0.2f, 0.5f}, false, 0, TypeCollider::front},
        // Off the centre line: a side, unless the obstacle stands in the lane the character came from.
        {"left, train in the lane moved into", Obstacle::train, -5, 0, left, false, -2.4f,
         TypeCollider::left},
        {"right, train in the lane moved into", Obstacle::train, 5, 0, right, false, 2.4f,
         TypeCollider::right},
        {"right, container in the lane just left",
         Obstacle::container,
         0,
         20,
         {0.4f, 0.25f, 0.3f},
         false,
         -2.4f,
         TypeCollider::front},
        {"right, 1.4 from the lane just left", Obstacle::container, 1.4f, 20, right, false, -2.4f,
         TypeCollider::front},
        {"right, 1.6 from the lane just left", Obstacle::container, 1.6f, 20, right, false, -2.4f,
         TypeCollider::right},
        {"just off the centre line",
         Obstacle::container,
         0,
         20,
         {0.06f, 0.25f, 0.5f},
         false,
         0,
         TypeCollider::front},
        // On the centre line: head-on, unless behind, or a ramp in the lane the character came from.
        {"centre, container ahead", Obstacle::container, 0, 20, centre, false, 0, TypeCollider::front},
        {"centre, container behind", Obstacle::container, 0, -20, centre, false, 0, TypeCollider::bottom},
        {"centre, ramp in its lane", Obstacle::ramp, 0, 20, centre, false, 0, TypeCollider::bottom},
        {"centre, ramp in another lane", Obstacle::ramp, 5, 20, centre, false, 3, TypeCollider::front},
        // The obstacle's record has the last word.
        {"slow-down hedge, any side", Obstacle::hedge, -5, 20, left, false, -2.4f, TypeCollider::slower},
        {"wall that always fells, from the side", Obstacle::wall, -5, 20, left, false, -2.4f,
         TypeCollider::front},
        {"kerb head-on counts on the left", Obstacle::kerb, -8, 0, centre, false, -7, TypeCollider::left},
        {"kerb from below counts on the left",
         Obstacle::kerb,
         -8,
         0,
         {0, -0.9f, 0},
         false,
         -7,
         TypeCollider::left},
        {"kerb on the right side stays right", Obstacle::kerb, -8, 0, right, false, -9, TypeCollider::right},
        {"scenery, centre", Obstacle::scenery, 0, 20, centre, false, 0, TypeCollider::front},
        {"scenery, low", Obstacle::scenery, 0, 20, low, false, 0, TypeCollider::bottom},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Build({480, 800});
        StartRun();
        Modules::distanceEnemy = 2;
        GameObject* other = nullptr;
        switch (c.obstacle) {
            case Obstacle::container:
                other = Part(AddBarrier("container", c.x, c.z));
                break;
            case Obstacle::sawhorse:
                other = Part(AddBarrier("sawhorse", c.x, c.z));
                break;
            case Obstacle::ramp:
                other = Part(AddBarrier("containerRamp", c.x, c.z));
                break;
            case Obstacle::train:
                other = Part(AddBarrier("trainStanding", c.x, c.z));
                break;
            case Obstacle::hedge:
                other = Part(AddBarrier("hedge", c.x, c.z));
                break;
            case Obstacle::wall:
                other = Part(AddBarrier("barrierWall", c.x, c.z));
                break;
            case Obstacle::kerb:
                other = AddKerbLeft();
                break;
            case Obstacle::scenery:
                other = AddBox("Shop", {c.x, 3, c.z}, {4, 6, 4}, "Default");
                break;
        }
        if (c.rolling) SwipeDown();
        hero->transform().SetPosition({c.heroX, HeroPosition().y, 0});
        controller->oldPointBefore = {0, 0, 0};
        const int groundBefore = controller->checkEnterExitCol;
        Touch(other, c.local);
        EXPECT_EQ(controller->typeCollider, c.side);
        // Only ground is recorded as the ground stood on.
        if (c.side == TypeCollider::bottom) {
            EXPECT_EQ(controller->checkEnterExitCol, other->GetInstanceID());
        } else {
            EXPECT_EQ(controller->checkEnterExitCol, groundBefore);
        }
    }
    // Without contact points a contact is head-on.
    Build({480, 800});
    StartRun();
    TouchWithoutPoints(Part(AddBarrier("sawhorse", 0, 20)));
    EXPECT_EQ(controller->typeCollider, TypeCollider::front);
}

// -------------------------------------------------------------------------------------------- reactions

TEST_F(Contacts, EachSideHasItsReaction) {
    struct Case {
        const char* name;
        std::function<void()> before;
        std::function<GameObject*()> obstacle;
        Vector3 local;
        std::function<void(GameObject*)> check;
    };
    auto container = [this] { return Part(AddBarrier("container", 0, 20)); };
    auto trainLeft = [this] { return Part(AddBarrier("trainStanding", -5, 0)); };
    auto shop = [this] { return AddBox("Shop", {0, 3, 20}, {4, 6, 4}, "Default"); };
    auto nothing = [] {};
    const Vector3 centre{0, 0.25f, 0.5f}, left{-0.5f, 0.25f, 0}, low{0, -0.9f, 0};
    const Case cases[] = {
        {"head-on: the crash of the obstacle's kind", nothing, container, centre,
         [this](GameObject*) {
             EXPECT_EQ(Modules::statusGame, StatusGame::over);
             EXPECT_EQ(controller->statusHero, StatusHero::fallA);
             EXPECT_EQ(controller->mesAniRunNow, TypeAniRun::dieFront);
         }},
        {"head-on into scenery: nothing", nothing, shop, centre,
         [this](GameObject*) {
             EXPECT_EQ(Modules::statusGame, StatusGame::play);
             EXPECT_EQ(controller->statusHero, StatusHero::run);
             EXPECT_TRUE(controller->doneBackHero);
         }},
        {"head-on on a hoverboard: the board takes it", [] { Modules::useSkis = true; }, container, centre,
         [this](GameObject* other) {
             EXPECT_EQ(Modules::statusGame, StatusGame::play);
             EXPECT_EQ(Modules::distanceEnemy, 2);
             EXPECT_FALSE(other->transform().Parent()->gameObject()->activeSelf());
         }},
        {"side: a stumble and the move back", nothing, trainLeft, left,
         [this](GameObject*) {
             EXPECT_EQ(Modules::distanceEnemy, 1);
             EXPECT_EQ(Modules::speedAddMoreUse, Modules::speedSlowCollider);
             EXPECT_TRUE(controller->mesStartBack);
             EXPECT_TRUE(controller->stopMoveLeftRight);
             EXPECT_TRUE(controller->doneMoveLeftRight);
             EXPECT_EQ(controller->listCollCheck.size(), 1u);  // the train, within 15
         }},
        {"from below while falling: the landing",
         [this] {
             controller->checkFalling = true;
             controller->doneJumpHero = false;
             controller->statusHero = StatusHero::fall;
         },
         shop, low,
         [this](GameObject*) {
             EXPECT_FALSE(controller->checkFalling);
             EXPECT_EQ(controller->statusHero, StatusHero::run);
             EXPECT_EQ(controller->mesAniRunNow, TypeAniRun::runNormal);
         }},
        {"any contact while the jetpack flies: only the jump and the ground",
         [this] {
             Modules::useRocket = true;
             controller->doneJumpHero = false;
         },
         container, centre,
         [this](GameObject*) {
             EXPECT_EQ(Modules::statusGame, StatusGame::play);
             EXPECT_TRUE(controller->doneJumpHero);
             EXPECT_EQ(controller->mesAniRunNow, TypeAniRun::none);
         }},
        {"in the balloon scene from below: the balloon's landing, the tag kept",
         [this] {
             Modules::statusGame = StatusGame::flyScene;
             controller->mesAniRunNow = TypeAniRun::balloonDriver;
         },
         shop, low,
         [this](GameObject*) {
             EXPECT_EQ(heroCalls->Count("LandingBalloon"), 1);
             EXPECT_EQ(controller->mesAniRunNow, TypeAniRun::balloonDriver);
         }},
        {"on the bonus road a crash only ends the bonus road", [] { Modules::useBonus = true; }, container,
         centre,
         [this](GameObject*) {
             EXPECT_EQ(Modules::statusGame, StatusGame::play);
             ASSERT_EQ(heroCalls->Count("SetDownBonusRoad"), 1);
             EXPECT_EQ(heroCalls->intArgs.back(), 1);
         }},
        {"before the run: the ground is recorded, nothing else",
         [this] {
             Modules::statusGame = StatusGame::menu;
             controller->doneJumpHero = false;
         },
         container, centre,
         [this](GameObject* other) {
             EXPECT_EQ(controller->checkEnterExitCol, other->GetInstanceID());
             EXPECT_EQ(Modules::statusGame, StatusGame::menu);
             EXPECT_FALSE(controller->doneJumpHero);
             EXPECT_EQ(controller->mesAniRunNow, TypeAniRun::runNormal);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Build({480, 800});
        StartRun();
        Modules::distanceEnemy = 2;
        c.before();
        GameObject* other = c.obstacle();
        Touch(other, c.local);
        c.check(other);
    }
}

// ------------------------------------------------------------------------------------ real contacts

// The track carries a container at the character standing in its lane.
TEST_F(Contacts, AHeadOnHitCrashesAndTheReviveOfferOpensOneSecondLater) {
    StartRun();
    ContactRecorder* recorder = Record();
    AddBarrier("container", 0, 12);
    track->AddComponent<TrackMover>()->speed = 20;
    StepUntil([&] { return Modules::statusGame == StatusGame::over; }, 200);
    ASSERT_EQ(Modules::statusGame, StatusGame::over);
    const Vector3* at = recorder->With("Container");
    ASSERT_NE(at, nullptr);
    EXPECT_LE(std::fabs(at->x), 0.05f);  // head-on: on the body's centre line
    EXPECT_EQ(controller->typeCollider, TypeCollider::front);
    EXPECT_EQ(controller->statusHero, StatusHero::fallA);
    EXPECT_EQ(controller->mesAniRunNow, TypeAniRun::dieFront);
    EXPECT_TRUE(controller->aniHero->IsPlaying(controller->aniDieFront));
    EXPECT_FLOAT_EQ(controller->aniHero->GetState(controller->aniDieFront)->speed, controller->numSpeedAni);
    // The camera follows the character again at its own pace.
    EXPECT_GE(cameraCalls->Count("ResetTimeFollow"), 1);
    EXPECT_FALSE(Modules::mesSaveMeBox->activeSelf());
    EXPECT_NEAR(SecondsUntilOffer(), 1, kFrame + 1e-4f);
    EXPECT_TRUE(Modules::mesSaveMeBox->activeSelf());
    Step(100);
    EXPECT_EQ(saveMeCalls->Count("StartShowMessage"), 1);
    EXPECT_NEAR(HeroPosition().x, 0, 1e-3);
}

// A ramp's slope meets the character low on the body while the ramp's top is far above: a ramp that is run
// up is ground, the same wedge without that mark is a head-on hit.
TEST_F(Contacts, ALowContactAgainstATallObstacleIsFrontalUnlessItIsRunUp) {
    for (bool runUp : {true, false}) {
        SCOPED_TRACE(runUp ? "ramp" : "wedge that is not a ramp");
        Build({480, 800});
        StartRun();
        ContactRecorder* recorder = Record();
        GameObject* ramp = Part(AddBarrier("containerRamp", 0, 20));
        if (!runUp) ramp->GetComponent<BarrierInformation>()->typeBarrier = TypeBarrier::normal;
        track->AddComponent<TrackMover>()->speed = 10;
        StepUntil([&] { return recorder->With("Ramp") != nullptr; }, 300);
        const Vector3* at = recorder->With("Ramp");
        ASSERT_NE(at, nullptr);
        EXPECT_LT(at->y, -0.4f);  // low on the body
        const float top = ramp->transform().Position().y + ramp->transform().LocalScale().y * 0.5f;
        EXPECT_GT(top - 1.5f, controller->myCollider->transform().TransformPoint(*at).y);
        if (runUp) {
            EXPECT_EQ(Modules::statusGame, StatusGame::play);
            // Up the ramp and along the container's roof.
            StepUntil([&] { return HeroPosition().y > 4.9f; }, 300);
            EXPECT_EQ(Modules::statusGame, StatusGame::play);
            EXPECT_EQ(controller->statusHero, StatusHero::run);
        } else {
            EXPECT_EQ(Modules::statusGame, StatusGame::over);
            EXPECT_EQ(controller->typeCollider, TypeCollider::front);
            EXPECT_EQ(controller->statusHero, StatusHero::fallA);
        }
    }
}

// The character leaves lane 0 for lane -1; a container comes down lane 0 and catches its right side.
TEST_F(Contacts, AnObstacleInTheLaneJustLeftIsHitFrontally) {
    StartRun();
    ContactRecorder* recorder = Record();
    SwipeLeft();
    // Half way across, the container's front reaches the character: only its right side is in lane 0.
    StepUntil([&] { return HeroPosition().x <= -2.3f; });
    ASSERT_GT(HeroPosition().x, -2.55f);
    AddBarrier("container", 0, 6.45f);
    StepUntil([&] { return Modules::statusGame == StatusGame::over; }, 10);
    const Vector3* at = recorder->With("Container");
    ASSERT_NE(at, nullptr);
    EXPECT_GT(at->x, 0.05f);  // on the character's right side
    EXPECT_EQ(Modules::statusGame, StatusGame::over);
    EXPECT_EQ(controller->typeCollider, TypeCollider::front);
    EXPECT_EQ(controller->statusHero, StatusHero::fallA);
}

// --------------------------------------------------------------------------------- stumbles and catch

// The character swipes into the side of a train standing in lane -1: a stumble, the move back to lane 0.
TEST_F(Contacts, ASideBumpIsAStumbleThatHaltsTheTrackUntilTheMoveBackEnds) {
    StartRun();
    ContactRecorder* recorder = Record();
    AddBarrier("trainStanding", -5, 0);
    Step(static_cast<int>(Modules::timeFarEnemy / kFrame) + 1);
    ASSERT_EQ(Modules::distanceEnemy, 2);  // the chaser of the start fell back
    SwipeLeft();
    StepUntil([&] { return !controller->doneBackHero; });
    const Vector3* at = recorder->With("Car");
    ASSERT_NE(at, nullptr);
    EXPECT_LT(at->x, -0.05f);
    EXPECT_EQ(controller->typeCollider, TypeCollider::left);
    EXPECT_EQ(Modules::distanceEnemy, 1);
    EXPECT_EQ(Modules::speedAddMoreUse, 0);  // the default slow-down halts the track
    EXPECT_EQ(Modules::statusGame, StatusGame::play);
    StepUntil([&] { return controller->doneBackHero; });
    EXPECT_EQ(HeroPosition().x, 0);
    EXPECT_EQ(Modules::speedAddMoreUse, 1);
    // The chaser falls back timeFarEnemy seconds after the bump.
    int frames = StepUntil([&] { return Modules::distanceEnemy == 2; }, 400);
    EXPECT_LE(frames * kFrame, Modules::timeFarEnemy);
    EXPECT_EQ(Modules::statusGame, StatusGame::play);
}

struct CatchCase {
    const char* name;
    bool waitForFar;  // the first bump comes after the chaser of the start fell back
    bool hoverboard;
    int bumps;  // side bumps, each as soon as the previous move back ended
};

class Catch : public Contacts, public ::testing::WithParamInterface<CatchCase> {};

TEST_P(Catch, ASecondBumpWhileTheChaserIsNearIsACatch) {
    const CatchCase& c = GetParam();
    StartRun();
    // A train whose side cannot be ridden: on the hoverboard too a contact with it is a bump.
    Part(AddBarrier("trainStanding", -5, 0))->GetComponent<BarrierInformation>()->supportSkis = false;
    if (c.waitForFar) Step(static_cast<int>(Modules::timeFarEnemy / kFrame) + 1);
    PanelShowUseItem* bar = nullptr;
    if (c.hoverboard) {
        Modules::useSkis = true;
        bar = AddHoverboardBar();
    }
    double firstBump = -1, lastBump = -1;
    for (int bump = 0; bump < c.bumps; ++bump) {
        if (bump > 0) {
            // The next swipe as soon as the character runs in its lane again.
            StepUntil([&] { return AtRest() && controller->CheckAniRunBasic(); });
        }
        SwipeLeft();
        ASSERT_EQ(Command(), "left");
        StepUntil([&] { return !controller->doneBackHero; });
        lastBump = world->time().time;
        if (firstBump < 0) firstBump = lastBump;
    }
    EXPECT_LT(lastBump - firstBump, Modules::timeFarEnemy);
    if (c.hoverboard) {
        // The board is lost, the chaser goes back to far and the run goes on.
        EXPECT_EQ(Modules::statusGame, StatusGame::play);
        EXPECT_EQ(Modules::distanceEnemy, 2);
        EXPECT_EQ(controller->statusHero, StatusHero::run);
        EXPECT_EQ(bar->runTimeCool, bar->totalTime);
        Step(25);
        EXPECT_EQ(heroCalls->Count("RemoveSkisItem"), 1);
        EXPECT_FALSE(Modules::useSkis);
        return;
    }
    ASSERT_EQ(Modules::statusGame, StatusGame::over);
    EXPECT_EQ(controller->statusHero, StatusHero::fallC);
    EXPECT_EQ(controller->mesAniRunNow, TypeAniRun::dieCatch);
    EXPECT_EQ(Modules::distanceEnemy, 0);
    // The chaser jumps to its near place, keeping its x.
    ASSERT_EQ(chaserCalls->Count("SetNearFarPoint"), 1);
    EXPECT_FALSE(chaserCalls->boolArgs.back());
    EXPECT_NEAR(SecondsUntilOffer(), 3, kFrame + 1e-4f);
}

INSTANTIATE_TEST_SUITE_P(
    Bumps, Catch,
    ::testing::Values(CatchCase{"two bumps with the chaser far at first", true, false, 2},
                      CatchCase{"one bump in the first seconds of a run", false, false, 1},
                      CatchCase{"two bumps on a hoverboard", true, true, 2}),
    [](const auto& info) {
        std::string n = info.param.name;
        for (char& ch : n)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

TEST_F(Contacts, InTheTutorialABumpNeverStumbles) {
    Modules::gameGuide = "YES";
    Modules::stepGuide = 1;
    StartRun();
    AddBarrier("trainStanding", -5, 0);
    const int before = Modules::distanceEnemy;
    controller->ColliderObjectSlowSpeed();
    EXPECT_EQ(Modules::distanceEnemy, before);
    EXPECT_EQ(Modules::speedAddMoreUse, 1);
    EXPECT_EQ(Modules::statusGame, StatusGame::play);
    // Only in play.
    Modules::gameGuide = "NO";
    Modules::statusGame = StatusGame::flyScene;
    controller->ColliderObjectSlowSpeed();
    EXPECT_EQ(Modules::distanceEnemy, before);
}

// ----------------------------------------------------------------------------------- hoverboard save

TEST_F(Contacts, TheHoverboardTakesAHeadOnHitAndClearsTheTrackAroundTheCharacter) {
    StartRun();
    Modules::useSkis = true;
    Modules::distanceEnemy = 1;
    PanelShowUseItem* bar = AddHoverboardBar();
    GameObject* effect = world->CreateObject("ParSkisCollider");
    auto* effectCalls = effect->AddComponent<CallProbe>();
    effect->SetActive(false);
    Modules::parSkisCollider = effect;
    // Within rangeReborn x speedGame (78 at the start speed) of the character, and beyond it.
    GameObject* hit = AddBarrier("container", 0, 12);
    GameObject* near = AddBarrier("trainStanding", 5, 40);
    GameObject* far = AddBarrier("fenceLow", -5, 95);
    GameObject* kerb = AddKerbLeft();
    ItemInformation* coin = AddItem(TypeItems::coin, {-5, 1, 20});
    ItemInformation* key = AddItem(TypeItems::key, {5, 1, 10});
    ItemInformation* gate = AddItem(TypeItems::nextGate, {0, 3, 30});
    ItemInformation* tunnelIn = AddItem(TypeItems::startTunner, {0, 3, 50});
    ItemInformation* tunnelOut = AddItem(TypeItems::endTunner, {0, 3, 60});
    track->AddComponent<TrackMover>()->speed = 20;
    StepUntil([&] { return !hit->activeSelf(); }, 100);

    EXPECT_EQ(Modules::statusGame, StatusGame::play);
    EXPECT_EQ(controller->statusHero, StatusHero::run);
    EXPECT_EQ(Modules::distanceEnemy, 2);
    EXPECT_TRUE(effect->activeSelf());
    EXPECT_EQ(effectCalls->Count("Play"), 1);
    for (GameObject* cleared : {hit, near}) {
        EXPECT_FALSE(cleared->activeSelf()) << cleared->name;
        EXPECT_FALSE(cleared->GetComponent<BarrierController>()->startNow) << cleared->name;
    }
    EXPECT_TRUE(far->activeSelf());
    EXPECT_TRUE(kerb->activeSelf());  // never cleared
    for (ItemInformation* item : {coin, key}) {
        EXPECT_FALSE(item->gameObject()->activeSelf());
        EXPECT_FALSE(item->startNow);
    }
    for (ItemInformation* marker : {gate, tunnelIn, tunnelOut})
        EXPECT_TRUE(marker->gameObject()->activeSelf());
    // The board ends with its bar.
    EXPECT_EQ(bar->runTimeCool, bar->totalTime);
    Step(25);
    EXPECT_EQ(heroCalls->Count("RemoveSkisItem"), 1);
    EXPECT_FALSE(Modules::useSkis);
    // The run goes on through the cleared lane.
    Step(100);
    EXPECT_EQ(Modules::statusGame, StatusGame::play);
}

TEST_F(Contacts, OnAHoverboardASideContactWithARideableWallIsAWallRide) {
    for (bool magnet : {false, true}) {
        SCOPED_TRACE(magnet ? "magnet" : "no magnet");
        Build({480, 800});
        StartRun();
        Modules::useSkis = true;
        Modules::useMagnet = magnet;
        GameObject* board = world->CreateObject("Board");
        auto* boardCalls = board->AddComponent<CallProbe>();
        controller->skisNow = board;
        AddBarrier("trainStanding", -5, 0);  // its side can be ridden
        SwipeLeft();
        StepUntil([&] { return controller->handleJumpSkisWall != 0; });
        EXPECT_EQ(controller->handleJumpSkisWall, 1);
        EXPECT_EQ(controller->mesAniRunNow,
                  magnet ? TypeAniRun::wallLeftSkisMagnet : TypeAniRun::wallLeftSkis);
        EXPECT_TRUE(controller->mesStartJump);
        EXPECT_TRUE(controller->stopMoveLeftRight);
        ASSERT_EQ(boardCalls->Count("PlayParticle"), 1);
        EXPECT_TRUE(boardCalls->boolArgs.back());  // the left sparks
        EXPECT_EQ(Modules::distanceEnemy, 1);      // no stumble
        EXPECT_EQ(Modules::statusGame, StatusGame::play);
        // At the top of the ride the character moves back into its lane.
        StepUntil([&] { return controller->handleJumpSkisWall == 0; });
        EXPECT_TRUE(controller->mesStartBack);
        StepUntil([&] { return controller->doneBackHero; });
        EXPECT_EQ(HeroPosition().x, 0);
        EXPECT_EQ(Modules::statusGame, StatusGame::play);
    }
}

// ---------------------------------------------------------------------------- a bump during the move back

// The character swipes into the side of a train in lane -1; while it moves back, a container has come
// down beside lane 0 (1.6 from the lane's centre, so not in it) and its side is met on the way back.
TEST_F(Contacts, ASecondBumpDuringTheMoveBackEndsTheRun) {
    for (bool skis : {false, true}) {
        SCOPED_TRACE(skis ? "hoverboard" : "no hoverboard");
        Build({480, 800});
        StartRun();
        ContactRecorder* recorder = Record();
        if (skis) {
            Modules::useSkis = true;
            AddHoverboardBar();
        }
        Modules::distanceEnemy = 2;
        // A train whose side cannot be ridden, so that on the hoverboard too the first contact is a bump.
        Part(AddBarrier("trainStanding", -5, 0))->GetComponent<BarrierInformation>()->supportSkis = false;
        SwipeLeft();
        StepUntil([&] { return HeroPosition().x < -1.2f; });
        GameObject* beside = AddBarrier("container", 1.6f, 0);
        StepUntil([&] { return !controller->doneBackHero; });
        ASSERT_EQ(Modules::statusGame, StatusGame::play);
        StepUntil([&] { return Modules::statusGame != StatusGame::play || controller->doneBackHero; }, 200);
        const Vector3* at = recorder->With("Container");
        ASSERT_NE(at, nullptr);
        EXPECT_GT(at->x, 0.05f);
        EXPECT_EQ(controller->typeCollider, TypeCollider::right);
        if (skis) {
            EXPECT_EQ(Modules::statusGame, StatusGame::play);
            EXPECT_FALSE(beside->activeSelf());  // cleared by the board
            EXPECT_EQ(Modules::distanceEnemy, 2);
            continue;
        }
        ASSERT_EQ(Modules::statusGame, StatusGame::over);
        EXPECT_EQ(controller->statusHero, StatusHero::fallB);
        EXPECT_EQ(controller->mesAniRunNow, TypeAniRun::dieBackScene);
        // The camera lags far behind for this crash.
        ASSERT_GE(cameraCalls->Count("SetTimeFollow"), 1);
        EXPECT_FLOAT_EQ(cameraCalls->floatArgs.back(), 0.01f);
        // Once the crash clip has ended the glass cracks, and the offer opens 2 s after the crash.
        const float clip =
            controller->aniHero->GetState(controller->aniDieBackScene)->length() / controller->numSpeedAni;
        int frames = StepUntil([&] { return crackGlass->activeSelf(); }, 200);
        EXPECT_NEAR(frames * kFrame, clip, 2 * kFrame);
        EXPECT_GE(cameraCalls->Count("ResetTimeFollow"), 2);
        EXPECT_NEAR(frames * kFrame + SecondsUntilOffer(), 2, kFrame + 1e-4f);
    }
}

// ------------------------------------------------------------------------------------------ crash kinds

TEST_F(Contacts, EachCrashKindHasItsStateClipAndOfferTime) {
    struct Case {
        TypeFalling kind;
        StatusHero state;
        TypeAniRun tag;
        float offerAfter;
    };
    const Case cases[] = {
        {TypeFalling::front, StatusHero::fallA, TypeAniRun::dieFront, 1},
        {TypeFalling::back, StatusHero::fallA, TypeAniRun::dieBack, 1},
        {TypeFalling::backScene, StatusHero::fallB, TypeAniRun::dieBackScene, 2},
        {TypeFalling::policeCatch, StatusHero::fallC, TypeAniRun::dieCatch, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        Build({480, 800});
        GameObject* challenge = world->CreateObject("PanelChallenge");
        Modules::panelChallenge = challenge;
        StartRun();
        controller->mesStartJump = true;
        controller->doneJumpHero = false;
        controller->ColliderWithBarrier(c.kind);
        EXPECT_EQ(Modules::statusGame, StatusGame::over);
        EXPECT_EQ(controller->statusHero, c.state);
        EXPECT_EQ(controller->mesAniRunNow, c.tag);
        EXPECT_FALSE(controller->mesStartJump);
        EXPECT_TRUE(controller->doneJumpHero);
        EXPECT_TRUE(controller->mesStartBack);  // back to its lane point
        EXPECT_FALSE(challenge->activeSelf());
        EXPECT_EQ(Modules::distanceEnemy, c.kind == TypeFalling::policeCatch ? 0 : 1);
        // The pending calls of the run are gone: the chaser of the start stays near.
        EXPECT_FALSE(controller->IsInvoking("UpdateFarEnemy"));
        EXPECT_FALSE(controller->IsInvoking("CheckCeintBlock"));
        EXPECT_NEAR(SecondsUntilOffer(), c.offerAfter, kFrame + 1e-4f);
    }
}

// A crashed run crashes no more: a move back that runs on into a barrier does not start a second crash.
TEST_F(Contacts, ARunThatIsOverOrStoppedCrashesNoMore) {
    StartRun();
    controller->ColliderWithBarrier(TypeFalling::front);
    Step(25);
    controller->ColliderWithBarrier(TypeFalling::backScene);
    EXPECT_EQ(controller->statusHero, StatusHero::fallA);
    EXPECT_EQ(controller->mesAniRunNow, TypeAniRun::dieFront);
    EXPECT_NEAR(0.5f + SecondsUntilOffer(), 1, kFrame + 1e-4f);  // the first crash's offer, not postponed
    EXPECT_EQ(saveMeCalls->Count("StartShowMessage"), 1);

    Build({480, 800});
    StartRun();
    controller->SetStopGame();
    controller->ColliderWithBarrier(TypeFalling::front);
    EXPECT_EQ(Modules::statusGame, StatusGame::stop);
    EXPECT_EQ(controller->statusHero, StatusHero::fallB);
}

TEST_F(Contacts, InALiveRaceTheCrashCancelsTheRaceInsteadOfOfferingARevive) {
    StartRun();
    Modules::startViewOnline = true;
    controller->ColliderWithBarrier(TypeFalling::front);
    Step(75);
    EXPECT_EQ(networkCalls->Count("CancelRoom"), 1);
    EXPECT_EQ(saveMeCalls->Count("StartShowMessage"), 0);
    EXPECT_FALSE(Modules::mesSaveMeBox->activeSelf());
}

// ------------------------------------------------------------------------------------ leaving, stopping

TEST_F(Contacts, LeavingTheWorldEndsTheRunAtOnceWithoutAnOffer) {
    StartRun();
    Modules::startViewOnline = true;
    hero->transform().SetPosition({10.5f, 0, 0});
    Step();
    EXPECT_EQ(Modules::statusGame, StatusGame::over);
    EXPECT_FALSE(Modules::startViewOnline);
    EXPECT_EQ(networkCalls->Count("ResetRoom"), 1);
    Step(200);
    EXPECT_EQ(saveMeCalls->Count("StartShowMessage"), 0);
    EXPECT_EQ(networkCalls->Count("CancelRoom"), 0);
}

TEST_F(Contacts, AWonRaceStopsTheRunWithTheIdleClip) {
    StartRun();
    controller->SetStopGame();
    EXPECT_EQ(Modules::statusGame, StatusGame::stop);
    EXPECT_EQ(controller->statusHero, StatusHero::fallB);
    EXPECT_EQ(controller->mesAniRunNow, TypeAniRun::idleMenu);
    engine::AnimationState* idle = controller->aniHero->GetState(controller->aniIdleMenu);
    EXPECT_TRUE(idle->isPlaying());
    EXPECT_EQ(idle->speed, 1);  // capped at 1
    EXPECT_EQ(idle->wrapMode, engine::WrapMode::Loop);
    EXPECT_FALSE(controller->IsInvoking());
    // Nothing of the run goes on: no revive offer, no chaser falling back, no moves.
    Step(static_cast<int>(Modules::timeFarEnemy / kFrame) + 10);
    EXPECT_EQ(Modules::distanceEnemy, 1);
    EXPECT_EQ(saveMeCalls->Count("StartShowMessage"), 0);
}

}  // namespace
}  // namespace hero_test
