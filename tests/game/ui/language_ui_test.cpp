// The language list dialog and labels sized by their text.
#include <gtest/gtest.h>

#include "game/ui/language_ui.h"
#include "platform/ui/ui.h"
#include "tests/game/core/game_fixture.h"

namespace {

using namespace engine;
using namespace engine::ui;

// Builds a small language dialog by hand and checks its rows, the choice of a language, and a
// label background that grows with its text. SetUp hangs the title, the row holder and one item
// under a canvas; opening the dialog and stepping the world once then gives the rows the tests
// read. Row order equals language order, so a language index also finds its row.
class LanguageUiTest : public GameStateTest {
protected:
    EventSystem* events = nullptr;
    Canvas* canvas = nullptr;
    MessageListLanguage* dialog = nullptr;
    GameObject* content = nullptr;

    void SetUp() override {
        // The base setup comes first because everything after it is built in world.
        GameStateTest::SetUp();
        events = new EventSystem(*world);
        canvas = CreateUiObject(*world, "Canvas", nullptr)->gameObject()->AddComponent<Canvas>();
        RectTransform* box = CreateUiObject("ListLanguageBox", canvas->rectTransform());
        dialog = box->gameObject()->AddComponent<MessageListLanguage>();
        dialog->textTitle = CreateUiObject("Title", box)->gameObject()->AddComponent<Text>();
        content = CreateUiObject("Content", box)->gameObject();
        dialog->contentList = content;
        RectTransform* item = CreateUiObject("Item", content->GetComponent<RectTransform>());
        item->gameObject()->AddComponent<Image>();
        item->gameObject()->AddComponent<ButtonLanguage>();
        CreateUiObject("Avatar", item)->gameObject()->AddComponent<Image>();
        // The tests look this child up by the name "Name" in the finished rows, so the two
        // spellings must match.
        CreateUiObject("Name", item)->gameObject()->AddComponent<Text>();
    }
    void TearDown() override {
        // The event system is created with new on this world, so it is deleted before the base
        // teardown.
        delete events;
        GameStateTest::TearDown();
    }
    int Rows() const { return content->transform().ChildCount(); }
};

TEST_F(LanguageUiTest, OpeningTwiceShowsOneRowPerLanguage) {
    dialog->StartShowMessage();
    world->Step(0.02f);
    dialog->StartShowMessage();
    world->Step(0.02f);
    // If the second opening added to the rows of the first, there would be 22.
    EXPECT_EQ(Rows(), 11);
    EXPECT_EQ(dialog->textTitle->text(), AllLanguages::Pick(AllLanguages::menuLanguage, 0));
    // Each name in its own script and font.
    Text* japanese = content->transform().GetChild(7)->Find("Name")->gameObject()->GetComponent<Text>();
    EXPECT_EQ(japanese->text(), std::string(AllLanguages::listLanguage[7]));
    EXPECT_EQ(japanese->font, LanguageFontA(7));
}

TEST_F(LanguageUiTest, ChoosingARowSwitchesAndStoresTheLanguage) {
    Modules::LoadDataSave();
    dialog->StartShowMessage();
    world->Step(0.02f);
    int japanese = AllLanguages::IndexOfShort("JP");
    ASSERT_GE(japanese, 0);
    auto* row = content->transform().GetChild(japanese)->gameObject()->GetComponent<ButtonLanguage>();
    row->ClickButton();
    EXPECT_EQ(Modules::indexLanguage, japanese);
    // The store keeps the short code, not the index held in Modules.
    EXPECT_EQ(SaveLoadData::LoadData("SaveSetLanguage", true), "JP");
}

TEST_F(LanguageUiTest, LabelBackgroundFollowsTheTextLength) {
    RectTransform* bg = CreateUiObject("Background", canvas->rectTransform());
    bg->SetSizeDelta({140, 40});
    RectTransform* label = CreateUiObject("Label", bg);
    label->SetSizeDelta({120, 30});
    Text* text = label->gameObject()->AddComponent<Text>();
    GameObject* holder = world->CreateObject("Scaler");
    // The holder stays inactive until both references are set, so the component first becomes
    // active with its fields filled.
    holder->SetActive(false);
    auto* scale = holder->AddComponent<AutoScaleUILabel>();
    scale->background = bg;
    scale->myText = text;
    holder->SetActive(true);
    // The margin is the difference of the widths set above, 140 - 120.
    EXPECT_FLOAT_EQ(scale->deltaWidth, 20);
    text->SetText("Wait a moment");  // 13 characters
    world->Step(0.02f);
    // The width is 100 plus 7 per character: 13 characters give 191, and the label keeps the
    // margin at 171. The height is left alone.
    EXPECT_FLOAT_EQ(bg->Size().x, 100 + 7 * 13);
    EXPECT_FLOAT_EQ(label->Size().x, 100 + 7 * 13 - 20);
    EXPECT_FLOAT_EQ(bg->Size().y, 40);
}

}  // namespace
