#include "game/track/track_content.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "game/localization/all_languages.h"
#include "game/track/track_values.h"
#include "platform/log/log.h"

namespace track_content {
namespace {

using Json = nlohmann::json;

const char* const kItemNames[] = {"coin",       "key",       "sneaker",    "magnet",       "jetpack",
                                  "trampoline", "xpoint",    "hoverboard", "scoreBooster", "headStart",
                                  "mysteryBox", "hoverbike", "balloon",    "missions",     "challenge",
                                  "nextGate",   "roadBonus", "boxBonus",   "startTunner",  "endTunner"};

/// Reads values of one file, appending a problem for each value of the wrong type.
class Reader {
public:
    Reader(std::string file, std::vector<Problem>& problems) : file_(std::move(file)), problems_(problems) {}

    void Fail(const std::string& where, const std::string& what) {
        problems_.push_back({file_, where + ": " + what});
    }
    const std::string& file() const { return file_; }

    bool Object(const Json& j, const std::string& where) {
        if (j.is_object()) return true;
        Fail(where, "must be an object");
        return false;
    }
    float Float(const Json& j, const char* key, float fallback, const std::string& where) {
        auto it = j.find(key);
        if (it == j.end()) return fallback;
        if (!it->is_number()) {
            Fail(where, std::string("'") + key + "' must be a number");
            return fallback;
        }
        return it->get<float>();
    }
    int Int(const Json& j, const char* key, int fallback, const std::string& where) {
        auto it = j.find(key);
        if (it == j.end()) return fallback;
        if (!it->is_number_integer()) {
            Fail(where, std::string("'") + key + "' must be a whole number");
            return fallback;
        }
        return it->get<int>();
    }
    bool Bool(const Json& j, const char* key, bool fallback, const std::string& where) {
        auto it = j.find(key);
        if (it == j.end()) return fallback;
        if (!it->is_boolean()) {
            Fail(where, std::string("'") + key + "' must be true or false");
            return fallback;
        }
        return it->get<bool>();
    }
    std::string String(const Json& j, const char* key, const std::string& fallback,
                       const std::string& where) {
        auto it = j.find(key);
        if (it == j.end()) return fallback;
        if (!it->is_string()) {
            Fail(where, std::string("'") + key + "' must be a text");
            return fallback;
        }
        return it->get<std::string>();
    }
    engine::Vector3 Vec3(const Json& j, const char* key, engine::Vector3 fallback, const std::string& where) {
        auto it = j.find(key);
        if (it == j.end()) return fallback;
        if (!it->is_array() || it->size() != 3 || !(*it)[0].is_number() || !(*it)[1].is_number() ||
            !(*it)[2].is_number()) {
            Fail(where, std::string("'") + key + "' must be three numbers");
            return fallback;
        }
        return {(*it)[0].get<float>(), (*it)[1].get<float>(), (*it)[2].get<float>()};
    }
    std::vector<std::string> Strings(const Json& j, const char* key, const std::string& where) {
        std::vector<std::string> out;
        auto it = j.find(key);
        if (it == j.end()) return out;
        if (!it->is_array()) {
            Fail(where, std::string("'") + key + "' must be a list of texts");
            return out;
        }
        for (const auto& v : *it) {
            if (v.is_string())
                out.push_back(v.get<std::string>());
            else
                Fail(where, std::string("'") + key + "' must hold texts only");
        }
        return out;
    }
    /// The array under `key` (empty when missing; a problem when not an array).
    const Json& Array(const Json& j, const char* key, const std::string& where) {
        static const Json kEmpty = Json::array();
        auto it = j.find(key);
        if (it == j.end()) return kEmpty;
        if (!it->is_array()) {
            Fail(where, std::string("'") + key + "' must be a list");
            return kEmpty;
        }
        return *it;
    }

private:
    std::string file_;
    std::vector<Problem>& problems_;
};

std::optional<Json> ReadJson(const std::filesystem::path& path, const std::string& name,
                             std::vector<Problem>& problems) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        problems.push_back({name, "cannot be read"});
        return std::nullopt;
    }
    std::stringstream text;
    text << in.rdbuf();
    Json j = Json::parse(text.str(), nullptr, false);
    if (j.is_discarded()) {
        problems.push_back({name, "is not valid JSON"});
        return std::nullopt;
    }
    return j;
}

