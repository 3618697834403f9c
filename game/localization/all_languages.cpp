#include "game/localization/all_languages.h"

#include <algorithm>
#include <cstdlib>
#include <set>
#include <system_error>

namespace {

using localization::LanguageTexts;

struct TextField {
    std::string_view name;
    LanguageTexts* texts;
};
struct ItemField {
    std::string_view name;
    std::vector<LanguageTexts>* items;
};

// Turns the key list into table entries, with #key giving the name and the same word the member. A
// key added to the list is thus loaded, found and unloaded with no change here.
#define QUINDLE_TEXT_FIELD(key) TextField{#key, &AllLanguages::key},
const std::array textFields{QUINDLE_TEXT_KEYS(QUINDLE_TEXT_FIELD)};
#undef QUINDLE_TEXT_FIELD
#define QUINDLE_ITEM_FIELD(key, count) ItemField{#key, &AllLanguages::key},
const std::array itemFields{QUINDLE_ITEM_TEXT_KEYS(QUINDLE_ITEM_FIELD)};
#undef QUINDLE_ITEM_FIELD

// Logs a bad look-up once per key, so that a caption asked for every time a page opens does not
// fill the log.
void LogBadLookupOnce(std::string_view key, std::string_view what) {
    static std::set<std::string, std::less<>> logged;
    if (logged.insert(std::string(key)).second) {
        localization::LogProblem(std::string(what) + " \"" + std::string(key) +
                                 "\"; its name is shown instead");
    }
}

LanguageTexts Filled(const LanguageTexts& raw, int coinBonusInvite) {
    LanguageTexts out;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        out[i] = localization::FillPlaceholders(raw[i], AllLanguages::gameName, coinBonusInvite);
    }
    return out;
}

}  // namespace

bool AllLanguages::Load(const std::filesystem::path& contentRoot, int coinBonusInvite) {
    const localization::LanguageTables tables = localization::ReadLanguageTables(contentRoot / "languages");
    for (const std::string& problem : tables.problems) localization::LogProblem(problem);

    for (const TextField& field : textFields) {
        const auto found = tables.texts.find(field.name);
        *field.texts = found != tables.texts.end() ? Filled(found->second, coinBonusInvite) : LanguageTexts{};
    }
    for (const ItemField& field : itemFields) {
        field.items->clear();
        const auto found = tables.itemTexts.find(field.name);
        if (found == tables.itemTexts.end()) continue;
        for (const LanguageTexts& item : found->second) field.items->push_back(Filled(item, coinBonusInvite));
    }
    listFontLangA = tables.fontA;
    listFontLangB = tables.fontB;
    loaded = true;
    return tables.problems.empty();
}

void AllLanguages::EnsureLoaded(int coinBonusInvite) {
    if (!loaded) Load(localization::FindContentRoot(), coinBonusInvite);
}

bool AllLanguages::IsLoaded() {
    return loaded;
}

void AllLanguages::Unload() {
    for (const TextField& field : textFields) *field.texts = LanguageTexts{};
    for (const ItemField& field : itemFields) field.items->clear();
    listFontLangA = {};
    listFontLangB = {};
    loaded = false;
}

const std::string& AllLanguages::Pick(const Texts& texts, int indexLanguage) {
    EnsureLoaded();
    return texts[static_cast<std::size_t>(SafeIndex(indexLanguage))];
}

const AllLanguages::Texts* AllLanguages::Find(std::string_view key) {
    const auto field =
        std::find_if(textFields.begin(), textFields.end(), [&](const TextField& f) { return f.name == key; });
    return field != textFields.end() ? field->texts : nullptr;
}

const std::vector<AllLanguages::Texts>* AllLanguages::FindItems(std::string_view key) {
    const auto field =
        std::find_if(itemFields.begin(), itemFields.end(), [&](const ItemField& f) { return f.name == key; });
    return field != itemFields.end() ? field->items : nullptr;
}

std::string AllLanguages::Text(std::string_view key, int indexLanguage) {
    EnsureLoaded();
    if (const Texts* texts = Find(key)) return Pick(*texts, indexLanguage);
    LogBadLookupOnce(key, FindItems(key) ? "text asked for item key" : "no text key");
    return std::string(key);
}

std::string AllLanguages::ItemText(std::string_view key, int item, int indexLanguage) {
    EnsureLoaded();
    const std::vector<Texts>* items = FindItems(key);
    if (!items) {
        LogBadLookupOnce(key, "no item key");
        return std::string(key);
    }
    if (item < 0 || static_cast<std::size_t>(item) >= items->size()) {
        const std::string name = std::string(key) + "[" + std::to_string(item) + "]";
        LogBadLookupOnce(name, "no such item");
        return name;
    }
    return Pick((*items)[static_cast<std::size_t>(item)], indexLanguage);
}

const localization::LanguageFont& AllLanguages::FontA(int indexLanguage) {
    EnsureLoaded();
    return listFontLangA[static_cast<std::size_t>(SafeIndex(indexLanguage))];
}

const localization::LanguageFont& AllLanguages::FontB(int indexLanguage) {
    EnsureLoaded();
    return listFontLangB[static_cast<std::size_t>(SafeIndex(indexLanguage))];
}

int AllLanguages::IndexOfShort(std::string_view code) {
    const auto found = std::find(listLangShort.begin(), listLangShort.end(), code);
    return found != listLangShort.end() ? static_cast<int>(found - listLangShort.begin()) : -1;
}

int AllLanguages::SafeIndex(int indexLanguage) {
    return indexLanguage >= 0 && indexLanguage < localization::languageCount ? indexLanguage : 0;
}

namespace localization {

std::filesystem::path FindContentRoot() {
    std::error_code error;
    if (const char* fromEnvironment = std::getenv("QUINDLE_CONTENT_DIR");
        fromEnvironment && *fromEnvironment) {
        return fromEnvironment;
    }
#ifdef QUINDLE_DEFAULT_CONTENT_DIR
    const std::filesystem::path sourceTree = QUINDLE_DEFAULT_CONTENT_DIR;
    if (std::filesystem::is_directory(sourceTree / "languages", error)) return sourceTree;
#endif
    return "content";
}

}  // namespace localization
