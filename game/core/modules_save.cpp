// Loading the saved data at start-up and the store operation of each saved field.
#include <cmath>
#include <string>
#include <vector>

#include "game/core/modules.h"
#include "game/core/save_load_data.h"
#include "game/localization/all_languages.h"
#include "game/localization/country_codes.h"
#include "platform/device/device.h"
#include "platform/storage/storage.h"

namespace {

std::vector<std::string> Split(const std::string& text, char sep) {
    std::vector<std::string> parts;
    std::string current;
    for (char c : text) {
        if (c == sep) {
            parts.push_back(current);
            current.clear();
        } else {
            current.push_back(c);
        }
    }
    parts.push_back(current);
    return parts;
}

std::string Join(const std::vector<std::string>& parts, char sep) {
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) out.push_back(sep);
        out += parts[i];
    }
    return out;
}

/// A paired value, or `fallback` when it reads as empty.
std::string Load(const char* key, const std::string& fallback) {
    std::string v = SaveLoadData::LoadData(key, true);
    return v.empty() ? fallback : v;
}

int LoadInt(const char* key, const std::string& fallback) {
    return Modules::IntParseFast(Load(key, fallback));
}

/// A signed number: every "-" removed and the result negated when there was one.
int ParseSigned(const std::string& text) {
    std::string digits;
    bool negative = false;
    for (char c : text) {
        if (c == '-')
            negative = true;
        else
            digits.push_back(c);
    }
    int v = Modules::IntParseFast(digits);
    return negative ? -v : v;
}

void Save(const char* key, const std::string& value) {
    SaveLoadData::SaveData(key, value, true);
}
void SaveInt(const char* key, int value) {
    Save(key, std::to_string(value));
}
void SaveRounded(const char* key, float value) {
    SaveInt(key, engine::Mathf::RoundToInt(value));
}

std::string RemoveSpaces(const std::string& s) {
    std::string out;
    for (char c : s)
        if (c != ' ') out.push_back(c);
    return out;
}

int RandomUpTo999() {
    engine::World* w = engine::World::Current();
    return w ? w->random().Range(0, 1000) : 0;
}

}  // namespace

