// Barriers, items and bonus-road tiles on real pieces of the content: their draws, drive, horn, reveal,
// retirement, the pieces' restarts and the sinking tiles.
#include <cmath>
#include <map>

#include "game/track/barrier_controller.h"
#include "game/track/bonus_road_down.h"
#include "game/track/item_information.h"
#include "platform/audio/audio.h"
#include "platform/physics/physics.h"
#include "tests/game/track/track_fixture.h"

using engine::GameObject;

namespace {
// One fixed step is 1/50 s, so Steps(10) advances the world by 0.2 s.
constexpr float kStep = 0.02f;
}

class TrackObjects : public TrackWorld {
protected:
    /// A pooled copy of a piece, laid at z and restarted at once.
    GameObject* Lay(const std::string& code, float z) {
        GameObject* piece = nullptr;
        for (const auto& scene : pool->listUseTerrain)
            for (const auto& copy : scene.listTerrain)
                if (!piece && copy && Info(copy)->codeTerrain == code) piece = copy.get();
        EXPECT_NE(piece, nullptr) << code;
        Relay(piece, z);
        return piece;
    }
    static void Relay(GameObject* piece, float z) {
        piece->SetActive(false);
        piece->transform().SetLocalPosition({0, 0, z});
        piece->SetActive(true);
        piece->GetComponent<TerrainInformation>()->Restart(false);
    }
    static GameObject* Obj(GameObject* piece, const std::string& path) {
        engine::Transform* t = piece->transform().Find(path);
        EXPECT_NE(t, nullptr) << path;
        return t ? t->gameObject() : nullptr;
    }
    static bool Shows(GameObject* o) { return o->activeSelf(); }
    static bool CoinsShow(GameObject* row) {
        bool any = false;
        for (auto* c : row->transform().Children()) any |= c->gameObject()->activeSelf();
        return any;
    }
    static bool Visible(GameObject* item) {
        return item->transform().GetChild(0)->gameObject()->activeSelf();
    }
    void Steps(int n) {
        for (int i = 0; i < n; ++i) world->Step(kStep);
    }
};

TEST_F(TrackObjects, DrawsStandGiveWayToAlternatesOrChainOn) {
    Modules::statusGame = StatusGame::play;
    // DT02: a magnet (40 %) that gives way to super sneakers (50 %) that give way to a row of coins.
    // DT09: a low fence (60 %) giving way to a sawhorse (50 %) giving way to road works.
    // RY02: a standing train (70 %) giving way to a train that drives.
    std::map<std::string, int> seen;
    const int draws = 1000;
    for (int i = 0; i < draws; ++i) {
        GameObject* a = Lay("DT02", 100);
        int shown = Shows(Obj(a, "Displays/i2")) + Shows(Obj(a, "Insteads/a0")) +
                    CoinsShow(Obj(a, "CoinInsteads/rowA"));
        ASSERT_EQ(shown, 1) << "exactly one of an object and its alternates stands";
        seen[Shows(Obj(a, "Displays/i2")) ? "magnet" : Shows(Obj(a, "Insteads/a0")) ? "sneaker" : "row"]++;
        GameObject* b = Lay("DT09", 100);
        ASSERT_EQ(
            Shows(Obj(b, "Displays/b1")) + Shows(Obj(b, "Insteads/alt0")) + Shows(Obj(b, "Insteads/alt1")),
            1);
        seen[Shows(Obj(b, "Displays/b1"))     ? "fence"
             : Shows(Obj(b, "Insteads/alt0")) ? "sawhorse"
                                              : "roadworks"]++;
        GameObject* c = Lay("RY02", 100);
        ASSERT_EQ(Shows(Obj(c, "Displays/b0")) + Shows(Obj(c, "Insteads/alt0")), 1);
        seen[Shows(Obj(c, "Displays/b0")) ? "standing" : "driving"]++;
        a->SetActive(false);
        b->SetActive(false);
        c->SetActive(false);
    }
    auto share = [&](const char* k) { return static_cast<double>(seen[k]) / draws; };
    EXPECT_NEAR(share("magnet"), 0.40, 0.05);
    EXPECT_NEAR(share("sneaker"), 0.30, 0.05);
    EXPECT_NEAR(share("row"), 0.30, 0.05);
    EXPECT_NEAR(share("fence"), 0.60, 0.05);
    EXPECT_NEAR(share("sawhorse"), 0.20, 0.05);
    EXPECT_NEAR(share("roadworks"), 0.20, 0.05);
    EXPECT_NEAR(share("standing"), 0.70, 0.05);

    // 100 % with no alternate always stands; 0 % always gives way.
    GameObject* p = Lay("DT09", 100);
    Obj(p, "Displays/b1")->GetComponent<BarrierController>()->percentShow = 0;
    Obj(p, "Insteads/alt0")->GetComponent<BarrierController>()->percentShow = 100;
    for (int i = 0; i < 20; ++i) {
        Relay(p, 100);
        EXPECT_FALSE(Shows(Obj(p, "Displays/b1")));
        EXPECT_TRUE(Shows(Obj(p, "Insteads/alt0")));
        EXPECT_TRUE(Shows(Obj(p, "Displays/b0"))) << "the truck has 100 % and no alternate";
        EXPECT_TRUE(Obj(p, "Displays/b0")->GetComponent<BarrierController>()->startNow);
    }
}

