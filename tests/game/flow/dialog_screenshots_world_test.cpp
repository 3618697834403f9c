// The run's and the menu's dialogs (pause, revive offer, not enough keys, settings, language list, rating)
// drawn offscreen with the real renderer, in English and Arabic, on a small and a large phone screen: each
// dialog's named objects are drawn inside the screen, the dialog changes the picture where its main button
// stands, and every text it shows is the current language's table entry.
#include "tests/game/flow/screenshot_world.h"

namespace flow_test {
namespace {

using DialogScreenshots = ScreenshotWorld;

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
        // Each caption stands where its line's reading starts: on the left of its control, on the right in
        // Arabic.
        auto across = [&](const char* name) {
            return Child(page->mesSetting, name)
                ->GetComponent<engine::ui::RectTransform>()
                ->ScreenRect()
                .center()
                .x;
        };
        const bool rightToLeft = std::string(GetParam().code) == "SA";
        EXPECT_EQ(across("TextLanguage") > across("ButtonLanguage"), rightToLeft);
        EXPECT_EQ(across("TextSensitivity") > across("SliderSensitivity"), rightToLeft);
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
        Check(Modules::mesSaveMeBox.get(),
              {"TextSaveMe", "IconCooldown", "ButtonSaveMe", "IconKey", "TotalTextKey", "IconTotalKey"},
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

INSTANTIATE_TEST_SUITE_P(Phones, DialogScreenshots, kPhones, ScreenName);

}  // namespace
}  // namespace flow_test