std::optional<TypeBarrier> BarrierTypeFromName(const std::string& s) {
    if (s == "normal") return TypeBarrier::normal;
    if (s == "alwaysFall") return TypeBarrier::alwaysFall;
    if (s == "neverFall") return TypeBarrier::neverFall;
    if (s == "slowSpeed") return TypeBarrier::slowSpeed;
    return std::nullopt;
}

std::optional<TypeFalling> FallingFromName(const std::string& s) {
    if (s == "front") return TypeFalling::front;
    if (s == "back") return TypeFalling::back;
    if (s == "backScene") return TypeFalling::backScene;
    if (s == "policeCatch") return TypeFalling::policeCatch;
    return std::nullopt;
}

PrimitiveDef ReadPrimitive(Reader& r, const Json& j, const std::string& where,
                           const std::string& defaultLayer) {
    PrimitiveDef p;
    if (!r.Object(j, where)) return p;
    p.name = r.String(j, "name", "Part", where);
    p.shape = r.String(j, "shape", "box", where);
    if (p.shape != "box" && p.shape != "wedge")
        r.Fail(where, "shape '" + p.shape + "' is neither box nor wedge");
    p.size = r.Vec3(j, "size", {1, 1, 1}, where);
    if (p.size.x <= 0 || p.size.y <= 0 || p.size.z <= 0) r.Fail(where, "size must be positive");
    p.at = r.Vec3(j, "at", {0, p.size.y / 2, 0}, where);
    p.model = r.String(j, "model", p.shape, where);
    p.color = r.String(j, "color", "#808080", where);
    p.layer = r.String(j, "layer", defaultLayer, where);
    p.collider = r.Bool(j, "collider", true, where);
    p.trigger = r.Bool(j, "trigger", false, where);
    p.bonusTile = r.Bool(j, "bonusTile", false, where);
    if (auto it = j.find("info"); it != j.end()) {
        if (r.Object(*it, where + " info")) {
            InfoDef info;
            std::string type = r.String(*it, "typeBarrier", "normal", where);
            if (auto t = BarrierTypeFromName(type))
                info.typeBarrier = *t;
            else
                r.Fail(where, "unknown typeBarrier '" + type + "'");
            std::string falling = r.String(*it, "typeFalling", "back", where);
            if (auto f = FallingFromName(falling))
                info.typeFalling = *f;
            else
                r.Fail(where, "unknown typeFalling '" + falling + "'");
            info.supportSkis = r.Bool(*it, "supportSkis", false, where);
            info.isWallLeft = r.Bool(*it, "isWallLeft", false, where);
            info.isWallRight = r.Bool(*it, "isWallRight", false, where);
            info.neverDestroy = r.Bool(*it, "neverDestroy", false, where);
            p.info = info;
        }
    }
    return p;
}

std::vector<PrimitiveDef> ReadPrimitives(Reader& r, const Json& j, const char* key, const std::string& where,
                                         const std::string& defaultLayer) {
    std::vector<PrimitiveDef> out;
    const Json& list = r.Array(j, key, where);
    for (size_t i = 0; i < list.size(); ++i)
        out.push_back(
            ReadPrimitive(r, list[i], where + " " + key + "[" + std::to_string(i) + "]", defaultLayer));
    return out;
}

