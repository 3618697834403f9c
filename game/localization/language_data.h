// Reading the language files of content/languages/ into tables of texts and fonts.
//
// One file per language, named after the language's short code in lower case ("en.json", "ru.json",
// ..., "vn.json"); content/languages/README.md describes the format. Reading never throws and never
// fails as a whole: every fault is reported as one problem line, and the faulty part falls back to
// English (or, when English itself is missing, to the key's name).
#pragma once

#include <array>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace localization {

inline constexpr int languageCount = 11;

/// The languages' own names, in table order.
inline constexpr std::array<std::string_view, languageCount> languageNames{
    "English", "Русский", "Français", "Deutsche", "Español",   "Português",
    "عربى",    "日本語",  "한국어",   "中文",     "Tiếng Việt"};
/// The languages' short codes, in table order (what the saved data stores).
inline constexpr std::array<std::string_view, languageCount> languageShortCodes{
    "EN", "RU", "FR", "DE", "ES", "PT", "SA", "JP", "KR", "CN", "VN"};
/// Whether each language may be chosen.
inline constexpr std::array<bool, languageCount> languageSupported{true, true, true, true, true, true,
                                                                   true, true, true, true, true};

/// One text per language, in table order.
using LanguageTexts = std::array<std::string, languageCount>;

/// A face of a font file (a .ttc collection holds several faces).
struct FontFace {
    std::string file;  ///< absolute path
    int face = 0;      ///< face index inside the file
};

/// The font of one language for one use: the face to draw with and the faces to take glyphs from
/// when it lacks them (the Arabic faces have no Latin letters).
struct LanguageFont {
    FontFace primary;
    std::vector<FontFace> fallbacks;
};

/// Everything the language files hold. `texts` has every text key and `itemTexts` every item key
/// with its full number of items, whatever the files held.
struct LanguageTables {
    std::map<std::string, LanguageTexts, std::less<>> texts;
    std::map<std::string, std::vector<LanguageTexts>, std::less<>> itemTexts;
    std::array<LanguageFont, languageCount> fontA;  ///< titles, buttons and short captions
    std::array<LanguageFont, languageCount> fontB;  ///< longer body texts
    std::vector<std::string> problems;              ///< one line per fault found; empty when all is well
};

/// "en.json" for index 0, ..., "vn.json" for index 10.
std::string LanguageFileName(int indexLanguage);

/// Reads the eleven language files in `languagesDir`. Texts keep their placeholders ("{gameName}").
LanguageTables ReadLanguageTables(const std::filesystem::path& languagesDir);

/// What a translation must keep of the English text: its colour tags in order, its placeholders
/// (sorted) and its number of line breaks.
struct TextMarkup {
    std::vector<std::string> colorTags;
    std::vector<std::string> placeholders;
    int lineBreaks = 0;
};
TextMarkup MarkupOf(std::string_view text);

/// `text` with "{gameName}" and "{coinBonusInvite}" replaced; other braces are left alone.
std::string FillPlaceholders(std::string_view text, std::string_view gameName, int coinBonusInvite);

/// Writes one warning line of the language module to the platform log ("localization: ...").
void LogProblem(std::string_view line);

}  // namespace localization
