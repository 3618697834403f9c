// The in-run buy buttons (head start and score booster) that the main page creates under
// Modules.containButtonBuy at the start of a run: a press spends one of the stock on the character, the
// button's "Number" shows what is left and the button closes when none is; the head-start button carries a
// lock ("IconLock") while the cable ride is not allowed. In the tutorial run the head-start button is its
// last step.
#pragma once

#include <string>

#include "platform/scene/scene.h"

class PageMainGame;

class ButtonItemBuy : public engine::Behaviour<ButtonItemBuy> {
public:
    static constexpr const char* kHeadStart = "headStart";
    static constexpr const char* kScoreBooster = "scoreBooster";

    /// "headStart" or "scoreBooster".
    std::string codeItem;

    /// A press, only in `play`: spends one of the stock (the head start only while the cable ride is
    /// allowed; in the tutorial only at its head-start step, which ends the tutorial; the score booster never
    /// in the tutorial), shows the stock left and closes the button when none is left.
    void ClickButton();
    /// Pushes every other in-run button down on its 2D body, so that they settle in the place this one
    /// leaves (the end of the close animation).
    void AddForeDown();
    /// Hides the tutorial overlay and shows the run's mission and challenge banners.
    void RemoveGuide();
    /// Shows or hides the head-start button's lock ("IconLock" and its shade); other buttons carry none.
    void ShowLock(bool locked);

    static void RegisterMethods(engine::MethodList<ButtonItemBuy>& m) {
        m.Add<&ButtonItemBuy::ClickButton>("ClickButton")
            .Add<&ButtonItemBuy::AddForeDown>("AddForeDown")
            .Add<&ButtonItemBuy::RemoveGuide>("RemoveGuide")
            .Add<&ButtonItemBuy::ShowLock>("ShowLock");
    }
};

namespace button_item_buy {

/// The scene data of the in-run buttons, made once with the main scene: the button template (a round
/// button with "Icon", "Number", the lock "IconLock" with its shade, a 2D body and an animator with
/// "TriOpen" and "TriClose") linked as the page's `panelShowBuyItems`, and the floor the buttons settle on,
/// under the bottom of Modules.containButtonBuy.
void Build(engine::World& world, PageMainGame& page);

}  // namespace button_item_buy
