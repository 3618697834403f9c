// The language table: every text the game shows, in eleven languages, with the two fonts of each
// language. Entry i of a key's list is the text in language i (`listLanguage` order); the current
// language is `Modules.indexLanguage`.
//
// The tables come from content/languages/ and are filled once: by `Load` at start-up, or on first
// use of `Pick`, `Text`, `ItemText`, `FontA` or `FontB` (from the content root `FindContentRoot`
// gives). Code that reads a key's list directly (`AllLanguages::menuPlay[i]`) runs after start-up.
// Placeholders are filled at that moment: "{gameName}" with `gameName`, "{coinBonusInvite}" with the
// invitation reward passed to `Load`.
#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "game/localization/language_data.h"
#include "game/localization/text_keys.h"

class AllLanguages {
public:
    using Texts = localization::LanguageTexts;

    /// The invitation reward per friend that the invitation note shows when none is given.
    static constexpr int defaultCoinBonusInvite = 300;

    static inline const std::string gameName = "Quindle";
    static constexpr const std::array<std::string_view, localization::languageCount>& listLanguage =
        localization::languageNames;
    static constexpr const std::array<std::string_view, localization::languageCount>& listLangShort =
        localization::languageShortCodes;
    static constexpr const std::array<bool, localization::languageCount>& listSupport =
        localization::languageSupported;
    /// Per language: the font for titles, buttons and short captions (A) and for body texts (B).
    static inline std::array<localization::LanguageFont, localization::languageCount> listFontLangA{};
    static inline std::array<localization::LanguageFont, localization::languageCount> listFontLangB{};

#define QUINDLE_DECLARE_TEXT_KEY(key) static inline Texts key{};
    QUINDLE_TEXT_KEYS(QUINDLE_DECLARE_TEXT_KEY)
#undef QUINDLE_DECLARE_TEXT_KEY
    // Item keys: one list of eleven texts per item.
#define QUINDLE_DECLARE_ITEM_TEXT_KEY(key, count) static inline std::vector<Texts> key{};
    QUINDLE_ITEM_TEXT_KEYS(QUINDLE_DECLARE_ITEM_TEXT_KEY)
#undef QUINDLE_DECLARE_ITEM_TEXT_KEY

    /// Fills the tables from `contentRoot`/languages/. Every fault is logged and falls back (English,
    /// or the key's name when English is missing too); returns false when anything fell back.
    static bool Load(const std::filesystem::path& contentRoot, int coinBonusInvite = defaultCoinBonusInvite);
    /// Loads from `FindContentRoot()` unless the tables are already filled.
    static void EnsureLoaded(int coinBonusInvite = defaultCoinBonusInvite);
    static bool IsLoaded();
    /// Empties the tables again (tests).
    static void Unload();

    /// Entry `indexLanguage` of a key's list; an index outside the table gives English.
    static const std::string& Pick(const Texts& texts, int indexLanguage);
    /// The text of `key` in language `indexLanguage`; the key's own name for an unknown key.
    static std::string Text(std::string_view key, int indexLanguage);
    /// The text of item `item` of an item key; the key's name for an unknown key or item.
    static std::string ItemText(std::string_view key, int item, int indexLanguage);
    /// The list of a text key or an item key; null when there is no such key.
    static const Texts* Find(std::string_view key);
    static const std::vector<Texts>* FindItems(std::string_view key);

    static const localization::LanguageFont& FontA(int indexLanguage);
    static const localization::LanguageFont& FontB(int indexLanguage);

    /// The index of a short code in `listLangShort` ("VN" -> 10); -1 for any other text.
    static int IndexOfShort(std::string_view code);
    /// `indexLanguage` when it is inside the table, else 0 (English).
    static int SafeIndex(int indexLanguage);

private:
    static inline bool loaded = false;
};

namespace localization {

/// The content folder: $QUINDLE_CONTENT_DIR when set, else the source tree's content/ when it is
/// there, else "content" in the working folder.
std::filesystem::path FindContentRoot();

}  // namespace localization
