// The shop page: the buy tab sells hoverboards, mystery boxes, head starts and score boosters for coins;
// the upgrades tab raises the six power-ups' levels (each level lengthens the power-up by
// Modules::timeAddPerLevel seconds). Entries are Item<code> and Upgrade<code> in a scrolling list of each
// panel (Scroll/Content); each entry's AllElements has Name, Note, Cost, its button and the Detail that
// unfolds (ButDown, a ButtonDownItem), and the upgrades a filled Bar.
#pragma once

#include <string>

#include "platform/scene/scene.h"

class PageShopItems : public engine::Behaviour<PageShopItems> {
public:
    engine::Ref<engine::GameObject> page;  ///< the page's canvas (counters, tabs, panels)
    engine::Ref<engine::GameObject> container;
    engine::Color colorNotCoin{0.9f, 0.2f, 0.2f, 1};
    engine::Color originColorNote = engine::Color::White();

    void CallStart();
    /// The main page's button: the page opens in place of the main page.
    void Open();
    void ChangeAllLanguage();
    void ButtonBuyItemClick();
    void ButtonUpgradesClick();
    void ButtonPlayClick();
    void ButtonGoHomeClick();
    /// A good's buy button (2 hoverboard, 3 mystery box, 4 head start, 5 score booster).
    void ButtonBuyItem(int codeItem);
    /// An upgrade's button (0 jetpack … 5 hoverboard).
    void ButtonUpgradesItem(int codeItem);
    /// Every entry's stock line and upgrade display again (the end of an error line).
    void ReturnValueTotal();

    static void RegisterMethods(engine::MethodList<PageShopItems>& m);

private:
    template <int Code>
    void Buy() {
        ButtonBuyItem(Code);
    }
    template <int Code>
    void Up() {
        ButtonUpgradesItem(Code);
    }
    void LoadStockLine(int codeItem);
    void LoadUpgrade(int codeItem);
    void ShowTab(bool buy);
};
