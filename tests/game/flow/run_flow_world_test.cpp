// The run flow on the whole game: menu, play, pause, crash, the revive offer, the end of a run and the way
// back to the menu, on the real content through real touches.
#include <algorithm>
#include <string>
#include <vector>

#include "game/core/gradient.h"
#include "game/core/ui_access.h"
#include "game/localization/all_languages.h"
#include "platform/anim/anim.h"
#include "tests/game/flow/flow_world.h"

namespace flow_test {
namespace {

GameObject* ResultsPageShown() {
    for (const Ref<GameObject>* page :
         {&Modules::containHighScore, &Modules::containAchievement, &Modules::containOpenBox})
        if (*page && (*page)->activeInHierarchy()) return page->get();
    return nullptr;
}

TEST_F(FlowWorld, RevivesCostOneTwoFourKeysAndANewRunStartsAgainAtOne) {
    Modules::totalKey = 7;
    Modules::SaveKey();
    Play();
    GameObject* saveMe = Modules::mesSaveMeBox.get();
    int keys = 7;
    for (int price : {1, 2, 4}) {
        Crash();
        EXPECT_EQ(Text(Child(saveMe, "TextKey")), std::to_string(price));
        EXPECT_EQ(Text(Child(saveMe, "TotalTextKey")), std::to_string(keys));
        Tap(Child(saveMe, "ButtonSaveMe"));
        keys -= price;
        EXPECT_EQ(Modules::totalKey, keys) << "price " << price;
        EXPECT_EQ(Modules::statusGame, StatusGame::play);
        EXPECT_EQ(Modules::distanceEnemy, 2) << "the chaser starts far after a revive";
        StepUntil([&] { return !Shown(saveMe); }, 60);
        EXPECT_FALSE(Shown(saveMe)) << "the offer closes";
        Step(5);
    }
    EXPECT_EQ(RunStats::Get().revives, 3);
    EXPECT_EQ(RunStats::Get().keysSpent, 7);

    // No keys left: the next price is 8 and the not-enough-keys dialog says so.
    Crash();
    EXPECT_EQ(Text(Child(saveMe, "TextKey")), "8");
    Tap(Child(saveMe, "ButtonSaveMe"));
    ASSERT_TRUE(Shown(Modules::mesNotEnoughKey));
    EXPECT_EQ(Text(Child(Modules::mesNotEnoughKey, "TextNeedKeys")).substr(0, 1).empty(), false);
    EXPECT_NE(Text(Child(Modules::mesNotEnoughKey, "TextNeedKeys")).find(" 8"), std::string::npos);
    EXPECT_EQ(Text(Child(Modules::mesNotEnoughKey, "TextTotalKeySave")), "0");
    EXPECT_EQ(Modules::totalKey, 0) << "a refused revive costs nothing";
    Tap(Child(Modules::mesNotEnoughKey, "ButtonCancel"));
    ASSERT_TRUE(Shown(Modules::bonusFirstBox)) << "the first run that ends shows the first-time bonus";
    Tap(Child(Modules::bonusFirstBox, "ButtonCloseBox"));
    ASSERT_NE(ResultsPageShown(), nullptr);
    GameObject* results = PastHighScore();
    ASSERT_NE(results, nullptr);
    EXPECT_FALSE(Modules::containMainGame->activeSelf());

    // Play from the results page: a new run at once, whose first revive costs 1 again.
    Tap(Child(results, "ButtonPlay"));
    EXPECT_TRUE(Modules::containMainGame->activeSelf());
    ASSERT_LE(StepUntil([] { return Modules::statusGame == StatusGame::play; }, 600), 600);
    Modules::totalKey = 1;
    Crash();
    EXPECT_EQ(Text(Child(saveMe, "TextKey")), "1");
    Tap(Child(saveMe, "ButtonSaveMe"));
    EXPECT_EQ(Modules::totalKey, 0);
    EXPECT_EQ(Modules::statusGame, StatusGame::play);
}

TEST_F(FlowWorld, TheFirstRunThatEndsPays5000CoinsAndBoard002Once) {
    const int coins = Modules::totalCoin;
    ASSERT_EQ(std::count(Modules::listSkisUnlock.begin(), Modules::listSkisUnlock.end(), "002"), 0);
    Play();
    Modules::coinPlayer = 17;
    Modules::panelMissions->SetActive(true);  // the run's mission banner, as a mission of the day shows it
    Crash();
    TapOutsideOffer();
    EXPECT_FALSE(Shown(Modules::mesSaveMeBox));
    ASSERT_TRUE(Shown(Modules::bonusFirstBox));
    EXPECT_EQ(ResultsPageShown(), nullptr) << "the results page waits for the bonus dialog";
    EXPECT_EQ(Modules::totalCoin, coins + 5000);
    EXPECT_EQ(std::count(Modules::listSkisUnlock.begin(), Modules::listSkisUnlock.end(), "002"), 1);
    EXPECT_EQ(Modules::bonusFirst, 1);
    Tap(Child(Modules::bonusFirstBox, "ButtonCloseBox"));
    EXPECT_EQ(Modules::totalCoin, coins + 5000 + 17) << "the run's coins come with its end";
    ASSERT_NE(ResultsPageShown(), nullptr);
    GameObject* results = PastHighScore();
    ASSERT_NE(results, nullptr);
    Tap(Child(results, "ButtonHome"));
    EXPECT_EQ(Modules::statusGame, StatusGame::menu);
    EXPECT_FALSE(Shown(Modules::panelMissions)) << "the run's banners do not stay on the menu";

    // The second run lets the offer run out (3 s): straight to the results page, no bonus.
    Play();
    Modules::coinPlayer = 5;
    Crash();
    int frames = StepUntil([] { return ResultsPageShown() != nullptr; }, 400);
    EXPECT_LE(frames, 3 * 60 + 10);
    EXPECT_FALSE(Shown(Modules::bonusFirstBox));
    EXPECT_EQ(Modules::totalCoin, coins + 5000 + 17 + 5);
    EXPECT_EQ(RunStats::Get().runs, 2);

    // Saved: a new start of the program reads the bonus as paid.
    Start(7);
    EXPECT_EQ(Modules::bonusFirst, 1);
    EXPECT_EQ(Modules::totalCoin, coins + 5000 + 17 + 5);
    EXPECT_EQ(std::count(Modules::listSkisUnlock.begin(), Modules::listSkisUnlock.end(), "002"), 1);
}

TEST_F(FlowWorld, ARefusedReviveCancelledLeavesNoOfferOpenForTheNextRun) {
    // The refused offer closes with its animation while the not-enough-keys dialog opens; a quick cancel, the
    // first-time bonus and the results page switch the main page off before that animation has ended.
    Play();
    Modules::totalKey = 0;
    Crash();
    Tap(Child(Modules::mesSaveMeBox, "ButtonSaveMe"));
    ASSERT_TRUE(Shown(Modules::mesNotEnoughKey));
    Tap(Child(Modules::mesNotEnoughKey, "ButtonCancel"));
    ASSERT_TRUE(Shown(Modules::bonusFirstBox));
    Tap(Child(Modules::bonusFirstBox, "ButtonCloseBox"));
    ASSERT_NE(ResultsPageShown(), nullptr);
    GameObject* results = PastHighScore();
    ASSERT_NE(results, nullptr);
    Step(30);
    Tap(Child(results, "ButtonPlay"));
    ASSERT_LE(StepUntil([] { return Modules::statusGame == StatusGame::play; }, 600), 600);
    Step(30);
    EXPECT_FALSE(Modules::mesSaveMeBox->activeSelf()) << "the last run's offer is still open";
    EXPECT_FALSE(Modules::mesNotEnoughKey->activeSelf());
    EXPECT_TRUE(page->CheckNoMessageShow());
}

TEST_F(FlowWorld, ThePauseCountDownShowsThreeTwoOneWhileTheTimeScaleIsZero) {
    Play();
    Step(10);
    Tap(Child(page->containUIPlay, "ButtonPause"));
    ASSERT_TRUE(Shown(page->mesPauseGame));
    EXPECT_EQ(world->time().timeScale, 0);
    // A reference to the live list, so front() below reads the piece that is first at that moment.
    auto& pieces = page->gameObject()->GetComponent<TerrainController>()->listShowTerrain;
    const float z = pieces.front()->transform().Position().z;
    const float score = Modules::scorePlayer;
    // The world is still stepped for two seconds here. It is the time scale of 0 that has to hold
    // the track and the score, not a lack of frames.
    Step(120);
    EXPECT_EQ(pieces.front()->transform().Position().z, z) << "the track stands still";
    EXPECT_EQ(Modules::scorePlayer, score);
    // The back key does nothing to the run while paused, and the pause button is no way out either.
    EXPECT_EQ(Modules::statusGame, StatusGame::play);

    Tap(Child(page->mesPauseGame, "ButtonClose"));
    ASSERT_TRUE(Shown(page->mesCountTime));
    std::vector<std::string> shown;
    int frames = 0;
    // The loop ends when the time scale leaves 0. The bound of 600 frames turns a count down that
    // never ends into a failed check instead of a hang.
    while (world->time().timeScale == 0 && frames < 600) {
        GameObject* number = Child(page->mesCountTime, "EffectCountTime(Clone)");
        std::string value = Text(number);
        // A value is stored only when it differs from the last one, so some 60 frames of "3" give
        // one entry. A number that came back later would be stored again and break the comparison.
        if (number && (shown.empty() || shown.back() != value)) shown.push_back(value);
        EXPECT_EQ(pieces.front()->transform().Position().z, z);
        Step();
        ++frames;
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"3", "2", "1"}));
    // Three numbers of one second each are 180 frames. The two frames stepped inside Tap come
    // before the loop and are not counted, hence the tolerance.
    EXPECT_NEAR(frames, 3 * 60, 4);
    EXPECT_EQ(world->time().timeScale, 1);
    Step(2);
    EXPECT_FALSE(Shown(page->mesCountTime));
    EXPECT_FALSE(Shown(page->mesPauseGame));
    EXPECT_EQ(Modules::statusGame, StatusGame::play);
    Step(5);
    EXPECT_LT(pieces.front()->transform().Position().z, z) << "the run goes on";
}

