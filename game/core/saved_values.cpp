#include "game/core/saved_values.h"

#include <algorithm>

#include "game/core/modules.h"
#include "game/core/save_load_data.h"
#include "game/localization/all_languages.h"
#include "platform/log/log.h"
#include "platform/math/math.h"
#include "platform/storage/storage.h"

namespace saved_values {
namespace {

using M = Modules;
using enum Form;

// Key, field, stored form, default when missing or rejected, paired, read by.
// clang-format off
constexpr SavedValue kTable[] = {
    {"SaveScore",            &M::totalScore,         rounded,      nullptr},
    {"SaveCoin",             &M::totalCoin,          wholeNumber,  "0"},
    {"SaveKey",              &M::totalKey,           wholeNumber,  "0"},
    {"SaveSkis",             &M::totalSkis,          wholeNumber,  "5"},
    {"SaveHeadStart",        &M::totalHeadStart,     wholeNumber,  "3"},
    {"SaveScoreBooster",     &M::totalScoreBooster,  wholeNumber,  "0"},
    {"SaveBodyHero",         &M::codeHeroUse,        text,         "001"},
    {"SaveSkisHero",         &M::codeSkisUse,        text,         "001"},
    {"SaveLevelRocket",      &M::levelUpgradeRocket, wholeNumber,  "0"},
    {"SaveLevelPower",       &M::levelUpgradePower,  wholeNumber,  "0"},
    {"SaveLevelMagnet",      &M::levelUpgradeMagnet, wholeNumber,  "0"},
    {"SaveLevelXPoint",      &M::levelUpgradeXPoint, wholeNumber,  "0"},
    {"SaveLevelCable",       &M::levelUpgradeCable,  wholeNumber,  "0"},
    {"SaveLevelSkis",        &M::levelUpgradeSkis,   wholeNumber,  "0"},
    {"SaveHeroUnlock",       &M::listHeroUnlock,     list,         "001"},
    {"SaveSkisUnlock",       &M::listSkisUnlock,     list,         "001"},
    {"SaveBonusFacebook",    &M::bonusFacebook,      text,         "No"},
    {"SaveCheckLanguage",    &M::autoCheckLang,      wholeNumber,  "1"},
    {"SaveSetLanguage",      &M::indexLanguage,      languageCode, "EN",     true, ReadBy::ownStep},
    {"SaveSetVolumeBG",      &M::volumeBackground,   wholeNumber,  "1"},
    {"SaveSetVolumeAT",      &M::volumeAction,       wholeNumber,  "1"},
    {"SaveReducedEffect",    &M::reducedEffect,      wholeNumber,  "0"},
    {"SaveSkyEffect",        &M::skyEffect,          wholeNumber,  "0",      true, ReadBy::never},
    {"SaveSensitivity",      &M::valueSensitivity,   wholeNumber,  "60"},
    {"SaveCountryEnemy",     &M::countryEnemy,       wholeNumber,  "1"},
    {"SaveCurvedWorld",      &M::curvedWorld,        wholeNumber,  "1"},
    {"SaveColorBlind",       &M::colorBlind,         wholeNumber,  "0"},
    {"SaveRateGame",         &M::clickRate,          wholeNumber,  "0"},
    {"SaveCheckInviteFB",    &M::coinMaxInvite,      wholeNumber,  "5000"},
    {"SaveIndexTypeTerrain", &M::indexTypeTerrain,   wholeNumber,  "0"},
    {"SaveIndexRunTerrain",  &M::indexRunTerrain,    wholeNumber,  "0"},
    {"SavePointRunTerrain",  &M::pointRunTerrain,    thousandths,  "0"},
    {"SavePointHeroTerrain", &M::pointHeroTerrain,   thousandths,  "0"},
    {"SaveCodeRunTerrain",   &M::listCodeTerrain,    text,         ""},
    {"SaveGameGuide",        &M::gameGuide,          text,         "YES"},
    {"SaveDataMissions",     &M::dataMissionsUse,    text,         ""},
    {"SaveDataChallenge",    &M::dataChallengeUse,   text,         ""},
    {"SaveDataMissionsOld",  &M::dataMissionsOld,    text,         ""},
    {"SaveDataChallengeOld", &M::dataChallengeOld,   text,         ""},
    {"NetworkNamePlay",      &M::namePlayOnline,     text,         "",       true, ReadBy::ownStep},
    {"NetworkNameRoom",      &M::nameRoomOnline,     text,         "",       true, ReadBy::ownStep},
    {"SaveBonusWinFirst",    std::array{&M::bonusFirst, &M::bonusWin, &M::totalWin}, numbers, "0;0;0"},
    {"SaveRaceNow",          std::array{&M::winNow, &M::loseNow, &M::failNow}, numbers, "0;0;0"},
    {"SaveScoreUnsent",      &M::scoreUnsent,        wholeNumber,  "0"},
    {"SaveTotalUseGame",     &M::totalUseGame,       wholeNumber,  "0",      false, ReadBy::ownStep},
};
// clang-format on

std::string Join(const std::vector<std::string>& parts, char separator) {
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) out.push_back(separator);
        out += parts[i];
    }
    return out;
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
    const int v = Modules::IntParseFast(digits);
    return negative ? -v : v;
}

