#include "game/runner/character_factory.h"

#include <cmath>
#include <fstream>
#include <functional>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <utility>
#include <vector>

#include "game/runner/hero_controller.h"
#include "platform/anim/anim.h"
#include "platform/log/log.h"
#include "platform/physics/physics.h"

using engine::Vector3;
using Json = nlohmann::json;

namespace {

constexpr std::uintmax_t kMaxFileBytes = 1u << 20;

/// Collects the problems of one data file as "<where>: <what>".
class Problems {
public:
    void Add(const std::string& where, const std::string& what) {
        if (!text_.empty()) text_ += '\n';
        text_ += where.empty() ? what : where + ": " + what;
    }
    bool any() const { return !text_.empty(); }
    const std::string& text() const { return text_; }

private:
    std::string text_;
};

bool OnlyKeys(const Json& j, std::initializer_list<std::string_view> allowed, const std::string& where,
              Problems& p) {
    if (!j.is_object()) {
        p.Add(where, "must be an object");
        return false;
    }
    bool ok = true;
    for (auto it = j.begin(); it != j.end(); ++it)
        if (std::find(allowed.begin(), allowed.end(), it.key()) == allowed.end()) {
            p.Add(where, "unknown field '" + it.key() + "'");
            ok = false;
        }
    return ok;
}

std::optional<float> Number(const Json& j) {
    if (!j.is_number()) return std::nullopt;
    double v = j.get<double>();
    if (!std::isfinite(v) || std::fabs(v) > std::numeric_limits<float>::max()) return std::nullopt;
    return static_cast<float>(v);
}

void ReadNumber(const Json& j, const char* key, float& out, const std::string& where, Problems& p,
                float min) {
    auto it = j.find(key);
    if (it == j.end()) return;
    auto v = Number(*it);
    if (!v || *v < min) {
        p.Add(where, std::string(key) + " must be a number" +
                         (min > -1e30f ? " of at least " + std::to_string(min) : ""));
        return;
    }
    out = *v;
}

void ReadVector(const Json& j, const char* key, Vector3& out, const std::string& where, Problems& p) {
    auto it = j.find(key);
    if (it == j.end()) return;
    if (!it->is_array() || it->size() != 3) {
        p.Add(where, std::string(key) + " must be a list of three numbers");
        return;
    }
    float v[3];
    for (size_t i = 0; i < 3; ++i) {
        auto n = Number((*it)[i]);
        if (!n) {
            p.Add(where, std::string(key) + " must be a list of three numbers");
            return;
        }
        v[i] = *n;
    }
    out = {v[0], v[1], v[2]};
}

void ReadBool(const Json& j, const char* key, bool& out, const std::string& where, Problems& p) {
    auto it = j.find(key);
    if (it == j.end()) return;
    if (!it->is_boolean()) {
        p.Add(where, std::string(key) + " must be true or false");
        return;
    }
    out = it->get<bool>();
}

void ReadText(const Json& j, const char* key, std::string& out, const std::string& where, Problems& p,
              bool required) {
    auto it = j.find(key);
    if (it == j.end()) {
        if (required) p.Add(where, std::string("needs ") + key);
        return;
    }
    if (!it->is_string() || it->get<std::string>().empty()) {
        p.Add(where, std::string(key) + " must be a non-empty text");
        return;
    }
    out = it->get<std::string>();
}

/// The tuning values a template may set, by field name.
std::vector<std::pair<const char*, float HeroController::*>> TuningFields() {
    return {
        {"moveLeftRight", &HeroController::moveLeftRight},
        {"speedMoveLeftRight", &HeroController::speedMoveLeftRight},
        {"speedMoveBack", &HeroController::speedMoveBack},
        {"jumpNormalHeight", &HeroController::jumpNormalHeight},
        {"speedJumpNormal", &HeroController::speedJumpNormal},
        {"jumpPowerHeight", &HeroController::jumpPowerHeight},
        {"speedJumpPower", &HeroController::speedJumpPower},
        {"jumpRocketHeight", &HeroController::jumpRocketHeight},
        {"speedJumpRocket", &HeroController::speedJumpRocket},
        {"jumpJumperHeight", &HeroController::jumpJumperHeight},
        {"speedJumpJumper", &HeroController::speedJumpJumper},
        {"jumpCableHeight", &HeroController::jumpCableHeight},
        {"speedJumpCable", &HeroController::speedJumpCable},
        {"jumpBonusHeight", &HeroController::jumpBonusHeight},
        {"speedJumpBonus", &HeroController::speedJumpBonus},
        {"balloonHeight", &HeroController::balloonHeight},
        {"speedBalloonFly", &HeroController::speedBalloonFly},
        {"numSpeedAct", &HeroController::numSpeedAct},
        {"numSpeedAni", &HeroController::numSpeedAni},
        {"timeFallJumper", &HeroController::timeFallJumper},
        {"timeFallPower", &HeroController::timeFallPower},
        {"timeFallNormal", &HeroController::timeFallNormal},
        {"timeFlying", &HeroController::timeFlying},
    };
}

std::vector<std::pair<const char*, std::string HeroController::*>> SingleClipFields() {
    using H = HeroController;
    return {
        {"aniRunNormal", &H::aniRunNormal},
        {"aniRunMagnet", &H::aniRunMagnet},
        {"aniRunSkis", &H::aniRunSkis},
        {"aniRunSkisMagnet", &H::aniRunSkisMagnet},
        {"aniRunRocket", &H::aniRunRocket},
        {"aniRunRocketMagnet", &H::aniRunRocketMagnet},
        {"aniRunJumper", &H::aniRunJumper},
        {"aniRunCable", &H::aniRunCable},
        {"aniRunCableMagnet", &H::aniRunCableMagnet},
        {"aniRunBonus", &H::aniRunBonus},
        {"aniLeftNormal", &H::aniLeftNormal},
        {"aniRightNormal", &H::aniRightNormal},
        {"aniLeftMagnet", &H::aniLeftMagnet},
        {"aniRightMagnet", &H::aniRightMagnet},
        {"aniLeftSkis", &H::aniLeftSkis},
        {"aniRightSkis", &H::aniRightSkis},
        {"aniLeftSkisMagnet", &H::aniLeftSkisMagnet},
        {"aniRightSkisMagnet", &H::aniRightSkisMagnet},
        {"aniLeftRocket", &H::aniLeftRocket},
        {"aniRightRocket", &H::aniRightRocket},
        {"aniLeftRocketMagnet", &H::aniLeftRocketMagnet},
        {"aniRightRocketMagnet", &H::aniRightRocketMagnet},
        {"aniLeftSkisWall", &H::aniLeftSkisWall},
        {"aniRightSkisWall", &H::aniRightSkisWall},
        {"aniLeftSkisWallMagnet", &H::aniLeftSkisWallMagnet},
        {"aniRightSkisWallMagnet", &H::aniRightSkisWallMagnet},
        {"aniFallNormal", &H::aniFallNormal},
        {"aniFallMagnet", &H::aniFallMagnet},
        {"aniFallSkis", &H::aniFallSkis},
        {"aniFallSkisMagnet", &H::aniFallSkisMagnet},
        {"aniFallRocket", &H::aniFallRocket},
        {"aniFallJumper", &H::aniFallJumper},
        {"aniFallCable", &H::aniFallCable},
        {"aniDieFront", &H::aniDieFront},
        {"aniDieBack", &H::aniDieBack},
        {"aniDieBackScene", &H::aniDieBackScene},
        {"aniDieCatch", &H::aniDieCatch},
        {"aniMoveUp", &H::aniMoveUp},
        {"aniMoveDown", &H::aniMoveDown},
        {"aniDriver", &H::aniDriver},
        {"aniCallSkis", &H::aniCallSkis},
        {"aniSideLeft", &H::aniSideLeft},
        {"aniSideRight", &H::aniSideRight},
        {"aniIdleMenu", &H::aniIdleMenu},
        {"aniActionMenu", &H::aniActionMenu},
        {"aniOhNoMenu", &H::aniOhNoMenu},
    };
}

std::vector<std::pair<const char*, std::vector<std::string> HeroController::*>> ClipListFields() {
    using H = HeroController;
    return {
        {"aniJumpNormal", &H::aniJumpNormal},
        {"aniJumpMagnet", &H::aniJumpMagnet},
        {"aniJumpSkis", &H::aniJumpSkis},
        {"aniJumpSkisMagnet", &H::aniJumpSkisMagnet},
        {"aniJumpPower", &H::aniJumpPower},
        {"aniJumpMagnetPower", &H::aniJumpMagnetPower},
        {"aniJumpSkisPower", &H::aniJumpSkisPower},
        {"aniJumpSkisMagnetPower", &H::aniJumpSkisMagnetPower},
        {"aniDownNormal", &H::aniDownNormal},
        {"aniDownMagnet", &H::aniDownMagnet},
        {"aniDownSkis", &H::aniDownSkis},
        {"aniDownSkisMagnet", &H::aniDownSkisMagnet},
        {"aniLeftCable", &H::aniLeftCable},
        {"aniRightCable", &H::aniRightCable},
        {"aniLeftCableMagnet", &H::aniLeftCableMagnet},
        {"aniRightCableMagnet", &H::aniRightCableMagnet},
    };
}

/// A clip file or folder named by a template: relative to the template's folder and inside the content
/// folder around it (so "../clips" may be named, nothing outside the content). Empty when it is not.
std::filesystem::path ClipPath(const std::filesystem::path& folder, const std::string& path) {
    std::filesystem::path p(path);
    if (p.empty() || p.is_absolute() || p.has_root_name() || p.has_root_directory()) return {};
    std::error_code ec;
    std::filesystem::path base = std::filesystem::absolute(folder, ec).lexically_normal();
    if (ec) return {};
    if (!base.has_filename()) base = base.parent_path();  // a folder given with a trailing separator
    const std::filesystem::path content = base.parent_path();
    const std::filesystem::path resolved = (base / p).lexically_normal();
    const std::filesystem::path inside = resolved.lexically_relative(content);
    if (inside.empty() || *inside.begin() == ".." || *inside.begin() == ".") return {};
    return resolved;
}

struct BodySpec {
    std::string object = "Body";
    Vector3 localPosition{0, 1, 0};
    Vector3 localScale{1, 1, 1};
    std::string shape = "capsule";
    Vector3 center{};
    Vector3 size{1, 2, 1};
    float radius = 0.5f;
    float height = 2;
    int direction = 1;
};

void ReadBody(const Json& j, BodySpec& b, Problems& p) {
    const std::string where = "body";
    if (!OnlyKeys(j, {"object", "localPosition", "localScale", "collider"}, where, p)) return;
    ReadText(j, "object", b.object, where, p, false);
    ReadVector(j, "localPosition", b.localPosition, where, p);
    ReadVector(j, "localScale", b.localScale, where, p);
    auto it = j.find("collider");
    if (it == j.end()) {
        p.Add(where, "needs collider");
        return;
    }
    const std::string cw = "body.collider";
    if (!OnlyKeys(*it, {"shape", "center", "size", "radius", "height", "direction"}, cw, p)) return;
    ReadText(*it, "shape", b.shape, cw, p, true);
    if (b.shape != "capsule" && b.shape != "box" && b.shape != "sphere")
        p.Add(cw, "shape must be capsule, box or sphere, not '" + b.shape + "'");
    ReadVector(*it, "center", b.center, cw, p);
    ReadVector(*it, "size", b.size, cw, p);
    ReadNumber(*it, "radius", b.radius, cw, p, 0.001f);
    ReadNumber(*it, "height", b.height, cw, p, 0.001f);
    float direction = 1;
    ReadNumber(*it, "direction", direction, cw, p, 0);
    if (direction != 0 && direction != 1 && direction != 2) p.Add(cw, "direction must be 0, 1 or 2");
    b.direction = static_cast<int>(direction);
    if (b.localScale.x <= 0 || b.localScale.y <= 0 || b.localScale.z <= 0)
        p.Add(where, "localScale must be positive on every axis");
}

struct BodyOptions {
    float mass = 1, drag = 0, angularDrag = 0.05f;
    bool interpolation = true;
    engine::RigidbodyConstraints constraints = engine::RigidbodyConstraints::FreezeRotation();
};

void ReadRigidbody(const Json& j, BodyOptions& o, Problems& p) {
    const std::string where = "rigidbody";
    if (!OnlyKeys(j,
                  {"mass", "drag", "angularDrag", "interpolation", "freezeRotation", "freezePositionX",
                   "freezePositionY", "freezePositionZ"},
                  where, p))
        return;
    ReadNumber(j, "mass", o.mass, where, p, 0.001f);
    ReadNumber(j, "drag", o.drag, where, p, 0);
    ReadNumber(j, "angularDrag", o.angularDrag, where, p, 0);
    ReadBool(j, "interpolation", o.interpolation, where, p);
    bool freezeRotation = true;
    ReadBool(j, "freezeRotation", freezeRotation, where, p);
    o.constraints.freezeRotationX = o.constraints.freezeRotationY = o.constraints.freezeRotationZ =
        freezeRotation;
    ReadBool(j, "freezePositionX", o.constraints.freezePositionX, where, p);
    ReadBool(j, "freezePositionY", o.constraints.freezePositionY, where, p);
    ReadBool(j, "freezePositionZ", o.constraints.freezePositionZ, where, p);
}

CharacterLoadResult Fail(Problems& p, std::string_view sourceName) {
    CharacterLoadResult r;
    r.error = p.text();
    engine::LogError("character template ", std::string(sourceName), ": ", r.error);
    return r;
}

}  // namespace

