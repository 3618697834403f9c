#include "game/track/content_check.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include "game/core/modules.h"
#include "game/track/track_variety.h"

namespace track_content {
namespace {

// Stream formatting keeps messages short: 2.5 prints as 2.5, where std::to_string would give
// 2.500000.
std::string Num(float v) {
    std::ostringstream s;
    s << v;
    return s.str();
}

}  // namespace

std::string CheckResult::Summary() const {
    return "content ok: pieces " + std::to_string(pieces) + ", track scenes " + std::to_string(scenes) +
           " (normal " + std::to_string(normalScenes) + ", bonus " + std::to_string(bonusScenes) +
           "), barriers " + std::to_string(barriers) + ", items " + std::to_string(items) +
           "; tightest way through: " + Num(margin) + " to spare at speed " + Num(marginSpeed) + " on " +
           marginWhere + "; variety over 10 min at seeds 1-8: at least " + std::to_string(varietyFewest) +
           " different pieces and draws a run, longest repeat " + std::to_string(varietyLongestRepeat) +
           " pieces";
}

std::vector<std::string> CheckResult::ProblemLines() const {
    std::vector<std::string> lines;
    for (const auto& p : problems) lines.push_back(p.file + ": " + p.message);
    return lines;
}

void CheckContent(const TrackContent& content, CheckResult& result, bool passage) {
    auto fail = [&](const std::string& file, const std::string& message) {
        result.problems.push_back({file, message});
    };
    const std::string barriersFile = "track/barriers.json", scenesFile = "track/scenes.json";
    const HeroRules& rules = content.rules;

    // Barrier kinds.
    std::set<std::string> kindIds;
    for (const auto& k : content.kinds) {
        std::string where = "barrier kind '" + k.id + "'";
        if (k.id.empty())
            fail(barriersFile, "a barrier kind has no id");
        else if (!kindIds.insert(k.id).second)
            fail(barriersFile, where + " is defined twice");
        if (k.lengthBarrier <= 0) fail(barriersFile, where + ": lengthBarrier must be positive");
        if (k.parts.empty()) fail(barriersFile, where + " has no parts");
        if (k.percentPlay < 0 || k.percentPlay > 100)
            fail(barriersFile, where + ": percentPlay must be 0 to 100");
        float z0 = 1e9f, z1 = -1e9f;
        for (const auto& p : k.parts) {
            z0 = std::min(z0, p.at.z - p.size.z / 2);
            z1 = std::max(z1, p.at.z + p.size.z / 2);
            if (p.collider && !p.trigger && p.layer == "MCG-Barrier" && !p.info)
                fail(barriersFile, where + ": part '" + p.name + "' on MCG-Barrier has no barrier info");
            if (p.layer != "MCG-Barrier" && p.layer != "MCG-Terrain" && p.layer != "Default")
                fail(barriersFile, where + ": part '" + p.name + "' is on unknown layer '" + p.layer + "'");
        }
        if (!k.parts.empty() && z1 - z0 > k.lengthBarrier + 0.01f)
            fail(barriersFile, where + ": parts are " + Num(z1 - z0) + " long but lengthBarrier is " +
                                   Num(k.lengthBarrier));
    }

    // Pieces.
    std::map<std::string, const PieceDef*> byCode;
    for (const auto& piece : content.pieces) {
        std::string where = "piece '" + piece.code + "'";
        const std::string& file = piece.file;
        if (piece.code.empty())
            fail(file, "a piece has no code");
        else if (!byCode.emplace(piece.code, &piece).second)
            fail(file, where + " is defined twice");
        if (piece.length <= 0) fail(file, where + ": length must be positive");
        if (piece.percentRan < 0 || piece.percentRan > 100)
            fail(file, where + ": percentRan must be 0 to 100");
        if (piece.percentRan > 0 && piece.alternates.empty())
            fail(file, where + ": percentRan is set but there are no alternates");
        for (const auto& a : piece.alternates) {
            if (a == piece.code)
                fail(file, where + ": lists itself as an alternate");
            else if (!content.FindPiece(a))
                fail(file, where + ": alternate '" + a + "' is not a piece");
        }
        for (const auto& g : piece.ground)
            if (g.layer != "MCG-Terrain" && g.layer != "MCG-Barrier")
                fail(file, where + ": ground '" + g.name + "' must be on MCG-Terrain");

        // Objects, alternates and their references.
        std::map<std::string, std::string> ids;  // id -> what
        std::set<std::string> insteadIds, rowInsteadIds;
        auto addId = [&](const std::string& id, const std::string& what) {
            if (id.empty()) return;
            if (!ids.emplace(id, what).second) fail(file, where + ": id '" + id + "' is used twice");
        };
        for (const auto& d : piece.shown) addId(d.id, "object");
        for (const auto& d : piece.insteads) {
            if (d.id.empty()) fail(file, where + ": an alternate has no id");
            addId(d.id, "alternate");
            insteadIds.insert(d.id);
        }
        for (const auto& row : piece.coinRowsInstead) {
            if (row.id.empty()) fail(file, where + ": an alternate coin row has no id");
            addId(row.id, "alternate row");
            rowInsteadIds.insert(row.id);
        }
        std::set<std::string> referenced;
        std::map<std::string, std::string> insteadNext;
        auto checkPlaced = [&](const PlacedDef& d, bool instead) {
            std::string what = (d.isBarrier ? "barrier '" + d.kind + "'"
                                            : std::string("item '") + ItemTypeName(d.type) + "'") +
                               (d.id.empty() ? "" : " (" + d.id + ")");
            if (d.isBarrier && !content.FindKind(d.kind))
                fail(file, where + ": " + what + " is not a barrier kind");
            if (std::fabs(d.z) > piece.length / 2 + 0.01f)
                fail(file, where + ": " + what + " stands outside the piece (z " + Num(d.z) + ")");
            if (!d.other.empty()) {
                if (!insteadIds.count(d.other) && !rowInsteadIds.count(d.other))
                    fail(file, where + ": " + what + " names alternate '" + d.other +
                                   "', which is not an alternate of the piece");
                referenced.insert(d.other);
                if (instead) insteadNext[d.id] = d.other;
            }
            if (d.isBarrier)
                ++result.barriers;
            else
                ++result.items;
        };
        for (const auto& d : piece.shown) checkPlaced(d, false);
        for (const auto& d : piece.insteads) checkPlaced(d, true);
        for (const auto& id : insteadIds)
            if (!referenced.count(id))
                fail(file, where + ": alternate '" + id + "' is never referenced, so it never shows");
        for (const auto& id : rowInsteadIds)
            if (!referenced.count(id))
                fail(file, where + ": alternate coin row '" + id + "' is never referenced");
        // A chain of alternates must end: a loop would draw forever.
        for (const auto& [start, ignored] : insteadNext) {
            std::set<std::string> seen{start};
            std::string at = start;
            while (insteadNext.count(at)) {
                at = insteadNext[at];
                if (!seen.insert(at).second) {
                    fail(file, where + ": alternates loop back to '" + at + "'");
                    break;
                }
            }
        }
        // A roof over the lanes must be seen by the character's ceiling check (a collider on a layer of its
        // own), and no flight may be picked up under it.
        for (const auto& roof : piece.scenery) {
            if (roof.model != "tunnel_roof") continue;
            if (!roof.collider || roof.trigger || roof.layer == "Default")
                fail(file,
                     where + ": tunnel roof '" + roof.name +
                         "' has no solid collider off the default layer, so the ceiling check cannot see it");
            const float z0 = roof.at.z - roof.size.z / 2, z1 = roof.at.z + roof.size.z / 2;
            for (const auto* list : {&piece.shown, &piece.insteads})
                for (const auto& d : *list) {
                    const bool flight =
                        !d.isBarrier && (d.type == TypeItems::jetpack || d.type == TypeItems::hoverbike ||
                                         d.type == TypeItems::trampoline);
                    if (flight && d.z >= z0 - 5 && d.z <= z1 + 5)
                        fail(file, where + ": " + ItemTypeName(d.type) + " (" + d.id +
                                       ") stands under tunnel roof '" + roof.name +
                                       "', where its flight would meet the roof");
                }
        }
        for (const auto& row : piece.coinRows) result.items += row.count;
        for (const auto& row : piece.coinRowsInstead) result.items += row.count;

        // A coin inside a standing obstacle can be seen but not reached.
        {
            std::vector<PassageSolid> solids = AllSolidsOf(content, piece);
            auto inside = [&](engine::Vector3 c) -> const PassageSolid* {
                for (const auto& s : solids)
                    if (!s.wedge && s.drive == 0 && s.z0 > -piece.length / 2 + 1e-3f && c.x > s.x0 &&
                        c.x < s.x1 && c.y > s.y0 && c.y < s.y1 && c.z > s.z0 && c.z < s.z1)
                        return &s;
                return nullptr;
            };
            for (const auto* rows : {&piece.coinRows, &piece.coinRowsInstead})
                for (const auto& row : *rows)
                    for (int k = 0; k < row.count; ++k) {
                        engine::Vector3 c{static_cast<float>(row.lane) * rules.laneWidth, row.y,
                                          row.z + static_cast<float>(k) * row.spacing};
                        if (const PassageSolid* s = inside(c)) {
                            fail(file, where + ": coin " + std::to_string(k) + " of the row in lane " +
                                           std::to_string(row.lane) + " at z " + Num(row.z) + " is inside " +
                                           s->what.substr(piece.code.size() + 3));
                            break;
                        }
                    }
        }
    }
    result.pieces = static_cast<int>(content.pieces.size());

    // Track scenes.
    const ControllerDef& ctl = content.controller;
    std::set<std::string> sceneNames;
    result.scenes = static_cast<int>(content.scenes.size());
    for (size_t i = 0; i < content.scenes.size(); ++i) {
        const SceneDef& s = content.scenes[i];
        std::string where = "track scene '" + s.name + "'";
        if (s.name.empty())
            fail(scenesFile, "track scene " + std::to_string(i) + " has no name");
        else if (!sceneNames.insert(s.name).second)
            fail(scenesFile, where + " is defined twice");
        (s.bonus ? result.bonusScenes : result.normalScenes) += 1;
        if (s.codes.empty()) {
            fail(scenesFile, where + " has no codes");
            continue;
        }
        float shortest = 1e9f;
        std::set<std::string> inScene(s.codes.begin(), s.codes.end());
        std::vector<float> lengths;
        for (const auto& code : s.codes) {
            const PieceDef* p = content.FindPiece(code);
            if (!p) {
                fail(scenesFile, where + ": code '" + code + "' is not a piece");
                lengths.push_back(0);
                continue;
            }
            shortest = std::min(shortest, p->length);
            lengths.push_back(p->length);
            for (const auto& a : p->alternates)
                if (content.FindPiece(a) && !inScene.count(a))
                    fail(scenesFile, where + ": alternate '" + a + "' of '" + code +
                                         "' is not in the track scene, so it is never laid there");
        }
        if (shortest > 1e8f) continue;
        // An alternate is a spare copy borrowed from outside the next window of the sequence: one that stands
        // only there can never be laid in its piece's place.
        if (!s.bonus) {
            const int n = static_cast<int>(s.codes.size());
            for (int t = 0; t < n; ++t) {
                const PieceDef* p = content.FindPiece(s.codes[static_cast<size_t>(t)]);
                if (!p) continue;
                for (const auto& a : p->alternates) {
                    bool borrowable = false;
                    for (int i = 0; i < n && !borrowable; ++i)
                        borrowable = s.codes[static_cast<size_t>(i)] == a &&
                                     (i < t || i >= t + ctl.maxShowTerrainFront);
                    if (inScene.count(a) && !borrowable)
                        fail(scenesFile, where + ": alternate '" + a + "' of '" + p->code + "' at position " +
                                             std::to_string(t) + " stands only within the next " +
                                             std::to_string(ctl.maxShowTerrainFront) +
                                             " positions, so it is never laid there");
                }
            }
        }
        if (s.bonus) {
            if (static_cast<int>(s.codes.size()) < ctl.maxShowTerrainBack + 2)
                fail(scenesFile, where + ": a bonus track scene needs at least " +
                                     std::to_string(ctl.maxShowTerrainBack + 2) +
                                     " codes (the backward window is " +
                                     std::to_string(ctl.maxShowTerrainBack + 1) + ")");
            continue;
        }
        // The window rule: more codes than the pieces on the track plus those still behind the hero, so that
        // no copy is laid again while it is in view.
        int behind = static_cast<int>(std::ceil(ctl.destanShowMore / shortest)) + 1;
        int needed = ctl.maxShowTerrainFront + behind + 1;
        if (static_cast<int>(s.codes.size()) < needed)
            fail(scenesFile, where + ": holds " + std::to_string(s.codes.size()) + " codes, the window of " +
                                 std::to_string(ctl.maxShowTerrainFront) + " and " + std::to_string(behind) +
                                 " pieces behind the hero need at least " + std::to_string(needed));
        // The window must reach as far as barriers start to drive.
        const int n = static_cast<int>(lengths.size());
        for (int t = 0; t < n; ++t) {
            float ahead = lengths[static_cast<size_t>(t)] / 2;
            for (int k = 1; k < ctl.maxShowTerrainFront; ++k)
                ahead += lengths[static_cast<size_t>((t + k) % n)];
            if (ahead < Modules::rangeRunObj) {
                fail(scenesFile, where + ": the window from position " + std::to_string(t) +
                                     " reaches only " + Num(ahead) + " ahead, less than " +
                                     Num(Modules::rangeRunObj));
                break;
            }
        }
        const PieceDef* first = content.FindPiece(s.codes.front());
        if (first && !first->supportMenu)
            fail(scenesFile, where + ": its first piece '" + first->code + "' does not support the menu");
    }
    if (result.normalScenes == 0) fail(scenesFile, "there is no normal track scene");
    if (result.bonusScenes == 0) fail(scenesFile, "there is no bonus track scene");
    if (!content.scenes.empty() && content.scenes.front().bonus)
        fail(scenesFile, "track scene 0 (where a fresh world starts) must be a normal one");

    // How varied ten minutes of it are.
    result.varietyFewest = 1 << 30;
    for (uint64_t seed = 1; seed <= 8; ++seed) {
        VarietyFigures v = MeasureVariety(content, seed);
        result.varietyFewest = std::min(result.varietyFewest, v.distinct);
        result.varietyLongestRepeat = std::max(result.varietyLongestRepeat, v.longestRepeat);
    }

    // A way through every piece and every seam, at every speed.
    if (!passage) return;
    PassageReport way = CheckPassage(content);
    result.problems.insert(result.problems.end(), way.problems.begin(), way.problems.end());
    result.margin = way.margin;
    result.marginSpeed = way.marginSpeed;
    result.marginWhere = way.marginWhere;
}

CheckResult CheckContentRoot(const std::filesystem::path& contentRoot, bool passage) {
    CheckResult result;
    TrackContent content = Load(contentRoot / "track", result.problems);
    CheckContent(content, result, passage);
    return result;
}

int RunContentCheck(const std::filesystem::path& contentRoot, std::FILE* out, std::FILE* err) {
    // The parent is taken because CheckContentRoot appends "track" itself.
    std::filesystem::path root = contentRoot.empty() ? DefaultTrackDir().parent_path() : contentRoot;
    CheckResult result = CheckContentRoot(root);
    if (!result.ok()) {
        for (const auto& line : result.ProblemLines()) std::fprintf(err, "%s\n", line.c_str());
        std::fprintf(err, "content check failed: %zu problem%s\n", result.problems.size(),
                     result.problems.size() == 1 ? "" : "s");
        return 1;
    }
    std::fprintf(out, "%s\n", result.Summary().c_str());
    return 0;
}

}  // namespace track_content
