// Loading the saved data at start-up and the store operation of each saved field, both through the table
// of saved values (game/core/saved_values.h).
#include <string>
#include <vector>

#include "game/core/modules.h"
#include "game/core/save_load_data.h"
#include "game/core/saved_values.h"
#include "game/localization/all_languages.h"
#include "game/localization/language_rules.h"
#include "platform/device/device.h"
#include "platform/storage/storage.h"

namespace {

std::string LoadText(std::string_view key) {
    return saved_values::LoadText(*saved_values::Find(key));
}

std::string RemoveSpaces(const std::string& s) {
    std::string out;
    for (char c : s)
        if (c != ' ') out.push_back(c);
    return out;
}

// The upper bound of Range is exclusive for integers, hence 1000 for a highest result of 999.
// Without a current world the result is 0.
int RandomUpTo999() {
    engine::World* w = engine::World::Current();
    return w ? w->random().Range(0, 1000) : 0;
}

/// A race name as stored with every space removed, or `prefix` and a random number when that is empty.
std::string RaceName(std::string_view key, const char* prefix) {
    std::string name = RemoveSpaces(LoadText(key));
    return name.empty() ? std::string(prefix).append(std::to_string(RandomUpTo999())) : name;
}

}  // namespace

void Modules::LoadDataSave() {
    // The scrambling key is the start of the device's identifier.
    if (device) SaveLoadData::khoaBiMat = device->UniqueIdentifier().substr(0, 5);

    // A new layout version drops the saved track resume point (the character's height stays).
    if (engine::KeyValueStore* store = SaveLoadData::store) {
        if (store->GetInt("SaveVersionCode", 0) != versionCode) {
            store->SetInt("SaveVersionCode", versionCode);
            store->Flush();
            for (const char* key :
                 {"SaveIndexTypeTerrain", "SaveIndexRunTerrain", "SavePointRunTerrain", "SaveCodeRunTerrain"})
                SaveLoadData::DeleteVar(key);
        }
    }

    // Every plain value: totals, selections, upgrade levels, unlocks, settings, track resume, tutorial,
    // missions and the race wins.
    saved_values::LoadTable();

    // Language: the device's on the first start when the game has it, else the one chosen before.
    const localization::StartLanguage language = localization::ChooseStartLanguage(
        indexLanguage, autoCheckLang, device ? device->LanguageName() : std::string_view{},
        LoadText("SaveSetLanguage"));
    indexLanguage = language.indexLanguage;
    autoCheckLang = language.autoCheckLang;
    if (language.takenFromDevice) {
        SaveCheckLanguage();
        saved_values::Store("SaveSetLanguage");
    }

    if (fbName == "Null") fbName = AllLanguages::Pick(AllLanguages::topNoName, indexLanguage);

    // Day check: a new day brings new missions and the full invitation allowance.
    const std::string oldDay = SaveLoadData::LoadData("SaveOldDay", true);
    std::vector<std::string> day = saved_values::Split(oldDay.empty() ? "1;1;2000" : oldDay, ';');
    day.resize(3);
    const engine::DateTime today = device ? device->Now() : engine::DateTime{};
    const bool sameDay = IntParseFast(day[0]) == today.day && IntParseFast(day[1]) == today.month &&
                         IntParseFast(day[2]) == today.year;
    newMissions = newChallenge = !sameDay;
    if (!sameDay) {
        SaveLoadData::SaveData(
            "SaveOldDay",
            std::to_string(today.day) + ";" + std::to_string(today.month) + ";" + std::to_string(today.year),
            true);
        coinMaxInvite = 5000;
        SaveCheckInviteFB();
    }

    namePlayOnline = RaceName("NetworkNamePlay", "Play");
    nameRoomOnline = RaceName("NetworkNameRoom", "Room");
}

void Modules::SaveScore() {
    saved_values::Store("SaveScore");
}
void Modules::SaveCoin() {
    saved_values::Store("SaveCoin");
}
void Modules::SaveKey() {
    saved_values::Store("SaveKey");
}
void Modules::SaveSkis() {
    saved_values::Store("SaveSkis");
}
void Modules::SaveHeadStart() {
    saved_values::Store("SaveHeadStart");
}
void Modules::SaveScoreBooster() {
    saved_values::Store("SaveScoreBooster");
}
void Modules::SaveBodyHero() {
    saved_values::Store("SaveBodyHero");
}
void Modules::SaveSkisHero() {
    saved_values::Store("SaveSkisHero");
}
void Modules::SaveLevelRocket() {
    saved_values::Store("SaveLevelRocket");
}
void Modules::SaveLevelPower() {
    saved_values::Store("SaveLevelPower");
}
void Modules::SaveLevelMagnet() {
    saved_values::Store("SaveLevelMagnet");
}
void Modules::SaveLevelXPoint() {
    saved_values::Store("SaveLevelXPoint");
}
void Modules::SaveLevelCable() {
    saved_values::Store("SaveLevelCable");
}
void Modules::SaveLevelSkis() {
    saved_values::Store("SaveLevelSkis");
}
void Modules::SaveListHeroUnlock() {
    saved_values::Store("SaveHeroUnlock");
}
void Modules::SaveListSkisUnlock() {
    saved_values::Store("SaveSkisUnlock");
}
void Modules::SaveBonusFacebook() {
    saved_values::Store("SaveBonusFacebook");
}
void Modules::SaveCheckLanguage() {
    saved_values::Store("SaveCheckLanguage");
}
void Modules::SaveSettingValue() {
    for (const char* key :
         {"SaveSetLanguage", "SaveSetVolumeBG", "SaveSetVolumeAT", "SaveReducedEffect", "SaveSkyEffect",
          "SaveSensitivity", "SaveCountryEnemy", "SaveCurvedWorld", "SaveColorBlind"})
        saved_values::Store(key);
}
void Modules::SaveRateGame() {
    saved_values::Store("SaveRateGame");
}
void Modules::SaveCheckInviteFB() {
    saved_values::Store("SaveCheckInviteFB");
}
void Modules::SaveIndexTypeTerrain() {
    saved_values::Store("SaveIndexTypeTerrain");
}
void Modules::SaveIndexRunTerrain() {
    saved_values::Store("SaveIndexRunTerrain");
}
void Modules::SavePointRunTerrain() {
    saved_values::Store("SavePointRunTerrain");
}
void Modules::SavePointHeroTerrain() {
    saved_values::Store("SavePointHeroTerrain");
}
void Modules::SaveCodeRunTerrain() {
    saved_values::Store("SaveCodeRunTerrain");
}
void Modules::SaveGameGuide() {
    saved_values::Store("SaveGameGuide");
}
void Modules::SaveDataMissions() {
    saved_values::Store("SaveDataMissions");
}
void Modules::SaveDataChallenge() {
    saved_values::Store("SaveDataChallenge");
}
void Modules::SaveDataMissionsOld() {
    saved_values::Store("SaveDataMissionsOld");
}
void Modules::SaveDataChallengeOld() {
    saved_values::Store("SaveDataChallengeOld");
}
void Modules::SaveNetworkNamePlay() {
    saved_values::Store("NetworkNamePlay");
}
void Modules::SaveNetworkNameRoom() {
    saved_values::Store("NetworkNameRoom");
}
void Modules::SaveBonusWinFirst() {
    saved_values::Store("SaveBonusWinFirst");
}
