// The main page: touch input on the run screen (one swipe per press, a double tap for the hoverboard), the
// back key, and the per-frame start animation at whose end the run switches to `play`.
//
// Positions are screen pixels (origin bottom left, y up). Swipe distances are reference pixels of the
// 480 x 800 screen, scaled to the real one: horizontal ones by width / 480, vertical ones by height / 800.
//
// The page's other operations (menu buttons, pause, in-run buy buttons, banners) are reached by name on the
// page's own object and skipped when nothing answers there.
#pragma once

#include <string>

#include "platform/math/math.h"
#include "platform/scene/scene.h"

namespace engine::ui {
class EventTrigger;
}

class PageMainGame : public engine::Behaviour<PageMainGame> {
public:
    // -- touch input
    float minSwipeDistX = 50;        ///< reference pixels of horizontal travel that make a swipe
    float minSwipeDistY = 50;        ///< reference pixels of vertical travel that make a swipe
    float originSwipeDistX = 50;     ///< the page's own values, copied when the page is created
    float originSwipeDistY = 50;
    engine::Vector2 startPos{0, 0};  ///< pointer position at the last press
    bool firstSwipe = false;         ///< a press is down and has not yet made a swipe
    std::string oldSwipe;            ///< "", "left", "right", "up" or "down": last swipe since the release
    engine::Vector2 oldTap{-1000, -1000};  ///< previous press while a double tap is possible; (-1000, -1000) none

    // -- start animation of a run
    bool mesAniStart = false;
    float timeAniStart = 1;          ///< seconds
    float runTimeAniStart = 0;       ///< seconds played so far
    engine::Vector3 pointHeroTarget{};
    engine::Vector3 pointEnemyLeftTarget{};

    // -- scene links
    engine::Ref<engine::GameObject> containUIPlay;   ///< run display
    engine::Ref<engine::GameObject> buttonPause;     ///< carries the pause button's enabled / disabled look
    engine::Ref<engine::GameObject> createEnemyLeft; ///< the chaser copy made by the page
    engine::Ref<engine::GameObject> mesSetting, mesPauseGame, mesSaveMeBox, mesNotEnoughKey, getSkisBox, getKeysBox, missionsBox,
        challengeBox, listLanguageBox, mesCountTime, rateBox, shareFBBox, inviteFBBox, networkBox, roomBox,
        findOpponentsBox, bonusFirstBox, resultOnlineBox;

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

    /// Binds the press, release and hold of `touchArea` to this page's touch handlers.
    void BindTouchArea(engine::ui::EventTrigger& touchArea);

    /// Copies the page's swipe distances as the originals the sensitivity adds to.
    void Awake() override;
    /// Applies the sensitivity setting.
    void Start() override;
    void Update() override;

    static void RegisterMethods(engine::MethodList<PageMainGame>& m) {
        m.Add<&PageMainGame::InputButtonDown>("InputButtonDown")
            .Add<&PageMainGame::InputButtonUp>("InputButtonUp")
            .Add<&PageMainGame::InputButtonStay>("InputButtonStay")
            .Add<&PageMainGame::ResetDoubleTap>("ResetDoubleTap")
            .Add<&PageMainGame::UpdateValueSensitivity>("UpdateValueSensitivity")
            .Add<&PageMainGame::SetupCharacterPlay>("SetupCharacterPlay");
    }

private:
    engine::Vector2 PointerPosition() const;
    engine::Vector2 ScreenSize() const;
    void SendSwipe(const std::string& direction);
    void EndAniStart();
    /// Calls a page operation by name on the page's object; false when nothing there has it.
    bool CallPage(std::string_view method);
};