TEST_F(TrackObjects, NothingStandsRightInFrontOfTheHeroInTheMenuOrUnderTheRocketOrInTheGuide) {
    Modules::statusGame = StatusGame::menu;
    // RY11's middle train is 30 long at the piece's centre: its near end is z - 15.
    GameObject* p = Lay("RY11", 45);
    EXPECT_FALSE(Shows(Obj(p, "Displays/b0"))) << "near end at 30";
    // 0.125 is exact in binary floating point, so the step across the limit is not blurred by
    // rounding. A near end at exactly 30 still counts as too close.
    Relay(p, 45.125f);
    EXPECT_TRUE(Shows(Obj(p, "Displays/b0"))) << "near end at 30.125";
    // DT01's coin row starts at -10 on the piece.
    GameObject* d = Lay("DT01", 40);
    // The first child of CoinDisplays is a row, and the first child of that row is its nearest
    // coin.
    GameObject* firstCoin = Obj(d, "CoinDisplays")->transform().GetChild(0)->GetChild(0)->gameObject();
    EXPECT_FALSE(Shows(firstCoin)) << "coin at 30";
    Relay(d, 40.5f);
    EXPECT_TRUE(Shows(firstCoin)) << "coin at 30.5";
    EXPECT_FALSE(Visible(firstCoin)) << "waiting to be revealed";

    // Under the rocket short barriers go without their alternates, long ones draw; ground items go.
    Modules::statusGame = StatusGame::play;
    Modules::useRocket = true;
    GameObject* b = Lay("DT09", 100);
    auto* fence = Obj(b, "Displays/b1")->GetComponent<BarrierController>();
    // This only takes effect at the next Relay. From then on the fence's own draw cannot fail, so
    // whether it stands under the rocket depends on its length alone.
    fence->percentShow = 100;
    EXPECT_FALSE(Shows(Obj(b, "Displays/b1")));
    EXPECT_FALSE(Shows(Obj(b, "Insteads/alt0")));
    EXPECT_TRUE(Shows(Obj(b, "Displays/b0"))) << "a truck 10 long";
    fence->lengthBarrier = 3;
    Relay(b, 100);
    EXPECT_FALSE(Shows(Obj(b, "Displays/b1")));
    // A length of exactly 3 is still short. Nothing else changes between the two restarts, so the
    // extra 0.01 is what brings the fence back.
    fence->lengthBarrier = 3.01f;
    Relay(b, 100);
    EXPECT_TRUE(Shows(Obj(b, "Displays/b1")));
    GameObject* a = Lay("DT02", 100);
    EXPECT_FALSE(Shows(Obj(a, "Displays/i2")));
    EXPECT_FALSE(Shows(Obj(a, "Insteads/a0")));
    EXPECT_FALSE(CoinsShow(Obj(a, "CoinInsteads/rowA")));
    Modules::useRocket = false;

    // The fence on b still has 100 % and a length of 3.01 and stood a moment ago, and the rocket
    // is off again, so its absence now comes from the guide.
    Modules::gameGuide = "YES";
    Relay(b, 100);
    Relay(a, 100);
    for (auto* piece : {a, b})
        for (const auto& o : Info(piece)->listDisplays) EXPECT_FALSE(Shows(o.get())) << o->name;
}