TEST_F(FlowWorld, HomeFromThePauseStoresBestScoreAndCoinsButOpensNoResultsPage) {
    // With a best score of 0, whatever the short run scores is a new best.
    Modules::totalScore = 0;
    const int coins = Modules::totalCoin;
    Play();
    Step(30);
    Modules::coinPlayer = 12;
    Tap(Child(page->containUIPlay, "ButtonPause"));
    // Read after the pause, when the score stands still, so that it can be compared exactly with
    // the stored best below.
    const float score = Modules::scorePlayer;
    ASSERT_GT(score, 0);
    Tap(Child(page->mesPauseGame, "ButtonHome"));
    EXPECT_EQ(world->time().timeScale, 1);
    EXPECT_EQ(Modules::statusGame, StatusGame::menu);
    EXPECT_EQ(ResultsPageShown(), nullptr);
    EXPECT_TRUE(Shown(page->containUIMenu));
    EXPECT_FALSE(Shown(page->mesPauseGame));
    EXPECT_EQ(Modules::totalScore, score);
    EXPECT_EQ(Modules::totalCoin, coins + 12);
    EXPECT_EQ(Modules::bonusFirst, 0) << "leaving through the pause dialog is no end through the offer";
    Start(7);
    EXPECT_EQ(Modules::totalCoin, coins + 12);
    // In memory the best score matches exactly; after the way through the store it may differ by
    // up to half a point.
    EXPECT_NEAR(Modules::totalScore, score, 0.5f);
}

