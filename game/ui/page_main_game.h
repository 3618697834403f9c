// The main page: touch input on the run screen (one swipe per press, a double tap for the hoverboard), the
// back key, and the per-frame start animation at whose end the run switches to `play`; the reset before every
// run with the characters of the menu scene, the play button, the pause button and the counters of the
// not-enough-keys dialog.
//
// Positions are screen pixels (origin bottom left, y up). Swipe distances are reference pixels of the
// 480 x 800 screen, scaled to the real one: horizontal ones by width / 480, vertical ones by height / 800.
//
// The page's other operations (menu buttons, pause, in-run buy buttons, banners) are reached by name on the
// page's own object and skipped when nothing answers there.
#pragma once

#include <string>
#include <vector>

#include "platform/math/math.h"
#include "platform/scene/scene.h"

namespace engine {
class Animator;
}
namespace engine::ui {
class EventTrigger;
class Text;
}  // namespace engine::ui

class PageMainGame : public engine::Behaviour<PageMainGame> {
public:
    // -- touch input
    float minSwipeDistX = 50;     ///< reference pixels of horizontal travel that make a swipe
    float minSwipeDistY = 50;     ///< reference pixels of vertical travel that make a swipe
    float originSwipeDistX = 50;  ///< the page's own values, copied when the page is created
    float originSwipeDistY = 50;
    engine::Vector2 startPos{0, 0};  ///< pointer position at the last press
    bool firstSwipe = false;         ///< a press is down and has not yet made a swipe
    std::string oldSwipe;            ///< "", "left", "right", "up" or "down": last swipe since the release
    engine::Vector2 oldTap{-1000,
                           -1000};  ///< previous press while a double tap is possible; (-1000, -1000) none

    // -- start animation of a run
    bool mesAniStart = false;
    float timeAniStart = 1;     ///< seconds
    float runTimeAniStart = 0;  ///< seconds played so far
    engine::Vector3 pointHeroTarget{};
    engine::Vector3 pointEnemyLeftTarget{};

    bool resetGameOnStart = false;  ///< the main scene's page resets for the first run when it starts

    // -- scene links
    engine::Ref<engine::GameObject> containUIMenu;  ///< menu buttons
    engine::Ref<engine::GameObject> containUIPlay;  ///< run display
    engine::Ref<engine::Animator> aniPage;  ///< the page's animator ("TriReset", "TriPlay"); none: its own
    engine::Ref<engine::GameObject> parentCam;  ///< camera rig, stood on the saved track height
    engine::Ref<engine::GameObject>
        cameraMain;  ///< the main camera (follow camera and track); none: own object
    engine::Ref<engine::GameObject> enemyLeft;      ///< chaser template
    engine::Vector3 pointStartEnemyLeft{0, 0, -4};  ///< chaser's menu place, y above the track height
    engine::Ref<engine::GameObject>
        policeCar;  ///< parked police car template of the menu scene (may be none)
    engine::Vector3 pointPoliceCar{};
    engine::Ref<engine::GameObject> carPolice;                     ///< its copy
    engine::Ref<engine::ui::Text> textTotalSkis, textTotalKeys;    ///< menu counters
    engine::Ref<engine::ui::Text> textNeedKeys, textTotalKeySave;  ///< texts of the not-enough-keys dialog
    engine::Ref<engine::GameObject> buttonPause;      ///< carries the pause button's enabled / disabled look
    engine::Ref<engine::GameObject> createEnemyLeft;  ///< the chaser copy made by the page
    engine::Ref<engine::GameObject> panelShowBuyItems;      ///< template of an in-run buy button
    engine::Ref<engine::ui::Text> textSkis, textKey;        ///< counters the menu's effect refreshes
    engine::Ref<engine::ui::Text> textTotalCoin;            ///< the coins owned, on the menu
    engine::Ref<engine::GameObject> parentSkis, parentKey;  ///< where each counter's "+N" floats up
    engine::Ref<engine::GameObject> mesSetting, mesPauseGame, mesSaveMeBox, mesNotEnoughKey, getSkisBox,
        getKeysBox, missionsBox, challengeBox, listLanguageBox, mesCountTime, rateBox, shareFBBox,
        inviteFBBox, networkBox, roomBox, findOpponentsBox, bonusFirstBox, resultOnlineBox;

