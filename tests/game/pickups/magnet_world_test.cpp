// The coin magnet and the two weaker pullers on the real track: coins found in reach fly to their target
// and count once on arrival; a coin in flight is never taken again, by the search or by touch; when the
// magnet ends or the run ends, every coin in flight goes back to its pool uncounted.
#include <map>
#include <set>
#include <string>

#include "game/core/modules.h"
#include "game/runner/magnet_controller.h"
#include "platform/physics/physics.h"
#include "platform/ui/ui.h"
#include "tests/game/pickups/pickups_fixture.h"

using engine::GameObject;
using engine::Vector3;

namespace {

/// The hero's touch of a coin as the character's pickup handles it: a coin being pulled or still hidden is
/// ignored, any other is counted, reset and switched off.
class TouchProbe : public engine::Behaviour<TouchProbe> {
public:
    std::map<const GameObject*, int> taken;
    int touchedPulled = 0;
    int counted = 0;
    void OnTriggerEnter(engine::Collider& other) override {
        GameObject* o = other.gameObject();
        auto* item = o->GetComponent<ItemInformation>();
        if (!item || item->typeItem != TypeItems::coin || Modules::statusGame != StatusGame::play) return;
        if (MoveToMagnet::IsPulled(o)) {
            ++touchedPulled;
            return;
        }
        if (!o->transform().GetChild(0)->gameObject()->activeSelf()) return;
        ++taken[o];
        ++counted;
        Modules::coinPlayer += 1;
        item->ResetItem();
        o->SetActive(false);
    }
};

/// Watches every coin of the track: the pulls of each lay of it (a coin is laid again with its piece), each
/// pulled coin's state while it flies and right after its flight.
class PullProbe : public engine::Behaviour<PullProbe> {
public:
    struct Pull {
        engine::Transform* oldParent = nullptr;
        engine::Quaternion localRotation;
    };
    std::vector<GameObject*> coins;
    int pulls = 0;
    int pulledTwiceInOneLay = 0;
    int flightFaults = 0;   // a pulled coin attached, with its collider, or hidden
    int releaseFaults = 0;  // a coin after its flight not back in its pool as it was
    bool sideLanes = false;
    std::map<const GameObject*, Pull> flying;
    std::map<const GameObject*, Pull> lastPull;

    void FixedUpdate() override {
        if (active_.empty()) active_.assign(coins.size(), false), pullsThisLay_.assign(coins.size(), 0);
        for (size_t i = 0; i < coins.size(); ++i) {
            GameObject* c = coins[i];
            bool active = c->activeInHierarchy();
            if (active && !active_[i]) pullsThisLay_[i] = 0;  // laid again
            active_[i] = active;
            bool pulled = MoveToMagnet::IsPulled(c);
            auto it = flying.find(c);
            if (pulled && it == flying.end()) {
                ++pulls;
                pulledTwiceInOneLay += ++pullsThisLay_[i] > 1;
                auto* m = c->GetComponent<MoveToMagnet>();
                flying[c] = {m->oldParent.get(),
                             savedRotation_.count(c) ? savedRotation_[c] : c->transform().LocalRotation()};
                sideLanes |= std::abs(c->transform().Position().x) > 4;
            } else if (!pulled && it != flying.end()) {
                const Pull& p = it->second;
                auto* collider = c->GetComponent<engine::Collider>();
                releaseFaults += c->activeSelf() || c->transform().Parent() != p.oldParent ||
                                 !(c->transform().LocalRotation() == p.localRotation) ||
                                 !collider->enabled() || c->GetComponent<ItemInformation>()->startNow;
                lastPull[c] = p;
                flying.erase(it);
            }
            if (pulled) {
                auto* collider = c->GetComponent<engine::Collider>();
                flightFaults += c->transform().Parent() != nullptr || (collider && collider->enabled()) ||
                                !c->transform().GetChild(0)->gameObject()->activeSelf();
            } else if (active) {
                savedRotation_[c] = c->transform().LocalRotation();
            }
        }
    }

private:
    std::vector<bool> active_;
    std::vector<int> pullsThisLay_;
    std::map<const GameObject*, engine::Quaternion> savedRotation_;
};

}  // namespace

class Magnet : public PickupWorld {
protected:
    GameObject* magnetModel = nullptr;
    MagnetController* magnet = nullptr;
    TouchProbe* touch = nullptr;
    PullProbe* watch = nullptr;
    engine::ui::Text* coinText = nullptr;

