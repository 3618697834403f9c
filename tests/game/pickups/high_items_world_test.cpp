// The coin trail in the air during flights on the real track, its lane switches and power-up drops, its
// pause when the pool is used up and its clearing after the flight; the pooled effects.
#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "platform/audio/audio.h"
#include "tests/game/pickups/pickups_fixture.h"

using engine::GameObject;

namespace {

/// Records, after the trail's own step, every trail coin and power-up that has just been laid.
class TrailProbe : public engine::Behaviour<TrailProbe> {
public:
    // The caller fills in `kind` for power-ups. Coins keep the default, because Record does not
    // read the item type.
    struct Laid {
        int step = 0;
        int pool = 0;  // pool index
        engine::Vector3 at;
        bool onNewestPiece = false;
        float previousZ = 0;  // the trail's previous coin at this moment
        int trailLane = 0;
        TypeItems kind = TypeItems::coin;
    };
    // Both pointers must be set before the first fixed step, since FixedUpdate and Record use them
    // unchecked.
    HighItemsController* trail = nullptr;
    TerrainController* track = nullptr;
    std::vector<Laid> coins, items;
    int steps = 0;
    int maxCoinsInUse = 0;

    // Finds newly laid objects by comparing each pool slot with what was seen one step earlier.
    // Coins go first, so a power-up's previousZ refers to a coin laid in the same step, if there
    // was one.
    void FixedUpdate() override {
        ++steps;
        // Sized at the first step and not on creation, because `trail` is assigned only after the
        // component is added. A test may therefore shorten the pools before its first frame, but
        // they must not grow afterwards.
        if (coinUp_.empty()) {
            coinUp_.assign(trail->listCoins.size(), false);
            coinZ_.assign(trail->listCoins.size(), 0);
            itemUp_.assign(trail->listItems.size(), false);
        }
        int inUse = 0;
        for (size_t i = 0; i < trail->listCoins.size(); ++i) {
            GameObject* c = trail->listCoins[i].get();
            bool up = c->activeInHierarchy();
            inUse += up;
            float z = c->transform().Position().z;
            // A slot can be freed and laid again between two looks, so that it seems to have
            // stayed on. Coins travel towards lower z, so a jump forward of more than 1, such as
            // from 30 to 50, also counts as a new coin.
            if (up && (!coinUp_[i] || z > coinZ_[i] + 1)) coins.push_back(Record(c, static_cast<int>(i)));
            coinUp_[i] = up;
            coinZ_[i] = z;
        }
        maxCoinsInUse = std::max(maxCoinsInUse, inUse);
        for (size_t i = 0; i < trail->listItems.size(); ++i) {
            GameObject* o = trail->listItems[i].get();
            bool up = o->activeInHierarchy();
            if (up && !itemUp_[i]) {
                Laid l = Record(o, static_cast<int>(i));
                l.kind = o->GetComponent<ItemInformation>()->typeItem;
                items.push_back(l);
            }
            itemUp_[i] = up;
        }
    }

private:
    Laid Record(GameObject* o, int pool) {
        Laid l;
        l.step = steps;
        l.pool = pool;
        l.at = o->transform().Position();
        l.onNewestPiece = o->transform().Parent() == &track->listShowTerrain.back()->transform();
        l.previousZ =
            coins.empty()
                ? 0
                : trail->listCoins[static_cast<size_t>(coins.back().pool)]->transform().Position().z;
        l.trailLane = trail->indexLane;
        return l;
    }
    std::vector<bool> coinUp_, itemUp_;
    std::vector<float> coinZ_;
};

/// Runs of equal x in the order the coins were laid.
struct LaneRun {
    float x;
    int count;
    size_t first;  // index of its first coin
};
std::vector<LaneRun> Runs(const std::vector<TrailProbe::Laid>& coins) {
    std::vector<LaneRun> runs;
    for (size_t i = 0; i < coins.size(); ++i) {
        if (!runs.empty() && runs.back().x == coins[i].at.x)
            ++runs.back().count;
        else
            runs.push_back({coins[i].at.x, 1, i});
    }
    return runs;
}

bool Near(float a, float b) {
    return std::fabs(a - b) < 1e-3f;
}

}  // namespace

