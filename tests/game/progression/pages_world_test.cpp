// The character page, the shop and the mystery box on the whole game, driven by touches; a restart of the
// game on the same data folder keeps what was bought and chosen.
#include <gtest/gtest.h>

#include "game/progression/page_open_mystery_box.h"
#include "game/runner/skis_controller.h"
#include "tests/game/flow/flow_world.h"

namespace {

using engine::GameObject;
using flow_test::FlowWorld;

class PagesWorld : public FlowWorld {
protected:
    void TapDeep(const Ref<GameObject>& root, const std::string& name) {
        Tap(Child(root, name));
        Step(2);
    }
    std::string SkisOnHero() const {
        GameObject* hero = Modules::mainCharacter.get();
        engine::Transform* skis = hero ? hero->transform().FindDeep("Skis") : nullptr;
        auto* c = skis ? skis->gameObject()->GetComponent<SkisController>() : nullptr;
        return c ? c->idSkis : std::string("<none>");
    }
};

TEST_F(PagesWorld, PurchasesByTouchAreKeptAcrossARestart) {
    Modules::totalCoin = 20000;
    Modules::SaveCoin();
    EXPECT_EQ(SkisOnHero(), "001") << "the menu character stands on the board in use";

    // A character: its thumbnail, then the price on the button.
    TapDeep(page->containUIMenu, "ButtonHero");
    ASSERT_TRUE(Shown(Modules::containHeroConstruct));
    TapDeep(Modules::containHeroConstruct, "Hero002");
    GameObject* caption = Child(Modules::containHeroConstruct, "PanelBuyHero");
    EXPECT_EQ(Text(Child(caption, "ButtonCoin")->transform().Find("Text")->gameObject()), "8000");
    auto coinShown = [&] { return Child(caption, "CoinIcon")->GetComponent<engine::ui::Image>()->enabled(); };
    EXPECT_TRUE(coinShown()) << "a price shows its coin";
    TapDeep(Modules::containHeroConstruct, "PanelBuyHero");  // a tap on the panel itself does nothing
    Tap(Child(caption, "ButtonCoin"));
    Step(2);
    EXPECT_EQ(Modules::totalCoin, 12000);
    EXPECT_EQ(Modules::codeHeroUse, "002");
    EXPECT_FALSE(coinShown()) << "no coin by \"Selected\"";

    // A board too dear: the error shows for a second and a second press meanwhile does nothing.
    TapDeep(Modules::containHeroConstruct, "TabSkis");
    TapDeep(Modules::containHeroConstruct, "Skis010");
    GameObject* skisPanel = Child(Modules::containHeroConstruct, "PanelBuySkis");
    Tap(Child(skisPanel, "ButtonCoin"));
    Step(2);
    Tap(Child(skisPanel, "ButtonCoin"));
    Step(2);
    EXPECT_EQ(Modules::totalCoin, 12000);
    EXPECT_EQ(Modules::codeSkisUse, "001");
    Step(70);
    TapDeep(Modules::containHeroConstruct, "Skis002");
    Tap(Child(skisPanel, "ButtonCoin"));
    Step(2);
    EXPECT_EQ(Modules::totalCoin, 9000);
    EXPECT_EQ(Modules::codeSkisUse, "002");
    TapDeep(Modules::containHeroConstruct, "ButtonHome");
    ASSERT_TRUE(Shown(Modules::containMainGame));
    ASSERT_NE(Hero(), nullptr);
    EXPECT_EQ(Hero()->idHero, "002");
    EXPECT_EQ(SkisOnHero(), "002");

    // The shop: an upgrade, then a mystery box that opens at once and leads back to the shop.
    TapDeep(page->containUIMenu, "ButtonShop");
    ASSERT_TRUE(Shown(Modules::containShopItem));
    TapDeep(Modules::containShopItem, "TabUpgrades");
    Tap(Child(Child(Modules::containShopItem, "Upgrade0"), "ButtonUp"));
    Step(2);
    EXPECT_EQ(Modules::levelUpgradeRocket, 1);
    EXPECT_EQ(Modules::totalCoin, 8500);
    TapDeep(Modules::containShopItem, "TabBuy");
    Tap(Child(Child(Modules::containShopItem, "Item3"), "ButtonBuy"));
    Step(2);
    ASSERT_TRUE(Shown(Modules::containOpenBox));
    EXPECT_EQ(Modules::totalCoin, 6000);
    const int coins = Modules::totalCoin, keys = Modules::totalKey, skis = Modules::totalSkis;
    TapDeep(Modules::containOpenBox, "TapArea");
    Step(60);
    auto* box = Modules::containOpenBox->GetComponentInChildren<PageOpenMysteryBox>(true);
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->openDone);
    EXPECT_GT(Modules::totalCoin + Modules::totalKey + Modules::totalSkis + Modules::totalHeadStart +
                  Modules::totalScoreBooster,
              coins + keys + skis);
    EXPECT_EQ(Modules::totalMysteryBox, 0) << "a bought box is never counted";
    TapDeep(Modules::containOpenBox, "TapArea");
    EXPECT_TRUE(Shown(Modules::containShopItem));
    const int coinsKept = Modules::totalCoin;

    Start(7);
    EXPECT_EQ(Modules::codeHeroUse, "002");
    EXPECT_EQ(Modules::codeSkisUse, "002");
    EXPECT_EQ(Modules::listHeroUnlock, (std::vector<std::string>{"001", "002"}));
    EXPECT_EQ(Modules::listSkisUnlock, (std::vector<std::string>{"001", "002"}));
    EXPECT_EQ(Modules::levelUpgradeRocket, 1);
    EXPECT_EQ(Modules::totalCoin, coinsKept);
    ASSERT_NE(Hero(), nullptr);
    EXPECT_EQ(Hero()->idHero, "002");
}

}  // namespace
