// The first run of a new player on the whole game: the tutorial passed through touches from the first-start
// defaults up to the head-start button, and the run going on to a score; the in-run head-start and
// score-booster buttons (their places, counts, lock, closing and settling).
#include <vector>

#include "game/localization/all_languages.h"
#include "game/ui/button_item_buy.h"
#include "game/ui/language_ui.h"
#include "platform/physics/stack2d.h"
#include "platform/render/render.h"
#include "tests/game/flow/flow_world.h"

namespace flow_test {
namespace {

class FirstRunWorld : public FlowWorld {
protected:
    /// A swipe through the touch area: press, one move of 120 reference pixels, release, a frame each.
    void Swipe(engine::Vector2 direction) {
        const engine::Vector2 from{240, 420};
        events->PointerDown(from);
        Step();
        events->PointerMove(from + direction * 120);
        Step();
        events->PointerUp(from + direction * 120);
        Step();
    }
    std::string GuideText() const { return Text(Child(Modules::panelGameGuide, "TextGuide")); }
    static const std::string& Lang(const AllLanguages::Texts& texts) {
        return AllLanguages::Pick(texts, Modules::indexLanguage);
    }
    /// The run's buy buttons, in the order they were made.
    std::vector<GameObject*> Buttons() const {
        std::vector<GameObject*> out;
        for (engine::Transform* child : Modules::containButtonBuy->transform().Children())
            if (child->gameObject()->GetComponent<ButtonItemBuy>()) out.push_back(child->gameObject());
        return out;
    }
    static std::string Code(GameObject* button) { return button->GetComponent<ButtonItemBuy>()->codeItem; }
    bool Locked(GameObject* button) const {
        auto* lock = Child(button, "IconLock")->GetComponent<engine::ui::Image>();
        return lock->enabled();
    }
    /// A run with the given stock (the tutorial done).
    void PlayWith(int headStarts, int boosters) {
        Modules::totalHeadStart = headStarts;
        Modules::totalScoreBooster = boosters;
        ASSERT_NO_FATAL_FAILURE(Play());
        Step(20);  // the buttons have opened
    }
};

TEST_F(FirstRunWorld, ANewPlayerPassesTheTutorialByTouchesAndTheRunGoesOnToAScore) {
    // First-start defaults: the tutorial is to be done, with hoverboards and three head starts in stock.
    ASSERT_EQ(Modules::gameGuide, "YES");
    ASSERT_EQ(Modules::totalHeadStart, 3);
    ASSERT_GT(Modules::totalSkis, 0);
    Tap(Child(page->containUIMenu, "ButtonTapToPlay"));
    ASSERT_LE(StepUntil([] { return Modules::statusGame == StatusGame::play; }, 600), 600);
    ASSERT_TRUE(Shown(Modules::panelGameGuide));
    EXPECT_EQ(GuideText(), Lang(AllLanguages::playSwipeLeft));
    std::vector<GameObject*> buttons = Buttons();
    ASSERT_EQ(buttons.size(), 1u);
    GameObject* headStart = buttons[0];
    EXPECT_TRUE(Locked(headStart)) << "locked until the tutorial's head-start step";

    // Each swipe the prompt asks for moves the tutorial on to the next prompt.
    struct Gesture {
        engine::Vector2 direction;
        const AllLanguages::Texts* next;
    };
    const Gesture gestures[] = {{{-1, 0}, &AllLanguages::playSwipeRight},
                                {{1, 0}, &AllLanguages::playSwipeUp},
                                {{0, 1}, &AllLanguages::playSwipeDown},
                                {{0, -1}, &AllLanguages::playUseHoverboard}};
    for (const Gesture& g : gestures) {
        const int step = Modules::stepGuide;
        // The character takes a new command once the one before has ended.
        for (int tries = 0; tries < 20 && Modules::stepGuide == step; ++tries) {
            Swipe(g.direction);
            Step(30);
        }
        ASSERT_EQ(Modules::stepGuide, step + 1);
        EXPECT_EQ(GuideText(), Lang(*g.next));
    }
    // A press on the head-start button before its step counts for nothing.
    Tap(headStart);
    EXPECT_EQ(Modules::stepGuide, 4);
    EXPECT_EQ(Modules::totalHeadStart, 3);

    // The double tap rides a board and asks for the head-start button, now unlocked.
    Step(60);
    TapAt({240, 300});
    TapAt({240, 300});
    ASSERT_EQ(Modules::stepGuide, 5);
    EXPECT_TRUE(Modules::useSkis);
    EXPECT_EQ(GuideText(), Lang(AllLanguages::playUseHoverbike));
    EXPECT_TRUE(Child(Modules::panelGameGuide, "IconItemBuy")->GetComponent<engine::ui::Image>()->enabled());
    EXPECT_FALSE(Locked(headStart));

    Tap(headStart);
    EXPECT_EQ(Modules::stepGuide, 6);
    EXPECT_EQ(GuideText(), Lang(AllLanguages::playBeginMove));
    EXPECT_EQ(store->GetString("SaveGameGuide"), "NO");
    EXPECT_TRUE(Modules::useCable) << "the head start flies";
    EXPECT_EQ(Modules::totalHeadStart, 2);
    EXPECT_EQ(store->GetString("SaveHeadStart"), "2");
    EXPECT_EQ(Text(Child(headStart, "Number")), "2");
    Step(65);
    EXPECT_FALSE(Shown(Modules::panelGameGuide)) << "the prompt goes a second later";

    // The run scores now, and ends with the score stored as the best.
    ASSERT_LE(StepUntil([] { return Modules::scorePlayer > 100; }, 60 * 30), 60 * 30);
    Modules::totalKey = 0;
    ASSERT_NO_FATAL_FAILURE(Crash());
    const int score = static_cast<int>(Modules::scorePlayer);
    TapOutsideOffer();
    if (Shown(Modules::bonusFirstBox)) Tap(Child(Modules::bonusFirstBox, "ButtonCloseBox"));
    Step(5);
    EXPECT_GE(Modules::totalScore, score);
    EXPECT_GT(Modules::totalScore, 0);
    EXPECT_EQ(store->GetString("SaveGameGuide"), "NO");

    // The next start plays without the tutorial.
    ASSERT_NO_FATAL_FAILURE(Start(7));
    EXPECT_EQ(Modules::gameGuide, "NO");
}

TEST_F(FirstRunWorld, TheRunMakesAButtonForEachStockInStock) {
    struct Case {
        int headStarts, boosters;
        std::vector<std::pair<std::string, float>> buttons;  // code and height, in the order made
    };
    const Case cases[] = {
        {2, 0, {{"headStart", 0}}},
        {0, 3, {{"scoreBooster", 0}}},
        {1, 2, {{"headStart", 0}, {"scoreBooster", 120}}},
        {0, 0, {}},
    };
    ASSERT_NO_FATAL_FAILURE(PlayWith(0, 0));
    for (const Case& c : cases) {
        Modules::totalHeadStart = c.headStarts;
        Modules::totalScoreBooster = c.boosters;
        page->ReCreateButtonItemBuys();
        Step();
        std::vector<GameObject*> made = Buttons();
        ASSERT_EQ(made.size(), c.buttons.size()) << c.headStarts << " " << c.boosters;
        for (size_t i = 0; i < made.size(); ++i) {
            EXPECT_EQ(Code(made[i]), c.buttons[i].first);
            EXPECT_FLOAT_EQ(made[i]->transform().LocalPosition().y, c.buttons[i].second);
            EXPECT_EQ(Text(Child(made[i], "Number")),
                      std::to_string(c.buttons[i].first == "headStart" ? c.headStarts : c.boosters));
            EXPECT_EQ(Child(made[i], "Icon")->GetComponent<engine::ui::Image>()->sprite.name,
                      c.buttons[i].first == "headStart" ? "head_start" : "score_booster");
        }
        EXPECT_FALSE(Modules::allowUseHoverbike) << "the head start waits for the open sky";
        for (GameObject* b : made)
            EXPECT_EQ(Locked(b), Code(b) == "headStart") << "only the head start has a lock";
    }
}

TEST_F(FirstRunWorld, AHeadStartNeedsTheOpenSkyAndTheLastBoosterClosesItsButtonAndTheOtherSettles) {
    ASSERT_NO_FATAL_FAILURE(PlayWith(1, 1));
    std::vector<GameObject*> made = Buttons();
    ASSERT_EQ(made.size(), 2u);
    GameObject* headStart = made[0];
    GameObject* booster = made[1];

    // Under a roof or in a tunnel the head start does nothing and spends nothing.
    Modules::SetAllowHoverbike(false);
    headStart->GetComponent<ButtonItemBuy>()->ClickButton();
    EXPECT_EQ(Modules::totalHeadStart, 1);
    EXPECT_FALSE(Modules::useCable);
    EXPECT_TRUE(Locked(headStart));
    Modules::SetAllowHoverbike(true);
    EXPECT_FALSE(Locked(headStart));

    // The booster raises the multiplier; being the last, its button closes and the head start stays.
    const int multiplier = Modules::xPointPlayer;
    Tap(booster);
    EXPECT_EQ(Modules::xPointPlayer, multiplier + 1);
    EXPECT_EQ(Modules::totalScoreBooster, 0);
    EXPECT_EQ(store->GetString("SaveScoreBooster"), "0");
    Step(30);
    EXPECT_FALSE(booster->activeSelf()) << "closed";
    EXPECT_TRUE(headStart->activeSelf());
    booster->GetComponent<ButtonItemBuy>()->ClickButton();  // a closed button's late press
    EXPECT_EQ(Modules::totalScoreBooster, 0);

    // With the head-start button gone, a booster above it settles in its place.
    Modules::totalScoreBooster = 2;
    page->ReCreateButtonItemBuys();
    Step();
    made = Buttons();
    ASSERT_EQ(made.size(), 2u);
    Modules::SetAllowHoverbike(true);
    Step(20);
    Tap(made[0]);
    EXPECT_TRUE(Modules::useCable);
    EXPECT_EQ(Modules::totalHeadStart, 0);
    Step(90);
    EXPECT_FALSE(made[0]->activeSelf());
    EXPECT_NEAR(made[1]->transform().LocalPosition().y, 0, 1) << "the booster came down";
    EXPECT_TRUE(made[1]->activeSelf());
}

TEST_F(FirstRunWorld, TheTutorialRefusesTheBoosterAndHomeTakesItsPromptOffTheMenu) {
    Modules::totalScoreBooster = 2;
    Tap(Child(page->containUIMenu, "ButtonTapToPlay"));
    ASSERT_LE(StepUntil([] { return Modules::statusGame == StatusGame::play; }, 600), 600);
    Step(20);
    std::vector<GameObject*> made = Buttons();
    ASSERT_EQ(made.size(), 2u);
    Tap(made[1]);
    EXPECT_EQ(Modules::totalScoreBooster, 2) << "no score booster in the tutorial";
    EXPECT_EQ(Modules::xPointPlayer, 1);

    ASSERT_TRUE(Shown(Modules::panelGameGuide));
    Tap(Child(page->containUIPlay, "ButtonPause"));
    Step(20);
    Tap(Child(page->mesPauseGame, "ButtonHome"));
    Step(5);
    ASSERT_EQ(Modules::statusGame, StatusGame::menu);
    EXPECT_FALSE(Shown(Modules::panelGameGuide));
    EXPECT_EQ(Modules::gameGuide, "YES") << "the tutorial is still to be done";
    EXPECT_TRUE(Buttons().empty()) << "the run's buttons go with it";
}

TEST_F(FirstRunWorld, TheCountDownAfterAPauseStandsClearOfTheTutorialPrompt) {
    Tap(Child(page->containUIMenu, "ButtonTapToPlay"));
    ASSERT_LE(StepUntil([] { return Modules::statusGame == StatusGame::play; }, 600), 600);
    Step(20);
    ASSERT_TRUE(Shown(Modules::panelGameGuide));
    Tap(Child(page->containUIPlay, "ButtonPause"));
    Step(20);
    Tap(Child(page->mesPauseGame, "ButtonClose"));
    Step(20);
    ASSERT_TRUE(Shown(page->mesCountTime));
    GameObject* number = Child(page->mesCountTime, "EffectCountTime(Clone)");
    ASSERT_NE(number, nullptr) << "the count-down's number";
    auto rect = [](GameObject* o) { return o->GetComponent<engine::ui::RectTransform>()->ScreenRect(); };
    for (GameObject* countDown : {Child(page->mesCountTime, "TextStartIn"), number})
        for (const char* part : {"TextGuide", "ArrowGuide"}) {
            const engine::ui::Rect a = rect(countDown), b = rect(Child(Modules::panelGameGuide, part));
            EXPECT_TRUE(a.yMax() <= b.y || b.yMax() <= a.y) << countDown->name << " overlaps " << part;
        }
    const engine::ui::Rect text = rect(Child(page->mesCountTime, "TextStartIn"));
    EXPECT_LE(rect(number).yMax(), text.y + 1) << "the number under \"Resume in\"";
}

TEST_F(FirstRunWorld, EveryLineOfEveryTutorialPromptFitsItsBoxInEveryLanguage) {
    engine::UiPainter::InstallTextEngine();
    GameObject* prompt = Child(Modules::panelGameGuide, "TextGuide");
    auto* text = prompt->GetComponent<engine::ui::Text>();
    const engine::Vector2 box = prompt->GetComponent<engine::ui::RectTransform>()->sizeDelta();
    for (int lang = 0; lang < localization::languageCount; ++lang)
        for (const AllLanguages::Texts* texts :
             {&AllLanguages::playSwipeLeft, &AllLanguages::playSwipeRight, &AllLanguages::playSwipeUp,
              &AllLanguages::playSwipeDown, &AllLanguages::playUseHoverboard, &AllLanguages::playUseHoverbike,
              &AllLanguages::playBeginMove}) {
            text->font = LanguageFontA(lang);
            text->SetText(AllLanguages::Pick(*texts, lang));
            const engine::Vector2 size =
                engine::ui::GetTextEngine()->PreferredSize(*text, text->Parsed(), box.x);
            EXPECT_GT(size.y, 0);
            EXPECT_LE(size.y, box.y) << AllLanguages::listLangShort[static_cast<size_t>(lang)] << ": "
                                     << text->text();
        }
}

}  // namespace
}  // namespace flow_test