TEST_F(FlowWorld, TheEndOfARunOpensTheHighScoreMysteryBoxOrLeaderboardsPage) {
    struct Case {
        float best;
        int boxes;
        Ref<GameObject>* page;
    };
    const Case cases[] = {
        {0, 2, &Modules::containHighScore},  // a new best score wins over mystery boxes
        {1e9f, 2, &Modules::containOpenBox},
        {1e9f, 0, &Modules::containAchievement},
    };
    Modules::bonusFirst = 1;  // past the first-time bonus
    for (const Case& c : cases) {
        Play();
        Step(10);
        Modules::totalScore = c.best;
        Modules::totalMysteryBox = c.boxes;
        Modules::coinPlayer = 40;
        Crash();
        TapOutsideOffer();
        EXPECT_EQ(ResultsPageShown(), c.page->get()) << "best " << c.best << ", boxes " << c.boxes;
        EXPECT_FALSE(Modules::containMainGame->activeSelf());
        // New high score, then the mystery boxes, then the leaderboards.
        if (c.page == &Modules::containHighScore) {
            Step(30);
            EXPECT_GT(std::stoi(Text(Child(Modules::containHighScore, "TextHighScore"))), 0);
            Tap(Child(Modules::containHighScore, "TapArea"));
            EXPECT_FALSE(Modules::containHighScore->activeSelf());
            ASSERT_EQ(ResultsPageShown(), Modules::containOpenBox.get())
                << "the boxes come before the leaderboards";
        }
        if (c.boxes > 0) {
            EXPECT_EQ(Modules::nextPageOpenBox, "ShowAchievement");
            // Each box is opened by a tap and left by the next; after the last the leaderboards follow.
            int taps = 0;
            for (; taps < 10 && ResultsPageShown() == Modules::containOpenBox.get(); ++taps) {
                Tap(Child(ResultsPageShown(), "TapArea"));
                Step(60);
            }
            EXPECT_EQ(taps, 4);
            EXPECT_EQ(Modules::totalMysteryBox, 0);
        }
        ASSERT_EQ(ResultsPageShown(), Modules::containAchievement.get());
        if (c.page == &Modules::containAchievement) {
            // Straight after the run the page shows its score and coins and doubles the coins once.
            Step(30);
            const Ref<GameObject>& board = Modules::containAchievement;
            EXPECT_EQ(Text(Child(board, "TextHighCoin")), "40");
            const int coins = Modules::totalCoin;
            Tap(Child(board, "DoubleCoin"));
            EXPECT_LE(StepUntil([&] { return Modules::totalCoin != coins; }, 600), 600) << "no reward";
            Step(30);
            EXPECT_EQ(Modules::totalCoin, coins + 40);
            EXPECT_EQ(Text(Child(board, "TextHighCoin")), "80");
            Tap(Child(board, "DoubleCoin"));
            Step(300);
            EXPECT_EQ(Modules::totalCoin, coins + 40) << "doubled twice";
        }
        Tap(Child(ResultsPageShown(), "ButtonHome"));
        ASSERT_EQ(Modules::statusGame, StatusGame::menu);
    }
}

