#include "game/localization/language_data.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <system_error>
#include <utility>

#include "game/localization/text_keys.h"
#include "platform/data/data.h"
#include "platform/log/log.h"

namespace localization {
namespace {

using engine::data::Document;
using engine::data::Value;

constexpr std::uintmax_t maxFileBytes = 1u << 20;  // a language file is about 10 KB
constexpr int indexEnglish = 0;
// The one key whose "?" is replaced by a number when shown.
constexpr std::string_view numberMarkKey = "playWinXTimes";
// How many key names one problem line lists before it stops.
constexpr std::size_t maxNamesPerLine = 8;

std::string JoinNames(const std::vector<std::string>& names) {
    std::string out;
    for (std::size_t i = 0; i < names.size() && i < maxNamesPerLine; ++i) {
        if (i > 0) out += ", ";
        out += names[i];
    }
    if (names.size() > maxNamesPerLine) out += ", ...";
    return out;
}

std::string ItemName(std::string_view key, std::size_t item) {
    return std::string(key) + "[" + std::to_string(item) + "]";
}

// A face object {"file": "...", "face": 0}; relative files are taken from the language folder.
std::optional<FontFace> ReadFace(const Value& value, const std::filesystem::path& dir) {
    if (!value.IsObject()) return std::nullopt;
    const std::optional<std::string> file = value["file"].As<std::string>(false);
    if (!file || file->empty()) return std::nullopt;
    FontFace face;
    std::filesystem::path path = *file;
    face.file = (path.is_absolute() ? path : dir / path).string();
    if (value.Has("face")) {
        const std::optional<int> index = value["face"].As<int>();
        if (!index || *index < 0 || *index > 255) return std::nullopt;
        face.face = *index;
    }
    return face;
}

std::optional<LanguageFont> ReadFont(const Value& root, std::string_view name,
                                     const std::filesystem::path& dir, const std::string& fileName,
                                     std::vector<std::string>& problems) {
    const Value value = root[name];
    const std::string where = fileName + ": " + std::string(name);
    if (!value.exists()) {
        problems.push_back(where + " missing; the English font is used");
        return std::nullopt;
    }
    const std::optional<FontFace> primary = ReadFace(value, dir);
    if (!primary) {
        problems.push_back(where +
                           " needs a \"file\" and a face index from 0 to 255; the English font is used");
        return std::nullopt;
    }
    LanguageFont font{*primary, {}};
    if (const Value fallbacks = value["fallbacks"]; fallbacks.exists()) {
        if (!fallbacks.IsArray()) {
            problems.push_back(where + ".fallbacks is not a list; ignored");
        } else {
            for (std::size_t i = 0; i < fallbacks.size(); ++i) {
                if (std::optional<FontFace> face = ReadFace(fallbacks[i], dir)) {
                    font.fallbacks.push_back(std::move(*face));
                } else {
                    problems.push_back(where + ".fallbacks holds a bad entry; it is skipped");
                }
            }
        }
    }
    std::error_code error;
    if (!std::filesystem::is_regular_file(font.primary.file, error)) {
        problems.push_back(where + ": font file " + font.primary.file + " not found");
    }
    return font;
}

// The text of `value` when it is a text that is not empty.
std::optional<std::string> NonEmptyString(const Value& value) {
    if (!value.IsString()) return std::nullopt;
    std::optional<std::string> text = value.As<std::string>();
    if (text && text->empty()) return std::nullopt;
    return text;
}

// One language file as read: the texts found (missing ones empty) and its fonts.
struct LanguageFile {
    std::map<std::string, std::string, std::less<>> texts;
    std::map<std::string, std::vector<std::string>, std::less<>> itemTexts;
    std::optional<LanguageFont> fontA;
    std::optional<LanguageFont> fontB;
};

LanguageFile ReadLanguageFile(const std::filesystem::path& dir, int index,
                              std::vector<std::string>& problems) {
    LanguageFile result;
    const std::filesystem::path path = dir / LanguageFileName(index);
    const std::string fileName = path.string();
    engine::data::Limits limits;
    limits.maxBytes = maxFileBytes;
    const Document doc = Document::Load(path, fileName, limits);
    if (!doc.parsed()) {
        for (const engine::data::Problem& problem : doc.problems())
            problems.push_back(problem.Text() + "; English used for this language");
        return result;
    }
    const Value root = doc.root();
    if (!root.IsObject()) {
        problems.push_back(fileName + ": expected an object, found " + root.Describe() +
                           "; English used for this language");
        return result;
    }
    const std::string_view code = languageShortCodes[static_cast<std::size_t>(index)];
    if (root["language"].As<std::string>(false) != std::string(code)) {
        problems.push_back(fileName + ": \"language\" is not \"" + std::string(code) +
                           "\"; English used for this language");
        return result;
    }

    result.fontA = ReadFont(root, "fontA", dir, fileName, problems);
    result.fontB = ReadFont(root, "fontB", dir, fileName, problems);

    const Value texts = root["texts"];
    if (!texts.IsObject()) {
        problems.push_back(fileName + ": \"texts\" is not an object; English used for this language");
        return result;
    }

    std::vector<std::string> missing;
    for (std::string_view key : textKeys) {
        if (const std::optional<std::string> text = NonEmptyString(texts[key])) {
            result.texts.emplace(std::string(key), *text);
        } else {
            missing.emplace_back(key);
        }
    }
    for (const ItemTextKey& key : itemTextKeys) {
        std::vector<std::string> items(static_cast<std::size_t>(key.count));
        const Value value = texts[key.name];
        if (!value.IsArray()) {
            missing.emplace_back(key.name);
        } else {
            if (value.size() != items.size()) {
                problems.push_back(fileName + ": " + std::string(key.name) + " holds " +
                                   std::to_string(value.size()) + " items instead of " +
                                   std::to_string(key.count));
            }
            for (std::size_t i = 0; i < items.size(); ++i) {
                if (const std::optional<std::string> text = NonEmptyString(value[i])) {
                    items[i] = *text;
                } else {
                    missing.push_back(ItemName(key.name, i));
                }
            }
        }
        result.itemTexts.emplace(std::string(key.name), std::move(items));
    }
    if (!missing.empty()) {
        problems.push_back(fileName + ": " + std::to_string(missing.size()) + " texts missing or empty (" +
                           JoinNames(missing) + "); " +
                           (index == indexEnglish ? "the key names" : "English") + " used instead");
    }

    std::vector<std::string> unknown;
    for (const std::string& key : texts.Keys()) {
        const bool known = std::find(textKeys.begin(), textKeys.end(), key) != textKeys.end() ||
                           std::any_of(itemTextKeys.begin(), itemTextKeys.end(),
                                       [&name = key](const ItemTextKey& k) { return k.name == name; });
        if (!known) unknown.push_back(key);
    }
    if (!unknown.empty()) {
        problems.push_back(fileName + ": unknown keys ignored (" + JoinNames(unknown) + ")");
    }
    return result;
}

// Puts `text` (of language `index`) into `slot`, checked against `english`. A translation that lost or
// changed a colour tag or a placeholder, or the "?" of the number key, would show broken: English is
// used instead. A different number of line breaks only wraps differently: it is reported and kept.
void PlaceText(std::string& slot, const std::string& text, const std::string& english, bool englishFromFile,
               std::string_view key, std::string_view name, int index, std::vector<std::string>& replaced,
               std::vector<std::string>& lineBreakDiffs) {
    if (text.empty()) {
        slot = english;
        return;
    }
    if (index == indexEnglish || !englishFromFile) {
        slot = text;
        return;
    }
    const TextMarkup markup = MarkupOf(text);
    const TextMarkup englishMarkup = MarkupOf(english);
    bool keeps =
        markup.colorTags == englishMarkup.colorTags && markup.placeholders == englishMarkup.placeholders;
    if (key == numberMarkKey) keeps = keeps && std::count(text.begin(), text.end(), '?') == 1;
    if (!keeps) {
        replaced.emplace_back(name);
        slot = english;
        return;
    }
    if (markup.lineBreaks != englishMarkup.lineBreaks) lineBreakDiffs.emplace_back(name);
    slot = text;
}

}  // namespace

std::string LanguageFileName(int indexLanguage) {
    if (indexLanguage < 0 || indexLanguage >= languageCount) indexLanguage = indexEnglish;
    std::string name(languageShortCodes[static_cast<std::size_t>(indexLanguage)]);
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return name + ".json";
}

LanguageTables ReadLanguageTables(const std::filesystem::path& languagesDir) {
    LanguageTables tables;
    std::array<LanguageFile, languageCount> files;
    for (int i = 0; i < languageCount; ++i)
        files[static_cast<std::size_t>(i)] = ReadLanguageFile(languagesDir, i, tables.problems);

    const LanguageFile& english = files[indexEnglish];
    for (int i = 0; i < languageCount; ++i) {
        const LanguageFile& file = files[static_cast<std::size_t>(i)];
        const std::string fileName = (languagesDir / LanguageFileName(i)).string();
        std::vector<std::string> replaced;
        std::vector<std::string> lineBreakDiffs;

        for (std::string_view key : textKeys) {
            const auto englishText = english.texts.find(key);
            const bool englishFromFile = englishText != english.texts.end();
            const std::string englishValue = englishFromFile ? englishText->second : std::string(key);
            const auto own = file.texts.find(key);
            const std::string text = own != file.texts.end() ? own->second : std::string();
            LanguageTexts& slots = tables.texts[std::string(key)];
            PlaceText(slots[static_cast<std::size_t>(i)], text, englishValue, englishFromFile, key, key, i,
                      replaced, lineBreakDiffs);
        }
        for (const ItemTextKey& key : itemTextKeys) {
            std::vector<LanguageTexts>& items = tables.itemTexts[std::string(key.name)];
            items.resize(static_cast<std::size_t>(key.count));
            const auto englishItems = english.itemTexts.find(key.name);
            const auto ownItems = file.itemTexts.find(key.name);
            for (std::size_t item = 0; item < items.size(); ++item) {
                const std::string name = ItemName(key.name, item);
                const bool englishFromFile =
                    englishItems != english.itemTexts.end() && !englishItems->second[item].empty();
                const std::string englishValue = englishFromFile ? englishItems->second[item] : name;
                const std::string text =
                    ownItems != file.itemTexts.end() ? ownItems->second[item] : std::string();
                PlaceText(items[item][static_cast<std::size_t>(i)], text, englishValue, englishFromFile,
                          key.name, name, i, replaced, lineBreakDiffs);
            }
        }
        if (!replaced.empty()) {
            tables.problems.push_back(fileName +
                                      ": colour tags, placeholders or \"?\" differ from English in " +
                                      std::to_string(replaced.size()) + " texts (" + JoinNames(replaced) +
                                      "); English used instead");
        }
        if (!lineBreakDiffs.empty()) {
            tables.problems.push_back(fileName + ": line breaks differ from English in " +
                                      std::to_string(lineBreakDiffs.size()) + " texts (" +
                                      JoinNames(lineBreakDiffs) + "); kept");
        }

        const auto fallbackFont = [&](const std::optional<LanguageFont>& own,
                                      const std::optional<LanguageFont>& en) {
            if (own) return *own;
            if (en) return *en;
            return LanguageFont{};
        };
        tables.fontA[static_cast<std::size_t>(i)] = fallbackFont(file.fontA, english.fontA);
        tables.fontB[static_cast<std::size_t>(i)] = fallbackFont(file.fontB, english.fontB);
    }
    return tables;
}

TextMarkup MarkupOf(std::string_view text) {
    TextMarkup markup;
    constexpr std::string_view open = "<color=";
    constexpr std::string_view close = "</color>";
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\n') {
            ++markup.lineBreaks;
        } else if (c == '<') {
            if (text.substr(i, close.size()) == close) {
                markup.colorTags.emplace_back(close);
                i += close.size() - 1;
            } else if (text.substr(i, open.size()) == open) {
                const std::size_t end = text.find('>', i);
                if (end == std::string_view::npos) {
                    markup.colorTags.emplace_back(
                        text.substr(i));  // an unclosed tag still counts, as written
                    break;
                }
                markup.colorTags.emplace_back(text.substr(i, end - i + 1));
                i = end;
            }
        } else if (c == '{') {
            std::size_t end = i + 1;
            while (end < text.size() &&
                   (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_'))
                ++end;
            if (end > i + 1 && end < text.size() && text[end] == '}') {
                markup.placeholders.emplace_back(text.substr(i, end - i + 1));
                i = end;
            }
        }
    }
    std::sort(markup.placeholders.begin(), markup.placeholders.end());
    return markup;
}

std::string FillPlaceholders(std::string_view text, std::string_view gameName, int coinBonusInvite) {
    const std::pair<std::string_view, std::string> values[] = {
        {"{gameName}", std::string(gameName)},
        {"{coinBonusInvite}", std::to_string(coinBonusInvite)},
    };
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        bool done = false;
        if (text[i] == '{') {
            for (const auto& [name, value] : values) {
                if (text.substr(i, name.size()) == name) {
                    out += value;
                    i += name.size();
                    done = true;
                    break;
                }
            }
        }
        if (!done) out += text[i++];
    }
    return out;
}

void LogProblem(std::string_view line) {
    engine::LogWarning("localization: ", line);
}

}  // namespace localization
