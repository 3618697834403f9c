// The check of the track content: every file reads, every code and reference resolves, the window rule
// holds, and every piece and every seam between pieces leaves a way through
// for the default character at every speed (see track_passage.h).
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "game/track/track_content.h"
#include "game/track/track_passage.h"

namespace track_content {

struct CheckResult {
    std::vector<Problem> problems;
    int pieces = 0, scenes = 0, normalScenes = 0, bonusScenes = 0, barriers = 0, items = 0;
    /// Units every blocking solid could grow at both ends and still leave a way through, the game speed and
    /// the piece (or pair of pieces) where that is least.
    float margin = 0, marginSpeed = 0;
    std::string marginWhere;
    /// Over 10 minutes of play at seeds 1-8: the fewest different pieces-and-draws met in one, and the
    /// most pieces in a row met again exactly.
    int varietyFewest = 0, varietyLongestRepeat = 0;
    bool ok() const { return problems.empty(); }
    /// "content ok: pieces P, track scenes S (normal N, bonus B), barriers R, items I; tightest way through:
    /// M to spare at speed V on 'A' then 'B'; variety over 10 min at seeds 1-8: at least D different pieces
    /// and draws a run, longest repeat P pieces"
    std::string Summary() const;
    /// One line per problem, "<file>: <message>".
    std::vector<std::string> ProblemLines() const;
};

/// Checks content already read (the problems of reading are not repeated); `passage`: with the proof that
/// every piece and seam has a way through (the slow part).
void CheckContent(const TrackContent& content, CheckResult& result, bool passage = true);
/// Reads and checks the track folder of a content root (`<root>/track`).
CheckResult CheckContentRoot(const std::filesystem::path& contentRoot, bool passage = true);
/// The program's content check: checks `contentRoot` (empty: the shipped content), prints each problem as
/// "<file>: <message>" to `err`, or the summary line to `out`; returns the exit code, 0 or 1.
int RunContentCheck(const std::filesystem::path& contentRoot, std::FILE* out, std::FILE* err);

}  // namespace track_content