void Modules::LoadDataSave() {
    // 1. The scrambling key is the start of the device's identifier.
    if (device) SaveLoadData::khoaBiMat = device->UniqueIdentifier().substr(0, 5);

    // 2. Totals, selections and upgrade levels.
    totalScore = static_cast<float>(LoadInt("SaveScore", engine::FloatToString(totalScore)));
    totalCoin = LoadInt("SaveCoin", "0");
    totalKey = LoadInt("SaveKey", "0");
    totalSkis = LoadInt("SaveSkis", "5");
    totalHeadStart = LoadInt("SaveHeadStart", "3");
    totalScoreBooster = LoadInt("SaveScoreBooster", "0");
    codeHeroUse = Load("SaveBodyHero", "001");
    codeSkisUse = Load("SaveSkisHero", "001");
    levelUpgradeRocket = LoadInt("SaveLevelRocket", "0");
    levelUpgradePower = LoadInt("SaveLevelPower", "0");
    levelUpgradeMagnet = LoadInt("SaveLevelMagnet", "0");
    levelUpgradeXPoint = LoadInt("SaveLevelXPoint", "0");
    levelUpgradeCable = LoadInt("SaveLevelCable", "0");
    levelUpgradeSkis = LoadInt("SaveLevelSkis", "0");

    // 3. Unlock lists, in their stored order.
    listHeroUnlock = Split(Load("SaveHeroUnlock", "001"), ';');
    listSkisUnlock = Split(Load("SaveSkisUnlock", "001"), ';');

    // 4.
    bonusFacebook = Load("SaveBonusFacebook", "No");
    autoCheckLang = LoadInt("SaveCheckLanguage", "1");

    // 5. Language: the device's on the first start when the game has it, else the one chosen before.
    bool chosen = false;
    if (autoCheckLang == 1 && device) {
        std::string code = ToCountryCode(device->LanguageName());
        int index = AllLanguages::IndexOfShort(code);
        if (index >= 0 && AllLanguages::listSupport[static_cast<size_t>(index)]) {
            indexLanguage = index;
            autoCheckLang = 0;
            SaveCheckLanguage();
            Save("SaveSetLanguage", std::string(AllLanguages::listLangShort[static_cast<size_t>(index)]));
            chosen = true;
        }
    }
    if (!chosen) {
        int index = AllLanguages::IndexOfShort(Load("SaveSetLanguage", "EN"));
        if (index < 0) index = 0;
        if (AllLanguages::listSupport[static_cast<size_t>(index)]) indexLanguage = index;
    }
    if (indexLanguage < 0) indexLanguage = 0;

    // 6.
    if (fbName == "Null") fbName = AllLanguages::Pick(AllLanguages::topNoName, indexLanguage);

    // 7. Settings.
    volumeBackground = LoadInt("SaveSetVolumeBG", "1");
    volumeAction = LoadInt("SaveSetVolumeAT", "1");
    reducedEffect = LoadInt("SaveReducedEffect", "0");
    valueSensitivity = LoadInt("SaveSensitivity", "60");
    countryEnemy = LoadInt("SaveCountryEnemy", "1");
    curvedWorld = LoadInt("SaveCurvedWorld", "1");
    clickRate = LoadInt("SaveRateGame", "0");
    coinMaxInvite = LoadInt("SaveCheckInviteFB", "5000");

    // 8. A new layout version drops the saved track resume point.
    if (engine::KeyValueStore* store = SaveLoadData::store) {
        if (store->GetInt("SaveVersionCode", 0) != versionCode) {
            store->SetInt("SaveVersionCode", versionCode);
            store->Flush();
            for (const char* key :
                 {"SaveIndexTypeTerrain", "SaveIndexRunTerrain", "SavePointRunTerrain", "SaveCodeRunTerrain"})
                SaveLoadData::DeleteVar(key);
        }
    }

    // 9. Track resume.
    indexTypeTerrain = LoadInt("SaveIndexTypeTerrain", "0");
    indexRunTerrain = LoadInt("SaveIndexRunTerrain", "0");
    pointRunTerrain = static_cast<float>(ParseSigned(Load("SavePointRunTerrain", "0"))) / 1000.0f;
    pointHeroTerrain = static_cast<float>(ParseSigned(Load("SavePointHeroTerrain", "0"))) / 1000.0f;
    listCodeTerrain = SaveLoadData::LoadData("SaveCodeRunTerrain", true);

    // 10.
    gameGuide = Load("SaveGameGuide", "YES");

    // 11. Day check: a new day brings new missions and the full invitation allowance.
    std::vector<std::string> day = Split(Load("SaveOldDay", "1;1;2000"), ';');
    while (day.size() < 3) day.push_back("");
    engine::DateTime today = device ? device->Now() : engine::DateTime{};
    bool sameDay = IntParseFast(day[0]) == today.day && IntParseFast(day[1]) == today.month &&
                   IntParseFast(day[2]) == today.year;
    if (sameDay) {
        newMissions = newChallenge = false;
    } else {
        newMissions = newChallenge = true;
        Save("SaveOldDay", std::to_string(today.day) + ";" + std::to_string(today.month) + ";" +
                               std::to_string(today.year));
        coinMaxInvite = 5000;
        SaveCheckInviteFB();
    }

    // 12.
    dataMissionsUse = SaveLoadData::LoadData("SaveDataMissions", true);
    dataChallengeUse = SaveLoadData::LoadData("SaveDataChallenge", true);
    dataMissionsOld = SaveLoadData::LoadData("SaveDataMissionsOld", true);
    dataChallengeOld = SaveLoadData::LoadData("SaveDataChallengeOld", true);

    // 13. Race names.
    namePlayOnline = RemoveSpaces(SaveLoadData::LoadData("NetworkNamePlay", true));
    if (namePlayOnline.empty()) namePlayOnline = std::string("Play").append(std::to_string(RandomUpTo999()));
    nameRoomOnline = RemoveSpaces(SaveLoadData::LoadData("NetworkNameRoom", true));
    if (nameRoomOnline.empty()) nameRoomOnline = std::string("Room").append(std::to_string(RandomUpTo999()));

    // 14.
    std::vector<std::string> win = Split(Load("SaveBonusWinFirst", "0;0;0"), ';');
    while (win.size() < 3) win.push_back("");
    bonusFirst = IntParseFast(win[0]);
    bonusWin = IntParseFast(win[1]);
    totalWin = IntParseFast(win[2]);
}