TEST_F(TrackObjects, DrivingTrainSetsOffWithin100HornsOnceInItsLaneAndIsRetiredBehind) {
    engine::AudioSettings as;
    as.backend = engine::AudioBackend::Null;
    engine::AudioSystem audio(as);
    engine::AudioPool sources(audio, 4);
    std::vector<float> tone(44100 * 4, 0.25f);
    engine::AudioClipId horn = audio.CreateClip("audioHorn", tone, 1, 44100);
    Modules::audio = &audio;
    Modules::audioSource = &sources;
    auto hornsPlaying = [&] {
        int n = 0;
        for (int i = 0; i < sources.Size(); ++i)
            n += sources.IsBusy(i) && audio.Clip(sources.Source(i)) == horn;
        return n;
    };

    Modules::statusGame = StatusGame::play;
    for (float heroX : {-5.0f, 0.0f}) {
        SCOPED_TRACE(heroX);
        hero->transform().SetPosition({heroX, 0, 0});
        // RY04: a train 30 long driving at the hero in lane -1, at 15 on the piece.
        GameObject* p = Lay("RY04", 140);
        GameObject* train = Obj(p, "Displays/b0");
        auto* barrier = train->GetComponent<BarrierController>();
        barrier->audioHorn = horn;
        GameObject* lights = Obj(p, "Displays/b0/Lights");
        ASSERT_TRUE(barrier->startNow);
        EXPECT_FALSE(Shows(lights));
        Steps(10);
        EXPECT_FLOAT_EQ(train->transform().Position().z, 155) << "near end 140: it waits";
        p->transform().SetLocalPosition({0, 0, 99});
        Steps(1);
        EXPECT_NEAR(train->transform().Position().z, 114 + barrier->speedMove * Modules::speedGame, 1e-4f);
        int lightsOn = 0, horns = 0;
        bool wasLit = false;
        for (int i = 0; i < 2000 && train->activeSelf(); ++i) {
            float before = train->transform().Position().z;
            Steps(1);
            if (!train->activeSelf()) break;
            EXPECT_NEAR(train->transform().Position().z, before + barrier->speedMove * Modules::speedGame,
                        1e-3f);
            if (Shows(lights) && !wasLit) ++lightsOn;
            wasLit = Shows(lights);
            horns = std::max(horns, hornsPlaying());
            if (barrier->statusPlay) hero->transform().SetPosition({-5, 0, 0});  // later in the train's lane
        }
        EXPECT_FALSE(train->activeSelf()) << "retired behind the hero";
        EXPECT_TRUE(barrier->statusPlay);
        EXPECT_EQ(lightsOn, heroX == -5 ? 1 : 0);
        EXPECT_EQ(horns, heroX == -5 ? 1 : 0);
        // Laid again, the train stands at its authored spot.
        Relay(p, 140);
        EXPECT_TRUE(train->activeSelf());
        EXPECT_FLOAT_EQ(train->transform().LocalPosition().z, 15);
        EXPECT_FALSE(barrier->statusPlay);
        EXPECT_FALSE(Shows(lights));
        p->SetActive(false);
        for (int i = 0; i < sources.Size(); ++i) audio.Stop(sources.Source(i));
    }
    Modules::audio = nullptr;
    Modules::audioSource = nullptr;
}

