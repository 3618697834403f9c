// The system language: names, locale codes, and the environment variables that carry them.
#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/device/device.h"

namespace engine {
namespace {

// A row serves lookups both ways: LanguageName goes from value to text, FromName from text to
// value.
struct LanguageEntry {
    SystemLanguage language;
    std::string_view name;
};

// Both lookups stop at the first match, so names must stay distinct once reduced to lower-case
// letters. The row order is also the order AllSystemLanguages returns. Unknown has a row too, so
// the text "Unknown" parses as a real answer rather than a failure.
constexpr std::array kLanguages = {
    LanguageEntry{SystemLanguage::Afrikaans, "Afrikaans"},
    LanguageEntry{SystemLanguage::Arabic, "Arabic"},
    LanguageEntry{SystemLanguage::Basque, "Basque"},
    LanguageEntry{SystemLanguage::Belarusian, "Belarusian"},
    LanguageEntry{SystemLanguage::Bulgarian, "Bulgarian"},
    LanguageEntry{SystemLanguage::Catalan, "Catalan"},
    LanguageEntry{SystemLanguage::Chinese, "Chinese"},
    LanguageEntry{SystemLanguage::ChineseSimplified, "Chinese (simplified)"},
    LanguageEntry{SystemLanguage::ChineseTraditional, "Chinese (traditional)"},
    LanguageEntry{SystemLanguage::Czech, "Czech"},
    LanguageEntry{SystemLanguage::Danish, "Danish"},
    LanguageEntry{SystemLanguage::Dutch, "Dutch"},
    LanguageEntry{SystemLanguage::English, "English"},
    LanguageEntry{SystemLanguage::Estonian, "Estonian"},
    LanguageEntry{SystemLanguage::Faroese, "Faroese"},
    LanguageEntry{SystemLanguage::Finnish, "Finnish"},
    LanguageEntry{SystemLanguage::French, "French"},
    LanguageEntry{SystemLanguage::German, "German"},
    LanguageEntry{SystemLanguage::Greek, "Greek"},
    LanguageEntry{SystemLanguage::Hebrew, "Hebrew"},
    LanguageEntry{SystemLanguage::Hungarian, "Hungarian"},
    LanguageEntry{SystemLanguage::Icelandic, "Icelandic"},
    LanguageEntry{SystemLanguage::Indonesian, "Indonesian"},
    LanguageEntry{SystemLanguage::Italian, "Italian"},
    LanguageEntry{SystemLanguage::Japanese, "Japanese"},
    LanguageEntry{SystemLanguage::Korean, "Korean"},
    LanguageEntry{SystemLanguage::Latvian, "Latvian"},
    LanguageEntry{SystemLanguage::Lithuanian, "Lithuanian"},
    LanguageEntry{SystemLanguage::Norwegian, "Norwegian"},
    LanguageEntry{SystemLanguage::Polish, "Polish"},
    LanguageEntry{SystemLanguage::Portuguese, "Portuguese"},
    LanguageEntry{SystemLanguage::Romanian, "Romanian"},
    LanguageEntry{SystemLanguage::Russian, "Russian"},
    LanguageEntry{SystemLanguage::SerboCroatian, "Serbo-Croatian"},
    LanguageEntry{SystemLanguage::Slovak, "Slovak"},
    LanguageEntry{SystemLanguage::Slovenian, "Slovenian"},
    LanguageEntry{SystemLanguage::Spanish, "Spanish"},
    LanguageEntry{SystemLanguage::Swedish, "Swedish"},
    LanguageEntry{SystemLanguage::Thai, "Thai"},
    LanguageEntry{SystemLanguage::Turkish, "Turkish"},
    LanguageEntry{SystemLanguage::Ukrainian, "Ukrainian"},
    LanguageEntry{SystemLanguage::Vietnamese, "Vietnamese"},
    LanguageEntry{SystemLanguage::Unknown, "Unknown"},
};

// ISO 639 codes (with the old ones still seen in locales: iw, in, mo) of each language.
struct CodeEntry {
    // Must be lower case and at most three letters: FromLocale lowers its input before comparing,
    // and hands longer words to FromName without looking here.
    std::string_view code;
    SystemLanguage language;
};

// Several codes may share a language, but a code may appear once, since the first match wins.
// Chinese has a single row because its script or territory picks the variant later, in FromLocale.
constexpr std::array kCodes = {
    CodeEntry{"af", SystemLanguage::Afrikaans},     CodeEntry{"ar", SystemLanguage::Arabic},
    CodeEntry{"eu", SystemLanguage::Basque},        CodeEntry{"be", SystemLanguage::Belarusian},
    CodeEntry{"bg", SystemLanguage::Bulgarian},     CodeEntry{"ca", SystemLanguage::Catalan},
    CodeEntry{"zh", SystemLanguage::Chinese},       CodeEntry{"cs", SystemLanguage::Czech},
    CodeEntry{"da", SystemLanguage::Danish},        CodeEntry{"nl", SystemLanguage::Dutch},
    CodeEntry{"en", SystemLanguage::English},       CodeEntry{"et", SystemLanguage::Estonian},
    CodeEntry{"fo", SystemLanguage::Faroese},       CodeEntry{"fi", SystemLanguage::Finnish},
    CodeEntry{"fr", SystemLanguage::French},        CodeEntry{"de", SystemLanguage::German},
    CodeEntry{"el", SystemLanguage::Greek},         CodeEntry{"he", SystemLanguage::Hebrew},
    CodeEntry{"iw", SystemLanguage::Hebrew},        CodeEntry{"hu", SystemLanguage::Hungarian},
    CodeEntry{"is", SystemLanguage::Icelandic},     CodeEntry{"id", SystemLanguage::Indonesian},
    CodeEntry{"in", SystemLanguage::Indonesian},    CodeEntry{"it", SystemLanguage::Italian},
    CodeEntry{"ja", SystemLanguage::Japanese},      CodeEntry{"ko", SystemLanguage::Korean},
    CodeEntry{"lv", SystemLanguage::Latvian},       CodeEntry{"lt", SystemLanguage::Lithuanian},
    CodeEntry{"nb", SystemLanguage::Norwegian},     CodeEntry{"nn", SystemLanguage::Norwegian},
    CodeEntry{"no", SystemLanguage::Norwegian},     CodeEntry{"pl", SystemLanguage::Polish},
    CodeEntry{"pt", SystemLanguage::Portuguese},    CodeEntry{"ro", SystemLanguage::Romanian},
    CodeEntry{"mo", SystemLanguage::Romanian},      CodeEntry{"ru", SystemLanguage::Russian},
    CodeEntry{"sh", SystemLanguage::SerboCroatian}, CodeEntry{"sr", SystemLanguage::SerboCroatian},
    CodeEntry{"hr", SystemLanguage::SerboCroatian}, CodeEntry{"bs", SystemLanguage::SerboCroatian},
    CodeEntry{"sk", SystemLanguage::Slovak},        CodeEntry{"sl", SystemLanguage::Slovenian},
    CodeEntry{"es", SystemLanguage::Spanish},       CodeEntry{"sv", SystemLanguage::Swedish},
    CodeEntry{"th", SystemLanguage::Thai},          CodeEntry{"tr", SystemLanguage::Turkish},
    CodeEntry{"uk", SystemLanguage::Ukrainian},     CodeEntry{"vi", SystemLanguage::Vietnamese},
};

// The cast to unsigned char matters: std::tolower is undefined for negative values, which bytes
// above 0x7f become where char is signed.
std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Letters only, in lower case: "Chinese (simplified)" -> "chinesesimplified".
std::string LettersOnly(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (std::isalpha(static_cast<unsigned char>(c)))
            out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

// Reduces both sides to bare letters, so "serbo croatian" and "Serbo-Croatian" are equal. The
// whole name must match; "Chin" finds nothing.
std::optional<SystemLanguage> FromName(std::string_view text) {
    const std::string wanted = LettersOnly(text);
    // Text without letters, such as "123", reduces to nothing and is rejected here.
    if (wanted.empty()) return std::nullopt;
    for (const LanguageEntry& entry : kLanguages) {
        if (LettersOnly(entry.name) == wanted) return entry.language;
    }
    return std::nullopt;
}

// The result is a view into the caller's text, so it must not outlive it. Text that is all white
// space becomes empty.
std::string_view Trim(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return text;
}

// The language of a locale, or nothing when it names none we know. "C" and "POSIX" give Unknown.
std::optional<SystemLanguage> FromLocale(std::string_view locale) {
    locale = Trim(locale);
    // language[_territory][.codeset][@modifier], or a tag like "zh-Hant-TW".
    locale = locale.substr(0, locale.find_first_of(".@"));
    // Reached for blank input and for text that is all suffix, such as ".UTF-8".
    if (locale.empty()) return std::nullopt;
    const std::string lowered = Lower(locale);
    // "C.UTF-8" has already been cut to "c" here. Returning Unknown rather than nullopt tells
    // ParseLanguageSetting that the value was understood but carries no language.
    if (lowered == "c" || lowered == "posix") return SystemLanguage::Unknown;

    std::vector<std::string> parts;
    std::size_t start = 0;
    // Splits "zh-hant-tw" into "zh", "hant" and "tw". The min turns "no separator found" into the
    // end of the text, so start then becomes size + 1 and the loop ends. At least one part is
    // pushed, which makes parts.front() valid below.
    while (start <= lowered.size()) {
        const std::size_t end = std::min(lowered.find_first_of("_-", start), lowered.size());
        parts.push_back(lowered.substr(start, end - start));
        start = end + 1;
    }
    const std::string& code = parts.front();
    if (code.size() > 3) {
        // Some systems name the language in full ("English_United States").
        return FromName(code);
    }
    for (const CodeEntry& entry : kCodes) {
        if (entry.code != code) continue;
        // Other languages ignore the remaining parts, so "pt_BR" and "pt_PT" both give Portuguese.
        if (entry.language != SystemLanguage::Chinese) return entry.language;
        // The first part that decides wins: "zh-Hant-CN" is Traditional because "hant" comes
        // before "cn". "zh_TW" is Traditional by territory, and plain "zh" falls through to
        // Chinese. Here "mo" is a territory, unrelated to the "mo" language code in kCodes.
        for (std::size_t i = 1; i < parts.size(); ++i) {
            const std::string& part = parts[i];
            if (part == "hans" || part == "cn" || part == "sg" || part == "my")
                return SystemLanguage::ChineseSimplified;
            if (part == "hant" || part == "tw" || part == "hk" || part == "mo")
                return SystemLanguage::ChineseTraditional;
        }
        return SystemLanguage::Chinese;
    }
    return std::nullopt;
}

}  // namespace

// The list is built on the first call, with initialization that is safe across threads, and the
// reference stays valid for later callers. It includes Unknown, as the last element.
const std::vector<SystemLanguage>& AllSystemLanguages() {
    static const std::vector<SystemLanguage> all = [] {
        std::vector<SystemLanguage> list;
        for (const LanguageEntry& entry : kLanguages) list.push_back(entry.language);
        return list;
    }();
    return all;
}

std::string_view LanguageName(SystemLanguage language) {
    for (const LanguageEntry& entry : kLanguages) {
        if (entry.language == language) return entry.name;
    }
    // Covers enum values that have no row in the table.
    return "Unknown";
}

// Merges two cases that FromLocale keeps apart: an unrecognized locale and "C" or "POSIX" both
// come back as Unknown.
SystemLanguage LanguageFromLocale(std::string_view locale) {
    return FromLocale(locale).value_or(SystemLanguage::Unknown);
}

// The arguments are in order of precedence, and the first one that is not blank decides, even if
// it is not recognized: lcAll "xx" with lang "fr_FR" gives Unknown, not French. Taking the values
// as parameters keeps the rule independent of the process environment.
SystemLanguage LanguageFromVariables(std::string_view language, std::string_view lcAll,
                                     std::string_view lcMessages, std::string_view lang) {
    // LANGUAGE is a priority list ("vi:en_US"); its first entry stands for it.
    std::string_view firstOfList;
    // Skips blank entries, so ":vi:en_US" yields "vi". If all entries are blank, firstOfList stays
    // empty and the next variable gets its turn.
    for (std::size_t start = 0; start <= language.size();) {
        const std::size_t end = std::min(language.find(':', start), language.size());
        const std::string_view entry = Trim(language.substr(start, end - start));
        if (!entry.empty()) {
            firstOfList = entry;
            break;
        }
        start = end + 1;
    }
    for (std::string_view value : {firstOfList, Trim(lcAll), Trim(lcMessages), Trim(lang)}) {
        if (!value.empty()) return LanguageFromLocale(value);
    }
    return SystemLanguage::Unknown;
}

SystemLanguage LanguageFromEnvironment() {
    auto get = [](const char* name) -> std::string_view {
        const char* value = std::getenv(name);
        // An unset variable gives a null pointer, from which a string_view must not be built. The
        // empty view makes LanguageFromVariables pass over it, just like a variable set to
        // nothing.
        return value != nullptr ? std::string_view(value) : std::string_view();
    };
    return LanguageFromVariables(get("LANGUAGE"), get("LC_ALL"), get("LC_MESSAGES"), get("LANG"));
}

// Accepts a display name or a locale code. Blank or unrecognized text gives nullopt, while
// "Unknown" and "C" give the value Unknown, so callers can tell a bad setting from an explicit
// one.
std::optional<SystemLanguage> ParseLanguageSetting(std::string_view text) {
    text = Trim(text);
    if (text.empty()) return std::nullopt;
    // Names go first because FromLocale splits at hyphens: it would look up "Serbo-Croatian" as
    // "serbo" and fail. Codes are not lost, since "en" matches no full name and moves on to
    // FromLocale.
    if (std::optional<SystemLanguage> byName = FromName(text)) return byName;
    return FromLocale(text);
}

}  // namespace engine