void Modules::SaveScore() {
    SaveRounded("SaveScore", totalScore);
}
void Modules::SaveCoin() {
    SaveRounded("SaveCoin", static_cast<float>(totalCoin));
}
void Modules::SaveKey() {
    SaveRounded("SaveKey", static_cast<float>(totalKey));
}
void Modules::SaveSkis() {
    SaveRounded("SaveSkis", static_cast<float>(totalSkis));
}
void Modules::SaveHeadStart() {
    SaveRounded("SaveHeadStart", static_cast<float>(totalHeadStart));
}
void Modules::SaveScoreBooster() {
    SaveRounded("SaveScoreBooster", static_cast<float>(totalScoreBooster));
}
void Modules::SaveBodyHero() {
    Save("SaveBodyHero", codeHeroUse);
}
void Modules::SaveSkisHero() {
    Save("SaveSkisHero", codeSkisUse);
}
void Modules::SaveLevelRocket() {
    SaveInt("SaveLevelRocket", levelUpgradeRocket);
}
void Modules::SaveLevelPower() {
    SaveInt("SaveLevelPower", levelUpgradePower);
}
void Modules::SaveLevelMagnet() {
    SaveInt("SaveLevelMagnet", levelUpgradeMagnet);
}
void Modules::SaveLevelXPoint() {
    SaveInt("SaveLevelXPoint", levelUpgradeXPoint);
}
void Modules::SaveLevelCable() {
    SaveInt("SaveLevelCable", levelUpgradeCable);
}
void Modules::SaveLevelSkis() {
    SaveInt("SaveLevelSkis", levelUpgradeSkis);
}
void Modules::SaveListHeroUnlock() {
    Save("SaveHeroUnlock", Join(listHeroUnlock, ';'));
}
void Modules::SaveListSkisUnlock() {
    Save("SaveSkisUnlock", Join(listSkisUnlock, ';'));
}
void Modules::SaveBonusFacebook() {
    Save("SaveBonusFacebook", bonusFacebook);
}
void Modules::SaveCheckLanguage() {
    SaveInt("SaveCheckLanguage", autoCheckLang);
}

void Modules::SaveSettingValue() {
    Save("SaveSetLanguage",
         std::string(
             AllLanguages::listLangShort[static_cast<size_t>(AllLanguages::SafeIndex(indexLanguage))]));
    SaveInt("SaveSetVolumeBG", volumeBackground);
    SaveInt("SaveSetVolumeAT", volumeAction);
    SaveInt("SaveReducedEffect", reducedEffect);
    SaveInt("SaveSkyEffect", skyEffect);
    SaveInt("SaveSensitivity", valueSensitivity);
    SaveInt("SaveCountryEnemy", countryEnemy);
    SaveInt("SaveCurvedWorld", curvedWorld);
}

void Modules::SaveRateGame() {
    SaveInt("SaveRateGame", clickRate);
}
void Modules::SaveCheckInviteFB() {
    SaveInt("SaveCheckInviteFB", coinMaxInvite);
}
void Modules::SaveIndexTypeTerrain() {
    SaveInt("SaveIndexTypeTerrain", indexTypeTerrain);
}
void Modules::SaveIndexRunTerrain() {
    SaveInt("SaveIndexRunTerrain", indexRunTerrain);
}
void Modules::SavePointRunTerrain() {
    SaveRounded("SavePointRunTerrain", pointRunTerrain * 1000.0f);
}
void Modules::SavePointHeroTerrain() {
    SaveRounded("SavePointHeroTerrain", pointHeroTerrain * 1000.0f);
}
void Modules::SaveCodeRunTerrain() {
    Save("SaveCodeRunTerrain", listCodeTerrain);
}
void Modules::SaveGameGuide() {
    Save("SaveGameGuide", gameGuide);
}
void Modules::SaveDataMissions() {
    Save("SaveDataMissions", dataMissionsUse);
}
void Modules::SaveDataChallenge() {
    Save("SaveDataChallenge", dataChallengeUse);
}
void Modules::SaveDataMissionsOld() {
    Save("SaveDataMissionsOld", dataMissionsOld);
}
void Modules::SaveDataChallengeOld() {
    Save("SaveDataChallengeOld", dataChallengeOld);
}
void Modules::SaveNetworkNamePlay() {
    Save("NetworkNamePlay", namePlayOnline);
}
void Modules::SaveNetworkNameRoom() {
    Save("NetworkNameRoom", nameRoomOnline);
}
void Modules::SaveBonusWinFirst() {
    Save("SaveBonusWinFirst",
         std::to_string(bonusFirst) + ";" + std::to_string(bonusWin) + ";" + std::to_string(totalWin));
}
