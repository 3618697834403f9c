// Saved data: the paired scrambled values, loading at start-up, the store operations and start counting.
#include <gtest/gtest.h>

#include "game/flow/load_data_game.h"
#include "tests/game/core/game_fixture.h"

namespace {

TEST(ScrambleTest, RoundTripsTableCharactersAndDropsOthers) {
    const std::string key = "AB3;x";
    for (std::string text : {"0", "001;002", "-124", "Play123", "1;1;2000", "a,b.c/d-e;f"}) {
        std::string scrambled = SaveLoadData::MaHoaVigenere(text, key);
        EXPECT_EQ(scrambled.size(), text.size());
        EXPECT_EQ(SaveLoadData::GiaiMaVigenere(scrambled, key), text) << text;
    }
    EXPECT_NE(SaveLoadData::MaHoaVigenere("12345", key), "12345");
    // A space has no table entry: it produces no output, so such a value never checks out.
    EXPECT_EQ(SaveLoadData::MaHoaVigenere("a b", key).size(), 2u);
    // The key stream: cut to short texts, repeated whole then partly for long ones.
    EXPECT_EQ(SaveLoadData::ViTriPhanTuKhoa("ab", "xyz").size(), 2u);
    auto stream = SaveLoadData::ViTriPhanTuKhoa("abcdefg", "xyz");
    EXPECT_EQ(stream[0], stream[3]);
    EXPECT_EQ(stream[1], stream[4]);
    EXPECT_EQ(stream[0], stream[6]);
}

TEST_F(GameStateTest, FirstStartGivesTheFirstStartDefaults) {
    Modules::LoadDataSave();
    EXPECT_EQ(Modules::totalKey, 0);
    EXPECT_EQ(Modules::totalCoin, 0);
    EXPECT_EQ(Modules::totalSkis, 5);
    EXPECT_EQ(Modules::totalHeadStart, 3);
    EXPECT_EQ(Modules::totalScoreBooster, 0);
    EXPECT_EQ(Modules::totalScore, 100);
    EXPECT_EQ(Modules::codeHeroUse, "001");
    EXPECT_EQ(Modules::codeSkisUse, "001");
    EXPECT_EQ(Modules::listHeroUnlock, (std::vector<std::string>{"001"}));
    EXPECT_EQ(Modules::listSkisUnlock, (std::vector<std::string>{"001"}));
    EXPECT_EQ(Modules::gameGuide, "YES");
    EXPECT_EQ(Modules::valueSensitivity, 60);
    EXPECT_EQ(Modules::volumeBackground, 1);
    EXPECT_EQ(Modules::curvedWorld, 1);
    EXPECT_EQ(Modules::indexLanguage, 0);
    // The device-language map gives English devices "US", which is no language code of the tables: the
    // choice stays open and the stored default (English) applies.
    EXPECT_EQ(Modules::autoCheckLang, 1);
    EXPECT_TRUE(Modules::newMissions);
    EXPECT_EQ(Modules::namePlayOnline.rfind("Play", 0), 0u);
    EXPECT_EQ(Modules::fbName, AllLanguages::Pick(AllLanguages::topNoName, 0));
    EXPECT_EQ(SaveLoadData::khoaBiMat, device->UniqueIdentifier().substr(0, 5));
}

TEST_F(GameStateTest, TheDeviceLanguageIsChosenOnceWhenSupported) {
    Start("Vietnamese", "2026-03-05T10:00:00");
    Modules::LoadDataSave();
    int vietnamese = AllLanguages::IndexOfShort("VN");
    ASSERT_GE(vietnamese, 0);
    EXPECT_EQ(Modules::indexLanguage, vietnamese);
    // Later starts keep the choice even when the device says otherwise.
    Start("German", "2026-03-05T10:00:00");
    Modules::LoadDataSave();
    EXPECT_EQ(Modules::indexLanguage, vietnamese);
}

TEST_F(GameStateTest, AnUnsupportedDeviceLanguageFallsBackToEnglish) {
    Start("Unknown", "2026-03-05T10:00:00");
    Modules::LoadDataSave();
    EXPECT_EQ(Modules::indexLanguage, 0);
    EXPECT_EQ(Modules::autoCheckLang, 1);
}

TEST_F(GameStateTest, SavedValuesComeBackAndHandEditsReadAsDefaults) {
    Modules::LoadDataSave();
    Modules::totalCoin = 1234;
    Modules::SaveCoin();
    Modules::totalKey = 7;
    Modules::SaveKey();
    Modules::listHeroUnlock = {"001", "002"};
    Modules::SaveListHeroUnlock();
    Modules::pointRunTerrain = -0.1236f;
    Modules::SavePointRunTerrain();
    EXPECT_EQ(store->GetString("SavePointRunTerrain"), "-124");
    Modules::totalScore = 5432.5f;
    Modules::SaveScore();

    store->SetString("SaveKey", "9999");  // edited by hand: its scrambled copy no longer agrees
    Start("English", "2026-03-05T10:00:00");
    Modules::LoadDataSave();
    EXPECT_EQ(Modules::totalCoin, 1234);
    EXPECT_EQ(Modules::totalKey, 0);
    EXPECT_EQ(Modules::listHeroUnlock, (std::vector<std::string>{"001", "002"}));
    EXPECT_FLOAT_EQ(Modules::pointRunTerrain, -0.124f);
    EXPECT_EQ(Modules::totalScore, 5432) << "halves round to the even neighbour";
}

TEST_F(GameStateTest, ValuesFromAnotherDeviceAreAllLost) {
    Modules::LoadDataSave();
    Modules::totalCoin = 50;
    Modules::SaveCoin();
    // Another device's key: different in every place (a key alike in the first places would read a short
    // value the same, since each place of a value is scrambled by the key's character there).
    for (char& c : SaveLoadData::khoaBiMat) c = c == 'Z' ? 'Y' : 'Z';
    EXPECT_EQ(SaveLoadData::LoadData("SaveCoin", true), "");
}

TEST_F(GameStateTest, TheDayCheckFollowsTheClock) {
    Modules::LoadDataSave();
    EXPECT_TRUE(Modules::newMissions);
    EXPECT_EQ(store->GetString("SaveOldDay"), "5;3;2026");
    Modules::coinMaxInvite = 300;
    Modules::SaveCheckInviteFB();

    Start("English", "2026-03-05T22:00:00");
    Modules::LoadDataSave();
    EXPECT_FALSE(Modules::newMissions);
    EXPECT_FALSE(Modules::newChallenge);
    EXPECT_EQ(Modules::coinMaxInvite, 300);

    Start("English", "2026-03-06T08:00:00");
    Modules::LoadDataSave();
    EXPECT_TRUE(Modules::newMissions);
    EXPECT_TRUE(Modules::newChallenge);
    EXPECT_EQ(Modules::coinMaxInvite, 5000);
}

TEST_F(GameStateTest, ANewLayoutVersionDropsTheTrackResumePoint) {
    Modules::LoadDataSave();
    Modules::indexRunTerrain = 4;
    Modules::SaveIndexRunTerrain();
    Modules::pointHeroTerrain = 1.5f;
    Modules::SavePointHeroTerrain();
    store->SetInt("SaveVersionCode", 1);
    Start("English", "2026-03-05T10:00:00");
    Modules::LoadDataSave();
    EXPECT_EQ(Modules::indexRunTerrain, 0);
    EXPECT_FLOAT_EQ(Modules::pointHeroTerrain, 1.5f) << "the hero's height is kept";
    EXPECT_EQ(store->GetInt("SaveVersionCode"), 2);
}

TEST_F(GameStateTest, RaceNamesOutsideTheTableAreReplaced) {
    Modules::LoadDataSave();
    Modules::namePlayOnline = "Zoë";
    Modules::SaveNetworkNamePlay();
    Modules::nameRoomOnline = "Room 7";
    Modules::SaveNetworkNameRoom();
    Start("English", "2026-03-05T10:00:00");
    Modules::LoadDataSave();
    EXPECT_NE(Modules::namePlayOnline, "Zoë");
    EXPECT_EQ(Modules::namePlayOnline.rfind("Play", 0), 0u);
    EXPECT_EQ(Modules::nameRoomOnline.rfind("Room", 0), 0u);
}

TEST_F(GameStateTest, StartsAreCountedAndTheFirstStartsTheFreeRewardWaits) {
    auto startGame = [&] {
        engine::GameObject* o = world->CreateObject("LoadDataGame");
        o->AddComponent<LoadDataGame>();
    };
    startGame();
    EXPECT_EQ(store->GetInt("SaveTotalUseGame"), 1);
    EXPECT_EQ(store->GetInt("GetSkisYear"), 2026);
    EXPECT_EQ(store->GetInt("GetKeyHour"), 10);
    EXPECT_EQ(Modules::LoadOldDateTime("GetKey"), (LocalDateTime{2026, 3, 5, 10, 0, 0}));
    Start("English", "2026-03-07T12:00:00");
    startGame();
    EXPECT_EQ(store->GetInt("SaveTotalUseGame"), 2);
    EXPECT_EQ(store->GetInt("GetKeyDay"), 5) << "only the first start starts the waits";
    store->SetInt("SaveTotalUseGame", 1000);
    startGame();
    EXPECT_EQ(store->GetInt("SaveTotalUseGame"), 1000);
}

TEST_F(GameStateTest, NothingStoredMeansNow) {
    LocalDateTime t = Modules::LoadOldDateTime("GetSkis");
    EXPECT_EQ(t, (LocalDateTime{2026, 3, 5, 10, 0, 0}));
}

}  // namespace
