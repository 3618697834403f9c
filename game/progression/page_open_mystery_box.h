// The mystery box page: a tap opens the box and draws its prize (coins, keys, hoverboards, head starts or
// score boosters), the next tap shows the next box or leaves for the page named by
// Modules::nextPageOpenBox. And the two free-reward dialogs (keys, hoverboards) with their waits.
#pragma once

#include <array>
#include <string>

#include "platform/math/math.h"
#include "platform/scene/scene.h"

class PageOpenMysteryBox : public engine::Behaviour<PageOpenMysteryBox> {
public:
    engine::Ref<engine::GameObject> page;       ///< the page's canvas
    engine::Ref<engine::GameObject> container;  ///< its container
    /// The amount range of each prize kind (coins, keys, hoverboards, head starts, score boosters).
    std::array<engine::Vector2, 5> valueItem{{{100, 1000}, {1, 3}, {1, 3}, {1, 2}, {1, 2}}};
    std::array<const char*, 5> iconItem{{"coin", "key", "hoverboard", "head_start", "score_booster"}};
    float timeCreateItem = 0.5f;
    bool openDone = false;
    bool allowTap = true;
    int lastKind = -1, lastAmount = 0;  ///< the last prize

    void CallStart();
    void TapScene();
    void AllowClickTap() { allowTap = true; }
    void CreateItemBonus();

    static void RegisterMethods(engine::MethodList<PageOpenMysteryBox>& m) {
        m.Add<&PageOpenMysteryBox::CallStart>("CallStart")
            .Add<&PageOpenMysteryBox::TapScene>("TapScene")
            .Add<&PageOpenMysteryBox::AllowClickTap>("AllowClickTap")
            .Add<&PageOpenMysteryBox::CreateItemBonus>("CreateItemBonus");
    }

private:
    void ShowCounters();
};

/// A free-reward dialog: once `secondsCooldown` have passed since the last request, a video may be asked
/// for; a finished video pays keys (`forKeys`) or hoverboards. A clock set back behind the request (in
/// UTC) wipes that stock.
class CooldownReward : public engine::Behaviour<CooldownReward> {
public:
    bool forKeys = true;
    int secondsCooldown = 15;
    engine::Ref<engine::GameObject> messageBox;  ///< the dialog
    bool allowClick = false;
    float fill = 0;

    void ShowMessageBox();
    void UpdateTime();
    void ButtonCloseClick();
    void ButtonViewAdsClick();
    void CallReward(bool finished);

    static void RegisterMethods(engine::MethodList<CooldownReward>& m) {
        m.Add<&CooldownReward::ShowMessageBox>("ShowMessageBox")
            .Add<&CooldownReward::UpdateTime>("UpdateTime")
            .Add<&CooldownReward::ButtonCloseClick>("ButtonCloseClick")
            .Add<&CooldownReward::ButtonViewAdsClick>("ButtonViewAdsClick");
    }

private:
    std::string Prefix() const { return forKeys ? "GetKey" : "GetSkis"; }
};