template <class... F>
struct Overload : F... {
    using F::operator()...;
};
template <class... F>
Overload(F...) -> Overload<F...>;  // clang 14 does not deduce an aggregate's arguments by itself

/// The field's value as it is stored.
std::string StoredText(const SavedValue& row) {
    return std::visit(
        Overload{
            [&](int* v) {
                if (row.form == languageCode)
                    return std::string(
                        AllLanguages::listLangShort[static_cast<size_t>(AllLanguages::SafeIndex(*v))]);
                return std::to_string(*v);
            },
            [&](float* v) {
                return std::to_string(engine::Mathf::RoundToInt(row.form == thousandths ? *v * 1000.0f : *v));
            },
            [](std::string* v) { return *v; },
            [](std::vector<std::string>* v) { return Join(*v, ';'); },
            [](const std::array<int*, 3>& v) {
                return std::to_string(*v[0]) + ";" + std::to_string(*v[1]) + ";" + std::to_string(*v[2]);
            },
        },
        row.field);
}

/// Sets the field from its stored text.
void SetFromText(const SavedValue& row, const std::string& text) {
    std::visit(Overload{
                   [&](int* v) {
                       if (row.form == languageCode) {
                           *v = std::max(AllLanguages::IndexOfShort(text), 0);
                       } else {
                           *v = Modules::IntParseFast(text);
                       }
                   },
                   [&](float* v) {
                       *v = row.form == thousandths ? static_cast<float>(ParseSigned(text)) / 1000.0f
                                                    : static_cast<float>(Modules::IntParseFast(text));
                   },
                   [&](std::string* v) { *v = text; },
                   [&](std::vector<std::string>* v) { *v = Split(text, ';'); },
                   [&](const std::array<int*, 3>& v) {
                       std::vector<std::string> parts = Split(text, ';');
                       parts.resize(v.size());
                       for (size_t i = 0; i < v.size(); ++i) *v[i] = Modules::IntParseFast(parts[i]);
                   },
               },
               row.field);
}

}  // namespace

std::span<const SavedValue> Table() {
    return kTable;
}

const SavedValue* Find(std::string_view key) {
    for (const SavedValue& row : Table())
        if (row.key == key) return &row;
    return nullptr;
}

std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string current;
    for (char c : text) {
        if (c == separator) {
            parts.push_back(current);
            current.clear();
        } else {
            current.push_back(c);
        }
    }
    parts.push_back(current);
    return parts;
}

void Store(std::string_view key) {
    const SavedValue* row = Find(key);
    if (!row) {
        engine::LogError("saved values: no row for the key ", key);
        return;
    }
    if (row->paired) {
        SaveLoadData::SaveData(row->key, StoredText(*row), true);
    } else if (engine::KeyValueStore* store = SaveLoadData::store) {
        store->SetInt(row->key, *std::get<int*>(row->field));
        store->Flush();
    }
}

std::string LoadText(const SavedValue& row) {
    std::string text;
    if (row.paired) {
        text = SaveLoadData::LoadData(std::string(row.key), true);
    } else if (engine::KeyValueStore* store = SaveLoadData::store) {
        if (store->HasKey(row.key)) text = std::to_string(store->GetInt(row.key));
    }
    if (text.empty() && row.fallback) text = row.fallback;
    return text;
}

void Load(const SavedValue& row) {
    const std::string text = LoadText(row);
    if (!text.empty() || row.fallback) SetFromText(row, text);
}

void LoadTable() {
    for (const SavedValue& row : Table())
        if (row.readBy == ReadBy::table) Load(row);
}

}  // namespace saved_values