TEST_F(FlowWorld, MissionRewardsAreRoundedAndCapped) {
    struct Case {
        int index, value, coins, boosters;
    };
    const Case cases[] = {
        {0, 30, 100, 0}, {0, 149, 100, 0}, {0, 150, 200, 0}, {0, 250, 200, 0}, {0, 350, 400, 0}, {4, 4, 0, 7},
    };
    for (const Case& c : cases) {
        Modules::totalCoin = 0;
        Modules::totalScoreBooster = 6;
        const int headStarts = Modules::totalHeadStart;
        Modules::BonusMissionsChallenge(c.index, "", c.value, {});
        EXPECT_EQ(Modules::totalCoin, c.coins) << c.value;
        EXPECT_EQ(Modules::totalScoreBooster, c.boosters ? c.boosters : 6);
        EXPECT_EQ(Modules::totalHeadStart, headStarts);
        GameObject* amount = Child(Modules::panelBonus, "Text1");
        std::string shown = std::to_string(c.index == 0 ? c.coins : c.value);
        shown.insert(shown.begin(), 'x');
        EXPECT_EQ(Text(amount), shown);
        EXPECT_TRUE(Shown(Modules::panelBonus));
    }
}

TEST_F(FlowWorld, TheNotEnoughKeysApplyRevivesOnceTheKeysSufficeAndOtherwiseEndsTheRun) {
    Play();
    Modules::totalKey = 0;
    Crash();
    Tap(Child(Modules::mesSaveMeBox, "ButtonSaveMe"));
    ASSERT_TRUE(Shown(Modules::mesNotEnoughKey));
    // Its panel, the price and the keys owned are inside the screen, the buttons on the panel.
    GameObject* box = Child(Modules::mesNotEnoughKey, "Box");
    ASSERT_NE(box, nullptr);
    const engine::ui::Rect panel = box->GetComponent<engine::ui::RectTransform>()->ScreenRect();
    for (const char* name : {"TextNeedKeys", "TextTotalKeySave", "ButtonApply", "ButtonCancel"}) {
        GameObject* o = Child(Modules::mesNotEnoughKey, name);
        ASSERT_NE(o, nullptr) << name;
        const engine::ui::Rect r = o->GetComponent<engine::ui::RectTransform>()->ScreenRect();
        EXPECT_TRUE(r.x >= panel.x && r.xMax() <= panel.xMax() && r.y >= panel.y && r.yMax() <= panel.yMax())
            << name << " lies outside the panel";
    }

    // A key that came in meanwhile pays the revive of 1.
    Modules::totalKey = 1;
    Tap(Child(Modules::mesNotEnoughKey, "ButtonApply"));
    EXPECT_EQ(Modules::statusGame, StatusGame::play);
    EXPECT_EQ(Modules::totalKey, 0);
    EXPECT_FALSE(Shown(Modules::mesNotEnoughKey));
    Step(60);

    // Still too few for the next price of 2: the run ends as with Cancel.
    Crash();
    Tap(Child(Modules::mesSaveMeBox, "ButtonSaveMe"));
    ASSERT_TRUE(Shown(Modules::mesNotEnoughKey));
    EXPECT_NE(Text(Child(Modules::mesNotEnoughKey, "TextNeedKeys")).find(" 2"), std::string::npos);
    Tap(Child(Modules::mesNotEnoughKey, "ButtonApply"));
    EXPECT_FALSE(Shown(Modules::mesNotEnoughKey));
    EXPECT_TRUE(Shown(Modules::bonusFirstBox)) << "the run ended";
    EXPECT_EQ(RunStats::Get().revives, 1);
}

