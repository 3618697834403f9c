// The language files of content/languages/, the language table built from them, the device-language
// codes and the start-up language choice.
#include <gtest/gtest.h>

#include <unistd.h>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "game/localization/all_languages.h"
#include "game/localization/country_codes.h"
#include "game/localization/language_data.h"
#include "game/localization/language_rules.h"
#include "platform/device/device.h"
#include "platform/log/log.h"

namespace {

namespace fs = std::filesystem;
using localization::LanguageTables;
using localization::LanguageTexts;

// Positions in the eleven-entry arrays. The tests write the other languages as bare numbers, such
// as 1 for Russian, 2 for French, 7 for Japanese and 8 for Korean; the order is pinned by the
// AllLanguagesLists test.
constexpr int english = 0;
constexpr int vietnamese = 10;

fs::path ContentRoot() {
    const char* source = std::getenv("QUINDLE_SOURCE_DIR");
    return source ? fs::path(source) / "content" : localization::FindContentRoot();
}

const LanguageTables& RealTables() {
    static const LanguageTables tables = localization::ReadLanguageTables(ContentRoot() / "languages");
    return tables;
}

// Calls `check` with a readable name and the eleven texts of every text and every item.
void ForEachText(const LanguageTables& tables,
                 const std::function<void(const std::string&, const LanguageTexts&)>& check) {
    for (const auto& [key, texts] : tables.texts) check(key, texts);
    for (const auto& [key, items] : tables.itemTexts) {
        for (std::size_t i = 0; i < items.size(); ++i) check(key + "[" + std::to_string(i) + "]", items[i]);
    }
}

// What a translation must keep, read here independently of the loader's own check.
struct Signature {
    std::vector<std::string> colorTags;
    std::multiset<std::string> placeholders;
    long lineBreaks = 0;
    bool operator==(const Signature&) const = default;
};

// Every "<...>" that names a colour tag and every "{...}" counts.
Signature SignatureOf(const std::string& text) {
    Signature signature;
    for (std::size_t at = text.find('<'); at != std::string::npos; at = text.find('<', at + 1)) {
        const std::size_t end = text.find('>', at);
        const std::string tag = text.substr(at, end == std::string::npos ? std::string::npos : end - at + 1);
        if (tag.rfind("<color", 0) == 0 || tag.rfind("</color", 0) == 0) signature.colorTags.push_back(tag);
    }
    for (std::size_t at = text.find('{'); at != std::string::npos; at = text.find('{', at + 1)) {
        const std::size_t end = text.find('}', at);
        if (end != std::string::npos) signature.placeholders.insert(text.substr(at, end - at + 1));
    }
    signature.lineBreaks = std::count(text.begin(), text.end(), '\n');
    return signature;
}

std::string Describe(const Signature& s) {
    std::string out = "tags:";
    for (const std::string& t : s.colorTags) out += " " + t;
    out += " placeholders:";
    for (const std::string& p : s.placeholders) out += " " + p;
    return out + " line breaks: " + std::to_string(s.lineBreaks);
}

// ---- The language files ------------------------------------------------------------------------

TEST(LanguageFiles, ReadWithoutAnyProblem) {
    std::string all;
    for (const std::string& problem : RealTables().problems) all += problem + "\n";
    EXPECT_TRUE(RealTables().problems.empty()) << all;
}

TEST(LanguageFiles, EveryTextHasElevenEntriesKeepingTheEnglishMarkup) {
    int texts = 0;
    ForEachText(RealTables(), [&](const std::string& name, const LanguageTexts& entries) {
        ++texts;
        const Signature englishSignature = SignatureOf(entries[english]);
        for (int i = 0; i < localization::languageCount; ++i) {
            const std::string& text = entries[static_cast<std::size_t>(i)];
            SCOPED_TRACE(name + " in " +
                         std::string(AllLanguages::listLangShort[static_cast<std::size_t>(i)]));
            EXPECT_FALSE(text.empty());
            const Signature signature = SignatureOf(text);
            EXPECT_EQ(signature, englishSignature) << "\"" << text << "\"\n  has " << Describe(signature)
                                                   << "\n  English has " << Describe(englishSignature);
        }
    });
    EXPECT_EQ(texts, 144 + 7 + 10 + 5 + 5);
    EXPECT_EQ(RealTables().itemTexts.at("heroInfoHero").size(), 7u);
    EXPECT_EQ(RealTables().itemTexts.at("heroInfoHoverboard").size(), 10u);
    EXPECT_EQ(RealTables().itemTexts.at("otherNameItemBonus").size(), 5u);
    EXPECT_EQ(RealTables().itemTexts.at("otherInfoItemBonus").size(), 5u);
}

// A language that fell back to English (a file left untranslated, or read wrongly) would pass the
// markup check; shop names such as "JETPACK" may stay English, most texts may not.
TEST(LanguageFiles, TranslationsAreNotEnglishCopies) {
    for (int i = 1; i < localization::languageCount; ++i) {
        int same = 0;
        int total = 0;
        ForEachText(RealTables(), [&](const std::string&, const LanguageTexts& entries) {
            ++total;
            if (entries[static_cast<std::size_t>(i)] == entries[english]) ++same;
        });
        EXPECT_LT(same * 100, total * 15) << AllLanguages::listLangShort[static_cast<std::size_t>(i)] << ": "
                                          << same << " of " << total << " texts are the English ones";
    }
}

TEST(LanguageFiles, EnglishTextsAsTheGameWritesThem) {
    const auto& t = RealTables().texts;
    const auto& items = RealTables().itemTexts;
    EXPECT_EQ(t.at("menuNoteInvite")[english],
              "Send out invitations to your friends <color=green>({coinBonusInvite} coins/ friend)</color>. "
              "The more "
              "friends you invite, the more coins you will get.");
    EXPECT_EQ(t.at("menuInforDetail")[english], "{gameName} is a fun, addicting, endless running game.");
    EXPECT_EQ(t.at("menuInforEnd")[english], "points, in {gameName}, what about you?");
    EXPECT_EQ(t.at("playUseHoverboard")[english], "Double tap to\nuse <color=lime>HOVERBOARD</color>");
    EXPECT_EQ(t.at("menuCompititor")[english], "COMPETITOR\n(Need to reset)");
    EXPECT_EQ(
        t.at("shopDetailChestbox")[english],
        "It is a mystery gift box, with ramdom prizes inside, such as, coins, keys, hoverboards and more.");
    EXPECT_EQ(items.at("heroInfoHero")[4][english],
              "Name: Runubis\nOrigin Egypt\nHeight: 150 cm\nWeight: 48 kg\nHobbies: Mystical Adventures");
    EXPECT_EQ(items.at("heroInfoHoverboard")[9][english],
              "Turbo GX Sport\nLength: 80 cm\nWidth: 50 cm\nWeight: 3.8 kg");
    EXPECT_EQ(items.at("otherNameItemBonus")[4][english], "SCOREBOOSTER");
}

TEST(LanguageFiles, TextsWithTheirOwnRules) {
    const auto& t = RealTables().texts;
    // Social-network posts: English everywhere except Vietnamese, which is written without accents.
    for (const char* key : {"menuInforDetail", "menuInforEnd"}) {
        const LanguageTexts& texts = t.at(key);
        for (int i = 1; i < vietnamese; ++i)
            EXPECT_EQ(texts[static_cast<std::size_t>(i)], texts[english]) << key << " " << i;
        const std::string& vn = texts[vietnamese];
        EXPECT_NE(vn, texts[english]) << key;
        EXPECT_TRUE(
            std::all_of(vn.begin(), vn.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
            << key << ": \"" << vn << "\"";
    }
    for (const std::string& title : t.at("notifiTitle")) EXPECT_EQ(title, "{gameName}");
    for (const std::string& winTimes : t.at("playWinXTimes")) {
        EXPECT_EQ(std::count(winTimes.begin(), winTimes.end(), '?'), 1) << winTimes;
    }
    // The missions button tells a running mission by its caption being a cancel text of any language.
    for (const std::string& cancel : t.at("menuCancel")) {
        for (const std::string& apply : t.at("menuApply")) EXPECT_NE(cancel, apply);
    }
}

TEST(LanguageFiles, FontsOfEveryLanguage) {
    const LanguageTables& tables = RealTables();
    for (int i = 0; i < localization::languageCount; ++i) {
        const std::string code(AllLanguages::listLangShort[static_cast<std::size_t>(i)]);
        const int expectedFace = code == "JP" ? 0 : code == "KR" ? 1 : code == "CN" ? 2 : 0;
        for (const auto* fonts : {&tables.fontA, &tables.fontB}) {
            const localization::LanguageFont& font = (*fonts)[static_cast<std::size_t>(i)];
            EXPECT_TRUE(fs::is_regular_file(font.primary.file)) << code << ": " << font.primary.file;
            EXPECT_EQ(font.primary.face, expectedFace) << code;
            for (const localization::FontFace& fallback : font.fallbacks) {
                EXPECT_TRUE(fs::is_regular_file(fallback.file)) << code << ": " << fallback.file;
            }
        }
        EXPECT_NE(tables.fontA[static_cast<std::size_t>(i)].primary.file,
                  tables.fontB[static_cast<std::size_t>(i)].primary.file)
            << code << ": titles and body texts use the same font";
    }
    // The Arabic faces have no Latin letters and no "?": names and the number mark need a fallback.
    EXPECT_FALSE(tables.fontA[6].fallbacks.empty());
    EXPECT_FALSE(tables.fontB[6].fallbacks.empty());
}

// ---- The language table ------------------------------------------------------------------------

class AllLanguagesTest : public ::testing::Test {
protected:
    void SetUp() override { AllLanguages::Unload(); }
    void TearDown() override { AllLanguages::Unload(); }
};

TEST_F(AllLanguagesTest, LoadsTheTablesAndFillsThePlaceholders) {
    ASSERT_TRUE(AllLanguages::Load(ContentRoot(), 250));
    EXPECT_TRUE(AllLanguages::IsLoaded());
    EXPECT_NE(AllLanguages::menuNoteInvite[english].find("<color=green>(250 coins/ friend)</color>"),
              std::string::npos);
    EXPECT_NE(AllLanguages::menuNoteInvite[1].find("250"), std::string::npos);
    for (const std::string& title : AllLanguages::notifiTitle) EXPECT_EQ(title, "Quindle");
    EXPECT_EQ(AllLanguages::menuInforDetail[english], "Quindle is a fun, addicting, endless running game.");
    EXPECT_EQ(AllLanguages::menuInforEnd[2], "points, in Quindle, what about you?");
    EXPECT_EQ(AllLanguages::playWinXTimes[english], "WIN ? TIMES");
    ASSERT_EQ(AllLanguages::heroInfoHero.size(), 7u);
    EXPECT_EQ(AllLanguages::heroInfoHoverboard.size(), 10u);
    EXPECT_EQ(AllLanguages::listFontLangA[8].primary.face, 1);
}

TEST_F(AllLanguagesTest, LooksUpByKeyAndLanguageIndex) {
    ASSERT_TRUE(AllLanguages::Load(ContentRoot()));
    struct Case {
        const char* key;
        int index;
        const char* text;
    };
    const Case cases[] = {
        {"menuPlay", 0, "PLAY"},       {"menuPlay", 1, "ИГРАТЬ"},           {"menuPlay", 10, "CHƠI"},
        {"menuPlay", 11, "PLAY"},  // outside the table: English
        {"menuPlay", -1, "PLAY"},      {"menuSetting", 7, "設定"},          {"playYouWin", 9, "胜利"},
        {"noSuchKey", 3, "noSuchKey"}, {"heroInfoHero", 3, "heroInfoHero"},  // an item key asked for as a
                                                                             // text
    };
    for (const Case& c : cases)
        EXPECT_EQ(AllLanguages::Text(c.key, c.index), c.text) << c.key << " " << c.index;

    EXPECT_EQ(AllLanguages::Pick(AllLanguages::menuShop, 4), "TIENDA");
    EXPECT_EQ(AllLanguages::ItemText("otherNameItemBonus", 1, 3), "SCHLÜSSELPAKET");
    EXPECT_EQ(AllLanguages::ItemText("heroInfoHero", 6, 7).rfind("名前：キキ\n", 0), 0u);
    EXPECT_EQ(AllLanguages::ItemText("heroInfoHero", 7, 0), "heroInfoHero[7]");
    EXPECT_EQ(AllLanguages::ItemText("heroInfoHero", -1, 0), "heroInfoHero[-1]");
    EXPECT_EQ(AllLanguages::ItemText("menuPlay", 0, 0), "menuPlay");
    EXPECT_EQ(AllLanguages::Find("menuPlay"), &AllLanguages::menuPlay);
    EXPECT_EQ(AllLanguages::FindItems("heroInfoHero"), &AllLanguages::heroInfoHero);
    EXPECT_EQ(AllLanguages::Find("heroInfoHero"), nullptr);
    EXPECT_EQ(&AllLanguages::FontB(42), &AllLanguages::listFontLangB[english]);
}

TEST_F(AllLanguagesTest, FirstUseLoadsTheTables) {
    ASSERT_FALSE(AllLanguages::IsLoaded());
    EXPECT_EQ(AllLanguages::Pick(AllLanguages::menuPlay, 2), "JOUER");
    EXPECT_TRUE(AllLanguages::IsLoaded());
}

TEST(AllLanguagesLists, NamesCodesAndIndexes) {
    const std::vector<std::string_view> names{"English", "Русский",   "Français",  "Deutsche",
                                              "Español", "Português", "عربى",      "日本語",
                                              "한국어",  "中文",      "Tiếng Việt"};
    const std::vector<std::string_view> codes{"EN", "RU", "FR", "DE", "ES", "PT",
                                              "SA", "JP", "KR", "CN", "VN"};
    EXPECT_EQ(
        std::vector<std::string_view>(AllLanguages::listLanguage.begin(), AllLanguages::listLanguage.end()),
        names);
    EXPECT_EQ(
        std::vector<std::string_view>(AllLanguages::listLangShort.begin(), AllLanguages::listLangShort.end()),
        codes);
    EXPECT_TRUE(std::all_of(AllLanguages::listSupport.begin(), AllLanguages::listSupport.end(),
                            [](bool b) { return b; }));
    for (int i = 0; i < localization::languageCount; ++i) {
        EXPECT_EQ(AllLanguages::IndexOfShort(codes[static_cast<std::size_t>(i)]), i);
    }
    for (const char* other : {"US", "vn", "", "Null", "ENG"})
        EXPECT_EQ(AllLanguages::IndexOfShort(other), -1) << other;
}

// ---- Device language codes -----------------------------------------------------------------------

TEST(CountryCodes, EveryEntryOfTheTable) {
    const std::pair<const char*, const char*> table[] = {
        {"Afrikaans", "ZA"},
        {"Arabic", "SA"},
        {"Basque", "US"},
        {"Belarusian", "BY"},
        {"Bulgarian", "BJ"},
        {"Catalan", "ES"},
        {"Chinese", "CN"},
        {"Chinese (simplified)", "CN"},
        {"Chinese (traditional)", "CN"},
        {"Czech", "HK"},
        {"Danish", "DK"},
        {"Dutch", "BE"},
        {"English", "US"},
        {"Estonian", "EE"},
        {"Faroese", "FU"},
        {"Finnish", "FI"},
        {"French", "FR"},
        {"German", "DE"},
        {"Greek", "JR"},
        {"Hebrew", "IL"},
        {"Hungarian", "HU"},
        {"Icelandic", "IS"},
        {"Indonesian", "ID"},
        {"Italian", "IT"},
        {"Japanese", "JP"},
        {"Korean", "KR"},
        {"Latvian", "LV"},
        {"Lithuanian", "LT"},
        {"Norwegian", "NO"},
        {"Polish", "PL"},
        {"Portuguese", "PT"},
        {"Romanian", "RO"},
        {"Russian", "RU"},
        {"Serbo-Croatian", "SP"},
        {"Slovak", "SK"},
        {"Slovenian", "SI"},
        {"Spanish", "ES"},
        {"Swedish", "SE"},
        {"Thai", "TH"},
        {"Turkish", "TR"},
        {"Ukrainian", "UA"},
        {"Vietnamese", "VN"},
        {"Unknown", "Null"},
    };
    for (const auto& [language, code] : table) EXPECT_EQ(ToCountryCode(language), code) << language;
    EXPECT_EQ(COUTRY_CODES.size(), std::size(table));
    for (const char* other :
         {"", "english", "ENGLISH", " English", "Klingon", "Chinese(simplified)", "SerboCroatian"}) {
        EXPECT_EQ(ToCountryCode(other), "Null") << "\"" << other << "\"";
    }
}

TEST(CountryCodes, EveryLanguageTheDeviceReportsHasAnEntry) {
    for (engine::SystemLanguage language : engine::AllSystemLanguages()) {
        EXPECT_EQ(COUTRY_CODES.count(engine::LanguageName(language)), 1u) << engine::LanguageName(language);
    }
}

// ---- Start-up choice and label width ---------------------------------------------------------------

TEST(StartLanguage, ChoiceAtStartUp) {
    struct Case {
        const char* what;
        int indexLanguage;
        int autoCheckLang;
        const char* device;
        const char* saved;
        int expectedIndex;
        int expectedAutoCheck;
        bool expectedTaken;
    };
    const Case cases[] = {
        {"first start on a Vietnamese device", 0, 1, "Vietnamese", "EN", 10, 0, true},
        {"first start on an Arabic device", 0, 1, "Arabic", "EN", 6, 0, true},
        {"traditional Chinese device", 0, 1, "Chinese (traditional)", "EN", 9, 0, true},
        {"English device gives US: keeps checking", 0, 1, "English", "EN", 0, 1, false},
        {"Greek device gives JR: English", 0, 1, "Greek", "EN", 0, 1, false},
        {"Basque device gives US", 0, 1, "Basque", "EN", 0, 1, false},
        {"English device, Japanese chosen before", 0, 1, "English", "JP", 7, 1, false},
        {"unidentified device", 0, 1, "Unknown", "DE", 3, 1, false},
        {"check done: the saved choice wins", 2, 0, "Vietnamese", "FR", 2, 0, false},
        {"saved code not in the table: English", 5, 0, "Russian", "XX", 0, 0, false},
        {"nothing saved (empty): English", 4, 0, "", "", 0, 0, false},
        {"negative index", -3, 0, "Russian", "EN", 0, 0, false},
    };
    for (const Case& c : cases) {
        const localization::StartLanguage result =
            localization::ChooseStartLanguage(c.indexLanguage, c.autoCheckLang, c.device, c.saved);
        EXPECT_EQ(result.indexLanguage, c.expectedIndex) << c.what;
        EXPECT_EQ(result.autoCheckLang, c.expectedAutoCheck) << c.what;
        EXPECT_EQ(result.takenFromDevice, c.expectedTaken) << c.what;
    }
}

TEST(LabelWidth, GrowsByCharactersNotBytes) {
    const std::pair<const char*, float> cases[] = {
        {"", 100.0f},         {"PLAY", 128.0f},       {"ИГРАТЬ", 142.0f},
        {"设置", 114.0f},     {"Tiếng Việt", 170.0f}, {"\xff\xfe", 114.0f},  // stray bytes count one each
        {"\xe8\xae", 114.0f},  // a cut character: two stray bytes
    };
    for (const auto& [text, width] : cases)
        EXPECT_FLOAT_EQ(localization::AutoScaleWidth(100, 7, text), width) << text;
}

// ---- Broken content ------------------------------------------------------------------------------

// A copy of the real language files in a folder of its own, to break.
class BrokenLanguageFiles : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        root = fs::temp_directory_path() / ("quindle-lang-" + std::to_string(::getpid()) + "-" +
                                            info->test_suite_name() + "-" + info->name());
        fs::remove_all(root);
        fs::create_directories(root / "languages");
        for (int i = 0; i < localization::languageCount; ++i) {
            const std::string name = localization::LanguageFileName(i);
            fs::copy_file(ContentRoot() / "languages" / name, Dir() / name);
        }
        AllLanguages::Unload();
    }
    void TearDown() override {
        AllLanguages::Unload();
        fs::remove_all(root);
    }

    fs::path Dir() const { return root / "languages"; }
    void Write(const std::string& name, const std::string& bytes) const {
        std::ofstream(Dir() / name, std::ios::binary) << bytes;
    }
    nlohmann::json ReadJson(const std::string& name) const {
        return nlohmann::json::parse(std::ifstream(Dir() / name));
    }
    void WriteJson(const std::string& name, const nlohmann::json& value) const { Write(name, value.dump()); }
    static bool Mentions(const LanguageTables& tables, const std::string& text) {
        return std::any_of(tables.problems.begin(), tables.problems.end(),
                           [&](const std::string& p) { return p.find(text) != std::string::npos; });
    }

    fs::path root;
};

TEST_F(BrokenLanguageFiles, ABadFileFallsBackToEnglishForItsLanguageOnly) {
    const std::pair<const char*, std::string> cases[] = {
        {"empty", ""},
        {"cut JSON", "{\"language\": \"RU\", \"texts\": {\"menuPlay\": \"ИГР"},
        {"a list", "[]"},
        {"null", "null"},
        {"not UTF-8", "{\"language\": \"RU\", \"texts\": {\"menuPlay\": \"\xff\xfe\"}}"},
        {"another language's code", "{\"language\": \"FR\", \"texts\": {\"menuPlay\": \"ИГРАТЬ\"}}"},
        {"no code", "{\"texts\": {\"menuPlay\": \"ИГРАТЬ\"}}"},
        {"texts a list", "{\"language\": \"RU\", \"texts\": [\"ИГРАТЬ\"]}"},
        {"a number for a text", "{\"language\": \"RU\", \"texts\": {\"menuPlay\": 5}}"},
        {"an empty text", "{\"language\": \"RU\", \"texts\": {\"menuPlay\": \"\"}}"},
        {"items not a list", "{\"language\": \"RU\", \"texts\": {\"heroInfoHero\": \"Макс\"}}"},
        {"larger than 1 MiB",
         "{\"language\": \"RU\", \"texts\": {\"menuPlay\": \"" + std::string(1100000, 'x') + "\"}}"},
    };
    for (const auto& [what, bytes] : cases) {
        SCOPED_TRACE(what);
        Write("ru.json", bytes);
        const LanguageTables tables = localization::ReadLanguageTables(Dir());
        EXPECT_TRUE(Mentions(tables, "ru.json"));
        EXPECT_FALSE(Mentions(tables, "fr.json"));
        EXPECT_EQ(tables.texts.at("menuPlay")[1], "PLAY");
        EXPECT_EQ(tables.texts.at("menuPlay")[2], "JOUER");
        EXPECT_EQ(tables.itemTexts.at("heroInfoHero")[0][1], tables.itemTexts.at("heroInfoHero")[0][english]);
        EXPECT_EQ(tables.fontA[1].primary.file, tables.fontA[english].primary.file);
    }
}

TEST_F(BrokenLanguageFiles, AMissingFileIsLoggedAndTheGameGoesOn) {
    fs::remove(Dir() / "jp.json");
    engine::LogCapture log;
    EXPECT_FALSE(AllLanguages::Load(root));
    EXPECT_EQ(log.Count("jp.json: missing"), 1) << log.Text();
    EXPECT_EQ(AllLanguages::Text("menuPlay", 7), "PLAY");
    EXPECT_EQ(AllLanguages::Text("menuPlay", 8), "플레이");
    EXPECT_EQ(AllLanguages::FontA(7).primary.file, AllLanguages::FontA(english).primary.file);
}

TEST_F(BrokenLanguageFiles, TranslationsThatLoseMarkupAreReplacedByEnglish) {
    nlohmann::json ru = ReadJson("ru.json");
    ru["texts"]["menuNoteKeys"] = "Нажмите кнопку ниже, чтобы получить бесплатные КЛЮЧИ.";  // tags lost
    ru["texts"]["menuNoteInvite"] =
        "Приглашайте друзей <color=green>(300 монет за друга)</color>.";       // placeholder lost
    ru["texts"]["playWinXTimes"] = "ПОБЕД: 5";                                 // no "?"
    ru["texts"]["playBeginMove"] = "Отличные движения!\n<color=lime>ВПЕРЁД!";  // unclosed tag
    ru["texts"]["menuCompititor"] = "СОПЕРНИКИ (нужен перезапуск)";            // line break lost: kept
    ru["texts"]["heroInfoHero"].erase(6);                                      // six of seven items
    ru["texts"]["menuSecret"] = "?";                                           // unknown key
    WriteJson("ru.json", ru);

    const LanguageTables tables = localization::ReadLanguageTables(Dir());
    const auto& t = tables.texts;
    for (const char* key : {"menuNoteKeys", "menuNoteInvite", "playWinXTimes", "playBeginMove"}) {
        EXPECT_EQ(t.at(key)[1], t.at(key)[english]) << key;
    }
    EXPECT_EQ(t.at("menuCompititor")[1], "СОПЕРНИКИ (нужен перезапуск)");
    EXPECT_EQ(tables.itemTexts.at("heroInfoHero")[5][1].rfind("Имя: Рок-звезда", 0), 0u);
    EXPECT_EQ(tables.itemTexts.at("heroInfoHero")[6][1], tables.itemTexts.at("heroInfoHero")[6][english]);
    EXPECT_EQ(t.at("menuNoteKeys")[2], ReadJson("fr.json")["texts"]["menuNoteKeys"]);

    EXPECT_TRUE(Mentions(tables, "differ from English in 4 texts"));
    EXPECT_TRUE(Mentions(tables, "line breaks differ from English in 1 texts (menuCompititor)"));
    EXPECT_TRUE(Mentions(tables, "heroInfoHero holds 6 items instead of 7"));
    EXPECT_TRUE(Mentions(tables, "unknown keys ignored (menuSecret)"));
}

TEST_F(BrokenLanguageFiles, WithoutEnglishTheKeyNamesStandIn) {
    nlohmann::json en = ReadJson("en.json");
    en["texts"].erase("menuShop");
    en["texts"]["otherNameItemBonus"].erase(4);
    WriteJson("en.json", en);
    LanguageTables tables = localization::ReadLanguageTables(Dir());
    EXPECT_EQ(tables.texts.at("menuShop")[english], "menuShop");
    EXPECT_EQ(tables.texts.at("menuShop")[1], "МАГАЗИН");  // translations stand on their own
    EXPECT_EQ(tables.itemTexts.at("otherNameItemBonus")[4][english], "otherNameItemBonus[4]");
    EXPECT_TRUE(Mentions(tables, "the key names used instead"));

    fs::remove(Dir() / "en.json");
    Write("ru.json", "{");
    tables = localization::ReadLanguageTables(Dir());
    EXPECT_EQ(tables.texts.at("menuPlay")[english], "menuPlay");
    EXPECT_EQ(tables.texts.at("menuPlay")[1], "menuPlay");
    EXPECT_EQ(tables.texts.at("menuPlay")[2], "JOUER");
    EXPECT_TRUE(tables.fontA[english].primary.file.empty());
    EXPECT_TRUE(tables.fontA[1].primary.file.empty());
    EXPECT_FALSE(tables.fontA[2].primary.file.empty());
}

TEST_F(BrokenLanguageFiles, BadFontsFallBackToTheEnglishFont) {
    nlohmann::json kr = ReadJson("kr.json");
    kr["fontA"] = {{"face", 1}};  // no file
    kr["fontB"]["face"] = -1;     // bad face
    WriteJson("kr.json", kr);
    nlohmann::json sa = ReadJson("sa.json");
    sa["fontA"]["fallbacks"].push_back(5);   // a bad fallback is skipped
    sa["fontB"]["file"] = "fonts/none.ttf";  // relative and missing: kept, logged
    WriteJson("sa.json", sa);

    const LanguageTables tables = localization::ReadLanguageTables(Dir());
    EXPECT_EQ(tables.fontA[8].primary.file, tables.fontA[english].primary.file);
    EXPECT_EQ(tables.fontB[8].primary.file, tables.fontB[english].primary.file);
    EXPECT_EQ(tables.fontA[6].fallbacks.size(), 1u);
    EXPECT_EQ(tables.fontB[6].primary.file, (Dir() / "fonts/none.ttf").string());
    EXPECT_TRUE(Mentions(tables, "kr.json: fontA"));
    EXPECT_TRUE(Mentions(tables, "kr.json: fontB"));
    EXPECT_TRUE(Mentions(tables, "sa.json: fontA.fallbacks holds a bad entry"));
    EXPECT_TRUE(Mentions(tables, "not found"));
}

TEST_F(BrokenLanguageFiles, NoContentAtAll) {
    engine::LogCapture log;
    EXPECT_FALSE(AllLanguages::Load(root / "nowhere"));
    EXPECT_EQ(log.Count(": missing"), localization::languageCount);
    EXPECT_EQ(AllLanguages::Text("menuPlay", 3), "menuPlay");
    EXPECT_EQ(AllLanguages::ItemText("heroInfoHero", 2, 9), "heroInfoHero[2]");
    EXPECT_EQ(AllLanguages::Pick(AllLanguages::menuShop, 5), "menuShop");
    EXPECT_TRUE(AllLanguages::FontA(5).primary.file.empty());
}

}  // namespace