TEST_F(TrackObjects, CoinsAreRevealedWithin50AndRetiredBehind) {
    Modules::statusGame = StatusGame::play;
    // The coin lies at -10 on the piece, so its distance is the piece's z less 10: 61 gives 51, 60
    // gives 50. Both limits include their end, as it is revealed at exactly 50 and retired at
    // exactly -10.
    GameObject* p = Lay("DT01", 61);
    GameObject* coin = Obj(p, "CoinDisplays")->transform().GetChild(0)->GetChild(0)->gameObject();
    Steps(2);
    EXPECT_TRUE(Shows(coin));
    EXPECT_FALSE(Visible(coin)) << "at 51";
    p->transform().SetLocalPosition({0, 0, 60});
    Steps(1);
    EXPECT_TRUE(Visible(coin)) << "at 50";
    p->transform().SetLocalPosition({0, 0, 0.5f});
    Steps(1);
    EXPECT_TRUE(Shows(coin)) << "at -9.5";
    p->transform().SetLocalPosition({0, 0, 0});
    Steps(1);
    EXPECT_FALSE(Shows(coin)) << "at -10";

    // A ground coin is not revealed during a rocket flight, and is as soon as it ends.
    Relay(p, 50);
    // Switched on only after the restart, because ground items are not laid at all during a rocket
    // flight and there would be no coin to watch.
    Modules::useRocket = true;
    Steps(2);
    EXPECT_FALSE(Visible(coin));
    Modules::useRocket = false;
    Steps(1);
    EXPECT_TRUE(Visible(coin));

    // A high item is never revealed on the ground, only in the air.
    auto* item = coin->GetComponent<ItemInformation>();
    // The coin is at 40, well inside the reveal distance, so only its being a high item keeps it
    // hidden until the jumper is on.
    item->heightItem = true;
    Relay(p, 50);
    Steps(5);
    EXPECT_FALSE(Visible(coin));
    Modules::useJumper = true;
    Steps(1);
    EXPECT_TRUE(Visible(coin));
    Modules::useJumper = false;
}

TEST_F(TrackObjects, ItemsSpinAndMissionAndLetterItemsCarryTheirModels) {
    Modules::statusGame = StatusGame::play;
    GameObject* p = Lay("DT01", 100);
    GameObject* key = Obj(p, "Displays/i0");
    auto* info = key->GetComponent<ItemInformation>();
    // The item must stand before it can spin, so its draw is made certain and the piece laid
    // again.
    info->percentShow = 100;
    Relay(p, 100);
    ASSERT_TRUE(info->startNow);
    Steps(10);
    // The model turns 50 degrees a second: 50 * 0.02 * 10 steps = 10 degrees.
    EXPECT_NEAR(info->meshShow->transform().LocalEulerAngles().y, 50 * kStep * 10, 0.05f);
    info->ResetItem();
    EXPECT_FALSE(info->startNow);
    EXPECT_NEAR(info->meshShow->transform().LocalEulerAngles().y, 0, 1e-4f);

    // RY10 holds a letter and a mission item.
    GameObject* r = Lay("RY10", 100);
    auto* letter = Obj(r, "Displays/i3")->GetComponent<ItemInformation>();
    auto* mission = Obj(r, "Displays/i4")->GetComponent<ItemInformation>();
    ASSERT_EQ(letter->typeItem, TypeItems::challenge);
    ASSERT_EQ(mission->typeItem, TypeItems::missions);
    // Even at 100 % these two stay away, because each also needs a running challenge or mission to
    // supply its model.
    letter->percentShow = mission->percentShow = 100;
    Relay(r, 100);
    EXPECT_FALSE(letter->gameObject()->activeSelf()) << "no challenge running";
    EXPECT_FALSE(mission->gameObject()->activeSelf()) << "no mission running";

    GameObject* model = world->CreateTemplate("ModelQ");
    Modules::dataChallengeUse = "1;QUIZ";
    Modules::dataMissionsUse = "1;2;3";
    Modules::listTextRequire = {"Q", "U", "I", "Z"};
    // With Q collected, the next letter wanted is U at index 1. Only Q has a model at first, so
    // the letter item cannot stand until U is added further down.
    Modules::listTextColect = {"Q"};
    Modules::listChallenge = {{"Q", model}};
    Modules::listMissions = {{"IconBox", model}};
    Modules::indexItemMissions = 0;
    Relay(r, 100);
    EXPECT_FALSE(letter->gameObject()->activeSelf()) << "'U' has no model";
    ASSERT_TRUE(mission->gameObject()->activeSelf());
    ASSERT_TRUE(mission->meshShow);
    EXPECT_EQ(mission->meshShow->transform().Parent(), &mission->transform());
    Modules::listChallenge.push_back({"U", model});
    Relay(r, 100);
    ASSERT_TRUE(letter->gameObject()->activeSelf());
    EXPECT_EQ(letter->valueText, "U");
    EXPECT_EQ(letter->indexText, 1);
    ASSERT_TRUE(letter->meshShow);
    // Kept only to compare addresses after the next draw; it must not be dereferenced once the
    // model has been replaced.
    GameObject* old = letter->meshShow.get();
    Relay(r, 100);
    // The old model is expected to be gone after a frame, not at the moment of the restart, so the
    // child count is read only now.
    Frame();
    EXPECT_NE(letter->meshShow.get(), old) << "a new model each draw";
    EXPECT_EQ(letter->gameObject()->transform().ChildCount(), 1) << "the old model is gone";
}

