// Saved data: the paired scrambled values, loading at start-up, the store operations and start counting.
#include <gtest/gtest.h>

#include <variant>

#include "game/core/saved_values.h"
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
    // The key: cut to short texts, repeated whole then partly for long ones. A text of one character
    // repeated shows it.
    EXPECT_EQ(SaveLoadData::MaHoaVigenere("00", "xyz"),
              SaveLoadData::MaHoaVigenere("0000000", "xyz").substr(0, 2));
    const std::string scrambled = SaveLoadData::MaHoaVigenere("0000000", "xyz");
    EXPECT_EQ(scrambled.substr(0, 3), scrambled.substr(3, 3));
    EXPECT_EQ(scrambled[0], scrambled[6]);
    EXPECT_NE(scrambled[0], scrambled[1]);
}

// The fixture has already made a start on an empty folder, so this load finds nothing stored.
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
    // rfind from position 0 can match only at the very beginning, which makes this a test of the
    // prefix.
    EXPECT_EQ(Modules::namePlayOnline.rfind("Play", 0), 0u);
    EXPECT_EQ(Modules::fbName, AllLanguages::Pick(AllLanguages::topNoName, 0));
    // The scrambling key is the first five characters of the device's identifier, which ties the
    // saved values to that device.
    EXPECT_EQ(SaveLoadData::khoaBiMat, device->UniqueIdentifier().substr(0, 5));
}

