#include "game/flow/content_check_all.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>
#include <utility>

#include "game/core/modules.h"
#include "game/flow/main_scene.h"
#include "game/localization/language_data.h"
#include "game/runner/character_factory.h"
#include "game/runner/power_up_setup.h"
#include "game/runner/run_stats.h"
#include "game/track/content_check.h"
#include "game/ui/layout.h"
#include "platform/anim/anim.h"
#include "platform/log/log.h"
#include "platform/render/render.h"
#include "platform/scene/scene.h"

namespace content_check {
namespace {

namespace fs = std::filesystem;

std::vector<std::pair<std::string, KindCheck>>& ExtraChecks() {
    static std::vector<std::pair<std::string, KindCheck>> checks;
    return checks;
}

/// Files of `dir` with the extension `ext`, in name order.
std::vector<fs::path> FilesOf(const fs::path& dir, const std::string& ext) {
    std::vector<fs::path> files;
    std::error_code ec;
    for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
        if (it->path().extension() == ext) files.push_back(it->path());
    std::sort(files.begin(), files.end());
    return files;
}

bool IsFolder(const fs::path& dir, const std::string& name, std::vector<Problem>& problems) {
    std::error_code ec;
    if (fs::is_directory(dir, ec)) return true;
    problems.push_back({name, "folder is missing"});
    return false;
}

/// One problem per line of `message` (readers join several with line breaks), each for `file`.
void Add(const std::string& file, const std::string& message, std::vector<Problem>& problems) {
    std::istringstream lines(message);
    for (std::string line; std::getline(lines, line);) {
        while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
        if (!line.empty()) problems.push_back({file, line});
    }
}

/// The problem lines of a reader, "<source>: <what>" each, as problems of "<folder>/<source's file name>".
void AddLines(const std::string& text, const std::string& folder, std::vector<Problem>& problems) {
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t colon = line.find(": ");
        if (colon == std::string::npos)
            Add(folder, line, problems);
        else
            Add(folder + "/" + fs::path(line.substr(0, colon)).filename().string(), line.substr(colon + 2),
                problems);
    }
}

int CheckLanguages(const fs::path& root, std::vector<Problem>& problems) {
    if (!IsFolder(root / "languages", "languages", problems)) return 0;
    const localization::LanguageTables tables = localization::ReadLanguageTables(root / "languages");
    for (const std::string& line : tables.problems) AddLines(line, "languages", problems);
    // Each translation keeps the English text's colour tags, placeholders and line breaks.
    auto sameMarkup = [&](const std::string& key, const localization::LanguageTexts& texts) {
        const localization::TextMarkup english = localization::MarkupOf(texts[0]);
        for (int i = 1; i < localization::languageCount; ++i) {
            const localization::TextMarkup other = localization::MarkupOf(texts[static_cast<std::size_t>(i)]);
            if (other.colorTags != english.colorTags || other.placeholders != english.placeholders ||
                other.lineBreaks != english.lineBreaks)
                problems.push_back({"languages/" + localization::LanguageFileName(i),
                                    "'" + key +
                                        "' does not keep the English text's tags, placeholders and "
                                        "line breaks"});
        }
    };
    for (const auto& [key, texts] : tables.texts) sameMarkup(key, texts);
    for (const auto& [key, items] : tables.itemTexts)
        for (std::size_t i = 0; i < items.size(); ++i)
            sameMarkup(key + "[" + std::to_string(i) + "]", items[i]);
    return tables.problems.empty() ? localization::languageCount : 0;
}

std::string ReadText(const fs::path& file, bool& ok) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    ok = static_cast<bool>(in) || in.eof();
    return text.str();
}

int CheckModels(const fs::path& root, std::vector<Problem>& problems) {
    if (!IsFolder(root / "models", "models", problems)) return 0;
    engine::ModelLibrary models;
    for (const fs::path& file : FilesOf(root / "models", ".json")) {
        const std::string name = "models/" + file.filename().string();
        bool read = false;
        const std::string text = ReadText(file, read);
        std::string error;
        if (!read)
            problems.push_back({name, "cannot be read"});
        else if (!models.LoadText(text, name, &error))
            AddLines(error.empty() ? "is not a valid model file" : error, "models", problems);
    }
    return static_cast<int>(models.Names().size());
}

