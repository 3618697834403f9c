// The menu's dialogs on the whole game: the settings stored at once and read back by the next start, the
// language list, the rating offer on the third start, and every text on screen taken from the language
// tables in every language.
#include <set>
#include <string>
#include <vector>

#include "game/flow/world_look.h"
#include "game/localization/all_languages.h"
#include "game/localization/text_keys.h"
#include "game/track/barrier_information.h"
#include "game/track/track_model.h"
#include "game/ui/language_ui.h"
#include "game/ui/message_setting.h"
#include "platform/render/render.h"
#include "tests/game/flow/flow_world.h"

namespace flow_test {
namespace {

namespace ui = engine::ui;

class MenuDialogs : public FlowWorld {
protected:
    GameObject* Settings() const { return page->mesSetting.get(); }
    GameObject* In(GameObject* box, const std::string& name) const {
        engine::Transform* t = box ? box->transform().FindDeep(name) : nullptr;
        return t ? t->gameObject() : nullptr;
    }
    std::string TextOf(GameObject* box, const std::string& name) const {
        GameObject* o = In(box, name);
        auto* text = o ? o->GetComponent<ui::Text>() : nullptr;
        return text ? text->text() : "<none>";
    }
    static std::string Entry(const AllLanguages::Texts& key) {
        return AllLanguages::Pick(key, Modules::indexLanguage);
    }

    static std::string Stored(const std::string& key) { return SaveLoadData::LoadData(key, true); }

