// The character page, the shop and the mystery box on the whole game, driven by touches; a restart of the
// game on the same data folder keeps what was bought and chosen.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "game/progression/button_down_item.h"
#include "game/progression/page_construct_hero.h"
#include "game/progression/page_open_mystery_box.h"
#include "game/runner/hero_controller.h"
#include "game/runner/skis_controller.h"
#include "platform/audio/audio.h"
#include "platform/render/render.h"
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

/// The character page with its sound: the showcase and the characters' voices.
class HeroPageWorld : public PagesWorld {
protected:
    void SetUp() override {
        engine::AudioSettings settings;
        settings.backend = engine::AudioBackend::Null;
        sound = std::make_unique<engine::AudioSystem>(settings);
        pool = std::make_unique<engine::AudioPool>(*sound, 8);
        audio = sound.get();
        audioPool = pool.get();
        soundsDir = QUINDLE_SOUNDS_DIR;
        PagesWorld::SetUp();
        TapDeep(page->containUIMenu, "ButtonHero");
        ASSERT_TRUE(Shown(Modules::containHeroConstruct));
        heroPage = Modules::containHeroConstruct->GetComponentInChildren<PageConstructHero>(true);
        ASSERT_NE(heroPage, nullptr);
    }
    void TearDown() override {
        PagesWorld::TearDown();
        pool.reset();
        sound.reset();
    }
    GameObject* Show() const { return heroPage->heroChooseShow.get(); }
    std::string ShowCode() const {
        auto* h = Show() ? Show()->GetComponent<HeroController>() : nullptr;
        return h ? h->idHero : std::string("<none>");
    }
    /// The voices the pool's sources are playing.
    std::vector<std::string> Playing() const {
        std::vector<std::string> names;
        for (int i = 0; i < pool->Size(); ++i) {
            std::string name = sound->ClipName(sound->Clip(pool->Source(i)));
            if (sound->IsPlaying(pool->Source(i)) && name.starts_with("audioHero")) names.push_back(name);
        }
        return names;
    }
    bool AllOnLayer(GameObject& o, int layer) const {
        if (o.layer() != layer) {
            ADD_FAILURE() << o.name << " is on layer " << o.layer();
            return false;
        }
        for (engine::Transform* t : o.transform().Children())
            if (!AllOnLayer(*t->gameObject(), layer)) return false;
        return true;
    }

    std::unique_ptr<engine::AudioSystem> sound;
    std::unique_ptr<engine::AudioPool> pool;
    PageConstructHero* heroPage = nullptr;
};

TEST_F(HeroPageWorld, TheChosenCharacterTurnsInTheShowcaseAndSaysItsLine) {
    ASSERT_NE(Show(), nullptr);
    EXPECT_EQ(ShowCode(), "001");
    EXPECT_EQ(Show()->transform().Parent(), &Modules::containHeroConstruct->transform());
    const int layer = world->FindLayer("MCG-Hero");
    EXPECT_TRUE(AllOnLayer(*Show(), layer));
    EXPECT_EQ(Show()->GetComponent<HeroController>()->onlyShowMenu, 2);
    EXPECT_EQ(Show()->GetComponent<HeroController>()->myCollider.get(), nullptr)
        << "a showcase takes no hits";
    EXPECT_NE(Playing(), std::vector<std::string>{}) << "the page opens with the voice of the one in use";

    // Its camera draws only that layer into the picture both tabs show.
    auto* camera = Modules::containHeroConstruct->GetComponentInChildren<engine::Camera>();
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->cullingMask, engine::Camera::LayerBit(layer));
    ASSERT_NE(camera->targetTexture, nullptr);
    auto* view = Child(Child(Modules::containHeroConstruct, "PanelBuyHero"), "View")
                     ->GetComponent<engine::ui::RawImage>();
    EXPECT_EQ(view->texture, engine::UiPainter::TextureId(camera->targetTexture));

    const engine::Vector3 before = Show()->transform().Rotation() * engine::Vector3{0, 0, 1};
    Step(30);
    const engine::Vector3 after = Show()->transform().Rotation() * engine::Vector3{0, 0, 1};
    EXPECT_LT(engine::Dot(before, after), 0.99f) << "it turns";
    EXPECT_NEAR(after.y, 0, 1e-4f) << "about the upright axis";

    // Another character: its copy replaces the first, with its own voice, which cuts the first one short.
    TapDeep(Modules::containHeroConstruct, "Hero003");
    Step();
    EXPECT_EQ(ShowCode(), "003");
    std::vector<GameObject*> shows;
    for (engine::Transform* t : Modules::containHeroConstruct->transform().Children())
        if (t->gameObject()->GetComponent<HeroController>()) shows.push_back(t->gameObject());
    EXPECT_EQ(shows.size(), 1u) << "one showcase at a time";
    EXPECT_EQ(Playing(), std::vector<std::string>{"audioHero003"});
    TapDeep(Modules::containHeroConstruct, "Hero005");
    EXPECT_EQ(Playing(), std::vector<std::string>{"audioHero005"});
}

