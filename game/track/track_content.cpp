#include "game/track/track_content.h"

#include <algorithm>

#include "game/localization/all_languages.h"
#include "game/track/track_values.h"
#include "platform/data/data.h"
#include "platform/log/log.h"

namespace track_content {
namespace {

using engine::data::Document;
using engine::data::Value;

const char* const kItemNames[] = {"coin",       "key",       "sneaker",    "magnet",       "jetpack",
                                  "trampoline", "xpoint",    "hoverboard", "scoreBooster", "headStart",
                                  "mysteryBox", "hoverbike", "balloon",    "missions",     "challenge",
                                  "nextGate",   "roadBonus", "boxBonus",   "startTunner",  "endTunner"};

/// Reads `name` (a path under the content folder) from `path`; its problems go to `problems` once the
/// caller is done with it (see Finish).
Document Read(const std::filesystem::path& path, const std::string& name, TrackContent& c) {
    c.files.push_back(name);
    return Document::Load(path, name);
}

void Finish(Document& doc, std::vector<Problem>& problems) {
    for (engine::data::Problem& p : doc.TakeProblems())
        problems.push_back({p.file, p.path.empty() ? p.message : p.path + ": " + p.message});
}

// Matches exact spelling and case. An unknown name gives no value instead of a default, so that
// the caller can report it with its location.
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

PrimitiveDef ReadPrimitive(const Value& j, const std::string& defaultLayer) {
    PrimitiveDef p;
    if (!j.ExpectObject()) return p;
    p.name = j.Get<std::string>("name", "Part");
    p.shape = j.Get<std::string>("shape", "box");
    if (p.shape != "box" && p.shape != "wedge") j["shape"].Expected("box or wedge");
    p.size = j.Get<engine::Vector3>("size", {1, 1, 1});
    if (p.size.x <= 0 || p.size.y <= 0 || p.size.z <= 0) j["size"].Expected("a positive size");
    p.at = j.Get<engine::Vector3>("at", {0, p.size.y / 2, 0});
    p.model = j.Get<std::string>("model", p.shape);
    p.color = j.Get<std::string>("color", "#808080");
    p.layer = j.Get<std::string>("layer", defaultLayer);
    p.collider = j.Get<bool>("collider", true);
    p.trigger = j.Get<bool>("trigger", false);
    p.bonusTile = j.Get<bool>("bonusTile", false);
    if (Value info = j["info"]; info.exists() && info.ExpectObject()) {
        InfoDef d;
        if (auto t = BarrierTypeFromName(info.Get<std::string>("typeBarrier", "normal")))
            d.typeBarrier = *t;
        else
            info["typeBarrier"].Expected("normal, alwaysFall, neverFall or slowSpeed");
        if (auto f = FallingFromName(info.Get<std::string>("typeFalling", "back")))
            d.typeFalling = *f;
        else
            info["typeFalling"].Expected("front, back, backScene or policeCatch");
        d.supportSkis = info.Get<bool>("supportSkis", false);
        d.isWallLeft = info.Get<bool>("isWallLeft", false);
        d.isWallRight = info.Get<bool>("isWallRight", false);
        d.neverDestroy = info.Get<bool>("neverDestroy", false);
        p.info = d;
    }
    return p;
}

std::vector<PrimitiveDef> ReadPrimitives(const Value& j, const char* key, const std::string& defaultLayer) {
    std::vector<PrimitiveDef> out;
    for (const Value& v : j.List(key)) out.push_back(ReadPrimitive(v, defaultLayer));
    return out;
}

TrafficLightDef ReadTrafficLight(const Value& j) {
    TrafficLightDef d;
    d.at = j.Get<engine::Vector3>("at", d.at);
    d.yellow = j.Get<bool>("yellow", true);
    d.timeChange = j.Get<engine::Vector2>("timeChange", d.timeChange);
    if (d.timeChange.x <= 0 || d.timeChange.y < d.timeChange.x)
        j["timeChange"].Expected("[shortest, longest] seconds, the shortest above 0");
    return d;
}

/// The lane of a placed object or coin row: -1, 0 or 1.
int ReadLane(const Value& j) {
    int lane = j.Get<int>("lane", 0);
    if (lane < -1 || lane > 1) j["lane"].Expected("-1, 0 or 1");
    return lane;
}

int ReadPercent(const Value& j, const char* key) {
    int percent = j.Get<int>(key, 100);
    if (percent < 0 || percent > 100) j[key].Expected("a percentage from 0 to 100");
    return percent;
}

PlacedDef ReadPlaced(const Value& j, const HeroRules& rules) {
    PlacedDef p;
    if (!j.ExpectObject()) return p;
    p.id = j.Get<std::string>("id", "");
    p.kind = j.Get<std::string>("barrier", "");
    p.isBarrier = !p.kind.empty();
    std::string item = j.Get<std::string>("item", "");
    if (p.isBarrier == !item.empty()) j.Fail("needs exactly one of 'barrier' and 'item'");
    if (!item.empty()) {
        if (auto t = ItemTypeFromName(item))
            p.type = *t;
        else
            j["item"].Expected("an item kind (coin, key, magnet, …)");
    }
    p.lane = ReadLane(j);
    p.x = j.Get<float>("x", static_cast<float>(p.lane) * rules.laneWidth);
    p.y = j.Get<float>("y", p.isBarrier ? 0.0f : 1.0f);
    p.z = j.Get<float>("z", 0);
    p.percentShow = ReadPercent(j, "percentShow");
    if (j.Has("speedMove")) p.speedMove = j.Get<float>("speedMove", 0);
    p.other = j.Get<std::string>("other", "");
    p.heightItem = j.Get<bool>("heightItem", false);
    p.speedRotate = j.Get<float>("speedRotate", 50);
    p.follow = j.Get<engine::Vector3>("follow", p.follow);
    return p;
}

CoinRowDef ReadCoinRow(const Value& j) {
    CoinRowDef c;
    if (!j.ExpectObject()) return c;
    c.id = j.Get<std::string>("id", "");
    c.lane = ReadLane(j);
    c.y = j.Get<float>("y", 1);
    c.z = j.Get<float>("z", 0);
    c.count = j.Get<int>("count", 5);
    if (c.count < 1 || c.count > 64) j["count"].Expected("1 to 64 coins");
    c.spacing = j.Get<float>("spacing", 3);
    c.heightItem = j.Get<bool>("heightItem", false);
    c.percentShow = ReadPercent(j, "percentShow");
    return c;
}

void ReadRules(const std::filesystem::path& dir, TrackContent& c, std::vector<Problem>& problems) {
    Document doc = Read(dir / "rules.json", "track/rules.json", c);
    if (doc.parsed() && doc.root().ExpectObject()) {
        const Value h = doc.root().Has("hero") ? doc.root()["hero"] : doc.root();
        HeroRules& x = c.rules;
        x.laneWidth = h.Get<float>("laneWidth", x.laneWidth);
        x.bodyHeight = h.Get<float>("bodyHeight", x.bodyHeight);
        x.rollHeight = h.Get<float>("rollHeight", x.rollHeight);
        x.bodyHalfWidth = h.Get<float>("bodyHalfWidth", x.bodyHalfWidth);
        x.jumpHeight = h.Get<float>("jumpHeight", x.jumpHeight);
        x.jumpLength = h.Get<float>("jumpLength", x.jumpLength);
        x.stepHeight = h.Get<float>("stepHeight", x.stepHeight);
        x.clearance = h.Get<float>("clearance", x.clearance);
        x.sampleStep = h.Get<float>("sampleStep", x.sampleStep);
        if (x.sampleStep < 0.05f) {
            h["sampleStep"].Expected("at least 0.05");
            x.sampleStep = 0.25f;
        }
    }
    Finish(doc, problems);
}

void ReadBarriers(const std::filesystem::path& dir, TrackContent& c, std::vector<Problem>& problems) {
    Document doc = Read(dir / "barriers.json", "track/barriers.json", c);
    if (doc.parsed() && doc.root().ExpectObject()) {
        for (Value b : doc.root().List("barriers")) {
            if (!b.ExpectObject()) continue;
            BarrierKindDef k;
            k.id = b.Get<std::string>("id", "");
            if (!k.id.empty()) b = b.Labelled(k.id);
            k.lengthBarrier = b.Get<float>("lengthBarrier", 0);
            k.speedMove = b.Get<float>("speedMove", 0);
            k.farMoreHide = b.Get<float>("farMoreHide", 0);
            k.horn = b.Get<bool>("horn", false);
            k.percentPlay = b.Get<int>("percentPlay", 100);
            k.distancePlay = b.Get<float>("distancePlay", 70);
            k.parts = ReadPrimitives(b, "parts", "MCG-Barrier");
            k.lights = ReadPrimitives(b, "lights", "Default");
            for (auto& l : k.lights) l.collider = false;
            c.kinds.push_back(std::move(k));
        }
    }
    Finish(doc, problems);
}

void ReadScenes(const std::filesystem::path& dir, TrackContent& c, std::vector<Problem>& problems) {
    Document doc = Read(dir / "scenes.json", "track/scenes.json", c);
    if (doc.parsed() && doc.root().ExpectObject()) {
        if (Value j = doc.root()["controller"]; j.exists() && j.ExpectObject()) {
            ControllerDef& d = c.controller;
            d.maxShowTerrainFront = j.Get<int>("maxShowTerrainFront", d.maxShowTerrainFront);
            d.maxShowTerrainBack = j.Get<int>("maxShowTerrainBack", d.maxShowTerrainBack);
            d.numEditSpeed = j.Get<float>("numEditSpeed", d.numEditSpeed);
            d.pointBySpeed = j.Get<float>("pointBySpeed", d.pointBySpeed);
            d.timeChangeSpeed = j.Get<float>("timeChangeSpeed", d.timeChangeSpeed);
            d.stepSpeedMove = j.Get<float>("stepSpeedMove", d.stepSpeedMove);
            d.destanShowMore = j.Get<float>("destanShowMore", d.destanShowMore);
            if (d.maxShowTerrainFront < 1 || d.maxShowTerrainBack < 1)
                j.Fail("window sizes must be at least 1");
            if (d.timeChangeSpeed <= 0) j["timeChangeSpeed"].Expected("a positive number");
        }
        for (Value s : doc.root().List("scenes")) {
            if (!s.ExpectObject()) continue;
            SceneDef def;
            def.name = s.Get<std::string>("name", "");
            if (!def.name.empty()) s = s.Labelled(def.name);
            std::string kind = s.Get<std::string>("kind", "normal");
            if (kind != "normal" && kind != "bonus") s["kind"].Expected("normal or bonus");
            def.bonus = kind == "bonus";
            def.codes = s.Get<std::vector<std::string>>("codes", {});
            c.scenes.push_back(std::move(def));
        }
    }
    Finish(doc, problems);
}

void ReadPieces(const std::filesystem::path& file, const std::string& name, TrackContent& c,
                std::vector<Problem>& problems) {
    Document doc = Read(file, name, c);
    if (doc.parsed() && doc.root().ExpectObject()) {
        std::string theme = doc.root().Get<std::string>("theme", "");
        for (Value pj : doc.root().List("pieces")) {
            if (!pj.ExpectObject()) continue;
            PieceDef p;
            p.file = name;
            p.theme = theme;
            p.code = pj.Get<std::string>("code", "");
            if (!p.code.empty()) pj = pj.Labelled(p.code);
            p.length = pj.Get<float>("length", 5);
            p.alternates = pj.Get<std::vector<std::string>>("alternates", {});
            p.percentRan = pj.Get<int>("percentRan", 0);
            p.supportMenu = pj.Get<bool>("supportMenu", true);
            p.ground = ReadPrimitives(pj, "ground", "MCG-Terrain");
            p.scenery = ReadPrimitives(pj, "scenery", "Default");
            p.twoSide = ReadPrimitives(pj, "twoSide", "Default");
            for (const Value& v : pj.List("trafficLights")) p.trafficLights.push_back(ReadTrafficLight(v));
            for (const Value& v : pj.List("objects")) p.shown.push_back(ReadPlaced(v, c.rules));
            for (const Value& v : pj.List("insteads")) p.insteads.push_back(ReadPlaced(v, c.rules));
            for (const Value& v : pj.List("coinRows")) p.coinRows.push_back(ReadCoinRow(v));
            for (const Value& v : pj.List("coinRowsInstead")) p.coinRowsInstead.push_back(ReadCoinRow(v));
            c.pieces.push_back(std::move(p));
        }
    }
    Finish(doc, problems);
}

}  // namespace

// Searches in order, so with a repeated id the first one wins. The pointer refers into `kinds` and
// becomes invalid when that vector reallocates or the content is destroyed. An unknown id gives
// null.
const BarrierKindDef* TrackContent::FindKind(const std::string& id) const {
    for (const auto& k : kinds)
        if (k.id == id) return &k;
    return nullptr;
}

// Same rules as FindKind: the first piece with the code wins, null if there is none, and the
// pointer lasts as long as the element in `pieces` stays in place.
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

// The index of the matching name is the enum value: "key" is at 1 and gives TypeItems 1. The
// comparison is exact, including case.
std::optional<TypeItems> ItemTypeFromName(const std::string& name) {
    for (int i = 0; i < 20; ++i)
        if (name == kItemNames[i]) return static_cast<TypeItems>(i);
    return std::nullopt;
}

const char* ItemTypeName(TypeItems type) {
    int i = static_cast<int>(type);
    // Both ends are tested because an enum can hold a value outside its names. The "?" is for
    // display and does not convert back through ItemTypeFromName.
    return i >= 0 && i < 20 ? kItemNames[i] : "?";
}

}  // namespace track_content