PlacedDef ReadPlaced(Reader& r, const Json& j, const std::string& where, const HeroRules& rules) {
    PlacedDef p;
    if (!r.Object(j, where)) return p;
    p.id = r.String(j, "id", "", where);
    p.kind = r.String(j, "barrier", "", where);
    p.isBarrier = !p.kind.empty();
    std::string item = r.String(j, "item", "", where);
    if (p.isBarrier == !item.empty()) r.Fail(where, "needs exactly one of 'barrier' and 'item'");
    if (!item.empty()) {
        if (auto t = ItemTypeFromName(item))
            p.type = *t;
        else
            r.Fail(where, "unknown item kind '" + item + "'");
    }
    p.lane = r.Int(j, "lane", 0, where);
    if (p.lane < -1 || p.lane > 1) r.Fail(where, "lane must be -1, 0 or 1");
    p.x = r.Float(j, "x", static_cast<float>(p.lane) * rules.laneWidth, where);
    p.y = r.Float(j, "y", p.isBarrier ? 0.0f : 1.0f, where);
    p.z = r.Float(j, "z", 0, where);
    p.percentShow = r.Int(j, "percentShow", 100, where);
    if (p.percentShow < 0 || p.percentShow > 100) r.Fail(where, "percentShow must be 0 to 100");
    if (j.contains("speedMove")) p.speedMove = r.Float(j, "speedMove", 0, where);
    p.other = r.String(j, "other", "", where);
    p.heightItem = r.Bool(j, "heightItem", false, where);
    p.speedRotate = r.Float(j, "speedRotate", 50, where);
    p.follow = r.Vec3(j, "follow", p.follow, where);
    return p;
}

CoinRowDef ReadCoinRow(Reader& r, const Json& j, const std::string& where) {
    CoinRowDef c;
    if (!r.Object(j, where)) return c;
    c.id = r.String(j, "id", "", where);
    c.lane = r.Int(j, "lane", 0, where);
    if (c.lane < -1 || c.lane > 1) r.Fail(where, "lane must be -1, 0 or 1");
    c.y = r.Float(j, "y", 1, where);
    c.z = r.Float(j, "z", 0, where);
    c.count = r.Int(j, "count", 5, where);
    if (c.count < 1 || c.count > 64) r.Fail(where, "count must be 1 to 64");
    c.spacing = r.Float(j, "spacing", 3, where);
    c.heightItem = r.Bool(j, "heightItem", false, where);
    c.percentShow = r.Int(j, "percentShow", 100, where);
    if (c.percentShow < 0 || c.percentShow > 100) r.Fail(where, "percentShow must be 0 to 100");
    return c;
}

void ReadRules(const std::filesystem::path& dir, TrackContent& c, std::vector<Problem>& problems) {
    auto j = ReadJson(dir / "rules.json", "track/rules.json", problems);
    c.files.push_back("track/rules.json");
    if (!j) return;
    Reader r("track/rules.json", problems);
    if (!r.Object(*j, "rules")) return;
    const Json& h = j->contains("hero") ? (*j)["hero"] : *j;
    HeroRules& x = c.rules;
    x.laneWidth = r.Float(h, "laneWidth", x.laneWidth, "hero");
    x.bodyHeight = r.Float(h, "bodyHeight", x.bodyHeight, "hero");
    x.rollHeight = r.Float(h, "rollHeight", x.rollHeight, "hero");
    x.bodyHalfWidth = r.Float(h, "bodyHalfWidth", x.bodyHalfWidth, "hero");
    x.jumpHeight = r.Float(h, "jumpHeight", x.jumpHeight, "hero");
    x.jumpLength = r.Float(h, "jumpLength", x.jumpLength, "hero");
    x.stepHeight = r.Float(h, "stepHeight", x.stepHeight, "hero");
    x.clearance = r.Float(h, "clearance", x.clearance, "hero");
    x.sampleStep = r.Float(h, "sampleStep", x.sampleStep, "hero");
    if (x.sampleStep < 0.05f) {
        r.Fail("hero", "sampleStep must be at least 0.05");
        x.sampleStep = 0.25f;
    }
}