class Trail : public PickupWorld {
protected:
    TrailProbe* probe = nullptr;
    void SetUp() override {
        PickupWorld::SetUp();
        // A fatal failure in the base SetUp only leaves that function, so it has to be tested here
        // before `world`, `trail` and `track` are used.
        if (HasFatalFailure()) return;
        probe = world->CreateObject("TrailProbe")->AddComponent<TrailProbe>();
        probe->trail = trail;
        probe->track = track;
    }
    // Counts 60 frames to the second and cuts off any fraction, so 0.1 s gives 6 frames.
    void Fly(float seconds) { Frames(static_cast<int>(seconds * 60)); }
};

TEST_F(Trail, JetpackTrailSwitchesLanesThroughAHalfWayCoinAfterLaneRunsOfFifteenToTwentyNine) {
    Modules::useRocket = true;
    Fly(240);
    const auto& coins = probe->coins;
    ASSERT_GT(coins.size(), 1500u);
    for (const auto& c : coins) {
        ASSERT_TRUE(Near(c.at.y, 27) && Near(c.at.z, 50)) << "laid at (x, 27, 50), got z " << c.at.z;
        ASSERT_TRUE(c.onNewestPiece) << "it travels with the newest piece";
    }
    for (size_t i = 1; i < coins.size(); ++i) {
        // The next coin comes once the previous one has moved 5 towards the hero (at most one per step).
        EXPECT_LE(coins[i].previousZ, 45 + 1e-3f) << i;
        EXPECT_GT(coins[i].step, coins[i - 1].step);
    }

    std::vector<LaneRun> runs = Runs(coins);
    ASSERT_GT(runs.size(), 150u);
    int zeroToOne = 0;
    std::set<int> lengths;
    for (size_t r = 0; r < runs.size(); ++r) {
        const LaneRun& run = runs[r];
        bool halfWay = Near(std::fabs(run.x), 2.5f);
        if (halfWay) {
            ASSERT_EQ(run.count, 1) << "one coin half way";
            ASSERT_TRUE(r > 0 && r + 1 < runs.size());
            float from = runs[r - 1].x, to = runs[r + 1].x;
            EXPECT_TRUE(Near(std::fabs(from - to), 5))
                << "lanes next to each other: " << from << " -> " << to;
            EXPECT_TRUE(Near(run.x, (from + to) / 2)) << from << " -> " << run.x << " -> " << to;
            zeroToOne += Near(from, 0) && Near(to, 5);
            // A lane run is the half-way coin and the lane's coins: totalCoinLane - 1 of them.
            if (r + 2 < runs.size()) lengths.insert(run.count + runs[r + 1].count);
        } else {
            ASSERT_TRUE(Near(run.x, -5) || Near(run.x, 0) || Near(run.x, 5)) << run.x;
            if (r == 0) {
                EXPECT_GE(run.count, 15) << "the first lane run lays totalCoinLane coins";
                EXPECT_LE(run.count, 29);
            } else {
                EXPECT_TRUE(Near(std::fabs(runs[r - 1].x), 2.5f))
                    << "lane " << run.x << " after " << runs[r - 1].x << " without a coin half way";
            }
        }
    }
    ASSERT_FALSE(lengths.empty());
    EXPECT_EQ(*lengths.begin(), 14) << "totalCoinLane drawn from 15";
    EXPECT_EQ(*lengths.rbegin(), 28) << "to 29";
    EXPECT_GT(zeroToOne, 0);
    // The first coin after a change from lane 0 to lane 1 stands at 2.5, the ones after it at 5.
    for (size_t r = 1; r + 1 < runs.size(); ++r)
        if (Near(runs[r - 1].x, 0) && Near(runs[r].x, 2.5f)) {
            EXPECT_TRUE(Near(runs[r + 1].x, 5));
        }
    EXPECT_LE(probe->maxCoinsInUse, 14) << "about 60 of trail between 50 ahead and 10 behind";

    // Laid high items are revealed with their sparkle while the hero flies.
    int visible = 0;
    for (const auto& c : trail->listCoins)
        visible += c->activeInHierarchy() && c->transform().GetChild(0)->gameObject()->activeSelf();
    EXPECT_GT(visible, 5);
    int sparkling = 0;
    for (const auto& s : trail->listParCoins) {
        if (!s->GetComponent<EffectEmitter>()->IsPlaying()) continue;
        ++sparkling;
        const engine::Transform* on = s->transform().Parent();
        EXPECT_TRUE(std::any_of(trail->listCoins.begin(), trail->listCoins.end(), [&](const auto& c) {
            return &c->transform() == on;
        })) << "each sparkle plays on the coin it reveals";
    }
    EXPECT_GT(sparkling, 0);
}