CharacterLoadResult CreateCharacterTemplate(engine::World& world, std::string_view json,
                                            engine::AnimationLibrary& clips,
                                            const std::filesystem::path& folder,
                                            std::string_view sourceName) {
    Problems p;
    Json doc;
    try {
        doc = Json::parse(json.begin(), json.end());
    } catch (const Json::exception& e) {
        p.Add("", std::string("not valid JSON: ") + e.what());
        return Fail(p, sourceName);
    }
    if (!OnlyKeys(doc,
                  {"idHero", "name", "layer", "tuning", "body", "pointCheckRay", "rigidbody", "model",
                   "clipFile", "clips"},
                  "", p))
        return Fail(p, sourceName);

    HeroController settings;
    std::string name;
    std::string layer = "MCG-Hero";
    ReadText(doc, "idHero", settings.idHero, "", p, true);
    ReadText(doc, "name", name, "", p, true);
    ReadText(doc, "layer", layer, "", p, false);
    if (auto it = doc.find("tuning"); it != doc.end()) {
        if (!it->is_object())
            p.Add("tuning", "must be an object");
        else {
            auto fields = TuningFields();
            for (auto f = it->begin(); f != it->end(); ++f) {
                auto match =
                    std::find_if(fields.begin(), fields.end(), [&](auto& e) { return f.key() == e.first; });
                if (match == fields.end()) {
                    p.Add("tuning", "unknown field '" + f.key() + "'");
                    continue;
                }
                ReadNumber(*it, match->first, settings.*(match->second), "tuning", p, 0);
            }
        }
    }
    BodySpec body;
    if (auto it = doc.find("body"); it != doc.end())
        ReadBody(*it, body, p);
    else
        p.Add("", "needs body");
    std::string rayObject = "PointCheckRay";
    Vector3 rayPoint{0, 0.8f, 0};
    if (auto it = doc.find("pointCheckRay"); it != doc.end()) {
        if (OnlyKeys(*it, {"object", "localPosition"}, "pointCheckRay", p)) {
            ReadText(*it, "object", rayObject, "pointCheckRay", p, false);
            ReadVector(*it, "localPosition", rayPoint, "pointCheckRay", p);
        }
    } else {
        p.Add("", "needs pointCheckRay");
    }
    BodyOptions rigid;
    if (auto it = doc.find("rigidbody"); it != doc.end())
        ReadRigidbody(*it, rigid, p);
    else
        p.Add("", "needs rigidbody");
    std::string model;
    ReadText(doc, "model", model, "", p, false);

    std::string clipFile;
    ReadText(doc, "clipFile", clipFile, "", p, false);
    std::filesystem::path clipPath;
    if (!clipFile.empty()) {
        clipPath = ClipPath(folder, clipFile);
        if (clipPath.empty()) p.Add("clipFile", "must be a relative path inside the content folder");
    }
    // The clip file is read only when the library lacks a clip the template names (a library that already
    // holds the game's clips is not read twice).
    bool clipFileRead = false;
    auto findClip = [&](const std::string& clip) {
        if (clips.FindClip(clip)) return true;
        if (clipPath.empty() || clipFileRead) return false;
        clipFileRead = true;
        std::error_code ec;
        auto loaded = std::filesystem::is_directory(clipPath, ec) ? clips.LoadDirectory(clipPath.string())
                                                                  : clips.LoadFile(clipPath.string());
        if (!loaded) p.Add("clipFile", loaded.error);
        return clips.FindClip(clip) != nullptr;
    };
    std::vector<std::string> clipNames;
    if (auto it = doc.find("clips"); it != doc.end()) {
        if (!it->is_object())
            p.Add("clips", "must be an object");
        else {
            auto singles = SingleClipFields();
            auto lists = ClipListFields();
            auto known = [&](const std::string& clip) {
                if (!findClip(clip))
                    p.Add("clips", "no clip named '" + clip + "'");
                else
                    clipNames.push_back(clip);
            };
            for (auto f = it->begin(); f != it->end(); ++f) {
                const std::string& key = f.key();
                auto s =
                    std::find_if(singles.begin(), singles.end(), [&](auto& e) { return key == e.first; });
                auto l = std::find_if(lists.begin(), lists.end(), [&](auto& e) { return key == e.first; });
                if (s != singles.end()) {
                    if (!f->is_string())
                        p.Add("clips", key + " must be a clip name");
                    else {
                        settings.*(s->second) = f->get<std::string>();
                        known(f->get<std::string>());
                    }
                } else if (l != lists.end()) {
                    if (!f->is_array()) {
                        p.Add("clips", key + " must be a list of clip names");
                        continue;
                    }
                    for (const Json& c : *f) {
                        if (!c.is_string()) {
                            p.Add("clips", key + " must be a list of clip names");
                            break;
                        }
                        (settings.*(l->second)).push_back(c.get<std::string>());
                        known(c.get<std::string>());
                    }
                } else {
                    p.Add("clips", "unknown clip field '" + key + "'");
                }
            }
        }
    }
    int layerIndex = world.LayerFromName(layer);
    if (layerIndex < 0) p.Add("layer", "no room for another layer");
    if (p.any()) return Fail(p, sourceName);

    // Everything checked: build the template.
    engine::GameObject* hero = world.CreateTemplate(name);
    hero->SetLayer(layerIndex);
    auto* rb = hero->AddComponent<engine::Rigidbody>();
    rb->SetMass(rigid.mass);
    rb->SetDrag(rigid.drag);
    rb->SetAngularDrag(rigid.angularDrag);
    rb->SetInterpolation(rigid.interpolation);
    rb->SetConstraints(rigid.constraints);

    auto* player = hero->AddComponent<engine::Animation>();
    player->playAutomatically = false;
    std::sort(clipNames.begin(), clipNames.end());
    clipNames.erase(std::unique(clipNames.begin(), clipNames.end()), clipNames.end());
    for (const std::string& clip : clipNames) player->AddClip(clips.FindClip(clip));

    engine::GameObject* bodyObject = world.CreateObject(body.object, &hero->transform());
    bodyObject->SetLayer(layerIndex);
    bodyObject->transform().SetLocalPosition(body.localPosition);
    bodyObject->transform().SetLocalScale(body.localScale);
    if (body.shape == "capsule") {
        auto* c = bodyObject->AddComponent<engine::CapsuleCollider>();
        c->SetRadius(body.radius);
        c->SetHeight(body.height);
        c->SetDirection(body.direction);
        c->SetCenter(body.center);
    } else if (body.shape == "sphere") {
        auto* c = bodyObject->AddComponent<engine::SphereCollider>();
        c->SetRadius(body.radius);
        c->SetCenter(body.center);
    } else {
        auto* c = bodyObject->AddComponent<engine::BoxCollider>();
        c->SetSize(body.size);
        c->SetCenter(body.center);
    }
    engine::GameObject* ray = world.CreateObject(rayObject, &hero->transform());
    ray->SetLayer(layerIndex);
    ray->transform().SetLocalPosition(rayPoint);
    if (!model.empty()) world.CreateObject(model, &hero->transform())->SetLayer(layerIndex);

    auto* controller = hero->AddComponent<HeroController>(settings);
    controller->myCollider = bodyObject;
    controller->pointCheckRay = ray;
    controller->aniHero = player;
    controller->originScaleX = body.localScale.x;
    controller->originScaleY = body.localScale.y;
    controller->originPointY = body.localPosition.y;

    CharacterLoadResult r;
    r.hero = hero;
    return r;
}

CharacterLoadResult LoadCharacterTemplate(engine::World& world, const std::filesystem::path& file,
                                          engine::AnimationLibrary& clips) {
    std::error_code ec;
    auto size = std::filesystem::file_size(file, ec);
    CharacterLoadResult r;
    if (ec || size > kMaxFileBytes) {
        r.error = ec ? "cannot read " + file.string() : file.string() + " is too large";
        engine::LogError("character template: ", r.error);
        return r;
    }
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (!in && !in.eof()) {
        r.error = "cannot read " + file.string();
        engine::LogError("character template: ", r.error);
        return r;
    }
    return CreateCharacterTemplate(world, text.str(), clips, file.parent_path(), file.string());
}