void ReadBarriers(const std::filesystem::path& dir, TrackContent& c, std::vector<Problem>& problems) {
    auto j = ReadJson(dir / "barriers.json", "track/barriers.json", problems);
    c.files.push_back("track/barriers.json");
    if (!j) return;
    Reader r("track/barriers.json", problems);
    if (!r.Object(*j, "barriers.json")) return;
    const Json& list = r.Array(*j, "barriers", "barriers.json");
    for (size_t i = 0; i < list.size(); ++i) {
        const Json& b = list[i];
        std::string where = "barrier kind " + std::to_string(i);
        if (!r.Object(b, where)) continue;
        BarrierKindDef k;
        k.id = r.String(b, "id", "", where);
        if (!k.id.empty()) where = "barrier kind '" + k.id + "'";
        k.lengthBarrier = r.Float(b, "lengthBarrier", 0, where);
        k.speedMove = r.Float(b, "speedMove", 0, where);
        k.farMoreHide = r.Float(b, "farMoreHide", 0, where);
        k.horn = r.Bool(b, "horn", false, where);
        k.percentPlay = r.Int(b, "percentPlay", 100, where);
        k.distancePlay = r.Float(b, "distancePlay", 70, where);
        k.parts = ReadPrimitives(r, b, "parts", where, "MCG-Barrier");
        k.lights = ReadPrimitives(r, b, "lights", where, "Default");
        for (auto& l : k.lights) l.collider = false;
        c.kinds.push_back(std::move(k));
    }
}

void ReadScenes(const std::filesystem::path& dir, TrackContent& c, std::vector<Problem>& problems) {
    auto j = ReadJson(dir / "scenes.json", "track/scenes.json", problems);
    c.files.push_back("track/scenes.json");
    if (!j) return;
    Reader r("track/scenes.json", problems);
    if (!r.Object(*j, "scenes.json")) return;
    if (auto it = j->find("controller"); it != j->end() && r.Object(*it, "controller")) {
        ControllerDef& d = c.controller;
        d.maxShowTerrainFront = r.Int(*it, "maxShowTerrainFront", d.maxShowTerrainFront, "controller");
        d.maxShowTerrainBack = r.Int(*it, "maxShowTerrainBack", d.maxShowTerrainBack, "controller");
        d.numEditSpeed = r.Float(*it, "numEditSpeed", d.numEditSpeed, "controller");
        d.pointBySpeed = r.Float(*it, "pointBySpeed", d.pointBySpeed, "controller");
        d.timeChangeSpeed = r.Float(*it, "timeChangeSpeed", d.timeChangeSpeed, "controller");
        d.stepSpeedMove = r.Float(*it, "stepSpeedMove", d.stepSpeedMove, "controller");
        d.destanShowMore = r.Float(*it, "destanShowMore", d.destanShowMore, "controller");
        if (d.maxShowTerrainFront < 1 || d.maxShowTerrainBack < 1)
            r.Fail("controller", "window sizes must be at least 1");
        if (d.timeChangeSpeed <= 0) r.Fail("controller", "timeChangeSpeed must be positive");
    }
    const Json& list = r.Array(*j, "scenes", "scenes.json");
    for (size_t i = 0; i < list.size(); ++i) {
        std::string where = "track scene " + std::to_string(i);
        if (!r.Object(list[i], where)) continue;
        SceneDef s;
        s.name = r.String(list[i], "name", "", where);
        std::string kind = r.String(list[i], "kind", "normal", where);
        if (kind != "normal" && kind != "bonus") r.Fail(where, "kind must be normal or bonus");
        s.bonus = kind == "bonus";
        s.codes = r.Strings(list[i], "codes", where);
        c.scenes.push_back(std::move(s));
    }
}