TEST_F(Trail, TrampolineJumpDropsTwoPowerUpsBesideEveryLaneRunRocketsAndCableRidesAmongThem) {
    Modules::useJumper = true;
    Fly(60);
    // Power-ups dropped together share a step number. The map keeps the steps in ascending order,
    // so its keys can be compared directly with the expected list.
    std::map<int, std::vector<TrailProbe::Laid>> byStep;
    for (const auto& i : probe->items) byStep[i.step].push_back(i);
    // The drop comes with a lane run's eighth coin: runCoinLane is 1 at the run's first coin, or at the last
    // coin of the lane before a switch (then the half-way coin is the second).
    const auto& coins = probe->coins;
    std::vector<LaneRun> runs = Runs(coins);
    std::vector<int> expected;
    // The first run starts counting at its first coin, so the eighth has index 7. A run cut off
    // before that expects no drop.
    if (runs[0].count > 7) expected.push_back(coins[7].step);
    // In later runs the half-way coin already counts as the second, so the eighth is 6 further on:
    // with the half-way coin at index 20 it is coin 26. The half-way coin and its lane must hold
    // at least 7 coins together.
    for (size_t r = 1; r + 1 < runs.size(); ++r)
        if (Near(std::fabs(runs[r].x), 2.5f) && runs[r].count + runs[r + 1].count > 6)
            expected.push_back(coins[runs[r].first + 6].step);
    ASSERT_GT(expected.size(), 10u);
    std::vector<int> dropped;
    for (const auto& [step, drop] : byStep) dropped.push_back(step);
    EXPECT_EQ(dropped, expected) << "one drop in every lane run, with its eighth coin";
    std::set<TypeItems> kinds;
    for (const auto& [step, drop] : byStep) {
        ASSERT_EQ(drop.size(), 2u) << "two during the trampoline jump";
        // The lane is recorded after the trail's step. It is still the lane of the drop, because
        // the eighth coin of a run of at least fifteen is not near a switch.
        int trailLane = drop[0].trailLane;
        std::set<float> lanes;
        for (const auto& i : drop) {
            EXPECT_TRUE(Near(i.at.y, 27) && Near(i.at.z, 50));
            EXPECT_TRUE(i.onNewestPiece);
            lanes.insert(i.at.x);
            kinds.insert(i.kind);
        }
        // The two lanes without the trail, as x values: for trail lane 0 they are -5 and 5.
        // Comparing sets also catches two power-ups in one lane, which would leave a single entry.
        std::set<float> expected;
        for (int lane : {-1, 0, 1})
            if (lane != trailLane) expected.insert(static_cast<float>(lane) * 5);
        EXPECT_EQ(lanes, expected) << "trail in lane " << trailLane;
    }
    EXPECT_TRUE(kinds.count(TypeItems::jetpack) || kinds.count(TypeItems::hoverbike));
}

