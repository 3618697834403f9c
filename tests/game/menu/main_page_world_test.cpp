// The main page as the program builds it: every menu button inside the screen in windows of any shape and
// opening its page or dialog, which leads back; captions from the language tables in English and Arabic;
// the number effect of the counters; the wait for the rivals list.
#include "game/core/ui_access.h"
#include "game/localization/all_languages.h"
#include "game/ui/menu_widgets.h"
#include "tests/game/flow/flow_world.h"

namespace {

using engine::GameObject;
using engine::Vector2;

constexpr int kArabic = 6;

const char* const kMenuButtons[] = {"ButtonTapToPlay", "ButtonTopRun",   "ButtonHero",      "ButtonShop",
                                    "ButtonOnline",    "ButtonMissions", "ButtonChallenge", "ButtonShare",
                                    "ButtonInvite",    "ButtonRate",     "ButtonSetting",   "ParentSkis",
                                    "ParentKey",       "CounterCoins"};

class MainPageWorld : public flow_test::FlowWorld {};

TEST_F(MainPageWorld, EveryMenuButtonIsInsideTheScreenWhateverItsShape) {
    for (Vector2 screen : {Vector2{480, 800}, Vector2{1080, 1920}, Vector2{480, 400}, Vector2{1280, 400}}) {
        events->SetScreenSize(screen);
        Step(2);
        for (const char* name : kMenuButtons) {
            GameObject* o = Child(page->containUIMenu, name);
            ASSERT_NE(o, nullptr) << name;
            EXPECT_TRUE(o->activeInHierarchy()) << name;
            engine::ui::Rect r = o->GetComponent<engine::ui::RectTransform>()->ScreenRect();
            EXPECT_TRUE(r.x >= -0.5f && r.y >= -0.5f && r.xMax() <= screen.x + 0.5f &&
                        r.yMax() <= screen.y + 0.5f)
                << name << " leaves the " << screen.x << " x " << screen.y << " screen";
        }
    }
}

TEST_F(MainPageWorld, EachMenuButtonOpensItsPageOrDialogWithATitleAndAWayBack) {
    struct Case {
        const char* button;
        const engine::Ref<GameObject>* opens;
        const char* back;  // the button that leads back, inside what opened
    };
    const Case cases[] = {
        {"ButtonTopRun", &Modules::containAchievement, "ButtonHome"},
        {"ButtonHero", &Modules::containHeroConstruct, "ButtonHome"},
        {"ButtonShop", &Modules::containShopItem, "ButtonHome"},
        // ButtonOnline opens the quick match, which closes again at once without a room service (the
        // races' tests cover it with the real one).
        {"ParentSkis", &page->getSkisBox, "ButtonClose"},
        {"ParentKey", &page->getKeysBox, "ButtonClose"},
        {"ButtonMissions", &page->missionsBox, "ButtonClose"},
        {"ButtonChallenge", &page->challengeBox, "ButtonClose"},
        {"ButtonShare", &page->shareFBBox, "ButtonClose"},
        {"ButtonInvite", &page->inviteFBBox, "ButtonClose"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        ASSERT_NO_FATAL_FAILURE(Tap(Child(page->containUIMenu, c.button)));
        Step(20);
        ASSERT_TRUE(Shown(*c.opens));
        // A page or dialog still to be filled shows a title.
        const engine::Ref<GameObject>& opened = *c.opens;
        if ((*c.opens)->GetComponent<StandInPage>()) {
            GameObject* title = Child(opened, "TextTitle");
            ASSERT_NE(title, nullptr);
            EXPECT_FALSE(title->GetComponent<engine::ui::Text>()->text().empty());
        }
        ASSERT_NE(Child(opened, c.back), nullptr) << opened->Path();
        ASSERT_NO_FATAL_FAILURE(Tap(Child(opened, c.back)));
        Step(30);
        EXPECT_FALSE(Shown(opened));
        EXPECT_TRUE(Shown(page->containUIMenu));
        EXPECT_EQ(Modules::statusGame, StatusGame::menu);
    }
}

TEST_F(MainPageWorld, CaptionsAreTheLanguageTablesAndFollowAChangeOfLanguage) {
    ASSERT_GE(page->captions.size(), 15u);
    ASSERT_NE(AllLanguages::Text("menuShop", kArabic), AllLanguages::Text("menuShop", 0));
    for (int language : {0, kArabic}) {
        Modules::indexLanguage = language;
        page->ChangeAllLanguage();
        for (const PageMainGame::Caption& c : page->captions) {
            ASSERT_TRUE(c.text) << c.key;
            EXPECT_EQ(c.text->text(), AllLanguages::Text(c.key, language)) << c.key;
            EXPECT_EQ(c.text->font, (c.font == 'B' ? LanguageFontB(language) : LanguageFontA(language)))
                << c.key;
        }
    }
}

TEST_F(MainPageWorld, TheNumberEffectCountsUpInTenthsAndEndsOnTheNumber) {
    GameObject* o =
        engine::ui::CreateUiObject(*world, "Number", &page->containUIMenu->transform())->gameObject();
    auto* text = o->AddComponent<engine::ui::Text>();
    text->fontSize = 20;
    auto* effect = o->AddComponent<EffectUpScore>();
    Step();
    effect->StartEffect(1234);
    std::vector<std::string> shown;
    int steps = 0, largest = 0;
    while (effect->mesEffect && steps < 50) {
        effect->FixedUpdate();
        ++steps;
        shown.push_back(text->text());
        largest = std::max(largest, std::stoi(text->text()));
        if (steps == 5) {
            EXPECT_EQ(text->fontSize, 25) << "grown by 5 at the height of the effect";
        }
    }
    EXPECT_EQ(steps, 12);
    EXPECT_EQ(shown[0], "123");
    EXPECT_EQ(shown[1], "247");
    EXPECT_EQ(text->text(), "1234");
    EXPECT_EQ(largest, 1234);
    EXPECT_EQ(text->fontSize, 20);
    EXPECT_EQ(text->color, engine::Color::White());
}

TEST_F(MainPageWorld, ARivalsListIsUsedWhenItComesWithinTheWaitAndNotAfter) {
    Modules::totalScore = 700;
    for (float arrives : {3.0f, 7.0f}) {
        SCOPED_TRACE(arrives);
        Modules::fbHighScore.clear();
        Modules::fbNameEnemy.clear();
        Modules::fbAvatarEnemy.clear();
        Modules::totalScoreNow = 0;
        page->CheckAvatarEnemy();
        Step(static_cast<int>(arrives * 60));
        Modules::fbHighScore = {2000};
        Modules::fbNameEnemy = {"ada"};
        Modules::fbAvatarEnemy = {"Null"};
        Step(3 * 60);
        EXPECT_EQ(Modules::totalScoreNow, arrives < 5 ? 2000 : 700);
    }
}

}  // namespace
