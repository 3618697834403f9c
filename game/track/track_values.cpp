#include "game/track/track_values.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/log/log.h"

namespace track_content {
namespace {

/// Counts and logs the values it changes.
class Fixer {
public:
    int changed = 0;

    /// A value that must be above zero (and finite) goes back to `fallback`.
    void Positive(float& value, float fallback, const std::string& where, const char* name) {
        if (std::isfinite(value) && value > 0) return;
        Replace(where, name, Text(value), Text(fallback));
        value = fallback;
    }
    void AtLeastOne(int& value, int fallback, const std::string& where, const char* name) {
        if (value >= 1) return;
        Replace(where, name, std::to_string(value), std::to_string(fallback));
        value = fallback;
    }
    void Range(int& value, int low, int high, const std::string& where, const char* name) {
        if (value >= low && value <= high) return;
        const int kept = std::clamp(value, low, high);
        Replace(where, name, std::to_string(value), std::to_string(kept));
        value = kept;
    }
    void Size(engine::Vector3& size, const std::string& where) {
        for (float* axis : {&size.x, &size.y, &size.z}) Positive(*axis, 1, where, "size");
    }

private:
    static std::string Text(float v) {
        std::string s = std::to_string(v);
        while (s.find('.') != std::string::npos && (s.back() == '0' || s.back() == '.')) s.pop_back();
        return s;
    }
    void Replace(const std::string& where, const char* name, const std::string& was, const std::string& now) {
        ++changed;
        engine::LogWarning("track content: ", where, ": ", name, " ", was, " cannot be played, using ", now);
    }
};

}  // namespace

int KeepPlayable(TrackContent& content) {
    Fixer fix;
    const ControllerDef defaults;
    ControllerDef& ctl = content.controller;
    fix.AtLeastOne(ctl.maxShowTerrainFront, defaults.maxShowTerrainFront, "controller",
                   "maxShowTerrainFront");
    fix.AtLeastOne(ctl.maxShowTerrainBack, defaults.maxShowTerrainBack, "controller", "maxShowTerrainBack");
    fix.Positive(ctl.timeChangeSpeed, defaults.timeChangeSpeed, "controller", "timeChangeSpeed");

    auto parts = [&](std::vector<PrimitiveDef>& list, const std::string& where) {
        for (PrimitiveDef& p : list) fix.Size(p.size, where + " part '" + p.name + "'");
    };
    for (BarrierKindDef& k : content.kinds) {
        const std::string where = "barrier kind '" + k.id + "'";
        fix.Positive(k.lengthBarrier, 1, where, "lengthBarrier");
        fix.Range(k.percentPlay, 0, 100, where, "percentPlay");
        parts(k.parts, where);
        parts(k.lights, where);
    }
    for (PieceDef& piece : content.pieces) {
        const std::string where = "piece '" + piece.code + "'";
        fix.Positive(piece.length, PieceDef{}.length, where, "length");
        fix.Range(piece.percentRan, 0, 100, where, "percentRan");
        for (auto* list : {&piece.ground, &piece.scenery, &piece.twoSide}) parts(*list, where);
        for (auto* list : {&piece.shown, &piece.insteads})
            for (PlacedDef& d : *list)
                fix.Range(d.percentShow, 0, 100, where + " '" + d.id + "'", "percentShow");
        for (auto* list : {&piece.coinRows, &piece.coinRowsInstead})
            for (CoinRowDef& row : *list) {
                const std::string rowWhere = where + " coin row '" + row.id + "'";
                fix.Range(row.lane, -1, 1, rowWhere, "lane");
                fix.Range(row.count, 1, 64, rowWhere, "count");
                fix.Range(row.percentShow, 0, 100, rowWhere, "percentShow");
            }
    }
    return fix.changed;
}

}  // namespace track_content