TEST_F(HeroPageWorld, OnTheBoardsTabTheShowcaseRidesTheChosenBoard) {
    auto board = [&] {
        engine::Transform* skis = Show() ? Show()->transform().FindDeep("Skis") : nullptr;
        auto* c = skis ? skis->gameObject()->GetComponent<SkisController>() : nullptr;
        return c ? c->idSkis : std::string("<none>");
    };
    EXPECT_EQ(board(), "<none>") << "on the characters tab it stands without a board";
    TapDeep(Modules::containHeroConstruct, "TabSkis");
    EXPECT_EQ(board(), "001");
    TapDeep(Modules::containHeroConstruct, "Skis004");
    EXPECT_EQ(board(), "004");
    EXPECT_TRUE(AllOnLayer(*Show(), world->FindLayer("MCG-Hero"))) << "the board too";
    EXPECT_EQ(Modules::codeSkisUse, "001") << "only shown, not chosen";
    // Back on the characters tab it stands on its own again.
    TapDeep(Modules::containHeroConstruct, "TabHero");
    Step();
    EXPECT_EQ(board(), "<none>");
}

/// The shop's lists: entries unfold under their down button, one at a time.
class ShopEntriesWorld : public PagesWorld {
protected:
    void SetUp() override {
        PagesWorld::SetUp();
        TapDeep(page->containUIMenu, "ButtonShop");
        ASSERT_TRUE(Shown(Modules::containShopItem));
        Step(30);
    }
    GameObject* Entry(const std::string& name) { return Child(Modules::containShopItem, name); }
    float Height(const std::string& name) {
        return Entry(name)->GetComponent<engine::ui::LayoutElement>()->preferredHeight;
    }
    ButtonDownItem* Down(const std::string& name) {
        return Child(Entry(name), "ButDown")->GetComponent<ButtonDownItem>();
    }
    engine::ui::Rect ScreenRect(GameObject* o) {
        return o->GetComponent<engine::ui::RectTransform>()->ScreenRect();
    }
    /// Whether `part` lies wholly inside the rectangle of `clip` on the screen.
    bool Inside(GameObject* part, GameObject* clip) {
        const engine::ui::Rect p = ScreenRect(part), c = ScreenRect(clip);
        return p.x >= c.x - 0.5f && p.xMax() <= c.xMax() + 0.5f && p.y >= c.y - 0.5f &&
               p.yMax() <= c.yMax() + 0.5f;
    }
};

TEST_F(ShopEntriesWorld, AnEntryUnfoldsItsDetailsAndFoldsTheOneOpenBefore) {
    GameObject* detail = Child(Entry("Item3"), "Detail");
    EXPECT_FALSE(Inside(detail, Entry("Item3"))) << "folded, the description lies below the fold";
    const float below = ScreenRect(Entry("Item4")).y;

    Tap(Child(Entry("Item3"), "ButDown"));
    Step(12);  // ten physics steps
    EXPECT_FLOAT_EQ(Height("Item3"), 160);
    EXPECT_TRUE(Down("Item3")->statusOpen);
    EXPECT_TRUE(Inside(detail, Entry("Item3"))) << "open, the description shows";
    EXPECT_NEAR(ScreenRect(Entry("Item4")).y, below - 80, 0.5f) << "the entries below make room";
    auto* scroll = Child(Modules::containShopItem, "PanelBuyItem")->transform().Find("Scroll");
    EXPECT_FLOAT_EQ(scroll->gameObject()->GetComponent<engine::ui::ScrollRect>()->elasticity, 0.1f)
        << "the list springs back again once the entry is open";

    // A second entry: the first folds as it opens. A press while it moves changes nothing.
    Tap(Child(Entry("Item5"), "ButDown"));
    Tap(Child(Entry("Item5"), "ButDown"));
    Step(12);
    EXPECT_FLOAT_EQ(Height("Item5"), 160);
    EXPECT_TRUE(Down("Item5")->statusOpen);
    EXPECT_FLOAT_EQ(Height("Item3"), 80);
    EXPECT_FALSE(Down("Item3")->statusOpen);

    // Its button again folds it; the buy button inside an entry buys and leaves it folded.
    Tap(Child(Entry("Item5"), "ButDown"));
    Step(12);
    EXPECT_FLOAT_EQ(Height("Item5"), 80);
    Modules::totalCoin = 300;
    Tap(Child(Entry("Item2"), "ButtonBuy"));
    Step(12);
    EXPECT_EQ(Modules::totalCoin, 0);
    EXPECT_FLOAT_EQ(Height("Item2"), 80);
}

TEST_F(ShopEntriesWorld, TheLowestEntryOpensIntoViewAndAPageLeftMidwayEndsItsUnfolding) {
    TapDeep(Modules::containShopItem, "TabUpgrades");
    GameObject* scroll =
        Child(Modules::containShopItem, "PanelUpgrades")->transform().Find("Scroll")->gameObject();
    Tap(Child(Entry("Upgrade5"), "ButDown"));
    Step(40);  // open, and the list back within its bounds
    EXPECT_FLOAT_EQ(Height("Upgrade5"), 160);
    EXPECT_TRUE(Inside(Child(Entry("Upgrade5"), "Detail"), scroll)) << "pulled up into the view";

    Tap(Child(Entry("Upgrade2"), "ButDown"));
    Step(2);
    TapDeep(Modules::containShopItem, "ButtonHome");
    EXPECT_FLOAT_EQ(Height("Upgrade2"), 160) << "the unfolding ended where it was going";
    EXPECT_FLOAT_EQ(Height("Upgrade5"), 80);
    EXPECT_FLOAT_EQ(scroll->GetComponent<engine::ui::ScrollRect>()->elasticity, 0.1f);
}

}  // namespace