TEST_F(Trail, OutsideTheTrampolineJumpOneOrTwoPowerUpsAndNeverARocketOrACableRide) {
    Modules::useCable = true;
    trail->percentItems = 100;
    Fly(90);
    std::map<int, std::vector<TrailProbe::Laid>> byStep;
    for (const auto& i : probe->items) byStep[i.step].push_back(i);
    ASSERT_GT(byStep.size(), 10u);
    std::map<size_t, int> sizes;
    // Collects the sides chosen for single drops beside the middle lane. One drop can show only
    // one side, so both are checked after the loop.
    std::set<float> singlesFromMiddle;
    for (const auto& [step, drop] : byStep) {
        ++sizes[drop.size()];
        for (const auto& i : drop) {
            EXPECT_NE(i.kind, TypeItems::jetpack);
            EXPECT_NE(i.kind, TypeItems::hoverbike);
        }
        int trailLane = drop[0].trailLane;
        // An outer lane has just one neighbour, the middle at x 0, while the middle lane has two,
        // so only there can a single drop go either way.
        if (drop.size() == 1) {
            if (trailLane != 0) {
                EXPECT_FLOAT_EQ(drop[0].at.x, 0) << "beside an outer lane: the middle";
            } else {
                singlesFromMiddle.insert(drop[0].at.x);
            }
        } else {
            ASSERT_EQ(drop.size(), 2u);
            EXPECT_NE(drop[0].at.x, static_cast<float>(trailLane) * 5);
            EXPECT_NE(drop[1].at.x, static_cast<float>(trailLane) * 5);
            EXPECT_NE(drop[0].at.x, drop[1].at.x);
        }
    }
    // Without at least one drop of each size, one branch of the loop above would have checked
    // nothing.
    EXPECT_GT(sizes[1], 0);
    EXPECT_GT(sizes[2], 0);
    EXPECT_EQ(singlesFromMiddle, (std::set<float>{-5, 5})) << "beside the middle lane: either side";
}

TEST_F(Trail, TooFewFreePowerUpsDropNothing) {
    // Only a jetpack left: no candidate outside the trampoline jump; one candidate is too few for its pair.
    GameObject* jetpack = nullptr;
    for (const auto& i : trail->listItems)
        if (i->GetComponent<ItemInformation>()->typeItem == TypeItems::jetpack) jetpack = i.get();
    ASSERT_NE(jetpack, nullptr);
    // Replaced before the first frame, so that the probe sizes its records to the shortened list.
    trail->listItems = {jetpack};
    trail->percentItems = 100;
    Modules::useRocket = true;
    Fly(20);
    EXPECT_TRUE(probe->items.empty());
    Modules::useRocket = false;
    Modules::useJumper = true;
    Fly(20);
    EXPECT_TRUE(probe->items.empty());
    EXPECT_GT(probe->coins.size(), 100u) << "the coins go on";
}

TEST_F(Trail, WithEveryTrailCoinInUseTheTrailWaitsForOneToBeRetiredOrTaken) {
    // Three coins at a spacing of 5 cover far less than the trail's usual length, so the pool runs
    // out soon after the start.
    trail->listCoins.resize(3);
    Modules::useRocket = true;
    Fly(5);
    const auto& coins = probe->coins;
    ASSERT_GT(coins.size(), 6u);
    EXPECT_EQ(probe->maxCoinsInUse, 3);
    int waited = 0;
    // Starts at the fourth coin, because the first three find unused slots. A previous coin below
    // 0 is more than 45 past the point where the next one was due.
    for (size_t i = 3; i < coins.size(); ++i) waited += coins[i].previousZ < 0;
    EXPECT_GT(waited, 0) << "the newest coin passed far below 45 before the next one came";

    // Taking a coin while the trail waits frees it at once: it is the next coin laid, at the next step.
    auto newest = [&] { return trail->listCoins[static_cast<size_t>(trail->oldIndexCoins)].get(); };
    // Below 40 the newest coin is well past 45, where the next would have been laid had one been
    // free, so the trail is surely waiting. The limit of 600 frames keeps a failure from looping
    // forever.
    for (int i = 0; i < 600 && !(CoinsInUse() == 3 && newest()->transform().Position().z < 40); ++i) Frame();
    ASSERT_EQ(CoinsInUse(), 3);
    GameObject* taken = nullptr;
    // Any coin but the newest will do; the newest has to stay, because the distance to the next
    // coin is measured from it.
    for (const auto& c : trail->listCoins)
        if (c.get() != newest()) taken = c.get();
    size_t before = coins.size();
    // The probe last saw this coin switched on and sees it on again after the step, so it is
    // recorded through its jump in z from below 40 to 50.
    taken->SetActive(false);
    world->Step(0.021f);
    ASSERT_EQ(coins.size(), before + 1);
    EXPECT_EQ(trail->listCoins[static_cast<size_t>(coins.back().pool)].get(), taken);
}

