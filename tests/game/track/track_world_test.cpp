// The track on the real content: the pool, laying, moving, recycling with alternates, score, speed ramp,
// resume point, guide, bonus track scene and crash pull-back.
#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "tests/game/track/track_fixture.h"

namespace {
// Runs the track controller and its piece pool frame by frame on the loaded content and checks
// which pieces lie where. The static fields of Modules are the shared state: a test sets the
// status, speed or resume values there, and the track answers on the next frames by moving and
// recycling pieces and by writing score and speed back. ResetTerrain lays the window of pieces
// that later frames work on, so it comes before any frame is judged. Index 0 of the laid lists is
// the oldest piece, and normal running moves pieces toward -z.
constexpr float kFrame = 1.0f / 60.0f;
}

TEST_F(TrackWorld, PoolMakesOneCopyPerPhysicsStepAndReportsProgress) {
    Start(1, false);
    int total = 0;
    for (const auto& s : content.scenes) total += static_cast<int>(s.codes.size());
    pool->CallStart();
    EXPECT_EQ(pool->totalObject, total);
    EXPECT_FLOAT_EQ(pool->GetPercent(), 0.0f);
    int startSteps = probe->steps;
    float last = 0;
    while (!pool->IsDone()) {
        world->Step(0.02f);
        EXPECT_EQ(pool->runTime, std::min(total, probe->steps - startSteps));
        EXPECT_GT(pool->GetPercent(), last);
        last = pool->GetPercent();
        ASSERT_LT(probe->steps - startSteps, total + 5);
    }
    EXPECT_FLOAT_EQ(pool->GetPercent(), 1.0f);
    ASSERT_EQ(pool->listUseTerrain.size(), content.scenes.size());
    for (size_t s = 0; s < content.scenes.size(); ++s) {
        const auto& copies = pool->listUseTerrain[s].listTerrain;
        ASSERT_EQ(copies.size(), content.scenes[s].codes.size());
        std::set<engine::GameObject*> distinct;
        for (size_t i = 0; i < copies.size(); ++i) {
            ASSERT_TRUE(copies[i]);
            EXPECT_EQ(Info(copies[i])->codeTerrain, content.scenes[s].codes[i]);
            EXPECT_FALSE(copies[i]->activeSelf());
            EXPECT_EQ(copies[i]->transform().Parent(), &poolObject->transform());
            distinct.insert(copies[i].get());
        }
        EXPECT_EQ(distinct.size(), copies.size())
            << "a code that stands twice gets a copy for each appearance";
    }
    // Nothing more is made afterwards.
    size_t objects = world->ObjectCount();
    world->Step(0.1f);
    EXPECT_EQ(world->ObjectCount(), objects);
}

TEST_F(TrackWorld, ResetLaysTheWindowEndToEndAndTheTrackMovesAtItsSpeed) {
    track->ResetTerrain();
    ASSERT_EQ(static_cast<int>(track->listShowTerrain.size()), content.controller.maxShowTerrainFront);
    EXPECT_NEAR(LaidZ()[0], 0, 1e-4f);
    ExpectContiguous();
    // runCodeTerrain is the position the next lay will take, so after laying from position 0 it
    // equals the number of pieces laid.
    EXPECT_EQ(track->runCodeTerrain, content.controller.maxShowTerrainFront);
    // In the menu nothing moves.
    std::vector<float> before = LaidZ();
    Frames(10);
    EXPECT_EQ(LaidZ(), before);

    Modules::statusGame = StatusGame::play;
    for (float factor : {1.0f, 0.5f, 0.0f}) {
        // The factor scales the step linearly: 0.5 halves the distance of a frame and 0 leaves the
        // pieces in place although the status is play.
        Modules::speedAddMoreUse = factor;
        before = LaidZ();
        Frame(kFrame);
        float step = track->numEditSpeed * Modules::speedGame * factor * kFrame;
        std::vector<float> after = LaidZ();
        // Comparing by index relies on both lists holding the same pieces, which is true only
        // while no piece is recycled during the frame.
        for (size_t i = 0; i < after.size(); ++i) EXPECT_NEAR(after[i], before[i] - step, 1e-3f) << factor;
    }
}