    // -- menu counters and the next rival
    int oldValueSkis = 0, oldValueKeys = 0;  ///< counts last shown by the counter effect
    int maxTime = 5;                         ///< seconds to wait for the rivals list
    int Runtime = 0;                         ///< seconds waited so far

    /// A text of the page shown in the current language: its table key and font ('A' or 'B').
    struct Caption {
        engine::Ref<engine::ui::Text> text;
        std::string key;
        char font = 'A';
    };
    /// Every caption of the page and its dialogs, set again by ChangeAllLanguage.
    std::vector<Caption> captions;

    // -- touch handlers (bound to the full-screen touch area)
    void InputButtonDown();
    void InputButtonUp();
    void InputButtonStay();
    void ResetDoubleTap();
    /// True when no dialog of the page is open.
    bool CheckNoMessageShow() const;

    /// Sets the swipe distances from the sensitivity setting (0 to 100).
    void UpdateValueSensitivity();
    /// The character and the chaser take up the run: the character's SetupShowMenu(0) and ReStart().
    void SetupCharacterPlay();

    // -- run flow
    /// The reset before every run: menu shown, game state reset, track laid from the resume point, the
    /// characters of the menu scene made.
    void ResetGame();
    /// After the reset: a run asked for by another page's play button starts at once.
    void CheckTapNow();
    /// The tap-to-play button: plays the page's play animation, which calls StartMainGame.
    void ClickPlayGame(bool playAudio);
    /// The run begins (`start`): the start animation of the character and the chaser.
    void StartMainGame();
    void CreateCharacters();
    void SetupCharacterStart();
    void HideCarPolice();
    void ButtonPauseGameClick();
    void UpdateNeedKeys(int total);
    void UpdateKeys();

    // -- in-run buy buttons (button_item_buy.cpp)
    /// At the start of a run: a head-start button at y = 0 when there are head starts, a score-booster
    /// button above it (or at 0 without it) when there are score boosters; then the head-start lock.
    void CreateButtonItemBuys();
    /// Destroys the run's buttons and makes them again (a reward changed the stock during the run).
    void ReCreateButtonItemBuys();
    /// One button from `panelShowBuyItems` under Modules.containButtonBuy at (`pointX`, `pointY`), showing
    /// `iconButton` and the number owned `totalTime`, selling `codeItem`.
    void CallButtonItemBuy(float pointX, float pointY, const std::string& iconButton, int totalTime,
                           const std::string& codeItem);
    // -- menu buttons (each first plays the button sound)
    void ButtonRankingClick();
    void ButtonHeroClick();
    void ButtonShopClick();
    void ButtonOnlineClick();
    void ButtonSkisMenuClick();
    void ButtonKeyMenuClick();
    void ButtonMissionsClick();
    void ButtonChallengeClick();
    void ButtonShareFacebook();
    void ButtonInviteFacebook();
    // ButtonRateClick and ButtonSettingClick are answered by PageMainDialogs beside this component.
    /// The video buttons have no behaviour.
    void ButtonRecord() {}
    void ButtonStopRecord() {}
    void ButtonUploadVideo(int) {}

    // -- captions, counters, banners and the next rival
    void ChangeAllLanguage();
    /// Every 2 s in the menu: a changed hoverboard or key count floats its difference and is shown 0.3 s
    /// later.
    void EffectAddSkisKeys();
    void UpdateNewTotalSkis();
    void UpdateNewTotalKey();
    void ShowMissionsChallenge();
    void AudoHideChallenge();

    // -- the next rival (rival_panel.cpp)
    float oldTimeLoad = 0;
    /// 1 s after a run starts: waits up to `maxTime` seconds for the rivals, then shows the next one.
    void CheckAvatarEnemy();
    /// Shows the score-to-beat panel (or the live race's view) with the next rival, or the own best score.
    void UpdateAvatarEnemy();
    /// Shows a rival's picture on the panel (at most one load per 0.2 s).
    void LoadImage(const std::string& url);

    /// Binds the press, release and hold of `touchArea` to this page's touch handlers.
    void BindTouchArea(engine::ui::EventTrigger& touchArea);

    /// Copies the page's swipe distances as the originals the sensitivity adds to.
    void Awake() override;
    /// Applies the sensitivity setting (and resets for the first run when resetGameOnStart).
    void Start() override;
    void Update() override;