TEST_F(Trail, AfterTheFlightTheTrailIsClearedAtTheFirstStepOfPlayAndStaysIdle) {
    Modules::useJumper = true;
    Fly(2);
    for (int i = 0; i < 1200 && ItemsInUse() == 0; ++i) Frame();
    ASSERT_GT(CoinsInUse(), 5);
    ASSERT_GT(ItemsInUse(), 0);
    EXPECT_FALSE(trail->lockAllItem);
    std::vector<engine::Transform*> parents;
    for (const auto& c : trail->listCoins) parents.push_back(c->transform().Parent());

    // Outside play nothing moves on: no clearing, no laying.
    Modules::statusGame = StatusGame::over;
    Modules::useJumper = false;
    size_t laid = probe->coins.size();
    Fly(2);
    EXPECT_GT(CoinsInUse(), 5);
    EXPECT_EQ(probe->coins.size(), laid);

    Modules::statusGame = StatusGame::play;
    world->Step(0.02f);
    EXPECT_EQ(CoinsInUse(), 0);
    EXPECT_EQ(ItemsInUse(), 0);
    EXPECT_TRUE(trail->lockAllItem);
    for (size_t i = 0; i < trail->listCoins.size(); ++i)
        EXPECT_EQ(trail->listCoins[i]->transform().Parent(), parents[i])
            << "stays on its piece until used again";
    Fly(5);
    EXPECT_EQ(probe->coins.size(), laid);

    // The next flight starts in the lane the last one ended in.
    int lane = trail->indexLane;
    Modules::useRocket = true;
    Fly(0.1f);
    ASSERT_GT(probe->coins.size(), laid);
    EXPECT_FLOAT_EQ(probe->coins[laid].at.x, static_cast<float>(lane) * 5);
}

// ------------------------------------------------------------------------------------------------ effects

class Effects : public PickupWorld {};

TEST_F(Effects, SparkleFollowsTheItemItIsPlayedOnAndAFullPoolShowsNone) {
    GameObject* coin = trail->listCoins[0].get();
    coin->SetActive(true);
    const size_t n = trail->listParCoins.size();
    std::vector<GameObject*> used;
    for (size_t i = 0; i < n + 1; ++i) trail->PlayEffectCoin(coin);
    int underCoin = 0;
    for (const auto& s : trail->listParCoins) {
        underCoin += s->transform().Parent() == &coin->transform();
        EXPECT_TRUE(s->GetComponent<EffectEmitter>()->IsPlaying());
        EXPECT_EQ(s->transform().LocalPosition(), engine::Vector3(0, 0, 0));
    }
    EXPECT_EQ(underCoin, static_cast<int>(n));
    EXPECT_EQ(coin->transform().GetChild(0)->gameObject()->name, "Mesh") << "the model stays the first child";

    // The coin moves: the sparkle with it. Switched off with the coin, it still ends on time.
    coin->transform().SetPosition({5, 27, 30});
    EXPECT_EQ(trail->listParCoins[0]->transform().Position(), engine::Vector3(5, 27, 30));
    coin->SetActive(false);
    Frames(60);
    // (Coins of the track revealed meanwhile take sparkles of their own.)
    for (const auto& s : trail->listParCoins) {
        if (s->transform().Parent() == &coin->transform()) {
            EXPECT_FALSE(s->GetComponent<EffectEmitter>()->IsPlaying());
        }
    }

    // By name, from a position only: placed there, riding on the newest piece.
    for (const auto& s : trail->listParCoins) s->GetComponent<EffectEmitter>()->Stop();
    ASSERT_TRUE(engine::SendMessage(others, "PlayEffectCoin", engine::Vector3{-5, 1, 48}));
    GameObject* s = trail->listParCoins[0].get();
    EXPECT_EQ(s->transform().Parent(), &track->listShowTerrain.back()->transform());
    EXPECT_NEAR(engine::Distance(s->transform().Position(), {-5, 1, 48}), 0, 1e-3f);
    float z = s->transform().Position().z;
    Frames(3);
    EXPECT_LT(s->transform().Position().z, z) << "travels with the track";
}