TEST_F(TrackWorld, RecyclesOnePiecePerFrameAndLaysAlternatesByChance) {
    track->ResetTerrain();
    Modules::statusGame = StatusGame::play;
    const auto& codes = SceneCodes(0);
    std::map<std::string, int> laidAsAlternate, laidAsItself;
    // The last piece's address serves as the recycle detector: it changes exactly when a new piece
    // is laid at the end.
    engine::GameObject* newest = track->listShowTerrain.back().get();
    int recycles = 0;
    for (int frame = 0; frame < 60 * 400; ++frame) {
        // This has to be read before Frame, because laying a piece advances it.
        int position = track->runCodeTerrain;  // the position the next lay takes
        size_t count = track->listShowTerrain.size();
        Frame(kFrame);
        // A recycle drops the oldest piece and lays one new piece, so the window size stays
        // constant through every frame.
        ASSERT_EQ(track->listShowTerrain.size(), count);
        if (track->listShowTerrain.back().get() == newest) continue;
        ++recycles;
        newest = track->listShowTerrain.back().get();
        // A position past the last code means the sequence starts over: with n codes, position n
        // lays codes[0].
        int t = position >= static_cast<int>(codes.size()) ? 0 : position;
        const std::string& own = codes[static_cast<size_t>(t)];
        const std::string& laid = Info(track->listShowTerrain.back())->codeTerrain;
        if (laid == own) {
            ++laidAsItself[own];
        } else {
            const auto& alts = content.FindPiece(own)->alternates;
            ASSERT_NE(std::find(alts.begin(), alts.end(), laid), alts.end()) << laid << " laid for " << own;
            ++laidAsAlternate[own];
        }
        ExpectContiguous();
        // A failure reported inside ExpectContiguous does not leave this test by itself; returning
        // here avoids repeating it for the rest of the 24000 frames.
        if (HasFailure()) return;
    }
    EXPECT_GT(recycles, 100);
    // DT03 (30 %, two alternates) and DT13 (20 %) are replaced some of the time, never all of the time.
    for (const char* code : {"DT03", "DT13"}) {
        EXPECT_GT(laidAsAlternate[code], 0) << code;
        // Both chances are below one half, so over many laps the sequence's own piece must
        // outnumber its alternates.
        EXPECT_GT(laidAsItself[code], laidAsAlternate[code]) << code;
    }
    EXPECT_EQ(laidAsAlternate["DT01"], 0);

    // A frame long enough for two pieces to pass still recycles only one.
    Modules::speedGame = 20;
    size_t count = track->listShowTerrain.size();
    engine::GameObject* oldest = track->listShowTerrain.front().get();
    // Remembering the second piece tells one recycle from two: had both been recycled in the long
    // frame, the third piece would be at the front.
    engine::GameObject* second = track->listShowTerrain[1].get();
    Frame(0.3f);
    EXPECT_FALSE(oldest->activeSelf());
    EXPECT_EQ(track->listShowTerrain.front().get(), second);
    EXPECT_EQ(track->listShowTerrain.size(), count);
}

TEST_F(TrackWorld, ScoreCountsDistanceTimesMultiplierAndShowsSevenDigits) {
    track->ResetTerrain();
    Modules::statusGame = StatusGame::play;
    Modules::xPointPlayer = 3;
    float z0 = LaidZ()[0];
    Frames(30);
    // Pieces move toward -z, so the old z minus the new one is the distance run. It holds because
    // the same piece is still first after these 30 frames.
    float travelled = z0 - LaidZ()[0];
    EXPECT_GT(travelled, 0);
    EXPECT_NEAR(Modules::scorePlayer, travelled * track->pointBySpeed * 3, 1e-2f);
    EXPECT_EQ(TerrainController::ScoreText(123), "0000123");
    // Seven digits is a minimum width filled with zeros; a longer score keeps all its digits.
    EXPECT_EQ(TerrainController::ScoreText(12345678), "12345678");
    EXPECT_EQ(TerrainController::ScoreText(0.5f), "0000000") << "halves round to the even neighbour";
    EXPECT_EQ(TerrainController::ScoreText(1.5f), "0000002");
}