int CheckClipsAndCharacters(const fs::path& root, std::vector<Problem>& problems, int& characters) {
    characters = 0;
    engine::AnimationLibrary clips;
    int clipCount = 0;
    if (IsFolder(root / "clips", "clips", problems)) {
        const engine::AnimationLoadResult loaded = clips.LoadDirectory((root / "clips").string());
        if (!loaded) AddLines(loaded.error, "clips", problems);
        clipCount = static_cast<int>(clips.ClipCount());
    }
    if (!IsFolder(root / "characters", "characters", problems)) return clipCount;
    engine::World world;
    std::vector<engine::GameObject*> heroes;
    for (const fs::path& file : FilesOf(root / "characters", ".json")) {
        const std::string stem = file.stem().string();
        if (stem == "item_bodies" || stem == "skeleton" || stem == "catalogue")
            continue;  // the worn items are read below; the catalogue lists the characters and boards
        const CharacterLoadResult hero = LoadCharacterTemplate(world, file, clips);
        if (!hero) {
            Add("characters/" + file.filename().string(), hero.error, problems);
            continue;
        }
        ++characters;
        heroes.push_back(hero.hero);
    }
    if (characters == 0) problems.push_back({"characters", "no character file builds a character"});
    const power_ups::SetupResult worn = power_ups::Load(world, root, nullptr, heroes);
    Add("characters/item_bodies.json", worn.error, problems);
    return clipCount;
}

int CheckIcons(const fs::path& root, std::vector<Problem>& problems) {
    if (!IsFolder(root / "icons", "icons", problems)) return 0;
    int icons = 0;
    const std::vector<fs::path> files = FilesOf(root / "icons", ".svg");
    if (files.empty()) problems.push_back({"icons", "no icons"});
    for (const fs::path& file : files) {
        std::string error;
        if (engine::RasterizeSvg(file.string(), 32, &error).empty())
            Add("icons/" + file.filename().string(),
                "does not draw" + (error.empty() ? std::string() : ": " + error), problems);
        else
            ++icons;
    }
    return icons;
}

/// The pages and dialogs of ui/: the main scene is built from this content in a world of its own, as the
/// game builds it, so every layout gets the handler targets, behaviours and links it has in the game.
int CheckLayouts(const fs::path& root, std::vector<Problem>& problems) {
    if (!IsFolder(root / "ui", "ui", problems)) return 0;
    ui_layout::ProblemRecorder recorded;
    {
        engine::World world;
        BuildMainScene(world, {root});
    }
    // The scene's build set the game state's links; the check leaves it as it found it.
    Modules::ResetToInitialValues();
    RunStats::Get().Reset();
    for (const engine::data::Problem& p : recorded.problems)
        problems.push_back({p.file, p.path.empty() ? p.message : p.path + ": " + p.message});
    int built = 0;
    for (const std::string& file : recorded.files) {
        const bool failed = std::any_of(recorded.problems.begin(), recorded.problems.end(),
                                        [&](const engine::data::Problem& p) { return p.file == file; });
        built += failed ? 0 : 1;
    }
    return built;
}

}  // namespace

void AddContentCheck(std::string name, KindCheck check) {
    ExtraChecks().emplace_back(std::move(name), std::move(check));
}

std::vector<Problem> CheckOtherContent(const fs::path& contentRoot, Counts* counts,
                                       std::string* extraSummary) {
    std::vector<Problem> problems;
    Counts found;
    // The readers also log what they find; the check reports it once, as its own lines.
    engine::LogCapture quiet;
    found.languages = CheckLanguages(contentRoot, problems);
    found.models = CheckModels(contentRoot, problems);
    found.clips = CheckClipsAndCharacters(contentRoot, problems, found.characters);
    found.icons = CheckIcons(contentRoot, problems);
    found.layouts = CheckLayouts(contentRoot, problems);
    std::string extra;
    for (const auto& [name, check] : ExtraChecks())
        extra += ", " + name + " " + std::to_string(check(contentRoot, problems));
    if (counts) *counts = found;
    if (extraSummary) *extraSummary = extra;
    return problems;
}

int RunContentCheck(const fs::path& contentRoot, std::FILE* out, std::FILE* err) {
    const fs::path root = contentRoot.empty() ? track_content::DefaultTrackDir().parent_path() : contentRoot;
    track_content::CheckResult track = track_content::CheckContentRoot(root);
    Counts counts;
    std::string extra;
    for (Problem& p : CheckOtherContent(root, &counts, &extra)) track.problems.push_back(std::move(p));
    if (!track.ok()) {
        for (const auto& line : track.ProblemLines()) std::fprintf(err, "%s\n", line.c_str());
        std::fprintf(err, "content check failed: %zu problem%s\n", track.problems.size(),
                     track.problems.size() == 1 ? "" : "s");
        return 1;
    }
    std::fprintf(out, "%s, languages %d, models %d, clips %d, characters %d, icons %d, layouts %d%s\n",
                 track.Summary().c_str(), counts.languages, counts.models, counts.clips, counts.characters,
                 counts.icons, counts.layouts, extra.c_str());
    return 0;
}

}  // namespace content_check