TEST_F(GameStateTest, TheDeviceLanguageIsChosenOnceWhenSupported) {
    // Replaces the fixture's English device before anything was loaded, so no language has been
    // chosen yet.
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
    // Stored in thousandths as a whole number: -123.6 rounds to -124, which reads back as -0.124.
    Modules::pointRunTerrain = -0.1236f;
    Modules::SavePointRunTerrain();
    EXPECT_EQ(store->GetString("SavePointRunTerrain"), "-124");
    Modules::totalScore = 5432.5f;
    Modules::SaveScore();

    store->SetString("SaveKey", "9999");  // edited by hand: its scrambled copy no longer agrees
    Start("English", "2026-03-05T10:00:00");
    Modules::LoadDataSave();
    EXPECT_EQ(Modules::totalCoin, 1234);
    // The edited key count gives neither 9999 nor the saved 7 but the default, while the coins are
    // untouched: each value is checked on its own.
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

// The date is kept as day;month;year without leading zeros. What counts is the calendar day, not
// 24 hours: 22:00 on the same day is nothing new, but 08:00 the next morning is, only 22 hours
// after the first start.
TEST_F(GameStateTest, TheDayCheckFollowsTheClock) {
    Modules::LoadDataSave();
    EXPECT_TRUE(Modules::newMissions);
    EXPECT_EQ(store->GetString("SaveOldDay"), "5;3;2026");
    // Differs from the 5000 a new day brings, so the test can tell a kept value from a renewed
    // one.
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
    // Makes the data look as if an older layout had written it. It has to be set before Start,
    // which replaces the store object.
    store->SetInt("SaveVersionCode", 1);
    Start("English", "2026-03-05T10:00:00");
    Modules::LoadDataSave();
    EXPECT_EQ(Modules::indexRunTerrain, 0);
    EXPECT_FLOAT_EQ(Modules::pointHeroTerrain, 1.5f) << "the hero's height is kept";
    // The current number is written back, so a later start no longer sees the old layout.
    EXPECT_EQ(store->GetInt("SaveVersionCode"), 2);
}

TEST_F(GameStateTest, RaceNamesOutsideTheTableAreReplaced) {
    Modules::LoadDataSave();
    // The ë has no table entry and drops out of the scrambled copy, so the name fails its check on
    // loading and a new one is made.
    Modules::namePlayOnline = "Zoë";
    Modules::SaveNetworkNamePlay();
    // Here it is the space that has no entry.
    Modules::nameRoomOnline = "Room 7";
    Modules::SaveNetworkNameRoom();
    Start("English", "2026-03-05T10:00:00");
    Modules::LoadDataSave();
    EXPECT_NE(Modules::namePlayOnline, "Zoë");
    EXPECT_EQ(Modules::namePlayOnline.rfind("Play", 0), 0u);
    EXPECT_EQ(Modules::nameRoomOnline.rfind("Room", 0), 0u);
}

TEST_F(GameStateTest, StartsAreCountedAndTheFirstStartsTheFreeRewardWaits) {
    // Adding the component is enough to count a start; the results are in the store without a step
    // of the world.
    auto startGame = [&] {
        engine::GameObject* o = world->CreateObject("LoadDataGame");
        o->AddComponent<LoadDataGame>();
    };
    startGame();
    EXPECT_EQ(store->GetInt("SaveTotalUseGame"), 1);
    // The parts of a date are stored under separate keys, the name followed by Year, Day, Hour and
    // so on, and LoadOldDateTime puts them together again.
    EXPECT_EQ(store->GetInt("GetSkisYear"), 2026);
    EXPECT_EQ(store->GetInt("GetKeyHour"), 10);
    EXPECT_EQ(Modules::LoadOldDateTime("GetKey"), (LocalDateTime{2026, 3, 5, 10, 0, 0}));
    Start("English", "2026-03-07T12:00:00");
    startGame();
    EXPECT_EQ(store->GetInt("SaveTotalUseGame"), 2);
    // The second start is on the 7th, so a wait begun anew would show 7 here.
    EXPECT_EQ(store->GetInt("GetKeyDay"), 5) << "only the first start starts the waits";
    // The count stops at 1000: another start leaves it there.
    store->SetInt("SaveTotalUseGame", 1000);
    startGame();
    EXPECT_EQ(store->GetInt("SaveTotalUseGame"), 1000);
}

// With no date stored the device's clock is returned. The fixture pauses that clock, so the result
// can be compared to the second.
TEST_F(GameStateTest, NothingStoredMeansNow) {
    LocalDateTime t = Modules::LoadOldDateTime("GetSkis");
    EXPECT_EQ(t, (LocalDateTime{2026, 3, 5, 10, 0, 0}));
}

// The texts a store holds for every value LoadDataSave reads, as players' stores hold them.
struct StoredText {
    const char* key;
    const char* text;
};
const StoredText kPlayerStore[] = {
    {"SaveScore", "5432"},
    {"SaveCoin", "1234"},
    {"SaveKey", "7"},
    {"SaveSkis", "9"},
    {"SaveHeadStart", "2"},
    {"SaveScoreBooster", "4"},
    {"SaveBodyHero", "003"},
    {"SaveSkisHero", "004"},
    {"SaveLevelRocket", "1"},
    {"SaveLevelPower", "2"},
    {"SaveLevelMagnet", "3"},
    {"SaveLevelXPoint", "4"},
    {"SaveLevelCable", "5"},
    {"SaveLevelSkis", "6"},
    {"SaveHeroUnlock", "001;003"},
    {"SaveSkisUnlock", "001;004;002"},
    {"SaveBonusFacebook", "Yes"},
    {"SaveCheckLanguage", "0"},
    {"SaveSetLanguage", "VN"},
    {"SaveSetVolumeBG", "0"},
    {"SaveSetVolumeAT", "0"},
    {"SaveReducedEffect", "2"},
    {"SaveSkyEffect", "1"},
    {"SaveSensitivity", "35"},
    {"SaveCountryEnemy", "0"},
    {"SaveCurvedWorld", "0"},
    {"SaveColorBlind", "1"},
    {"SaveRateGame", "1"},
    {"SaveCheckInviteFB", "1200"},
    {"SaveIndexTypeTerrain", "3"},
    {"SaveIndexRunTerrain", "12"},
    {"SavePointRunTerrain", "-124"},
    {"SavePointHeroTerrain", "1500"},
    {"SaveCodeRunTerrain", "2;0;1"},
    {"SaveGameGuide", "NO"},
    {"SaveOldDay", "5;3;2026"},
    {"SaveDataMissions", "0;1;25;3"},
    {"SaveDataChallenge", "2;JUMP;1"},
    {"SaveDataMissionsOld", "0;1;25;0"},
    {"SaveDataChallengeOld", "1;RUN;0"},
    {"NetworkNamePlay", "Play42"},
    {"NetworkNameRoom", "Room7"},
    {"SaveBonusWinFirst", "1;2;37"},
};

TEST_F(GameStateTest, APlayersStoreLoadsAndEverySaveWritesItsTextUnchanged) {
    SaveLoadData::khoaBiMat = device->UniqueIdentifier().substr(0, 5);
    for (const StoredText& s : kPlayerStore) SaveLoadData::SaveData(s.key, s.text, true);
    store->SetInt("SaveVersionCode", 2);
    Start("German", "2026-03-05T10:00:00");
    Modules::LoadDataSave();

    EXPECT_EQ(Modules::totalScore, 5432);
    EXPECT_EQ(Modules::totalCoin, 1234);
    EXPECT_EQ(Modules::totalKey, 7);
    EXPECT_EQ(Modules::totalSkis, 9);
    EXPECT_EQ(Modules::totalHeadStart, 2);
    EXPECT_EQ(Modules::totalScoreBooster, 4);
    EXPECT_EQ(Modules::codeHeroUse, "003");
    EXPECT_EQ(Modules::codeSkisUse, "004");
    EXPECT_EQ((std::vector<int>{Modules::levelUpgradeRocket, Modules::levelUpgradePower,
                                Modules::levelUpgradeMagnet, Modules::levelUpgradeXPoint,
                                Modules::levelUpgradeCable, Modules::levelUpgradeSkis}),
              (std::vector<int>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(Modules::listHeroUnlock, (std::vector<std::string>{"001", "003"}));
    EXPECT_EQ(Modules::listSkisUnlock, (std::vector<std::string>{"001", "004", "002"}));
    EXPECT_EQ(Modules::bonusFacebook, "Yes");
    EXPECT_EQ(Modules::autoCheckLang, 0) << "chosen before: the device's German is not taken";
    EXPECT_EQ(Modules::indexLanguage, AllLanguages::IndexOfShort("VN"));
    EXPECT_EQ(Modules::volumeBackground, 0);
    EXPECT_EQ(Modules::volumeAction, 0);
    EXPECT_EQ(Modules::reducedEffect, 2);
    EXPECT_EQ(Modules::skyEffect, 0) << "stored, never read";
    EXPECT_EQ(Modules::valueSensitivity, 35);
    EXPECT_EQ(Modules::countryEnemy, 0);
    EXPECT_EQ(Modules::curvedWorld, 0);
    EXPECT_EQ(Modules::colorBlind, 1);
    EXPECT_EQ(Modules::clickRate, 1);
    EXPECT_EQ(Modules::coinMaxInvite, 1200) << "same day: the allowance is not given back";
    EXPECT_FALSE(Modules::newMissions);
    EXPECT_EQ(Modules::indexTypeTerrain, 3);
    EXPECT_EQ(Modules::indexRunTerrain, 12);
    EXPECT_FLOAT_EQ(Modules::pointRunTerrain, -0.124f);
    EXPECT_FLOAT_EQ(Modules::pointHeroTerrain, 1.5f);
    EXPECT_EQ(Modules::listCodeTerrain, "2;0;1");
    EXPECT_EQ(Modules::gameGuide, "NO");
    EXPECT_EQ(Modules::dataMissionsUse, "0;1;25;3");
    EXPECT_EQ(Modules::dataChallengeUse, "2;JUMP;1");
    EXPECT_EQ(Modules::dataMissionsOld, "0;1;25;0");
    EXPECT_EQ(Modules::dataChallengeOld, "1;RUN;0");
    EXPECT_EQ(Modules::namePlayOnline, "Play42");
    EXPECT_EQ(Modules::nameRoomOnline, "Room7");
    EXPECT_EQ(Modules::bonusFirst, 1);
    EXPECT_EQ(Modules::bonusWin, 2);
    EXPECT_EQ(Modules::totalWin, 37);

    // Every store operation writes its value back in the same text. The sky effect is never read, so its
    // field is set by hand.
    Modules::skyEffect = 1;
    store->DeleteAll();
    for (void (*save)() : {Modules::SaveScore,
                           Modules::SaveCoin,
                           Modules::SaveKey,
                           Modules::SaveSkis,
                           Modules::SaveHeadStart,
                           Modules::SaveScoreBooster,
                           Modules::SaveBodyHero,
                           Modules::SaveSkisHero,
                           Modules::SaveLevelRocket,
                           Modules::SaveLevelPower,
                           Modules::SaveLevelMagnet,
                           Modules::SaveLevelXPoint,
                           Modules::SaveLevelCable,
                           Modules::SaveLevelSkis,
                           Modules::SaveListHeroUnlock,
                           Modules::SaveListSkisUnlock,
                           Modules::SaveBonusFacebook,
                           Modules::SaveCheckLanguage,
                           Modules::SaveSettingValue,
                           Modules::SaveRateGame,
                           Modules::SaveCheckInviteFB,
                           Modules::SaveIndexTypeTerrain,
                           Modules::SaveIndexRunTerrain,
                           Modules::SavePointRunTerrain,
                           Modules::SavePointHeroTerrain,
                           Modules::SaveCodeRunTerrain,
                           Modules::SaveGameGuide,
                           Modules::SaveDataMissions,
                           Modules::SaveDataChallenge,
                           Modules::SaveDataMissionsOld,
                           Modules::SaveDataChallengeOld,
                           Modules::SaveNetworkNamePlay,
                           Modules::SaveNetworkNameRoom,
                           Modules::SaveBonusWinFirst})
        save();
    for (const StoredText& s : kPlayerStore) {
        if (std::string_view(s.key) == "SaveOldDay") continue;  // written by the day check alone
        EXPECT_EQ(SaveLoadData::LoadData(s.key, true), s.text) << s.key;
    }
}

TEST_F(GameStateTest, TotalsBeyondFloatPrecisionComeBackExactly) {
    Modules::LoadDataSave();
    struct Total {
        int* field;
        void (*save)();
    };
    const Total totals[] = {{&Modules::totalCoin, Modules::SaveCoin},
                            {&Modules::totalKey, Modules::SaveKey},
                            {&Modules::totalSkis, Modules::SaveSkis},
                            {&Modules::totalHeadStart, Modules::SaveHeadStart},
                            {&Modules::totalScoreBooster, Modules::SaveScoreBooster}};
    int value = 20'000'001;
    for (const Total& t : totals) {
        *t.field = value;
        t.save();
        value += 2;
    }
    Start("English", "2026-03-05T10:00:00");
    Modules::LoadDataSave();
    value = 20'000'001;
    for (const Total& t : totals) {
        EXPECT_EQ(*t.field, value);
        value += 2;
    }
}

// A field's value, whatever its type, to compare between starts.
using FieldValue = std::variant<int, float, std::string, std::vector<std::string>, std::array<int, 3>>;

FieldValue ValueOf(const saved_values::Field& field) {
    return std::visit(
        [](const auto& f) -> FieldValue {
            if constexpr (std::is_same_v<std::decay_t<decltype(f)>, std::array<int*, 3>>)
                return std::array<int, 3>{*f[0], *f[1], *f[2]};
            else
                return *f;
        },
        field);
}

/// Gives the field of row `i` a value that no default has.
void SetUnusual(const saved_values::SavedValue& row, int i) {
    std::visit(
        [&](auto& f) {
            using F = std::decay_t<decltype(f)>;
            if constexpr (std::is_same_v<F, int*>)
                *f = 700 + i;
            else if constexpr (std::is_same_v<F, float*>)
                *f = row.form == saved_values::Form::thousandths ? -(static_cast<float>(i) + 0.25f)
                                                                 : 900.0f + i;
            else if constexpr (std::is_same_v<F, std::string*>)
                *f = "T" + std::to_string(i);
            else if constexpr (std::is_same_v<F, std::vector<std::string>*>)
                *f = {"L" + std::to_string(i), "", "007"};
            else
                for (int k = 0; k < 3; ++k) *f[static_cast<size_t>(k)] = i + k;
        },
        row.field);
}

TEST_F(GameStateTest, EveryRowOfTheTableComesBackAndReadsAsItsDefaultWhenEditedByHand) {
    Modules::LoadDataSave();
    std::vector<FieldValue> firstStart, stored;
    auto rows = saved_values::Table();
    for (const auto& row : rows) firstStart.push_back(ValueOf(row.field));

    for (size_t i = 0; i < rows.size(); ++i) {
        const auto& row = rows[i];
        SetUnusual(row, static_cast<int>(i));
        if (row.form == saved_values::Form::languageCode)
            *std::get<int*>(row.field) = AllLanguages::IndexOfShort("VN");
        stored.push_back(ValueOf(row.field));
        saved_values::Store(row.key);
    }
    Start("English", "2026-03-05T10:00:00");
    Modules::LoadDataSave();
    for (const auto& row : rows)  // the rows that other steps read, or none
        if (row.readBy != saved_values::ReadBy::table) saved_values::Load(row);
    for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(ValueOf(rows[i].field), stored[i]) << rows[i].key;

    // Every paired value edited by hand reads as missing: the first start's value again.
    for (const auto& row : rows)
        if (row.paired) store->SetString(row.key, "9" + store->GetString(row.key));
    Start("English", "2026-03-05T10:00:00");
    Modules::LoadDataSave();
    for (size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].paired && rows[i].readBy == saved_values::ReadBy::table) {
            EXPECT_EQ(ValueOf(rows[i].field), firstStart[i]) << rows[i].key;
        }
    }
}

}  // namespace
