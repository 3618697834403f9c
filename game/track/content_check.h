// The check of the track content: every file reads, every code and reference resolves, the window rule
// holds, and every piece leaves a way through for a hero with the default tuning.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "game/track/track_content.h"

namespace track_content {

struct CheckResult {
    std::vector<Problem> problems;
    int pieces = 0, scenes = 0, normalScenes = 0, bonusScenes = 0, barriers = 0, items = 0;
    bool ok() const { return problems.empty(); }
    /// "content ok: pieces P, track scenes S (normal N, bonus B), barriers R, items I"
    std::string Summary() const;
    /// One line per problem, "<file>: <message>".
    std::vector<std::string> ProblemLines() const;
};

/// Checks content already read (the problems of reading are not repeated).
void CheckContent(const TrackContent& content, CheckResult& result);
/// Reads and checks the track folder of a content root (`<root>/track`).
CheckResult CheckContentRoot(const std::filesystem::path& contentRoot);
/// The program's content check: checks `contentRoot` (empty: the shipped content), prints each problem as
/// "<file>: <message>" to `err`, or the summary line to `out`; returns the exit code, 0 or 1.
int RunContentCheck(const std::filesystem::path& contentRoot, std::FILE* out, std::FILE* err);

/// What the passability check found for one piece: empty when a way through exists, else the first depth
/// (local z) at which none is left, with what blocks each lane there.
struct WayThrough {
    bool passable = true;
    float blockedAt = 0;
    std::string blockers;
};
WayThrough FindWayThrough(const TrackContent& content, const PieceDef& piece);

}  // namespace track_content