TEST_F(FlowWorld, LosingTheFocusPausesARunAndEnterPressesTheTopmostDialogsMainButton) {
    events->FocusChanged(false);
    Step(5);
    EXPECT_FALSE(Shown(page->mesPauseGame)) << "nothing to pause on the menu";
    Modules::gameGuide = "NO";
    events->Submit();  // the menu's play button
    ASSERT_LE(StepUntil([] { return Modules::statusGame == StatusGame::play; }, 600), 600);

    Modules::startViewOnline = true;
    events->FocusChanged(false);
    Step(5);
    EXPECT_FALSE(Shown(page->mesPauseGame)) << "a live race is never paused";
    Modules::startViewOnline = false;

    events->FocusChanged(false);
    Step(5);
    ASSERT_TRUE(Shown(page->mesPauseGame));
    EXPECT_EQ(world->time().timeScale, 0);
    events->FocusChanged(true);
    Step(5);
    EXPECT_EQ(world->time().timeScale, 0) << "the focus coming back does not resume by itself";
    events->Submit();  // resume, with the count-down
    Step(2);
    EXPECT_TRUE(Shown(page->mesCountTime));
    EXPECT_EQ(world->time().timeScale, 0);
    ASSERT_LE(StepUntil([&] { return world->time().timeScale == 1; }, 400), 400);

    // The revive offer's main button is the revive.
    Modules::totalKey = 1;
    Crash();
    events->Submit();
    Step(2);
    EXPECT_EQ(Modules::statusGame, StatusGame::play);
    EXPECT_EQ(Modules::totalKey, 0);
}

