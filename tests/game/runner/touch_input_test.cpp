// Touches on the run screen, as real pointer events on the full-screen touch area, turned into the
// character's commands: swipe thresholds on the reference and on a large screen, diagonals, one command per
// press, the double tap, the sensitivity, the back key, pausing, and the start animation of a run.
#include "tests/game/runner/hero_world.h"

namespace hero_test {
namespace {

using engine::Vector2;
using engine::Vector3;

struct SwipeCase {
    Vector2 to;  // the press is at the centre (240, 400)
    const char* command;
};

// Sensitivity 60 (the default) and the page's 50 give 48 reference pixels, which are 48 pixels here.
TEST_F(HeroWorld, ASwipeOfExactlyTheThresholdDoesNothingAndOnePixelMoreSendsTheCommand) {
    const SwipeCase cases[] = {
        {{192, 400}, ""},
        {{191, 400}, "left"},
        {{288, 400}, ""},
        {{289, 400}, "right"},
        {{240, 448}, ""},
        {{240, 449}, "up"},
        {{240, 352}, ""},
        {{240, 351}, "down"},
        // Equal travel both ways counts as vertical; a pixel more across makes it horizontal.
        {{290, 450}, "up"},
        {{190, 350}, "down"},
        {{290, 350}, "down"},
        {{291, 450}, "right"},
        {{189, 350}, "left"},
    };
    for (const SwipeCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "to " << c.to.x << "," << c.to.y);
        Build({480, 800});
        StartRun();
        Press({240, 400});
        MoveTo(c.to);
        EXPECT_EQ(Command(), c.command);
        EXPECT_EQ(page->oldSwipe, c.command);
        EXPECT_EQ(page->firstSwipe, std::string(c.command).empty());
    }
}

// On a 1080 x 1920 screen the 48 reference pixels are 108 pixels across and 115.2 pixels up and down.
TEST_F(HeroWorld, ThresholdsScaleToA1080By1920Screen) {
    const SwipeCase cases[] = {
        {{540 - 108, 960}, ""},   {{540 - 109, 960}, "left"}, {{540, 960 + 115}, ""},
        {{540, 960 + 116}, "up"}, {{540, 960 - 115}, ""},     {{540, 960 - 116}, "down"},
    };
    for (const SwipeCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "to " << c.to.x << "," << c.to.y);
        Build({1080, 1920});
        StartRun();
        Press({540, 960});
        MoveTo(c.to);
        EXPECT_EQ(Command(), c.command);
    }
}

TEST_F(HeroWorld, TheSensitivitySettingMovesTheThresholdByUpToTenReferencePixels) {
    struct Case {
        int sensitivity;
        float threshold;  // reference pixels, with the page's 50
    };
    for (Case c : {Case{100, 40}, Case{0, 60}, Case{60, 48}, Case{55, 49}, Case{45, 51}, Case{73, 45}}) {
        SCOPED_TRACE(testing::Message() << "sensitivity " << c.sensitivity);
        Build({480, 800});
        Modules::valueSensitivity = c.sensitivity;
        Modules::UpdateValueSensitivity();
        EXPECT_EQ(page->minSwipeDistX, c.threshold);
        EXPECT_EQ(page->minSwipeDistY, c.threshold);
        StartRun();
        Press({240, 400});
        MoveTo({240 - c.threshold, 400});
        EXPECT_EQ(Command(), "");
        MoveTo({240 - c.threshold - 1, 400});
        EXPECT_EQ(Command(), "left");
    }
}

TEST_F(HeroWorld, ALongSwipeSendsOneCommandOnlyAndTheNextNeedsANewPress) {
    StartRun();
    Press({240, 400});
    MoveTo({140, 400});
    EXPECT_EQ(Command(), "left");
    // Dragging on, back across and up, sends nothing more: no second lane change is buffered, no jump.
    MoveTo({40, 400});
    MoveTo({440, 400});
    MoveTo({440, 700});
    EXPECT_EQ(controller->addMoreMove, 0);
    EXPECT_FALSE(controller->mesStartJump);
    Release({440, 700});
    EXPECT_EQ(page->oldSwipe, "");
    StepUntil([&] { return controller->doneMoveLeftRight; });
    EXPECT_EQ(controller->numberLaneOld, -1);
    EXPECT_EQ(controller->addMoreMove, 0);
    SwipeUp();
    EXPECT_EQ(Command(), "up");
}

