// The program's content check over every kind of content: the track (with its own check), the language
// files, the models, the clips, the characters and their worn items, the icons and the pages' layouts. More
// kinds join through AddContentCheck.
#pragma once

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "game/track/track_content.h"

namespace content_check {

using track_content::Problem;

/// How many things of each kind were read without a problem, for the summary line.
struct Counts {
    int languages = 0, models = 0, clips = 0, characters = 0, icons = 0, layouts = 0;
};

/// A check of one more kind of content: reads what it needs below the content root, appends its problems
/// (with the file, relative to the root) and returns how many things it read.
using KindCheck =
    std::function<int(const std::filesystem::path& contentRoot, std::vector<Problem>& problems)>;

/// Adds a check for a kind of content (its name is the summary's word for it, e.g. "layouts").
void AddContentCheck(std::string name, KindCheck check);

/// Checks every kind of content but the track below `contentRoot`.
std::vector<Problem> CheckOtherContent(const std::filesystem::path& contentRoot, Counts* counts = nullptr,
                                       std::string* extraSummary = nullptr);

/// The program's check: every kind of content below `contentRoot` (empty: the shipped content). Prints each
/// problem as "<file>: <message>" to `err`, or one summary line to `out`; returns the exit code, 0 or 1.
int RunContentCheck(const std::filesystem::path& contentRoot, std::FILE* out, std::FILE* err);

}  // namespace content_check