    void SetUp() override {
        PickupWorld::SetUp();
        if (HasFatalFailure()) return;
        auto* body = hero->AddComponent<engine::Rigidbody>();
        body->SetKinematic(true);
        auto* box = hero->AddComponent<engine::BoxCollider>();
        box->SetSize({1.2f, 2.4f, 1});
        box->SetCenter({0, 1.2f, 0});
        touch = hero->AddComponent<TouchProbe>();
        magnetModel = world->CreateObject("Magnet", &hero->transform());
        magnetModel->transform().SetLocalPosition({0.3f, 1.4f, -0.2f});
        magnet = magnetModel->AddComponent<MagnetController>();
        magnet->speedMove = 0.5f;
        watch = world->CreateObject("PullProbe")->AddComponent<PullProbe>();
        watch->coins = GroundCoins();
        coinText = world->CreateObject("TextCoinPlay")->AddComponent<engine::ui::Text>();
        Modules::textCoinPlay = coinText->gameObject();
        Modules::useMagnet = true;
    }
    int Pulls() const { return watch->pulls; }
    void Seconds(float s) { Frames(static_cast<int>(s * 60)); }
};

TEST_F(Magnet, OnTheRealTrackEveryCoinInReachFliesInAndCountsOnceOnArrival) {
    ASSERT_GT(watch->coins.size(), 200u);
    Seconds(8);
    magnet->SetEnabled(false);
    Seconds(3);  // the last flights end
    ASSERT_TRUE(watch->flying.empty());

    ASSERT_GT(Pulls(), 20);
    EXPECT_EQ(watch->pulledTwiceInOneLay, 0);
    EXPECT_EQ(watch->flightFaults, 0);
    EXPECT_EQ(watch->releaseFaults, 0)
        << "back in its pool: off, under its row with its rotation and collider";
    EXPECT_EQ(touch->touchedPulled, 0) << "a coin in flight has no collider to touch";
    EXPECT_EQ(Modules::coinPlayer, touch->counted + Pulls()) << "every pulled coin counted once, on arrival";
    EXPECT_TRUE(watch->sideLanes) << "the magnet reaches the next lanes";
    int eatEffectsPlayed = 0;
    for (const auto& e : trail->listParEatCoins) eatEffectsPlayed += e->activeSelf();
    EXPECT_GT(eatEffectsPlayed, 0);
}

TEST_F(Magnet, ArrivalShowsTheNewCountOnTheRunDisplay) {
    touch->SetEnabled(false);  // only the magnet counts here
    Modules::coinPlayer = 41;
    for (int i = 0; i < 600 && Modules::coinPlayer == 41; ++i) Frame();
    ASSERT_GT(Modules::coinPlayer, 41);
    EXPECT_EQ(coinText->text(), std::to_string(Modules::coinPlayer));
}

struct Ending {
    const char* name;
    void (*end)(GameObject* hero);
};
void PrintTo(const Ending& e, std::ostream* os) {
    *os << e.name;
}

class MagnetEnding : public Magnet, public ::testing::WithParamInterface<Ending> {};