TEST_F(TrackWorld, SpeedRampStepsEveryIntervalAndStopsAboveTheMaximum) {
    track->ResetTerrain();
    Modules::statusGame = StatusGame::play;
    const float start = Modules::speedGame;
    const float interval = track->timeChangeSpeed;
    // The extra 0.05 s puts the clock safely past the first ramp step and well before the second.
    world->Advance(interval + 0.05f);
    EXPECT_NEAR(Modules::speedGame, start + track->stepSpeedMove, 1e-5f);
    // Outside play the ramp only waits.
    Modules::statusGame = StatusGame::pause;
    world->Advance(interval * 3);
    EXPECT_NEAR(Modules::speedGame, start + track->stepSpeedMove, 1e-5f);
    // The repeating call stays scheduled while paused, which is why the ramp can go on once the
    // status is play again.
    EXPECT_TRUE(track->IsInvoking("UpdateSpeedMap"));
    Modules::statusGame = StatusGame::play;
    // Starting half a step below the maximum, the next ramp step lands half a step above it. The
    // step after that sets the speed to the maximum and ends the ramp.
    Modules::speedGame = Modules::maxSpeedGame - track->stepSpeedMove / 2;
    world->Advance(interval);
    EXPECT_GT(Modules::speedGame, Modules::maxSpeedGame) << "one step past the maximum for one interval";
    world->Advance(interval);
    EXPECT_FLOAT_EQ(Modules::speedGame, Modules::maxSpeedGame);
    EXPECT_FALSE(track->IsInvoking("UpdateSpeedMap")) << "the ramp has ended";
    world->Advance(interval * 3);
    EXPECT_FLOAT_EQ(Modules::speedGame, Modules::maxSpeedGame);
    track->ResetTerrain();
    EXPECT_TRUE(track->IsInvoking("UpdateSpeedMap")) << "a new reset starts it again";
}

TEST_F(TrackWorld, ResumePointIsSavedAndTheNextStartLaysTheSamePiecesAndAlternates) {
    // Run until the oldest piece and the one after it both support the menu, in the middle of a piece.
    track->ResetTerrain();
    Modules::statusGame = StatusGame::play;
    bool ready = false;
    for (int frame = 0; frame < 60 * 300 && !ready; ++frame) {
        Frame(kFrame);
        const auto& list = track->listShowTerrain;
        // Both of the first two pieces must support the menu, otherwise an earlier position would
        // be saved. A z below -5 makes the saved offset clearly different from the 0 of a fresh
        // start.
        ready = track->runCodeTerrain > 12 && Info(list[0])->supportMenu && Info(list[1])->supportMenu &&
                LaidZ()[0] < -5;
    }
    ASSERT_TRUE(ready);
    std::vector<std::string> codes = LaidCodes();
    float firstZ = LaidZ()[0];
    // The next position minus the window size is the position of the oldest piece: with 20 next
    // and a window of 8, it would be 12.
    int expectedPosition = track->runCodeTerrain - track->maxShowTerrainFront;
    Modules::statusGame = StatusGame::over;
    Modules::UpdateIndexRunTerrain();
    EXPECT_EQ(Modules::indexTypeTerrain, 0);
    EXPECT_EQ(Modules::indexRunTerrain, expectedPosition);
    EXPECT_FLOAT_EQ(Modules::pointRunTerrain, firstZ);
    EXPECT_NEAR(Modules::pointHeroTerrain, 0, 1e-3f) << "the road under the hero";
    std::string joined;
    // The separator goes only between codes, so the first code has none before it.
    for (const auto& c : codes) joined += (joined.empty() ? "" : ";") + c;
    EXPECT_EQ(Modules::listCodeTerrain, joined);

    // Another start of the program on the same store, with another seed: the same pieces, at the same spot.
    Start(99);
    EXPECT_EQ(Modules::indexRunTerrain, expectedPosition);
    EXPECT_NEAR(Modules::pointRunTerrain, firstZ, 1e-3f) << "stored in thousandths";
    EXPECT_EQ(Modules::listCodeTerrain, joined);
    track->ResetTerrain();
    EXPECT_EQ(LaidCodes(), codes);
    EXPECT_NEAR(LaidZ()[0], firstZ, 1e-3f);
    EXPECT_TRUE(track->listCodeTerrain.empty()) << "the replay is used up by the window";
}