TEST_F(TrackObjects, SpreadRestartHidesEveryAlternateBeforeTheFirstShownObjectDraws) {
    Modules::statusGame = StatusGame::play;
    GameObject* p = Lay("DT09", 100);
    TerrainInformation* info = Info(p);
    const int a = static_cast<int>(info->listInsteads.size()),
              d = static_cast<int>(info->listDisplays.size());
    ASSERT_GE(a, 2);
    // Move things out of place, then lay again spread over frames (the fence always stands, so its
    // alternate stays hidden).
    Obj(p, "Displays/b1")->GetComponent<BarrierController>()->percentShow = 100;
    GameObject* alt = Obj(p, "Insteads/alt0");
    alt->SetActive(true);
    alt->transform().SetLocalPosition({0, 0, 0});
    GameObject* truck = Obj(p, "Displays/b0");
    truck->transform().SetLocalPosition({0, 0, -29});
    info->Restart(true);
    EXPECT_TRUE(info->startReset);
    int frames = 0;
    while (info->startReset && frames < 100) {
        Frame();
        ++frames;
        if (frames == 1) {
            EXPECT_FALSE(alt->activeSelf());
            EXPECT_FLOAT_EQ(alt->transform().LocalPosition().z, -15);
        }
    }
    EXPECT_EQ(frames, (a + d + 2 + info->handelPerTime - 1) / info->handelPerTime);
    EXPECT_FLOAT_EQ(truck->transform().LocalPosition().z, -15) << "back at its authored spot";

    // Reduced effects 2 hide the two-sided decoration on every lay, until the setting changes back.
    Modules::reducedEffect = 2;
    Relay(p, 100);
    EXPECT_FALSE(info->objectTwoSide->activeSelf());
    Modules::reducedEffect = 0;
    Relay(p, 100);
    EXPECT_TRUE(info->objectTwoSide->activeSelf());
}