// A swipe refused while the character is busy is buffered only when it is the first one since a release:
// a second finger swiping while the first one's swipe is still held is not.
TEST_F(HeroWorld, ASecondFingerSwipeIsNotBuffered) {
    StartRun();
    Press({240, 400}, 0);
    MoveTo({140, 400}, 0);  // left, held
    ASSERT_EQ(Command(), "left");
    events->PointerDown({300, 200}, 1);
    Step();
    events->PointerMove({300, 300}, 1);  // up, refused during the lane change
    Step();
    EXPECT_EQ(page->oldSwipe, "up");
    EXPECT_EQ(controller->addMoreMove, 0);
    events->PointerUp({300, 300}, 1);
    events->PointerUp({140, 400}, 0);
    Step();
    // After a release the next refused swipe is buffered again.
    SwipeRight();
    EXPECT_EQ(controller->addMoreMove, 2);
}

TEST_F(HeroWorld, TwoQuickPressesAtOnePlaceRideTheHoverboard) {
    struct Case {
        int framesApart;  // 0.02 s each
        float offset;     // pixels between the presses
        int rides;
    };
    const Case cases[] = {
        {10, 0, 1},   // 0.2 s apart
        {15, 0, 0},   // 0.3 s: the window of 0.25 s has closed
        {10, 10, 1},  // 10 reference pixels apart
        {10, 10.5f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.framesApart << " frames, " << c.offset << " px");
        Build({480, 800});
        StartRun();
        Press({100, 100});
        Release({100, 100});
        Step(c.framesApart - 2);
        Press({100 + c.offset, 100});
        EXPECT_EQ(heroCalls->Count("UseSkis"), c.rides);
        Release({100 + c.offset, 100});
    }
}

TEST_F(HeroWorld, AThirdQuickPressDoesNotRideASecondTimeAndADoubleTapCanStartASwipe) {
    StartRun();
    Press({100, 100});
    Release({100, 100});
    Press({100, 100});
    EXPECT_EQ(heroCalls->Count("UseSkis"), 1);
    EXPECT_EQ(page->oldTap, Vector2(-1000, -1000));
    MoveTo({100, 200});  // the second press of the pair swipes up
    EXPECT_EQ(Command(), "up");
    Release({100, 200});
    Press({100, 200});  // starts a new pair
    EXPECT_EQ(heroCalls->Count("UseSkis"), 1);
    Release({100, 200});
    Press({100, 200});
    EXPECT_EQ(heroCalls->Count("UseSkis"), 2);
}

TEST_F(HeroWorld, OnALargeScreenTheDoubleTapDistanceScalesToo) {
    for (auto [offset, rides] : {std::pair{22.0f, 1}, std::pair{23.0f, 0}}) {  // 10 x 1080 / 480 = 22.5
        Build({1080, 1920});
        StartRun();
        Press({500, 500});
        Release({500, 500});
        Press({500 + offset, 500});
        EXPECT_EQ(heroCalls->Count("UseSkis"), rides) << offset;
    }
}

TEST_F(HeroWorld, CommandsOutsideARunAreIgnored) {
    for (StatusGame s : {StatusGame::menu, StatusGame::start, StatusGame::over, StatusGame::flyScene}) {
        Build({480, 800});
        StartRun();
        Modules::statusGame = s;
        SwipeLeft();
        SwipeUp();
        SwipeDown();
        EXPECT_EQ(Command(), "") << static_cast<int>(s);
        EXPECT_EQ(controller->addMoreMove, 0);
    }
}

TEST_F(HeroWorld, PausingInTheMiddleOfASwipeDropsIt) {
    StartRun();
    Press({240, 400});
    world->SetTimeScale(0);
    Step();
    world->SetTimeScale(1);
    MoveTo({100, 400});
    EXPECT_EQ(Command(), "");
    EXPECT_FALSE(page->firstSwipe);
}

