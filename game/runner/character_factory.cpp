#include "game/runner/character_factory.h"

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <sstream>
#include <utility>
#include <vector>

#include "game/runner/hero_controller.h"
#include "platform/anim/anim.h"
#include "platform/data/data.h"
#include "platform/log/log.h"
#include "platform/physics/physics.h"

using engine::Vector3;
using engine::data::Document;
using engine::data::Value;

namespace {

// 1 MiB (1,048,576 bytes). A file of exactly this size still loads; JSON text handed directly to
// CreateCharacterTemplate is not measured.
constexpr std::uintmax_t kMaxFileBytes = 1u << 20;

/// A number of at least `min` under `key`, when there is one.
void ReadNumber(const Value& j, std::string_view key, float& out, float min) {
    Value v = j[key];
    if (!v.exists()) return;
    std::optional<float> n = v.As<float>();
    if (!n) return;
    if (*n < min) {
        std::ostringstream least;
        least << "a number of at least " << min;
        v.Expected(least.str());
        return;
    }
    out = *n;
}

/// A text that is not empty under `key`; `required`: a problem when there is none.
void ReadText(const Value& j, std::string_view key, std::string& out, bool required) {
    Value v = j[key];
    if (!v.exists()) {
        if (required) j.Fail("needs " + std::string(key));
        return;
    }
    std::optional<std::string> text = v.As<std::string>();
    if (text && text->empty()) v.Expected("a non-empty text");
    if (text && !text->empty()) out = *text;
}

/// The tuning values a template may set, by field name.
std::vector<std::pair<const char*, float HeroController::*>> TuningFields() {
    // Pointers to members let one loop write whichever field the JSON names. A further float of
    // HeroController becomes settable by adding one line here.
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
    // The root checks go beyond is_absolute: on Windows "C:clips" and "\clips" are not absolute,
    // yet joining them to the folder would replace part or all of it.
    if (p.empty() || p.is_absolute() || p.has_root_name() || p.has_root_directory()) return {};
    std::error_code ec;
    // The folder may be relative or contain "..", so it is made absolute and normalised before its
    // parent is taken as the content folder.
    std::filesystem::path base = std::filesystem::absolute(folder, ec).lexically_normal();
    if (ec) return {};
    // For "content/heroes/" the last component is empty and parent_path gives "content/heroes";
    // without this step the content folder would come out one level too deep.
    if (!base.has_filename()) base = base.parent_path();  // a folder given with a trailing separator
    const std::filesystem::path content = base.parent_path();
    const std::filesystem::path resolved = (base / p).lexically_normal();
    // With the folder /content/heroes, "../clips" resolves to /content/clips and gives "clips",
    // which is accepted; "../../other" resolves to /other and gives "../other", which is refused.
    // The result "." is the content folder itself and is refused too.
    const std::filesystem::path inside = resolved.lexically_relative(content);
    if (inside.empty() || *inside.begin() == ".." || *inside.begin() == ".") return {};
    return resolved;
}

// The body child as read from the JSON, with the defaults for absent fields. The shape decides
// what is used: a capsule takes radius, height and direction, a sphere the radius, a box the size;
// the center applies to the three of them.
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

void ReadBody(const Value& j, BodySpec& b) {
    if (!j.OnlyKeys({"object", "localPosition", "localScale", "collider"})) return;
    ReadText(j, "object", b.object, false);
    b.localPosition = j.Get("localPosition", b.localPosition);
    b.localScale = j.Get("localScale", b.localScale);
    const Value c = j["collider"];
    if (!c.exists()) {
        j.Fail("needs collider");
        return;
    }
    if (!c.OnlyKeys({"shape", "center", "size", "radius", "height", "direction"})) return;
    ReadText(c, "shape", b.shape, true);
    if (b.shape != "capsule" && b.shape != "box" && b.shape != "sphere")
        c["shape"].Expected("capsule, box or sphere");
    b.center = c.Get("center", b.center);
    b.size = c.Get("size", b.size);
    ReadNumber(c, "radius", b.radius, 0.001f);
    ReadNumber(c, "height", b.height, 0.001f);
    b.direction = c.Get("direction", 1);
    if (b.direction < 0 || b.direction > 2) c["direction"].Expected("0, 1 or 2");
    if (b.localScale.x <= 0 || b.localScale.y <= 0 || b.localScale.z <= 0)
        j["localScale"].Expected("a scale above 0 on every axis");
}

// Rigidbody settings gathered before the component exists, since nothing is built until the checks
// are over.
struct BodyOptions {
    float mass = 1, drag = 0, angularDrag = 0.05f;
    bool interpolation = true;
    engine::RigidbodyConstraints constraints = engine::RigidbodyConstraints::FreezeRotation();
};

void ReadRigidbody(const Value& j, BodyOptions& o) {
    if (!j.OnlyKeys({"mass", "drag", "angularDrag", "interpolation", "freezeRotation", "freezePositionX",
                     "freezePositionY", "freezePositionZ"}))
        return;
    ReadNumber(j, "mass", o.mass, 0.001f);
    ReadNumber(j, "drag", o.drag, 0);
    ReadNumber(j, "angularDrag", o.angularDrag, 0);
    o.interpolation = j.Get("interpolation", o.interpolation);
    const bool freezeRotation = j.Get("freezeRotation", true);
    o.constraints.freezeRotationX = o.constraints.freezeRotationY = o.constraints.freezeRotationZ =
        freezeRotation;
    o.constraints.freezePositionX = j.Get("freezePositionX", o.constraints.freezePositionX);
    o.constraints.freezePositionY = j.Get("freezePositionY", o.constraints.freezePositionY);
    o.constraints.freezePositionZ = j.Get("freezePositionZ", o.constraints.freezePositionZ);
}

CharacterLoadResult Fail(std::string error) {
    CharacterLoadResult r;
    r.error = std::move(error);
    engine::LogError("character template: ", r.error);
    return r;
}

}  // namespace