TEST_F(TrackObjects, BonusTilesSinkReboundAndDrop) {
    Modules::statusGame = StatusGame::bonusEffect;
    Modules::useBonus = true;
    GameObject* p = Lay("BN01", 0);
    GameObject* root = Obj(p, "Displays/b3");
    auto* tile = Obj(p, "Displays/b3/Tile")->GetComponent<BonusRoadDown>();
    ASSERT_NE(tile, nullptr);
    int heroLayer = world->LayerFromName("MCG-Hero");
    // The contact is handed in directly, without physics, so that the layer is the only thing that
    // differs between the two calls.
    tile->HandleContact(world->LayerFromName("Default"));
    EXPECT_FALSE(tile->statusRun) << "only the hero starts a tile";
    tile->HandleContact(heroLayer);
    ASSERT_TRUE(tile->statusRun);
    const float frame = 1.0f / 50;
    auto y = [&] { return root->transform().LocalPosition().y; };
    float lowest = 0;
    // Ten frames are 0.2 s, in which the tile sinks at 16 a second to -3.2. The lowest point is
    // tracked because the rebound may begin within these frames; the tolerance of 0.35 is about
    // one frame of sinking, 0.32.
    for (int i = 0; i < 10; ++i) Frame(frame), lowest = std::min(lowest, y());
    EXPECT_NEAR(lowest, -16 * 0.2f, 0.35f);
    // The way back runs at 8 a second, so 3.2 takes 0.4 s or 20 frames; the other two are slack.
    for (int i = 0; i < 22 && !tile->GetStatusTrap(); ++i) Frame(frame);
    EXPECT_NEAR(y(), -3.2f + 8 * 0.4f, 0.5f) << "back up";
    EXPECT_FALSE(tile->GetStatusTrap());
    int wait = 0;
    while (!tile->GetStatusTrap() && wait < 100) Frame(frame), ++wait;
    // 0.1 to 0.5 s is 5 to 25 frames; the bounds are a little wider because the slack above may
    // already have used some of the wait.
    EXPECT_GE(wait, 4);
    EXPECT_LE(wait, 28) << "the drop follows 0.1 to 0.5 s later";
    float top = y();
    // GetStatusTrap is true only while the tile drops. It must end within 150 frames, 3 s, some
    // 140 below where it began.
    for (int i = 0; i < 150 && tile->GetStatusTrap(); ++i) Frame(frame);
    EXPECT_FALSE(tile->GetStatusTrap());
    EXPECT_NEAR(y() - top, -140, 3);
    // Laid again, the tile is back at its height and ready.
    Relay(p, 0);
    EXPECT_FLOAT_EQ(y(), 0);
    EXPECT_FALSE(tile->statusRun);
    EXPECT_FALSE(tile->GetStatusTrap());
}

TEST_F(TrackObjects, ABodyOnTheHeroLayerLandingOnATileStartsIt) {
    Modules::statusGame = StatusGame::bonusEffect;
    Modules::useBonus = true;
    GameObject* p = Lay("BN02", 0);
    auto* tile = Obj(p, "Displays/b2/Tile")->GetComponent<BonusRoadDown>();
    GameObject* body = world->CreateObject("HeroBody");
    // The tile reacts only to the hero's layer, so the body has to carry it before it lands.
    body->SetLayer(world->LayerFromName("MCG-Hero"));
    body->transform().SetPosition({0, 1.5f, -5});
    body->AddComponent<engine::CapsuleCollider>();
    body->AddComponent<engine::Rigidbody>();
    // Here the body falls from 1.5 and the physics contact itself must start the tile; 2 s of
    // frames is the limit.
    for (int i = 0; i < 100 && !tile->statusRun; ++i) Frame(0.02f);
    EXPECT_TRUE(tile->statusRun);
}

TEST_F(TrackObjects, TunnelRoofsAreSeenByTheCeilingCheck) {
    Modules::statusGame = StatusGame::play;
    int roofs = 0;
    for (const auto& piece : content.pieces)
        for (const auto& s : piece.scenery) {
            if (s.model != "tunnel_roof") continue;
            ++roofs;
            SCOPED_TRACE(piece.code);
            // The roof's middle over the character.
            GameObject* p = Lay(piece.code, -s.at.z);
            Frame();
            for (float x : {-5.0f, 0.0f, 5.0f}) {
                // What the character's ceiling check casts: straight up from its check point.
                engine::RaycastHit hit;
                ASSERT_TRUE(engine::Physics::Raycast(*world, {x, 0.8f, 0}, {0, 1, 0}, hit)) << x;
                EXPECT_NE(hit.layer, 0) << "a roof on the default layer does not lock the head start";
                EXPECT_NEAR(hit.point.y, s.at.y - s.size.y / 2, 1e-3f);
            }
            p->SetActive(false);
        }
    EXPECT_GE(roofs, 3);
}
