// The notice that this session's progress cannot be saved: put up once, in the player's language, on top of
// every page, across scene loads, gone after some seconds; never when the store saves.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "game/ui/save_notice.h"
#include "platform/ui/ui.h"
#include "tests/game/core/game_fixture.h"

namespace {

constexpr float kFrame = 1.0f / 60.0f;

class SaveNoticeTest : public GameStateTest {
protected:
    // A store whose folder cannot be made: its values live in memory only.
    void UseStoreInMemory() {
        quindle_test::WriteFile(dir.File("file"), "x");
        store = std::make_unique<engine::KeyValueStore>(
            engine::KeyValueStoreSettings{.dataDir = dir.File("file") + "/data"});
        SaveLoadData::store = store.get();
    }
    engine::ui::Text* NoticeText() {
        engine::GameObject* canvas = world->Find("CanvasSaveNotice");
        if (canvas == nullptr) return nullptr;
        auto* notice = canvas->GetComponent<SaveNotice>();
        return notice != nullptr ? notice->text.get() : nullptr;
    }
};

TEST_F(SaveNoticeTest, ShownOnceInThePlayersLanguageWhenTheStoreCannotSave) {
    EXPECT_FALSE(ShowSaveNoticeIfNeeded(*world)) << "a store that saves needs no notice";
    EXPECT_EQ(world->Find("CanvasSaveNotice"), nullptr);

    UseStoreInMemory();
    ASSERT_FALSE(store->CanSave());
    Modules::indexLanguage = AllLanguages::IndexOfShort("DE");
    ASSERT_TRUE(ShowSaveNoticeIfNeeded(*world));
    EXPECT_TRUE(ShowSaveNoticeIfNeeded(*world));
    world->RegisterScene("Other", [](engine::World& w) { w.CreateObject("Page"); });
    world->LoadSceneNow("Other");
    world->Step(kFrame);
    engine::ui::Text* text = NoticeText();
    ASSERT_NE(text, nullptr) << "kept across a scene load";
    EXPECT_EQ(text->text(), "Dein Fortschritt kann in dieser Sitzung nicht gespeichert werden.");
    EXPECT_FALSE(text->raycastTarget) << "touches go to the page below";
    EXPECT_GT(world->Find("CanvasSaveNotice")->GetComponent<engine::ui::Canvas>()->sortingOrder, 0);

    for (int i = 0; i < 5 * 60; ++i) world->Step(kFrame);
    EXPECT_TRUE(world->Find("CanvasSaveNotice")->activeSelf());
    for (int i = 0; i < 2 * 60; ++i) world->Step(kFrame);
    EXPECT_EQ(world->Find("CanvasSaveNotice"), nullptr) << "switched off after six seconds";

    // Another save that cannot reach the file puts up no second notice this session.
    SaveLoadData::SaveData("SaveCoin", "10", true);
    world->Step(kFrame);
    EXPECT_EQ(world->Find("CanvasSaveNotice"), nullptr);
}

}  // namespace