TEST_P(MagnetEnding, CoinsInFlightGoBackToTheirPoolUncounted) {
    magnet->speedMove = 0.05f;  // slow flights, so that several are under way
    for (int i = 0; i < 900 && watch->flying.size() < 3; ++i) Frame();
    ASSERT_GE(watch->flying.size(), 3u);
    std::vector<std::pair<GameObject*, engine::Transform*>> flying;
    for (const auto& [c, p] : watch->flying) flying.emplace_back(const_cast<GameObject*>(c), p.oldParent);
    int coins = Modules::coinPlayer;
    int touched = touch->counted;

    GetParam().end(hero);
    Frames(2);
    for (auto [c, oldParent] : flying) {
        EXPECT_FALSE(c->activeSelf());
        EXPECT_FALSE(MoveToMagnet::IsPulled(c));
        EXPECT_EQ(c->transform().Parent(), oldParent);
        EXPECT_TRUE(c->GetComponent<engine::Collider>()->enabled());
        EXPECT_FALSE(c->GetComponent<ItemInformation>()->startNow);
    }
    EXPECT_EQ(Modules::coinPlayer - (touch->counted - touched), coins) << "none of them counted";
    if (Modules::statusGame == StatusGame::over) {
        // After the crash a coin in reach stays where it is: pulled, it would only vanish.
        GameObject* near = trail->listCoins[0].get();
        near->transform().SetParent(nullptr, true);
        near->transform().SetPosition(magnetModel->transform().Position() + Vector3{0, 0, 3});
        near->SetActive(true);
        engine::Physics::SyncTransforms(*world);
        Seconds(1);
        EXPECT_FALSE(MoveToMagnet::IsPulled(near));
        EXPECT_TRUE(near->activeSelf());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Endings, MagnetEnding,
    ::testing::Values(Ending{"MagnetModelRemoved",
                             [](GameObject* hero) {
                                 Modules::RemoveModelUseItem(hero, "Magnet");
                                 Modules::useMagnet = false;
                             }},
                      Ending{"RunOver", [](GameObject*) { Modules::statusGame = StatusGame::over; }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Magnet, SwitchingOffACoinInFlightPutsItBackUncounted) {
    // The trail clears its pool at the end of a flight, the revive clears coins near the hero: a coin in
    // flight switched off by them must not stay detached and without its collider.
    magnet->speedMove = 0.05f;
    for (int i = 0; i < 900 && watch->flying.empty(); ++i) Frame();
    ASSERT_FALSE(watch->flying.empty());
    GameObject* c = const_cast<GameObject*>(watch->flying.begin()->first);
    engine::Transform* oldParent = watch->flying.begin()->second.oldParent;
    int coins = Modules::coinPlayer;
    c->SetActive(false);
    EXPECT_FALSE(MoveToMagnet::IsPulled(c));
    EXPECT_EQ(c->transform().Parent(), oldParent);
    EXPECT_TRUE(c->GetComponent<engine::Collider>()->enabled());
    EXPECT_FALSE(c->GetComponent<MoveToMagnet>()->enabled());
    EXPECT_FALSE(c->GetComponent<ItemInformation>()->startNow);
    EXPECT_EQ(Modules::coinPlayer, coins);
    c->SetActive(true);  // laid again: an ordinary coin on its row, not resuming its old flight
    EXPECT_FALSE(MoveToMagnet::IsPulled(c));
    EXPECT_EQ(c->transform().Parent(), oldParent);
}

// ------------------------------------------------------------------------------- pullers on trail coins

class Pullers : public Magnet {
protected:
    // Far from the track's lanes, so that only the coins placed here are in reach.
    const Vector3 heroAt{40, 6, 0};
    void SetUp() override {
        Magnet::SetUp();
        if (HasFatalFailure()) return;
        hero->transform().SetPosition(heroAt);
        Modules::useMagnet = false;
    }
    /// A trail coin from the pool, visible, standing at `at`.
    GameObject* CoinAt(size_t index, Vector3 at) {
        GameObject* c = trail->listCoins[index].get();
        c->transform().SetParent(nullptr, true);
        c->transform().SetPosition(at);
        c->SetActive(true);
        return c;
    }
    void Search() {
        engine::Physics::SyncTransforms(*world);
        magnet->oldTime = -1;
        world->Step(0.021f);
    }
};

TEST_F(Pullers, SneakersAndHoverboardPullOnlyTheCoinUnderAndBehindTheCharacterInItsLane) {
    struct Case {
        Vector3 offset;
        bool pulled;
    };
    const Case cases[] = {
        {{0, -3, -1}, true},                               // straight below, just behind
        {{0.5f, -3, -1}, true},                            // at the edge of its lane
        {{-0.5f, -5, -4}, true}, {{0.6f, -3, -1}, false},  // to the side
        {{0, -3, 1}, false},                               // ahead
        {{0, 1, -1}, false},                               // above
        {{5, -3, -1}, false},                              // the next lane
    };
    for (TypeMagnet kind : {TypeMagnet::sneaker, TypeMagnet::hoverboard}) {
        magnet->typeMagnet = kind;
        for (size_t i = 0; i < std::size(cases); ++i) {
            SCOPED_TRACE(testing::Message() << "kind " << static_cast<int>(kind) << " case " << i);
            GameObject* c = CoinAt(i, heroAt + cases[i].offset);
            Search();
            EXPECT_EQ(MoveToMagnet::IsPulled(c), cases[i].pulled);
            if (MoveToMagnet::IsPulled(c)) {
                EXPECT_EQ(c->GetComponent<MoveToMagnet>()->myMagnet.get(), hero) << "flies to the character";
                c->GetComponent<MoveToMagnet>()->DestroyMe();
            }
            c->SetActive(false);
        }
    }
}

TEST_F(Pullers, KindRulesWhichPullerSearchesWhileWhichPowerUpsAreOn) {
    struct Case {
        TypeMagnet kind;
        bool useMagnet, usePower, searches;
    };
    const Case cases[] = {
        {TypeMagnet::magnet, true, true, true},       {TypeMagnet::magnet, false, false, true},
        {TypeMagnet::sneaker, false, false, true},    {TypeMagnet::sneaker, true, false, false},
        {TypeMagnet::sneaker, false, true, true},     {TypeMagnet::hoverboard, false, false, true},
        {TypeMagnet::hoverboard, true, false, false}, {TypeMagnet::hoverboard, false, true, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << static_cast<int>(k.kind) << " magnet " << k.useMagnet
                                        << " sneakers " << k.usePower);
        magnet->typeMagnet = k.kind;
        Modules::useMagnet = k.useMagnet;
        Modules::usePower = k.usePower;
        GameObject* c = CoinAt(0, heroAt + Vector3{0, -3, -1});
        Search();
        EXPECT_EQ(MoveToMagnet::IsPulled(c), k.searches);
        if (MoveToMagnet::IsPulled(c)) {
            EXPECT_EQ(c->GetComponent<MoveToMagnet>()->myMagnet.get(),
                      k.kind == TypeMagnet::magnet ? magnetModel : hero);
            c->GetComponent<MoveToMagnet>()->DestroyMe();
        }
        c->SetActive(false);
    }
}

TEST_F(Pullers, HiddenCoinsAndCoinsAlreadyFlyingAreLeftAloneAndAFlightIsAFixedStepPerPhysicsStep) {
    magnet->typeMagnet = TypeMagnet::magnet;
    magnet->speedMove = 1;
    magnet->radiusEnd = 0.1f;
    Vector3 target = magnetModel->transform().Position();
    GameObject* hidden = CoinAt(1, target + Vector3{0, 0, 6});
    hidden->transform().GetChild(0)->gameObject()->SetActive(false);  // not revealed yet
    GameObject* c = CoinAt(0, target + Vector3{3.5f, 0, 0});
    // A second magnet close by must not take over the coin once it flies.
    GameObject* other = world->CreateObject("OtherMagnet");
    other->transform().SetPosition(target + Vector3{0, 0, -4});
    auto* second = other->AddComponent<MagnetController>();
    second->oldTime = 1e9f;  // searches only when told
    Search();
    ASSERT_TRUE(MoveToMagnet::IsPulled(c));
    EXPECT_FALSE(MoveToMagnet::IsPulled(hidden));
    second->oldTime = -1;
    int coins = Modules::coinPlayer;
    // 3.5 away at 1 per step, whatever the step's length: 2.5, 1.5, 0.5, then the last 0.5 (never past the
    // target), then it counts.
    std::vector<float> distances;
    for (int i = 0; i < 10 && MoveToMagnet::IsPulled(c); ++i) {
        distances.push_back(engine::Distance(c->transform().Position(), target));
        EXPECT_EQ(c->GetComponent<MoveToMagnet>()->myMagnet.get(), magnetModel);
        world->Step(0.021f);
    }
    ASSERT_FALSE(MoveToMagnet::IsPulled(c));
    ASSERT_GE(distances.size(), 4u);
    EXPECT_NEAR(distances[1], 2.5f, 1e-3f);
    EXPECT_NEAR(distances[2], 1.5f, 1e-3f);
    EXPECT_NEAR(distances[3], 0.5f, 1e-3f);
    EXPECT_EQ(Modules::coinPlayer, coins + 1);
    EXPECT_FALSE(c->activeSelf());
}

TEST(MagnetSearch, AtMostTenSearchesASecondHoweverShortThePhysicsSteps) {
    Modules::ResetToInitialValues();
    engine::WorldSettings settings;
    settings.time.fixedDeltaTime = 0.004f;
    engine::World w(settings);
    auto* m = w.CreateObject("Magnet")->AddComponent<MagnetController>();
    std::set<float> searches;
    for (int i = 0; i < 120; ++i) {
        w.Step(1.0f / 60);
        searches.insert(m->oldTime);
    }
    searches.erase(0.0f);
    EXPECT_NEAR(static_cast<int>(searches.size()), 20, 1) << "two seconds";
    Modules::ResetToInitialValues();
}
