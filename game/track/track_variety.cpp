#include "game/track/track_variety.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "game/core/modules.h"
#include "game/track/track_passage.h"
#include "platform/time/time.h"

namespace track_content {
namespace {

const PlacedDef* Instead(const PieceDef& piece, const std::string& id) {
    for (const auto& i : piece.insteads)
        if (!id.empty() && i.id == id) return &i;
    return nullptr;
}

/// Draws one placement as BarrierController / ItemInformation do: it stands, or gives way to its alternate,
/// which draws in turn. Appends the ids standing; true when a balloon stands.
bool DrawPlaced(const PieceDef& piece, const PlacedDef& d, engine::Random& random, std::string& out,
                int depth) {
    if (random.Range(0, 100) < d.percentShow) {
        out += d.id + ",";
        return !d.isBarrier && d.type == TypeItems::balloon;
    }
    if (depth > 16 || d.other.empty()) return false;
    if (const PlacedDef* other = Instead(piece, d.other))
        return DrawPlaced(piece, *other, random, out, depth + 1);
    out += d.other + ",";  // an alternate coin row
    return false;
}

}  // namespace

VarietyFigures MeasureVariety(const TrackContent& content, uint64_t seed, float seconds,
                              int balloonTakenOneIn) {
    VarietyFigures f;
    engine::Random random(seed);
    std::vector<int> normal;
    for (size_t i = 0; i < content.scenes.size(); ++i)
        if (!content.scenes[i].bonus && !content.scenes[i].codes.empty())
            normal.push_back(static_cast<int>(i));
    if (normal.empty()) return f;
    const ControllerDef& ctl = content.controller;

    // The distance the track moves in `seconds`, the speed rising a step every timeChangeSpeed seconds.
    // A step the check refuses (zero or less) is measured at the default step, so that the measure ends.
    const float step = ctl.timeChangeSpeed > 0 ? ctl.timeChangeSpeed : ControllerDef{}.timeChangeSpeed;
    float speed = RunnerMotion{}.startSpeed, t = 0;
    while (t < seconds) {
        const float dt = std::min(step, seconds - t);
        f.distance += ctl.numEditSpeed * speed * dt;
        t += dt;
        speed = speed > Modules::maxSpeedGame ? Modules::maxSpeedGame : speed + ctl.stepSpeedMove;
    }

    std::vector<std::string> met;
    std::vector<float> lengths;
    int scene = normal.front();
    size_t position = 0;
    float laid = 0;
    size_t missing = 0;  // codes in a row that lay nothing: a scene of them lays nothing at all
    while (laid < f.distance) {
        const auto& codes = content.scenes[static_cast<size_t>(scene)].codes;
        if (position >= codes.size()) position = 0;
        const PieceDef* piece = content.FindPiece(codes[position]);
        ++position;
        if (!piece || piece->length <= 0) {
            if (++missing > codes.size()) break;
            continue;
        }
        missing = 0;
        if (!piece->alternates.empty() && random.Range(0, 100) < piece->percentRan)
            if (const PieceDef* alt = content.FindPiece(piece->alternates[static_cast<size_t>(
                    random.Range(0, static_cast<int>(piece->alternates.size())))]);
                alt && alt->length > 0)
                piece = alt;
        std::string sig = piece->code + ":";
        bool balloon = false;
        for (const auto& d : piece->shown) balloon |= DrawPlaced(*piece, d, random, sig, 0);
        for (const auto& row : piece->coinRows)
            if (random.Range(0, 100) < row.percentShow)
                sig += "row" + std::to_string(row.lane) + "@" + std::to_string(row.z) + ",";
        met.push_back(sig);
        lengths.push_back(piece->length);
        laid += piece->length;
        if (balloon && normal.size() > 1 && random.Range(0, std::max(balloonTakenOneIn, 1)) == 0) {
            int drawn = scene;
            while (drawn == scene)
                drawn = normal[static_cast<size_t>(random.Range(0, static_cast<int>(normal.size())))];
            scene = drawn;
            ++f.sceneChanges;
        }
    }
    f.pieces = static_cast<int>(met.size());
    f.distinct = static_cast<int>(std::set<std::string>(met.begin(), met.end()).size());

    // The longest run of pieces met again exactly later (the two may overlap).
    const size_t n = met.size();
    std::vector<int> prev(n + 1, 0), cur(n + 1, 0);
    size_t bestEnd = 0;
    for (size_t i = 1; i <= n; ++i) {
        for (size_t j = i + 1; j <= n; ++j) {
            cur[j] = met[i - 1] == met[j - 1] ? prev[j - 1] + 1 : 0;
            if (cur[j] > f.longestRepeat) {
                f.longestRepeat = cur[j];
                bestEnd = i;
            }
        }
        std::swap(prev, cur);
        std::fill(cur.begin(), cur.end(), 0);
    }
    for (size_t k = bestEnd - static_cast<size_t>(f.longestRepeat); k < bestEnd; ++k)
        f.repeatLength += lengths[k];
    return f;
}

}  // namespace track_content