    void OpenSettings() {
        events->BackKey();
        Step(30);
        ASSERT_TRUE(Shown(page->mesSetting)) << "the back key in the menu opens the settings";
    }
    int Rows() const {
        int n = 0;
        GameObject* list = In(page->listLanguageBox.get(), "ContentList");
        for (engine::Transform* row : list->transform().Children()) n += row->gameObject()->activeSelf();
        return n;
    }
};

TEST_F(MenuDialogs, SettingsAreStoredAtOnceAndReadBackByTheNextStart) {
    ASSERT_NO_FATAL_FAILURE(OpenSettings());
    GameObject* box = Settings();
    // From the first-start value: low, medium, high, and back at 0.
    for (const AllLanguages::Texts* label :
         {&AllLanguages::menuLow, &AllLanguages::menuMedium, &AllLanguages::menuHigh}) {
        Tap(In(box, "ButtonReducedEffect"));
        EXPECT_EQ(TextOf(box, "ValueReducedEffect"), Entry(*label));
    }
    EXPECT_EQ(Modules::reducedEffect, 0);
    Tap(In(box, "ButtonReducedEffect"));  // low, kept
    Tap(In(box, "ButtonVolumeBG"));
    Tap(In(box, "ButtonCountryEnemy"));
    Tap(In(box, "ButtonCurvedWorld"));
    EXPECT_FALSE(In(box, "CurvedWorld")->activeSelf()) << "the bent-horizon indicator follows the value";
    In(box, "SliderSensitivity")->GetComponent<ui::Slider>()->SetValue(0.604f);
    EXPECT_EQ(Modules::valueSensitivity, 60);
    EXPECT_EQ(Stored("SaveSensitivity"), "60") << "stored at once";
    EXPECT_EQ(Stored("SaveReducedEffect"), "2");
    EXPECT_EQ(Stored("SaveSetVolumeBG"), "0");
    EXPECT_EQ(Stored("SaveCountryEnemy"), "0");
    EXPECT_EQ(Stored("SaveCurvedWorld"), "0");

    // The close button; nothing more is stored.
    Tap(In(box, "ButtonClose"));
    Step(30);
    EXPECT_FALSE(Shown(page->mesSetting));

    Start(7);
    ASSERT_NO_FATAL_FAILURE(OpenSettings());
    box = Settings();
    EXPECT_EQ(TextOf(box, "ValueReducedEffect"), Entry(AllLanguages::menuLow));
    EXPECT_EQ(TextOf(box, "ValueVolumeBG"), Entry(AllLanguages::menuOff));
    EXPECT_EQ(TextOf(box, "ValueCountryEnemy"), Entry(AllLanguages::menuFriend));
    EXPECT_EQ(TextOf(box, "ValueCurvedWorld"), Entry(AllLanguages::menuOff));
    EXPECT_FLOAT_EQ(In(box, "SliderSensitivity")->GetComponent<ui::Slider>()->value(), 0.6f);
    events->BackKey();
    Step(30);
    EXPECT_FALSE(Shown(page->mesSetting)) << "the back key closes the settings";
}

/// The menu with the drawn look of the world (the shipped models), as a window shows it.
class DrawnMenu : public MenuDialogs {
protected:
    engine::ModelLibrary library;
    void SetUp() override {
        library.LoadDirectory(localization::FindContentRoot().string() + "/models");
        models = &library;
        MenuDialogs::SetUp();
    }
    /// The marks on the front of a barrier part drawn as `model`; null when none.
    GameObject* MarksOf(const std::string& model) const {
        for (const auto& o : world->objects()) {
            const auto* tm = o->GetComponent<TrackModel>();
            if (!tm || tm->model != model || !o->GetComponent<BarrierInformation>()) continue;
            if (engine::Transform* marks = o->transform().Find(colour_blind::kMarks))
                return marks->gameObject();
        }
        return nullptr;
    }
    /// Mean brightness (0-255) of a mark's picture, the same with any colour vision.
    static int Brightness(GameObject* marks) {
        const engine::Image& image =
            marks->GetComponent<engine::MeshRenderer>()->material->mainTexture->image();
        long sum = 0;
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x) {
                const engine::Color32 c = image.At(x, y);
                sum += (299 * c.r + 587 * c.g + 114 * c.b) / 1000;
            }
        return static_cast<int>(sum / (image.width * image.height));
    }
};

TEST_F(DrawnMenu, TheColourBlindLookMarksObstaclesByShapeAndBrightnessAndIsKept) {
    GameObject* fence = MarksOf("fence_low");  // jumped over
    GameObject* bar = MarksOf("bar_high");     // rolled under
    GameObject* truck = MarksOf("truck");      // kept out of
    ASSERT_TRUE(fence && bar && truck);
    EXPECT_EQ(MarksOf("post"), nullptr) << "thin posts carry no marks";
    for (GameObject* marks : {fence, bar, truck}) EXPECT_FALSE(marks->activeSelf()) << "off by default";

    ASSERT_NO_FATAL_FAILURE(OpenSettings());
    Tap(In(Settings(), "ButtonColorBlind"));
    EXPECT_EQ(TextOf(Settings(), "ValueColorBlind"), Entry(AllLanguages::menuOn));
    EXPECT_EQ(Stored("SaveColorBlind"), "1");
    Step();
    for (GameObject* marks : {fence, bar, truck}) EXPECT_TRUE(marks->activeSelf()) << "shown at once";
    auto texture = [](GameObject* m) {
        return m->GetComponent<engine::MeshRenderer>()->material->mainTexture;
    };
    EXPECT_NE(texture(fence), texture(bar));
    EXPECT_NE(texture(bar), texture(truck));
    // Light marks to jump over, dark ones to roll under: told apart on a grey screen too.
    EXPECT_GT(Brightness(fence), 170);
    EXPECT_LT(Brightness(bar), 85);
    int laneLines = 0;
    for (const auto& o : world->objects()) laneLines += o->name == "LaneLine" && o->activeInHierarchy();
    EXPECT_GT(laneLines, 0) << "the lanes of the laid pieces are marked";

    Start(7);
    EXPECT_EQ(Modules::colorBlind, 1);
    Step();
    ASSERT_NE(MarksOf("fence_low"), nullptr);
    EXPECT_TRUE(MarksOf("fence_low")->activeSelf()) << "the next start reads the setting back";
}

TEST_F(MenuDialogs, ChoosingALanguageSwitchesTheSettingsAndThePauseDialogAtOnce) {
    ASSERT_NO_FATAL_FAILURE(OpenSettings());
    for (int opening = 0; opening < 2; ++opening) {
        Tap(In(Settings(), "ButtonLanguage"));
        Step(2);
        ASSERT_TRUE(Shown(page->listLanguageBox));
        EXPECT_EQ(Rows(), 11) << "opening " << opening;
        if (opening == 0) {
            events->BackKey();  // closes the list only
            Step(30);
            EXPECT_FALSE(Shown(page->listLanguageBox));
            EXPECT_TRUE(Shown(page->mesSetting));
        }
    }
    const int japanese = AllLanguages::IndexOfShort("JP");
    GameObject* row = nullptr;
    for (engine::Transform* r : In(page->listLanguageBox.get(), "ContentList")->transform().Children())
        if (auto* b = r->gameObject()->GetComponent<ButtonLanguage>(); b && b->indexLang == japanese)
            row = r->gameObject();
    Tap(row);
    Step(30);
    EXPECT_EQ(Modules::indexLanguage, japanese);
    EXPECT_EQ(store->GetString("SaveSetLanguage"), "JP");
    EXPECT_FALSE(Shown(page->listLanguageBox));
    EXPECT_EQ(TextOf(Settings(), "TextTitle"), Entry(AllLanguages::menuSetting));
    EXPECT_EQ(TextOf(Settings(), "ValueLanguage"), "JP");
    EXPECT_EQ(In(Settings(), "IconFlag")->GetComponent<ui::Image>()->sprite.name, "flag_jp");
    GameObject* home = In(page->mesPauseGame.get(), "ButtonHome");
    EXPECT_EQ(home->GetComponentInChildren<ui::Text>(true)->text(), Entry(AllLanguages::playGoHome))
        << "the closed pause dialog takes the new language too";
}

TEST_F(MenuDialogs, TheRatingOfferOpensFromTheThirdStartUntilThePlayerRates) {
    // Start 1 is the fixture's own.
    for (int start = 1; start <= 4; ++start) {
        SCOPED_TRACE("start " + std::to_string(start));
        if (start > 1) Start(7);
        EXPECT_EQ(Modules::totalUseGame, start);
        Step(90);  // the offer comes 1 s after the menu shows
        EXPECT_EQ(Shown(page->rateBox), start == 3) << "from the third start, until the rate button";
        if (start == 3) {
            GameObject* box = page->rateBox.get();
            EXPECT_EQ(TextOf(box, "TextTitle"), Entry(AllLanguages::menuRate));
            Tap(In(box, "ButtonRate"));
            Step(30);
            EXPECT_FALSE(Shown(page->rateBox));
            ASSERT_EQ(openedUrls.size(), 1u);
            EXPECT_EQ(openedUrls[0], Addresses().store);
            EXPECT_EQ(Stored("SaveRateGame"), "1");
        }
    }
}

TEST_F(MenuDialogs, EveryTextOnEveryPageAndDialogIsATableEntryOrANumber) {
    std::set<std::string> entries;
    for (std::string_view key : localization::textKeys)
        if (const AllLanguages::Texts* texts = AllLanguages::Find(key))
            for (int i = 0; i < static_cast<int>(AllLanguages::listLanguage.size()); ++i)
                entries.insert(AllLanguages::Pick(*texts, i));
    for (const std::string_view name : AllLanguages::listLanguage) entries.insert(std::string(name));
    for (const std::string_view code : AllLanguages::listLangShort) entries.insert(std::string(code));
    auto number = [](const std::string& t) {
        return !t.empty() && t.find_first_not_of("0123456789x+:., ") == std::string::npos;
    };
    // A table entry, a number, or an entry and a number after it ("NEED KEYS: 4").
    auto fromTables = [&](const std::string& t) {
        if (t.empty() || number(t) || entries.count(t)) return true;
        const size_t space = t.rfind(' ');
        return space != std::string::npos && number(t.substr(space + 1)) && entries.count(t.substr(0, space));
    };
    std::vector<GameObject*> roots = {Modules::containMainGame.get(),      Modules::containHighScore.get(),
                                      Modules::containAchievement.get(),   Modules::containOpenBox.get(),
                                      Modules::containHeroConstruct.get(), Modules::containShopItem.get()};
    for (int language = 0; language < static_cast<int>(AllLanguages::listLanguage.size()); ++language) {
        SCOPED_TRACE(std::string(AllLanguages::listLanguage[static_cast<size_t>(language)]));
        // The language chosen in the list; then every dialog filled as it is when it opens.
        page->listLanguageBox->SendMessage("ChangeLanguage", language);
        for (GameObject* dialog :
             {page->mesSetting.get(), page->rateBox.get(), page->listLanguageBox.get(),
              Modules::mesSaveMeBox.get(), Modules::mesNotEnoughKey.get(), page->mesCountTime.get()})
            if (dialog)
                dialog->SendMessage("StartShowMessage", {}, engine::SendMessageOptions::DontRequireReceiver);
        page->mesCountTime->SendMessage("StartCount");
        page->mesPauseGame->SendMessage("UpdateLanguages");
        for (GameObject* root : roots) {
            if (!root) continue;
            std::vector<ui::Text*> texts;
            root->GetComponentsInChildren(texts, true);
            for (const ui::Text* text : texts) {
                const std::string& t = text->text();
                EXPECT_TRUE(fromTables(t)) << text->gameObject()->Path() << " shows \"" << t << "\"";
            }
        }
        Step(30);
    }
}

}  // namespace
}  // namespace flow_test