void ReadPieces(const std::filesystem::path& file, const std::string& name, TrackContent& c,
                std::vector<Problem>& problems) {
    auto j = ReadJson(file, name, problems);
    c.files.push_back(name);
    if (!j) return;
    Reader r(name, problems);
    if (!r.Object(*j, "file")) return;
    std::string theme = r.String(*j, "theme", "", "file");
    const Json& list = r.Array(*j, "pieces", "file");
    for (size_t i = 0; i < list.size(); ++i) {
        const Json& pj = list[i];
        std::string where = "piece " + std::to_string(i);
        if (!r.Object(pj, where)) continue;
        PieceDef p;
        p.file = name;
        p.theme = theme;
        p.code = r.String(pj, "code", "", where);
        if (!p.code.empty()) where = "piece " + p.code;
        p.length = r.Float(pj, "length", 5, where);
        p.alternates = r.Strings(pj, "alternates", where);
        p.percentRan = r.Int(pj, "percentRan", 0, where);
        p.supportMenu = r.Bool(pj, "supportMenu", true, where);
        p.ground = ReadPrimitives(r, pj, "ground", where, "MCG-Terrain");
        p.scenery = ReadPrimitives(r, pj, "scenery", where, "Default");
        p.twoSide = ReadPrimitives(r, pj, "twoSide", where, "Default");
        const Json& shown = r.Array(pj, "objects", where);
        for (size_t k = 0; k < shown.size(); ++k)
            p.shown.push_back(
                ReadPlaced(r, shown[k], where + " objects[" + std::to_string(k) + "]", c.rules));
        const Json& inst = r.Array(pj, "insteads", where);
        for (size_t k = 0; k < inst.size(); ++k)
            p.insteads.push_back(
                ReadPlaced(r, inst[k], where + " insteads[" + std::to_string(k) + "]", c.rules));
        const Json& rows = r.Array(pj, "coinRows", where);
        for (size_t k = 0; k < rows.size(); ++k)
            p.coinRows.push_back(ReadCoinRow(r, rows[k], where + " coinRows[" + std::to_string(k) + "]"));
        const Json& rowsAlt = r.Array(pj, "coinRowsInstead", where);
        for (size_t k = 0; k < rowsAlt.size(); ++k)
            p.coinRowsInstead.push_back(
                ReadCoinRow(r, rowsAlt[k], where + " coinRowsInstead[" + std::to_string(k) + "]"));
        c.pieces.push_back(std::move(p));
    }
}

}  // namespace

const BarrierKindDef* TrackContent::FindKind(const std::string& id) const {
    for (const auto& k : kinds)
        if (k.id == id) return &k;
    return nullptr;
}

const PieceDef* TrackContent::FindPiece(const std::string& code) const {
    for (const auto& p : pieces)
        if (p.code == code) return &p;
    return nullptr;
}

std::filesystem::path DefaultTrackDir() {
    return localization::FindContentRoot() / "track";
}

TrackContent Load(const std::filesystem::path& trackDir, std::vector<Problem>& problems) {
    TrackContent c;
    std::error_code ec;
    if (!std::filesystem::is_directory(trackDir, ec)) {
        problems.push_back({trackDir.string(), "track content folder is missing"});
        return c;
    }
    ReadRules(trackDir, c, problems);
    ReadBarriers(trackDir, c, problems);
    ReadScenes(trackDir, c, problems);
    std::vector<std::filesystem::path> pieceFiles;
    for (auto it = std::filesystem::directory_iterator(trackDir / "pieces", ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
        if (it->path().extension() == ".json") pieceFiles.push_back(it->path());
    if (pieceFiles.empty()) problems.push_back({"track/pieces", "no piece files"});
    std::sort(pieceFiles.begin(), pieceFiles.end());
    for (const auto& f : pieceFiles) ReadPieces(f, "track/pieces/" + f.filename().string(), c, problems);
    return c;
}

const TrackContent& Shipped() {
    static const TrackContent content = [] {
        std::vector<Problem> problems;
        TrackContent c = Load(DefaultTrackDir(), problems);
        for (const auto& p : problems) engine::LogWarning("track content ", p.file, ": ", p.message);
        KeepPlayable(c);
        return c;
    }();
    return content;
}

std::optional<TypeItems> ItemTypeFromName(const std::string& name) {
    for (int i = 0; i < 20; ++i)
        if (name == kItemNames[i]) return static_cast<TypeItems>(i);
    return std::nullopt;
}

const char* ItemTypeName(TypeItems type) {
    int i = static_cast<int>(type);
    return i >= 0 && i < 20 ? kItemNames[i] : "?";
}

}  // namespace track_content