TEST_F(TrackWorld, ResumeOnAPieceWithoutMenuSupportFallsBackToAnEarlierOne) {
    // DT07 (a tunnel) does not support the menu: ending a run on it resumes at DT06, from z 0.
    Modules::indexRunTerrain = 7;
    track->ResetTerrain();
    ASSERT_EQ(LaidCodes()[0], "DT07");
    PointRunTerrain point = track->GetPointRunTerrain();
    EXPECT_EQ(point.scene, 0);
    EXPECT_EQ(point.position, 6);
    EXPECT_EQ(point.z, 0);
    EXPECT_EQ(point.ground, 0);
    // A bonus track scene saves the start of the world.
    track->SetBonusScene();
    point = track->GetPointRunTerrain();
    EXPECT_EQ(point.scene, 0);
    EXPECT_EQ(point.position, 0);
}

TEST_F(TrackWorld, ReplayOfOneCodeAffectsTheFirstPieceOnly) {
    // DT09 is an alternate of DT03: replaying it at position 2 lays the alternate there.
    Modules::indexRunTerrain = 2;
    Modules::listCodeTerrain = "DT09";
    track->ResetTerrain();
    EXPECT_EQ(LaidCodes()[0], "DT09");
    // The replay list holds a single code, so the second piece comes from the sequence again, at
    // position 3.
    EXPECT_EQ(LaidCodes()[1], "DT04");
    // The sequence's own code replays the sequence's piece.
    Modules::listCodeTerrain = "DT03";
    track->ResetTerrain();
    EXPECT_EQ(LaidCodes()[0], "DT03");
}

TEST_F(TrackWorld, GuideLoopsOverItsFirstPiecesWithoutScoreOrObjects) {
    Modules::gameGuide = "YES";
    track->ResetTerrain();
    Modules::statusGame = StatusGame::play;
    const auto& codes = SceneCodes(0);
    std::set<std::string> firstCodes;
    for (int i = 0; i < track->maxShowTerrainFront; ++i) {
        firstCodes.insert(codes[static_cast<size_t>(i)]);
        for (const auto& alt : content.FindPiece(codes[static_cast<size_t>(i)])->alternates)
            firstCodes.insert(alt);
    }
    for (int frame = 0; frame < 60 * 60; ++frame) {
        Frame(kFrame);
        for (const auto& code : LaidCodes()) ASSERT_TRUE(firstCodes.count(code)) << code;
        ASSERT_LE(track->runCodeTerrain, track->maxShowTerrainFront);
    }
    EXPECT_EQ(Modules::scorePlayer, 0);
    for (const auto& piece : track->listShowTerrain)
        for (const auto& shown : Info(piece)->listDisplays) EXPECT_FALSE(shown->activeSelf()) << shown->name;
}

