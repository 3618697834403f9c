// The run's and the menu's dialogs (pause, revive offer, not enough keys, settings, language list, rating)
// drawn offscreen with the real renderer, in English and Arabic, on a small and a large phone screen: each
// dialog's named objects are drawn inside the screen, the dialog changes the picture where its main button
// stands, and every text it shows is the current language's table entry.
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "game/localization/all_languages.h"
#include "game/localization/text_keys.h"
#include "platform/render/render.h"
#include "platform/window/window.h"
#include "tests/game/flow/flow_world.h"

namespace flow_test {
namespace {

struct Screen {
    int width, height;
    const char* language;  ///< the device's language
    const char* code;      ///< its short code in the language list
};

class DialogScreenshots : public FlowWorld, public ::testing::WithParamInterface<Screen> {
protected:
    std::unique_ptr<engine::Display> display;

    void SetUp() override {
        deviceLanguage = GetParam().language;
        FlowWorld::SetUp();
        engine::DisplaySettings ds;
        ds.headless = true;
        ds.width = GetParam().width;
        ds.height = GetParam().height;
        std::string why;
        display = engine::Display::Create(*world, ds, &why);
        if (!display) GTEST_SKIP() << "no offscreen drawing here: " << why;
    }
    void TearDown() override {
        display.reset();
        FlowWorld::TearDown();
    }

    engine::Image Draw(const std::string& name) {
        Step();
        display->Draw();
        engine::Image frame = display->ReadFrame();
        if (const char* dir = std::getenv("QUINDLE_RENDER_DUMP"))
            engine::WritePng(frame,
                             std::string(dir) + "/" + name + "_" + std::to_string(GetParam().width) + ".png");
        return frame;
    }

    static std::set<std::string> Entries(int language) {
        std::set<std::string> entries;
        for (std::string_view key : localization::textKeys)
            if (const AllLanguages::Texts* texts = AllLanguages::Find(key))
                entries.insert(AllLanguages::Pick(*texts, language));
        for (const std::string_view name : AllLanguages::listLanguage) entries.insert(std::string(name));
        for (const std::string_view code : AllLanguages::listLangShort) entries.insert(std::string(code));
        return entries;
    }