namespace {

CharacterLoadResult Build(engine::World& world, const Document& doc, engine::AnimationLibrary& clips,
                          const std::filesystem::path& folder) {
    const Value root = doc.root();
    auto failed = [&] { return Fail(engine::data::JoinProblems(doc.problems())); };
    if (!doc.parsed()) return failed();
    if (!root.OnlyKeys({"idHero", "name", "layer", "costHero", "noteHero", "iconSale", "tuning", "body",
                        "pointCheckRay", "rigidbody", "model", "clipFile", "clips"}))
        return failed();

    HeroController settings;
    std::string name;
    std::string layer = "MCG-Hero";
    ReadText(root, "idHero", settings.idHero, true);
    ReadText(root, "name", name, true);
    ReadText(root, "layer", layer, false);
    ReadNumber(root, "costHero", settings.costHero, 0);
    settings.costHero = std::round(settings.costHero);
    if (root.Has("noteHero")) {
        settings.noteHero = root.Get("noteHero", 0);
        if (settings.noteHero < 0) root["noteHero"].Expected("an index of 0 or more");
    }
    ReadText(root, "iconSale", settings.iconSale, false);
    if (const Value tuning = root["tuning"]; tuning.exists() && tuning.ExpectObject()) {
        auto fields = TuningFields();
        for (const std::string& key : tuning.Keys()) {
            auto match = std::find_if(fields.begin(), fields.end(), [&](auto& e) { return key == e.first; });
            if (match == fields.end())
                tuning.Fail("unknown field '" + key + "'");
            else
                ReadNumber(tuning, key, settings.*(match->second), 0);
        }
    }
    BodySpec body;
    if (root.Has("body"))
        ReadBody(root["body"], body);
    else
        root.Fail("needs body");
    std::string rayObject = "PointCheckRay";
    Vector3 rayPoint{0, 0.8f, 0};
    if (const Value ray = root["pointCheckRay"]; !ray.exists()) {
        root.Fail("needs pointCheckRay");
    } else if (ray.OnlyKeys({"object", "localPosition"})) {
        ReadText(ray, "object", rayObject, false);
        rayPoint = ray.Get("localPosition", rayPoint);
    }
    BodyOptions rigid;
    if (root.Has("rigidbody"))
        ReadRigidbody(root["rigidbody"], rigid);
    else
        root.Fail("needs rigidbody");
    std::string model;
    ReadText(root, "model", model, false);

    std::string clipFile;
    ReadText(root, "clipFile", clipFile, false);
    std::filesystem::path clipPath;
    if (!clipFile.empty()) {
        clipPath = ClipPath(folder, clipFile);
        if (clipPath.empty()) root["clipFile"].Expected("a relative path inside the content folder");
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
        if (!loaded) root["clipFile"].Fail(loaded.error);
        return clips.FindClip(clip) != nullptr;
    };
    std::vector<std::string> clipNames;
    if (const Value clipList = root["clips"]; clipList.exists() && clipList.ExpectObject()) {
        auto singles = SingleClipFields();
        auto lists = ClipListFields();
        auto known = [&](const Value& where, const std::string& clip) {
            if (!findClip(clip))
                where.Fail("no clip named '" + clip + "'");
            else
                clipNames.push_back(clip);
        };
        for (const std::string& key : clipList.Keys()) {
            const Value field = clipList[key];
            auto single =
                std::find_if(singles.begin(), singles.end(), [&](auto& e) { return key == e.first; });
            auto list = std::find_if(lists.begin(), lists.end(), [&](auto& e) { return key == e.first; });
            if (single != singles.end()) {
                if (auto clip = field.As<std::string>()) {
                    settings.*(single->second) = *clip;
                    known(field, *clip);
                }
            } else if (list != lists.end()) {
                if (!field.IsArray()) {
                    field.Expected("a list of clip names");
                    continue;
                }
                for (const Value& entry : field.Items()) {
                    std::optional<std::string> clip = entry.As<std::string>();
                    if (!clip) break;
                    (settings.*(list->second)).push_back(*clip);
                    known(entry, *clip);
                }
            } else {
                clipList.Fail("unknown clip field '" + key + "'");
            }
        }
    }
    int layerIndex = world.LayerFromName(layer);
    if (layerIndex < 0) root["layer"].Fail("no room for another layer");
    if (!doc.ok()) return failed();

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

}  // namespace

CharacterLoadResult CreateCharacterTemplate(engine::World& world, std::string_view json,
                                            engine::AnimationLibrary& clips,
                                            const std::filesystem::path& folder,
                                            std::string_view sourceName) {
    return Build(world, Document::Parse(json, std::string(sourceName)), clips, folder);
}

CharacterLoadResult LoadCharacterTemplate(engine::World& world, const std::filesystem::path& file,
                                          engine::AnimationLibrary& clips) {
    engine::data::Limits limits;
    limits.maxBytes = kMaxFileBytes;
    return Build(world, Document::Load(file, file.string(), limits), clips, file.parent_path());
}
