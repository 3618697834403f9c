// The menu and the run display drawn offscreen with the real renderer, in English and Arabic, on a small and
// a large phone screen: the menu's buttons and counters, and the run's score panel, pause button, in-run buy
// buttons and power-up timer bars are shown inside the screen with their icons, show the language's texts,
// and change the picture where they stand.
#include "game/runner/hero_powerups.h"
#include "game/runner/panel_show_use_item.h"
#include "game/ui/button_item_buy.h"
#include "tests/game/flow/screenshot_world.h"

namespace flow_test {
namespace {

class PageScreenshots : public ScreenshotWorld {
protected:
    /// Frames of the run with the obstacles ahead cleared away, so that no crash ends it.
    void RunFrames(int frames) {
        for (int i = 0; i < frames; ++i) {
            if (HeroController* hero = Hero(); hero && Modules::statusGame == StatusGame::play)
                hero->ClearAroundHero(40);
            Step();
        }
    }
    /// The picture with and without `part`.
    std::pair<engine::Image, engine::Image> DrawWithout(GameObject* part, const std::string& name) {
        part->SetActive(false);
        engine::Image without = Draw(name + "_without");
        part->SetActive(true);
        return {without, Draw(name)};
    }
    static std::vector<GameObject*> ChildrenWith(const Ref<GameObject>& parent, bool (*has)(GameObject*)) {
        std::vector<GameObject*> out;
        for (engine::Transform* child : parent->transform().Children())
            if (child->gameObject()->activeInHierarchy() && has(child->gameObject()))
                out.push_back(child->gameObject());
        return out;
    }
};

TEST_P(PageScreenshots, MenuAndRunDisplayWithBuyButtonsAndTimerBars) {
    const int language = Modules::indexLanguage;
    ASSERT_EQ(language, AllLanguages::IndexOfShort(GetParam().code));
    const std::string tag = GetParam().language;

    GameObject* menu = page->containUIMenu.get();
    auto [noMenu, withMenu] = DrawWithout(menu, "menu_" + tag);
    const std::vector<std::string> buttons = {"ButtonTapToPlay", "ButtonRate",      "ButtonSetting",
                                              "ButtonMissions",  "ButtonChallenge", "ButtonShare",
                                              "ButtonInvite",    "ButtonTopRun",    "ButtonHero",
                                              "ButtonShop",      "ButtonOnline"};
    std::vector<std::string> named = buttons;
    for (const char* counter :
         {"CounterCoins", "ParentSkis", "ParentKey", "TextTotalCoin", "TextTotalSkis", "TextTotalKeys"})
        named.emplace_back(counter);
    CheckShown(menu, named, language);
    for (const std::string& button : buttons)
        CheckDrawn(Child(page->containUIMenu, button), noMenu, withMenu);

    // A run with both buy buttons and three power-ups on their bars.
    Modules::totalHeadStart = 2;
    Modules::totalScoreBooster = 1;
    ASSERT_NO_FATAL_FAILURE(Play());
    RunFrames(20);
    auto* powerUps = Modules::mainCharacter->GetComponent<HeroPowerUps>();
    ASSERT_NE(powerUps, nullptr);
    for (TypeItems kind : {TypeItems::magnet, TypeItems::xpoint, TypeItems::sneaker})
        powerUps->RunFunctionItem(kind, Modules::mainCharacter->transform().Position().x, false);
    RunFrames(40);
    ASSERT_EQ(Modules::statusGame, StatusGame::play);

    GameObject* play = page->containUIPlay.get();
    const std::vector<GameObject*> buyButtons = ChildrenWith(
        Modules::containButtonBuy, [](GameObject* o) { return o->GetComponent<ButtonItemBuy>() != nullptr; });
    const std::vector<GameObject*> bars = ChildrenWith(
        Modules::containMesItems, [](GameObject* o) { return PanelShowUseItem::On(o) != nullptr; });
    ASSERT_EQ(buyButtons.size(), 2u) << "a head-start and a score-booster button";
    ASSERT_EQ(bars.size(), 3u) << "a timer bar for each power-up";
    auto [noRun, withRun] = DrawWithout(play, "run_" + tag);
    CheckShown(play, {"PanelScore", "TextScorePlay", "TextCoinPlay", "TextXPointPlay", "ButtonPause"},
               language);
    CheckDrawn(Child(page->containUIPlay, "ButtonPause"), noRun, withRun);
    for (GameObject* o : buyButtons) {
        CheckShown(o, {"Number"}, language);
        CheckDrawn(o, noRun, withRun);
    }
    for (GameObject* o : bars) {
        CheckShown(o, {"RunTime"}, language);
        CheckDrawn(o, noRun, withRun);
    }
    // The bars stand apart from each other and from the buy buttons.
    std::vector<GameObject*> parts = bars;
    parts.insert(parts.end(), buyButtons.begin(), buyButtons.end());
    for (size_t i = 0; i < parts.size(); ++i)
        for (size_t j = i + 1; j < parts.size(); ++j) {
            const engine::ui::Rect a = parts[i]->GetComponent<engine::ui::RectTransform>()->ScreenRect();
            const engine::ui::Rect b = parts[j]->GetComponent<engine::ui::RectTransform>()->ScreenRect();
            const bool apart =
                a.xMax() <= b.x + 1 || b.xMax() <= a.x + 1 || a.yMax() <= b.y + 1 || b.yMax() <= a.y + 1;
            EXPECT_TRUE(apart) << parts[i]->name << " overlaps " << parts[j]->name;
        }
}

INSTANTIATE_TEST_SUITE_P(Phones, PageScreenshots, kPhones, ScreenName);

}  // namespace
}  // namespace flow_test