TEST_F(Effects, PickupEffectsPlayAtThePositionCoinsThroughTheCoinPitchItemsAtPitchOne) {
    engine::AudioSettings as;
    as.backend = engine::AudioBackend::Null;
    engine::AudioSystem audio(as);
    engine::AudioPool sources(audio, 8);
    std::vector<float> tone(4410, 0.25f);
    engine::AudioClipId eatCoin = audio.CreateClip("EatCoin", tone, 1, 44100);
    engine::AudioClipId eatItem = audio.CreateClip("EatItem", tone, 1, 44100);
    Modules::audio = &audio;
    Modules::audioSource = &sources;
    for (const auto& e : trail->listParEatCoins) e->GetComponent<PlayParticle>()->audioPlay = eatCoin;
    for (const auto& e : trail->listParEatItems) e->GetComponent<PlayParticle>()->audioPlay = eatItem;

    Frames(60);  // the clock away from 0
    trail->PlayEffectEatCoins({0, 1, 2});
    GameObject* first = trail->listParEatCoins[0].get();
    EXPECT_TRUE(first->activeSelf());
    EXPECT_EQ(first->transform().Position(), engine::Vector3(0, 1, 2));
    EXPECT_TRUE(first->GetComponent<PlayParticle>()->IsPlay());
    EXPECT_FLOAT_EQ(Modules::pitchCoin, Modules::minPitchCoin);
    Frames(12);  // 0.2 s
    trail->PlayEffectEatCoins({5, 1, 2});
    EXPECT_FLOAT_EQ(Modules::pitchCoin, Modules::minPitchCoin + Modules::numChangePith)
        << "a quick second coin";
    EXPECT_EQ(trail->listParEatCoins[1]->transform().Position(), engine::Vector3(5, 1, 2))
        << "the next free one";

    float pitch = Modules::pitchCoin;
    trail->PlayEffectEatItems({-5, 1, 0});
    EXPECT_FLOAT_EQ(Modules::pitchCoin, pitch);
    EXPECT_TRUE(trail->listParEatItems[0]->GetComponent<PlayParticle>()->IsPlay());
    bool itemAtOne = false;
    for (int i = 0; i < sources.Size(); ++i)
        if (sources.IsBusy(i) && audio.Clip(sources.Source(i)) == eatItem)
            itemAtOne = audio.Pitch(sources.Source(i)) == 1;
    EXPECT_TRUE(itemAtOne);

    // All busy: none shown, none moved.
    for (size_t i = 0; i < trail->listParEatItems.size() + 2; ++i) trail->PlayEffectEatItems({-5, 1, 0});
    trail->PlayEffectEatItems({99, 99, 99});
    for (const auto& e : trail->listParEatItems)
        EXPECT_EQ(e->transform().Position(), engine::Vector3(-5, 1, 0));
    Frames(60);
    trail->PlayEffectEatItems({1, 2, 3});
    EXPECT_EQ(trail->listParEatItems[0]->transform().Position(), engine::Vector3(1, 2, 3)) << "free again";
    Modules::audio = nullptr;
    Modules::audioSource = nullptr;
}