TEST_F(HeroWorld, TheBackKeyOpensSettingsInTheMenuAndPauseInARunOnly) {
    struct Case {
        StatusGame status;
        bool dialogOpen;
        bool paused;
        const char* call;  // "" for none
    };
    const Case cases[] = {
        {StatusGame::menu, false, false, "ButtonSettingClick"},
        {StatusGame::play, false, false, "ButtonPauseGameClick"},
        {StatusGame::start, false, false, ""},
        {StatusGame::over, false, false, ""},
        {StatusGame::play, true, false, ""},
        {StatusGame::menu, true, false, ""},
        {StatusGame::play, false, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "state " << static_cast<int>(c.status) << " dialog "
                                        << c.dialogOpen << " paused " << c.paused);
        Build({480, 800});
        Modules::statusGame = c.status;
        GameObject* dialog = world->CreateObject("MessageRate");
        dialog->SetActive(c.dialogOpen);
        page->rateBox = dialog;
        if (c.paused) world->SetTimeScale(0);
        events->BackKey();
        Step();
        int settings = pageCalls->Count("ButtonSettingClick"),
            pause = pageCalls->Count("ButtonPauseGameClick");
        EXPECT_EQ(settings + pause, std::string(c.call).empty() ? 0 : 1);
        if (!std::string(c.call).empty()) {
            EXPECT_EQ(pageCalls->Count(c.call), 1);
        }
        EXPECT_EQ(world->time().timeScale, c.paused ? 0 : 1);
    }
}

TEST_F(HeroWorld, NoMessageShowsOnlyWhileEveryDialogIsClosed) {
    EXPECT_TRUE(page->CheckNoMessageShow());
    engine::Ref<GameObject> PageMainGame::*dialogs[] = {
        &PageMainGame::mesSetting,       &PageMainGame::mesPauseGame,  &PageMainGame::mesSaveMeBox,
        &PageMainGame::mesNotEnoughKey,  &PageMainGame::getSkisBox,    &PageMainGame::getKeysBox,
        &PageMainGame::missionsBox,      &PageMainGame::challengeBox,  &PageMainGame::listLanguageBox,
        &PageMainGame::mesCountTime,     &PageMainGame::rateBox,       &PageMainGame::shareFBBox,
        &PageMainGame::inviteFBBox,      &PageMainGame::networkBox,    &PageMainGame::roomBox,
        &PageMainGame::findOpponentsBox, &PageMainGame::bonusFirstBox, &PageMainGame::resultOnlineBox,
    };
    for (auto field : dialogs) {
        GameObject* box = world->CreateObject("Dialog");
        box->SetActive(false);
        page->*field = box;
        EXPECT_TRUE(page->CheckNoMessageShow());
        box->SetActive(true);
        EXPECT_FALSE(page->CheckNoMessageShow());
        box->SetActive(false);
    }
}

// ------------------------------------------------------------------------------------- start animation

class StartAnimation : public HeroWorld {
protected:
    GameObject* chaser = nullptr;
    CallProbe* chaserCalls = nullptr;
    GameObject* runDisplay = nullptr;
    GameObject* pauseButton = nullptr;
    CallProbe* pauseCalls = nullptr;
    GameObject* guide = nullptr;