    /// The dialog as drawn: its named objects on screen, inside it, its texts the language's, and the
    /// picture changed under its main button.
    void Check(GameObject* dialog, const std::vector<std::string>& named, const std::string& mainButton,
               const engine::Image& before, const engine::Image& after, int language) {
        ASSERT_TRUE(Shown(dialog));
        const float w = static_cast<float>(GetParam().width), h = static_cast<float>(GetParam().height);
        auto inside = [&](GameObject* o) {
            const engine::ui::Rect r = o->GetComponent<engine::ui::RectTransform>()->ScreenRect();
            return r.x >= -1 && r.y >= -1 && r.xMax() <= w + 1 && r.yMax() <= h + 1 && r.width > 0 &&
                   r.height > 0;
        };
        for (const std::string& name : named) {
            GameObject* o = Child(dialog, name);
            ASSERT_NE(o, nullptr) << name;
            EXPECT_TRUE(o->activeInHierarchy()) << name << " is not shown";
            EXPECT_TRUE(inside(o)) << name << " lies outside the screen";
        }
        const std::set<std::string> entries = Entries(language);
        auto number = [](const std::string& t) {
            return t.find_first_not_of("0123456789 ") == std::string::npos;
        };
        std::vector<engine::ui::Text*> texts;
        dialog->GetComponentsInChildren(texts);
        for (auto* text : texts) {
            const std::string& t = text->text();
            const size_t space = t.rfind(' ');
            const bool fromTable = number(t) || entries.count(t) ||
                                   (space != std::string::npos && number(t.substr(space + 1)) &&
                                    entries.count(t.substr(0, space)));
            EXPECT_TRUE(fromTable) << text->gameObject()->name << " shows \"" << t << "\"";
            EXPECT_TRUE(inside(text->gameObject())) << text->gameObject()->name << " lies outside the screen";
        }
        GameObject* button = Child(dialog, mainButton);
        ASSERT_NE(button, nullptr);
        const engine::ui::Rect r = button->GetComponent<engine::ui::RectTransform>()->ScreenRect();
        int changed = 0, total = 0;
        for (int y = static_cast<int>(r.y) + 2; y < static_cast<int>(r.yMax()) - 2; ++y)
            for (int x = static_cast<int>(r.x) + 2; x < static_cast<int>(r.xMax()) - 2; ++x, ++total)
                changed += before.AtScreen(x, y) == after.AtScreen(x, y) ? 0 : 1;
        EXPECT_GT(changed, total / 2) << mainButton << " is not drawn";
    }
};

TEST_P(DialogScreenshots, PauseSaveMeSettingsLanguageListAndRating) {
    {
        const int language = Modules::indexLanguage;
        ASSERT_EQ(language, AllLanguages::IndexOfShort(GetParam().code)) << "the device's language is taken";
        const std::string tag = GetParam().language;
        engine::Image menu = Draw("menu_" + tag);

        events->BackKey();
        Step(30);
        Check(page->mesSetting.get(),
              {"ButtonClose", "ButtonLanguage", "ButtonVolumeBG", "ButtonVolumeAT", "ButtonReducedEffect",
               "ButtonQuitGame"},
              "ButtonClose", menu, Draw("settings_" + tag), language);
        Tap(Child(page->mesSetting, "ButtonLanguage"));
        Step(30);
        Check(page->listLanguageBox.get(), {"ButtonClose", "ContentList"}, "ButtonClose", menu,
              Draw("languages_" + tag), language);
        Tap(Child(page->listLanguageBox, "ButtonClose"));
        Step(30);
        Tap(Child(page->mesSetting, "ButtonClose"));
        Step(30);
        ASSERT_TRUE(page->CheckNoMessageShow());

        Tap(Child(page->containUIMenu, "ButtonRate"));
        Step(30);
        Check(page->rateBox.get(), {"TextTitle", "ButtonRate", "ButtonClose"}, "ButtonRate", menu,
              Draw("rate_" + tag), language);
        Tap(Child(page->rateBox, "ButtonClose"));
        Step(30);

        Play();
        Step(30);
        engine::Image run = Draw("run_" + tag);
        Tap(Child(page->containUIPlay, "ButtonPause"));
        Step(30);
        Check(page->mesPauseGame.get(), {"ButtonClose", "ButtonHome", "ButtonSetting"}, "ButtonClose", run,
              Draw("pause_" + tag), language);
        Tap(Child(page->mesPauseGame, "ButtonHome"));
        Step(30);

        Play();
        Modules::totalKey = 3;
        Crash();
        Check(Modules::mesSaveMeBox.get(), {"TextSaveMe", "IconCooldown", "ButtonSaveMe", "TotalTextKey"},
              "ButtonSaveMe", run, Draw("saveme_" + tag), language);
        // Too few keys for the revive: the not-enough-keys dialog on its panel.
        Modules::totalKey = 0;
        Tap(Child(Modules::mesSaveMeBox, "ButtonSaveMe"));
        Step(30);
        Check(Modules::mesNotEnoughKey.get(),
              {"Box", "TextNeedKeys", "TextTotalKeySave", "ButtonApply", "ButtonCancel"}, "ButtonApply", run,
              Draw("needkeys_" + tag), language);
    }
}

INSTANTIATE_TEST_SUITE_P(Phones, DialogScreenshots,
                         ::testing::Values(Screen{480, 800, "English", "EN"},
                                           Screen{480, 800, "Arabic", "SA"},
                                           Screen{1080, 1920, "English", "EN"},
                                           Screen{1080, 1920, "Arabic", "SA"}),
                         [](const auto& info) {
                             return std::to_string(info.param.width) + "x" +
                                    std::to_string(info.param.height) + "_" + info.param.language;
                         });

}  // namespace
}  // namespace flow_test