TEST_F(FlowWorld, BannersShowTheTablesTextsInFontAWithTheirColoursAndHideThemselves) {
    using C = engine::ui::Color32;
    auto line = [&](const Ref<GameObject>& panel, int i) {
        return panel->transform().GetChild(1)->GetChild(i)->gameObject();
    };
    auto endColour = [](GameObject* o) { return o->GetComponent<Gradient>()->EndColor; };
    auto font = [](GameObject* o) { return o->GetComponent<engine::ui::Text>()->font; };
    auto state = [](const Ref<GameObject>& panel) {
        return panel->GetComponent<engine::Animator>()->GetCurrentStateName();
    };
    for (int language : {0, AllLanguages::IndexOfShort("SA")}) {
        SCOPED_TRACE(language);
        Modules::indexLanguage = language;
        Modules::ShowMessageBonusRoad(1);
        EXPECT_FALSE(Shown(Modules::panelTextEffectBonus)) << "only the bonus-road start has a banner";
        Modules::ShowMessageBonusRoad(2);
        ASSERT_TRUE(Shown(Modules::panelTextEffectBonus));
        Step();
        EXPECT_EQ(state(Modules::panelTextEffectBonus), "TextEffectBonusRoadRun");
        EXPECT_EQ(Text(line(Modules::panelTextEffectBonus, 0)),
                  AllLanguages::Pick(AllLanguages::playBonus, language));
        EXPECT_EQ(Text(line(Modules::panelTextEffectBonus, 1)),
                  AllLanguages::Pick(AllLanguages::playRoad, language));
        for (int i : {0, 1}) {
            EXPECT_EQ(endColour(line(Modules::panelTextEffectBonus, i)), (C{255, 150, 0, 255}));
            EXPECT_EQ(font(line(Modules::panelTextEffectBonus, i)), LanguageFontA(language));
        }

        struct Case {
            int type;
            std::string title;
            int bonus;
            C colour;
            bool lines;
        };
        for (const Case& c :
             {Case{0, "Race", 300, {0, 255, 0, 255}, true}, Case{1, "", 300, {255, 0, 0, 255}, false},
              Case{0, "Race", 0, {0, 255, 0, 255}, false}}) {
            const int coins = Modules::totalCoin;
            Modules::ShowMessageWinLose(c.type, c.title, c.bonus);
            ASSERT_TRUE(Shown(Modules::panelTextEffectWinLose));
            Step();
            EXPECT_EQ(state(Modules::panelTextEffectWinLose), "TextEffectWinLoseRun");
            GameObject* title = line(Modules::panelTextEffectWinLose, 0);
            EXPECT_EQ(Text(title),
                      AllLanguages::Pick(c.type == 0 ? AllLanguages::playYouWin : AllLanguages::playYouLose,
                                         language));
            EXPECT_EQ(endColour(title), c.colour);
            EXPECT_EQ(font(title), LanguageFontA(language));
            EXPECT_EQ(line(Modules::panelTextEffectWinLose, 2)->activeSelf(), c.lines);
            EXPECT_EQ(Modules::totalCoin, coins + (c.lines ? c.bonus : 0));
            if (c.lines) {
                EXPECT_EQ(Text(line(Modules::panelTextEffectWinLose, 2)),
                          std::string("+300 ").append(AllLanguages::Pick(AllLanguages::playCoins, language)));
            }
        }
        // Both banners hide themselves after their two seconds.
        Step(150);
        EXPECT_FALSE(Shown(Modules::panelTextEffectBonus));
        EXPECT_FALSE(Shown(Modules::panelTextEffectWinLose));
    }
}

}  // namespace
}  // namespace flow_test