    void Begin(const std::string& gameGuide, bool liveRace) {
        Modules::gameGuide = gameGuide;
        Modules::startViewOnline = liveRace;
        chaser = world->CreateObject("Police");
        chaser->transform().SetPosition({0, 0, -12});
        chaserCalls = chaser->AddComponent<CallProbe>();
        page->createEnemyLeft = chaser;
        Modules::createEnemyLeft = chaser;
        runDisplay = world->CreateObject("ContainUIPlay");
        runDisplay->SetActive(false);
        page->containUIPlay = runDisplay;
        pauseButton = world->CreateObject("ButtonPause");
        pauseCalls = pauseButton->AddComponent<CallProbe>();
        page->buttonPause = pauseButton;
        guide = world->CreateObject("PanelGameGuide");
        guide->SetActive(false);
        auto* text = engine::ui::CreateUiObject(*world, "TextGuide", &guide->transform());
        text->gameObject()->AddComponent<engine::ui::Text>();
        Modules::panelGameGuide = guide;
        Modules::panelMissions = world->CreateObject("PanelMissions");
        Modules::panelChallenge = world->CreateObject("PanelChallenge");

        // What the run flow sets when the surprised clip starts.
        Modules::statusGame = StatusGame::start;
        hero->transform().SetPosition({0, 0.02f, -3});
        page->pointHeroTarget = {0, 0.02f, 0};
        page->pointEnemyLeftTarget = {0, 0, -8};
        page->timeAniStart = 1;
        page->runTimeAniStart = 0;
        page->mesAniStart = true;
    }
};

TEST_F(StartAnimation, MovesCharacterAndChaserAtSevenAndAHalfUnitsPerSecondThenStartsTheRun) {
    Begin("NO", false);
    Vector3 chaserBefore = chaser->transform().Position();
    Step();
    EXPECT_NEAR(chaser->transform().Position().z - chaserBefore.z, 7.5f * kFrame, 1e-4);
    EXPECT_EQ(Modules::statusGame, StatusGame::start);
    int frames = StepUntil([&] { return Modules::statusGame == StatusGame::play; });
    // 50 frames of 0.02 s fill the second; the next frame ends the animation.
    EXPECT_NEAR(frames + 1, 51, 1);
    EXPECT_FALSE(page->mesAniStart);
    EXPECT_NEAR(HeroPosition().z, 0, 1e-5);
    EXPECT_NEAR(chaser->transform().Position().z, -8, 1e-4);  // 4 units: arrived after about 0.53 s
    EXPECT_TRUE(runDisplay->activeSelf());
    EXPECT_EQ(pauseCalls->Count("Enable"), 1);
    EXPECT_EQ(pauseCalls->Count("Disable"), 0);
    EXPECT_EQ(pageCalls->Count("CreateButtonItemBuys"), 1);
    EXPECT_EQ(pageCalls->Count("ShowMissionsChallenge"), 1);
    EXPECT_EQ(chaserCalls->Count("ReStart"), 1);
    EXPECT_FALSE(Modules::panelMissions->activeSelf());
    EXPECT_FALSE(Modules::panelChallenge->activeSelf());
    EXPECT_FALSE(guide->activeSelf());
    // The character took up the run: the ceiling check repeats, the chaser falls back later.
    EXPECT_TRUE(controller->IsInvoking("CheckCeintBlock"));
    EXPECT_TRUE(controller->IsInvoking("UpdateFarEnemy"));
    EXPECT_EQ(controller->statusHero, StatusHero::run);
}

TEST_F(StartAnimation, TheFirstRunBeginsTheTutorial) {
    Begin("YES", false);
    StepUntil([&] { return Modules::statusGame == StatusGame::play; });
    EXPECT_TRUE(guide->activeSelf());
    auto* text = guide->transform().Find("TextGuide")->gameObject()->GetComponent<engine::ui::Text>();
    EXPECT_EQ(text->text(), AllLanguages::Pick(AllLanguages::playSwipeLeft, Modules::indexLanguage));
    EXPECT_EQ(Modules::distanceEnemy, 2);
    EXPECT_FALSE(Modules::allowUseHoverbike);
    EXPECT_EQ(pageCalls->Count("ShowMissionsChallenge"), 0);
}

TEST_F(StartAnimation, ALiveRaceHasNoTutorialAndNoPauseButton) {
    Begin("YES", true);
    StepUntil([&] { return Modules::statusGame == StatusGame::play; });
    EXPECT_EQ(Modules::gameGuide, "NO");
    EXPECT_FALSE(guide->activeSelf());
    EXPECT_EQ(pauseCalls->Count("Disable"), 1);
    EXPECT_EQ(pauseCalls->Count("Enable"), 0);
    EXPECT_EQ(Modules::distanceEnemy, 1);
}

}  // namespace
}  // namespace hero_test