    static void RegisterMethods(engine::MethodList<PageMainGame>& m) {
        m.Add<&PageMainGame::InputButtonDown>("InputButtonDown")
            .Add<&PageMainGame::InputButtonUp>("InputButtonUp")
            .Add<&PageMainGame::InputButtonStay>("InputButtonStay")
            .Add<&PageMainGame::ResetDoubleTap>("ResetDoubleTap")
            .Add<&PageMainGame::UpdateValueSensitivity>("UpdateValueSensitivity")
            .Add<&PageMainGame::SetupCharacterPlay>("SetupCharacterPlay")
            .Add<&PageMainGame::ResetGame>("ResetGame")
            .Add<&PageMainGame::CheckTapNow>("CheckTapNow")
            .Add<&PageMainGame::ClickPlayGame>("ClickPlayGame")
            .Add<&PageMainGame::StartMainGame>("StartMainGame")
            .Add<&PageMainGame::CreateCharacters>("CreateCharacters")
            .Add<&PageMainGame::HideCarPolice>("HideCarPolice")
            .Add<&PageMainGame::ButtonPauseGameClick>("ButtonPauseGameClick")
            .Add<&PageMainGame::UpdateNeedKeys>("UpdateNeedKeys")
            .Add<&PageMainGame::UpdateKeys>("UpdateKeys")
            .Add<&PageMainGame::CreateButtonItemBuys>("CreateButtonItemBuys")
            .Add<&PageMainGame::ReCreateButtonItemBuys>("ReCreateButtonItemBuys")
            .Add<&PageMainGame::ButtonRankingClick>("ButtonRankingClick")
            .Add<&PageMainGame::ButtonHeroClick>("ButtonHeroClick")
            .Add<&PageMainGame::ButtonShopClick>("ButtonShopClick")
            .Add<&PageMainGame::ButtonOnlineClick>("ButtonOnlineClick")
            .Add<&PageMainGame::ButtonSkisMenuClick>("ButtonSkisMenuClick")
            .Add<&PageMainGame::ButtonKeyMenuClick>("ButtonKeyMenuClick")
            .Add<&PageMainGame::ButtonMissionsClick>("ButtonMissionsClick")
            .Add<&PageMainGame::ButtonChallengeClick>("ButtonChallengeClick")
            .Add<&PageMainGame::ButtonShareFacebook>("ButtonShareFacebook")
            .Add<&PageMainGame::ButtonInviteFacebook>("ButtonInviteFacebook")
            .Add<&PageMainGame::ButtonRecord>("ButtonRecord")
            .Add<&PageMainGame::ButtonStopRecord>("ButtonStopRecord")
            .Add<&PageMainGame::ButtonUploadVideo>("ButtonUploadVideo")
            .Add<&PageMainGame::ChangeAllLanguage>("ChangeAllLanguage")
            .Add<&PageMainGame::EffectAddSkisKeys>("EffectAddSkisKeys")
            .Add<&PageMainGame::UpdateNewTotalSkis>("UpdateNewTotalSkis")
            .Add<&PageMainGame::UpdateNewTotalKey>("UpdateNewTotalKey")
            .Add<&PageMainGame::ShowMissionsChallenge>("ShowMissionsChallenge")
            .Add<&PageMainGame::AudoHideChallenge>("AudoHideChallenge")
            .Add<&PageMainGame::CheckAvatarEnemy>("CheckAvatarEnemy")
            .Add<&PageMainGame::UpdateAvatarEnemy>("UpdateAvatarEnemy");
    }

private:
    engine::Vector2 PointerPosition() const;
    engine::Vector2 ScreenSize() const;
    void SendSwipe(const std::string& direction);
    void EndAniStart();
    /// Calls a page operation by name on the page's object; false when nothing there has it.
    bool CallPage(std::string_view method);
    engine::GameObject* Camera();
    engine::Animator* PageAnimator();
    /// Shows a dialog of the page: active, `method` sent to it, trigger "TriOpen".
    void OpenBox(const engine::Ref<engine::GameObject>& box, std::string_view method);
    /// Leaves the main page for another page's container and starts its "MainCamera".
    void OpenPage(const engine::Ref<engine::GameObject>& container);
};
