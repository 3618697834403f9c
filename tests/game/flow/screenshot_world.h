// The whole game drawn offscreen with the real renderer on a phone's screen in a device language: frames
// read back (and written as PNG files to $QUINDLE_RENDER_DUMP when it is set), and the checks of what a
// page or a dialog shows there: its named objects shown inside the screen, its texts the language's table
// entries or numbers, its icons drawn with their pictures, and its main button changing the picture.
#pragma once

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

struct Screen {
    int width, height;
    const char* language;  ///< the device's language
    const char* code;      ///< its short code in the language list
};

/// The two phone sizes in English and in Arabic (right to left).
inline const auto kPhones =
    ::testing::Values(Screen{480, 800, "English", "EN"}, Screen{480, 800, "Arabic", "SA"},
                      Screen{1080, 1920, "English", "EN"}, Screen{1080, 1920, "Arabic", "SA"});
inline std::string ScreenName(const ::testing::TestParamInfo<Screen>& info) {
    return std::to_string(info.param.width) + "x" + std::to_string(info.param.height) + "_" +
           info.param.language;
}

class ScreenshotWorld : public FlowWorld, public ::testing::WithParamInterface<Screen> {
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

    bool Inside(GameObject* o) const {
        const float w = static_cast<float>(GetParam().width), h = static_cast<float>(GetParam().height);
        const engine::ui::Rect r = o->GetComponent<engine::ui::RectTransform>()->ScreenRect();
        return r.x >= -1 && r.y >= -1 && r.xMax() <= w + 1 && r.yMax() <= h + 1 && r.width > 0 &&
               r.height > 0;
    }

    /// The named objects under `root` shown inside the screen, every shown text of it the language's table
    /// entry, a number ("x2" for the multiplier, "+" on a buy sign) or an entry followed by a number, and
    /// every shown image named as an icon drawn with its picture (not a plain square).
    void CheckShown(GameObject* root, const std::vector<std::string>& named, int language) {
        ASSERT_TRUE(root && root->activeInHierarchy());
        for (const std::string& name : named) {
            engine::Transform* t = root->transform().FindDeep(name);
            ASSERT_NE(t, nullptr) << name;
            EXPECT_TRUE(t->gameObject()->activeInHierarchy()) << name << " is not shown";
            EXPECT_TRUE(Inside(t->gameObject())) << name << " lies outside the screen";
        }
        const std::set<std::string> entries = Entries(language);
        auto number = [](const std::string& t) {
            const size_t from = t.size() > 1 && t[0] == 'x' ? 1 : 0;
            return t.find_first_not_of("0123456789 +", from) == std::string::npos;
        };
        std::vector<engine::ui::Text*> texts;
        root->GetComponentsInChildren(texts);
        for (auto* text : texts) {
            const std::string& t = text->text();
            const size_t space = t.rfind(' ');
            const bool fromTable = number(t) || entries.count(t) ||
                                   (space != std::string::npos && number(t.substr(space + 1)) &&
                                    entries.count(t.substr(0, space)));
            EXPECT_TRUE(fromTable) << text->gameObject()->name << " shows \"" << t << "\"";
            EXPECT_TRUE(Inside(text->gameObject())) << text->gameObject()->name << " lies outside the screen";
        }
        std::vector<engine::ui::Image*> images;
        root->GetComponentsInChildren(images);
        for (auto* image : images) {
            if (!image->enabled() || !image->gameObject()->activeInHierarchy() ||
                !image->gameObject()->name.starts_with("Icon"))
                continue;
            EXPECT_TRUE(static_cast<bool>(image->sprite))
                << image->gameObject()->name << " under "
                << image->gameObject()->transform().Parent()->gameObject()->name << " has no picture";
        }
    }

    /// More than half of `button`'s inside differs between the two frames.
    void CheckDrawn(GameObject* button, const engine::Image& before, const engine::Image& after) {
        ASSERT_NE(button, nullptr);
        const engine::ui::Rect r = button->GetComponent<engine::ui::RectTransform>()->ScreenRect();
        int changed = 0, total = 0;
        for (int y = static_cast<int>(r.y) + 2; y < static_cast<int>(r.yMax()) - 2; ++y)
            for (int x = static_cast<int>(r.x) + 2; x < static_cast<int>(r.xMax()) - 2; ++x, ++total)
                changed += before.AtScreen(x, y) == after.AtScreen(x, y) ? 0 : 1;
        EXPECT_GT(changed, total / 2) << button->name << " is not drawn";
    }

    /// A dialog as drawn: shown as above, and the picture changed under its main button.
    void Check(GameObject* dialog, const std::vector<std::string>& named, const std::string& mainButton,
               const engine::Image& before, const engine::Image& after, int language) {
        ASSERT_TRUE(Shown(dialog));
        CheckShown(dialog, named, language);
        CheckDrawn(Child(dialog, mainButton), before, after);
    }
};

}  // namespace flow_test