TEST_F(TrackWorld, BonusSceneRunsBackwardTurnsAndRunsForwardThenReturns) {
    track->ResetTerrain();
    Modules::statusGame = StatusGame::play;
    Frames(60);
    // SetBonusScene sets the speed to 0, and the turn to forward running must bring this value
    // back, so it is kept beforehand.
    const float speedBefore = Modules::speedGame;
    const int bonus = track->listIndexScenesBonus.at(0);
    const auto& codes = SceneCodes(bonus);
    Modules::statusGame = StatusGame::bonusEffect;
    Modules::useBonus = true;
    track->SetBonusScene();
    EXPECT_EQ(track->runFront, -1);
    EXPECT_EQ(Modules::speedGame, 0);
    EXPECT_EQ(track->indexScenesNow, bonus);
    EXPECT_EQ(track->oldIndexScenesNow, 0);
    // Running backward uses its own window size, one larger than originMaxShowBack.
    ASSERT_EQ(static_cast<int>(track->listShowTerrain.size()), track->maxShowTerrainBack);
    EXPECT_EQ(track->maxShowTerrainBack, track->originMaxShowBack + 1);
    EXPECT_EQ(LaidCodes()[0], codes.back()) << "laid from the last code toward the first";
    ExpectContiguous();
    // In the backward window each later list entry lies at a smaller z, the reverse of forward
    // laying.
    EXPECT_LT(LaidZ()[1], LaidZ()[0]);

    // The speed comes back in steps of 0.75 every 0.25 s after timeShowChest, up to 10.5 (watched with the
    // track standing still).
    Modules::statusGame = StatusGame::pause;
    world->Advance(Modules::timeShowChest + 0.01f);
    // The first step of 0.75 comes at timeShowChest. Thirteen more, 0.25 s apart, make 14 * 0.75 =
    // 10.5, and the further second would add four steps if there were no limit.
    EXPECT_NEAR(Modules::speedGame, 0.75f, 1e-4f);
    world->Advance(0.25f * 13);
    EXPECT_NEAR(Modules::speedGame, 10.5f, 1e-3f);
    world->Advance(1);
    EXPECT_NEAR(Modules::speedGame, 10.5f, 1e-3f);
    Modules::statusGame = StatusGame::bonusEffect;

    // Backward until the first code, then the turn; the pieces move toward +z and no score is counted.
    float score = Modules::scorePlayer;
    for (int frame = 0; frame < 60 * 120 && track->runFront < 0; ++frame) {
        engine::GameObject* first = track->listShowTerrain.front().get();
        float z = first->transform().Position().z;
        Frame(kFrame);
        // Asked again after Frame, because the turn may happen within it; from then on score
        // counts and pieces move toward -z.
        if (track->runFront < 0) {
            EXPECT_EQ(Modules::scorePlayer, score);
            // A recycle puts another piece at the front, and its z cannot be compared with the one
            // read before the frame.
            if (track->listShowTerrain.front().get() == first) {
                EXPECT_GT(first->transform().Position().z, z);
            }
        }
    }
    ASSERT_EQ(track->runFront, 1);
    EXPECT_TRUE(Modules::startBonusRoad);
    EXPECT_FLOAT_EQ(Modules::speedGame, speedBefore);
    ExpectContiguous();

    // Forward to the end of the bonus track scene: nothing more is laid, the track empties.
    for (int frame = 0; frame < 60 * 300 && !track->listShowTerrain.empty(); ++frame) Frame(kFrame);
    EXPECT_TRUE(track->listShowTerrain.empty());
    EXPECT_GT(Modules::scorePlayer, score);

    // The end of the bonus road returns to the normal track scene it came from.
    Modules::useBonus = false;
    Modules::statusGame = StatusGame::play;
    // The scene stored in oldIndexScenesNow decides where this goes: scene 0 is restored and the
    // field returns to -1. In the next test the same argument draws a different normal scene.
    track->SetNewScene(-1);
    EXPECT_EQ(track->indexScenesNow, 0);
    EXPECT_EQ(track->oldIndexScenesNow, -1);
    EXPECT_EQ(track->runFront, 1);
    EXPECT_EQ(static_cast<int>(track->listShowTerrain.size()), track->originMaxShowFront);
    EXPECT_NEAR(LaidZ()[0], 0, 1e-4f);
}

TEST_F(TrackWorld, SetNewSceneDrawsAnotherNormalScene) {
    track->ResetTerrain();
    for (int i = 0; i < 20; ++i) {
        int before = track->indexScenesNow;
        track->SetNewScene(-1);
        EXPECT_NE(track->indexScenesNow, before);
        EXPECT_NE(std::find(track->listIndexScenesNormal.begin(), track->listIndexScenesNormal.end(),
                            track->indexScenesNow),
                  track->listIndexScenesNormal.end());
        ExpectContiguous();
    }
}

TEST_F(TrackWorld, CrashPullsTheWorldBackThreeUnitsInTwelveFrames) {
    track->ResetTerrain();
    Modules::statusGame = StatusGame::play;
    Frames(30);
    Modules::statusGame = StatusGame::over;
    float z0 = LaidZ()[0];
    int frames = 0;
    // The limit of 100 frames ends the loop if the flag is never raised; the frame count below
    // then fails.
    while (!Modules::runGameOverEffect && frames < 100) {
        Frame(kFrame);
        ++frames;
    }
    EXPECT_EQ(frames, 13) << "12 steps of 0.25 reach 3, the 13th passes it";
    // The whole shift is 3.25 and not 3, since the step that passes the limit is applied as well.
    // The sign is toward +z, against the running direction.
    EXPECT_NEAR(LaidZ()[0], z0 + 0.25f * 13, 1e-3f);
    std::vector<float> after = LaidZ();
    Frames(10);
    // Once runGameOverEffect is set the pull-back is over, and further frames leave the pieces
    // exactly in place.
    EXPECT_EQ(LaidZ(), after);
}
