// Models from JSON: parts made of primitives, merged per bone and look into shared meshes; named children;
// the humanoid skeleton; particle effects. The format is described in content/models/README.md.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "platform/log/log.h"
#include "platform/render/render.h"

namespace engine {

namespace {

using Json = nlohmann::json;

// Limits both children within children and models within models. The second use is what ends a
// circle of models that contain each other.
constexpr int kMaxNesting = 8;
// Applies to the parts list of a single node, not to a whole model.
constexpr size_t kMaxParts = 4096;

struct Bone {
    const char* name;
    const char* parent;  // nullptr: the model's root
    Vector3 at;          // rest position in the parent's space
};

// The shared skeleton (content/characters/skeleton.json): about 2 units tall, feet at y = 0, facing +z; left
// is -x. Every bone rests unturned. Root carries the whole body (clips lift, tilt and turn it).
const Bone kHumanoid[] = {
    {"Root", nullptr, {0, 0, 0}},
    {"Hips", "Root", {0, 0.95f, 0}},
    {"Spine", "Hips", {0, 0.12f, 0}},
    {"Chest", "Spine", {0, 0.25f, 0}},
    {"Neck", "Chest", {0, 0.28f, 0}},
    {"Head", "Neck", {0, 0.08f, 0}},
    {"UpperArmL", "Chest", {-0.25f, 0.21f, 0}},
    {"LowerArmL", "UpperArmL", {0, -0.30f, 0}},
    {"HandL", "LowerArmL", {0, -0.27f, 0}},
    {"UpperArmR", "Chest", {0.25f, 0.21f, 0}},
    {"LowerArmR", "UpperArmR", {0, -0.30f, 0}},
    {"HandR", "LowerArmR", {0, -0.27f, 0}},
    {"UpperLegL", "Hips", {-0.11f, -0.03f, 0}},
    {"LowerLegL", "UpperLegL", {0, -0.43f, 0}},
    {"FootL", "LowerLegL", {0, -0.42f, 0}},
    {"UpperLegR", "Hips", {0.11f, -0.03f, 0}},
    {"LowerLegR", "UpperLegR", {0, -0.43f, 0}},
    {"FootR", "LowerLegR", {0, -0.42f, 0}},
};

// Returns a pointer into the constant table, or nullptr for a name that is not one of its bones.
const Bone* FindBone(std::string_view name) {
    for (const Bone& b : kHumanoid)
        if (name == b.name) return &b;
    return nullptr;
}

/// Rest transform of a bone in the model's space (bones are only moved, never turned, at rest).
Vector3 BoneRestPosition(std::string_view name) {
    Vector3 p{};
    // Adds the offsets from the bone up to the root: Head gives 0.08 + 0.28 + 0.25 + 0.12 + 0.95 =
    // 1.68 in y. An unknown name gives the origin.
    for (const Bone* b = FindBone(name); b; b = b->parent ? FindBone(b->parent) : nullptr) p += b->at;
    return p;
}

// Model is not a primitive: it stands for another model's parts, which MergeParts brings in before
// any mesh is made.
enum class Shape { Box, Wedge, Cylinder, Sphere, Capsule, Quad, Plane, Model };

struct PartDefinition {
    Shape shape = Shape::Box;
    Vector3 size{1, 1, 1};
    // A `top` of -1 makes the cylinder as wide at the top as at the bottom.
    float radius = 0.5f, height = 1, top = -1;
    int segments = 12, rings = 8;
    std::string model;  // Shape::Model
    Vector3 at{}, rot{}, scale{1, 1, 1};
    std::string color;  // "#rrggbb[aa]", "@palette", "$slot", or empty (white)
    // Empty places the part in its node's own space.
    std::string bone;
    std::string look = "lit";  // lit, unlit, transparent, additive
    std::string texture;
    Vector2 uv{1, 1};    // multiplies the part's texture coordinates
    Vector2 tile{0, 0};  // boxes: texture repeats per unit of each face's width and height (0: off)
    bool fog = true;
    bool curved = true;
    std::string materialName;
};

struct NodeDefinition {
    std::string name;
    std::string bone;
    Vector3 at{}, rot{}, scale{1, 1, 1};
    std::vector<PartDefinition> parts;
    std::vector<NodeDefinition> children;
    std::optional<Json> particles;
};

struct ModelDefinition {
    std::string name;
    std::string source;
    bool humanoid = false;
    std::optional<Vector3> fitSize;  // the box the model is designed to fill (fitted building)
    Vector3 fitRepeat{};             // lay the model again every so many units along an axis (0: stretch)
    std::string base;
    std::map<std::string, std::string> slots;
    NodeDefinition root;
};

// All parts of a node that share bone and look end up here as one mesh with one material, so they
// need only one renderer.
struct Group {
    std::string bone;
    std::string lookKey;
    MeshPtr mesh;
    MaterialPtr material;
};

struct BuiltNode {
    std::string name;
    std::string bone;
    Vector3 at{}, rot{}, scale{1, 1, 1};
    std::vector<Group> groups;
    std::vector<BuiltNode> children;
    std::optional<Json> particles;
};

// The finished form of a model, cached and shared by all its instances. The bounds are measured
// with the skeleton at rest.
struct BuiltModel {
    bool humanoid = false;
    BuiltNode root;
    Bounds bounds;
};

// ------------------------------------------------------------------------------------------------ reading

struct Reader {
    // A reference to the caller's list, so several readers can collect into one report. The list
    // must outlive the reader.
    std::vector<std::string>& errors;
    std::string where;

    void Error(const std::string& what) { errors.push_back(where + ": " + what); }

    // A missing key counts as success and leaves `out` at its default. Only a value of the wrong
    // kind fails. Values out of range are clamped without an error.
    bool Number(const Json& j, const char* key, float& out, float lo, float hi) {
        auto it = j.find(key);
        if (it == j.end()) return true;
        if (!it->is_number() || !std::isfinite(it->get<double>())) {
            Error(std::string("'") + key + "' is not a number");
            return false;
        }
        out = std::clamp(static_cast<float>(it->get<double>()), lo, hi);
        return true;
    }
    // Goes through Number and rounds, so 7.5 segments become 8. The limits used here are small
    // enough for a float to hold each whole number exactly.
    bool Int(const Json& j, const char* key, int& out, int lo, int hi) {
        float v = static_cast<float>(out);
        if (!Number(j, key, v, static_cast<float>(lo), static_cast<float>(hi))) return false;
        out = static_cast<int>(std::lround(v));
        return true;
    }
    bool Vec3(const Json& j, const char* key, Vector3& out, float limit = 10000) {
        auto it = j.find(key);
        if (it == j.end()) return true;
        if (it->is_number()) {  // a single number means the same on every axis
            float v = static_cast<float>(it->get<double>());
            // The comma records the error and still makes the whole expression false, a pattern
            // used throughout this reader.
            if (!std::isfinite(v)) return Error(std::string("'") + key + "' is not finite"), false;
            v = std::clamp(v, -limit, limit);
            out = {v, v, v};
            return true;
        }
        if (!it->is_array() || it->size() != 3) {
            Error(std::string("'") + key + "' is not a list of three numbers");
            return false;
        }
        // Collected aside first, so a bad third number does not leave `out` half changed.
        float v[3];
        for (size_t i = 0; i < 3; ++i) {
            const Json& e = (*it)[i];
            if (!e.is_number() || !std::isfinite(e.get<double>())) {
                Error(std::string("'") + key + "' is not a list of three numbers");
                return false;
            }
            v[i] = std::clamp(static_cast<float>(e.get<double>()), -limit, limit);
        }
        out = {v[0], v[1], v[2]};
        return true;
    }
    bool Vec2(const Json& j, const char* key, Vector2& out) {
        auto it = j.find(key);
        if (it == j.end()) return true;
        if (!it->is_array() || it->size() != 2 || !(*it)[0].is_number() || !(*it)[1].is_number()) {
            Error(std::string("'") + key + "' is not a list of two numbers");
            return false;
        }
        out = {std::clamp(static_cast<float>((*it)[0].get<double>()), -1000.0f, 1000.0f),
               std::clamp(static_cast<float>((*it)[1].get<double>()), -1000.0f, 1000.0f)};
        return true;
    }
    bool Flag(const Json& j, const char* key, bool& out) {
        auto it = j.find(key);
        if (it == j.end()) return true;
        if (!it->is_boolean()) {
            Error(std::string("'") + key + "' is not true or false");
            return false;
        }
        out = it->get<bool>();
        return true;
    }
    bool Text(const Json& j, const char* key, std::string& out) {
        auto it = j.find(key);
        if (it == j.end()) return true;
        if (!it->is_string()) {
            Error(std::string("'") + key + "' is not a text");
            return false;
        }
        out = it->get<std::string>();
        return true;
    }

    bool Part(const Json& j, PartDefinition& p) {
        if (!j.is_object()) return Error("a part is not an object"), false;
        std::string shape = "box";
        bool ok = Text(j, "shape", shape) && Text(j, "model", p.model);
        if (!p.model.empty()) {
            p.shape = Shape::Model;
        } else if (shape == "box") {
            p.shape = Shape::Box;
        } else if (shape == "wedge") {
            p.shape = Shape::Wedge;
        } else if (shape == "cylinder" || shape == "cone") {
            p.shape = Shape::Cylinder;
            if (shape == "cone") p.top = 0;
        } else if (shape == "sphere") {
            p.shape = Shape::Sphere;
        } else if (shape == "capsule") {
            p.shape = Shape::Capsule;
        } else if (shape == "quad") {
            p.shape = Shape::Quad;
        } else if (shape == "plane") {
            p.shape = Shape::Plane;
        } else {
            Error("unknown shape '" + shape + "'");
            return false;
        }
        ok = ok && Vec3(j, "size", p.size, 1000) && Number(j, "radius", p.radius, 0, 1000) &&
             Number(j, "height", p.height, 0, 1000) && Number(j, "top", p.top, 0, 1000) &&
             Int(j, "segments", p.segments, 3, 64) && Int(j, "rings", p.rings, 2, 32) &&
             Vec3(j, "at", p.at) && Vec3(j, "rot", p.rot, 36000) && Vec3(j, "scale", p.scale, 1000) &&
             Text(j, "color", p.color) && Text(j, "bone", p.bone) && Text(j, "look", p.look) &&
             Text(j, "texture", p.texture) && Vec2(j, "uv", p.uv) && Vec2(j, "tile", p.tile) &&
             Flag(j, "fog", p.fog) && Flag(j, "curved", p.curved) && Text(j, "materialName", p.materialName);
        if (p.look != "lit" && p.look != "unlit" && p.look != "transparent" && p.look != "additive") {
            Error("unknown look '" + p.look + "'");
            ok = false;
        }
        return ok;
    }

    bool Node(const Json& j, NodeDefinition& n, int depth) {
        if (!j.is_object()) return Error("a child is not an object"), false;
        if (depth > kMaxNesting) return Error("children nested too deep"), false;
        bool ok = Text(j, "name", n.name) && Text(j, "bone", n.bone) && Vec3(j, "at", n.at) &&
                  Vec3(j, "rot", n.rot, 36000) && Vec3(j, "scale", n.scale, 1000);
        if (auto it = j.find("parts"); it != j.end()) {
            if (!it->is_array()) return Error("'parts' is not a list"), false;
            if (it->size() > kMaxParts) return Error("too many parts"), false;
            for (const Json& pj : *it) {
                PartDefinition p;
                if (Part(pj, p))
                    n.parts.push_back(std::move(p));
                else
                    ok = false;
            }
        }
        if (auto it = j.find("children"); it != j.end()) {
            if (!it->is_array()) return Error("'children' is not a list"), false;
            for (const Json& cj : *it) {
                NodeDefinition c;
                if (Node(cj, c, depth + 1))
                    n.children.push_back(std::move(c));
                else
                    ok = false;
                if (n.children.size() && n.children.back().name.empty()) {
                    Error("a child has no name");
                    ok = false;
                }
            }
        }
        if (auto it = j.find("particles"); it != j.end()) {
            if (!it->is_object()) return Error("'particles' is not an object"), false;
            n.particles = *it;
        }
        return ok;
    }
};

// Accepts #rrggbb or #rrggbbaa and nothing else. Without the last pair alpha is 1: "#ff8000" gives
// 1, 0.502, 0, 1.
std::optional<Color> ParseHex(std::string_view s) {
    if (s.size() != 7 && s.size() != 9) return std::nullopt;
    if (s[0] != '#') return std::nullopt;
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    float v[4] = {1, 1, 1, 1};
    // Pair i starts at character 1 + 2i, so seven characters give three pairs and nine give four.
    for (size_t i = 0; i * 2 + 1 < s.size(); ++i) {
        int a = hex(s[1 + i * 2]), b = hex(s[2 + i * 2]);
        if (a < 0 || b < 0) return std::nullopt;
        v[i] = static_cast<float>(a * 16 + b) / 255.0f;
    }
    return Color(v[0], v[1], v[2], v[3]);
}

void ApplyParticles(const Json& j, ParticleSystem& ps, std::vector<std::string>& errors,
                    const std::string& where) {
    Reader r{errors, where + " particles"};
    auto range = [&](const char* key, ParticleRange& out, float lo, float hi) {
        auto it = j.find(key);
        if (it == j.end()) return;
        if (it->is_number()) {
            float v = std::clamp(static_cast<float>(it->get<double>()), lo, hi);
            out = {v, v};
        } else if (it->is_array() && it->size() == 2 && (*it)[0].is_number() && (*it)[1].is_number()) {
            out = {std::clamp(static_cast<float>((*it)[0].get<double>()), lo, hi),
                   std::clamp(static_cast<float>((*it)[1].get<double>()), lo, hi)};
        } else {
            r.Error(std::string("'") + key + "' is not a number or a range");
        }
    };
    auto color = [&](const char* key, Color& out) {
        std::string text;
        if (!r.Text(j, key, text) || text.empty()) return;
        if (auto c = ParseHex(text))
            out = *c;
        else
            r.Error(std::string("'") + key + "' is not a colour");
    };
    auto flag = [&](const char* key, bool& out) {
        auto it = j.find(key);
        if (it == j.end()) return;
        if (it->is_boolean())
            out = it->get<bool>();
        else
            r.Error(std::string("'") + key + "' is not true or false");
    };
    r.Number(j, "duration", ps.duration, 0.01f, 600);
    flag("loop", ps.loop);
    flag("playOnAwake", ps.playOnAwake);
    flag("worldSpace", ps.worldSpace);
    r.Number(j, "startDelay", ps.startDelay, 0, 600);
    range("lifetime", ps.startLifetime, 0.01f, 600);
    range("speed", ps.startSpeed, -1000, 1000);
    range("size", ps.startSize, 0, 1000);
    range("rotation", ps.startRotation, -36000, 36000);
    range("spin", ps.angularVelocity, -36000, 36000);
    color("color", ps.startColor);
    std::string second;
    if (r.Text(j, "color2", second) && !second.empty()) {
        if (auto c = ParseHex(second))
            ps.startColor2 = *c;
        else
            r.Error("'color2' is not a colour");
    }
    color("endColor", ps.endColor);
    r.Number(j, "gravity", ps.gravityModifier, -100, 100);
    r.Number(j, "drag", ps.drag, 0, 100);
    r.Int(j, "max", ps.maxParticles, 0, 10000);
    r.Number(j, "rate", ps.rateOverTime, 0, 10000);
    if (auto it = j.find("bursts"); it != j.end()) {
        ps.bursts.clear();
        if (!it->is_array())
            r.Error("'bursts' is not a list");
        else
            for (const Json& b : *it) {
                if (b.is_array() && b.size() == 2 && b[0].is_number() && b[1].is_number())
                    ps.bursts.push_back({std::clamp(static_cast<float>(b[0].get<double>()), 0.0f, 600.0f),
                                         std::clamp(static_cast<int>(b[1].get<double>()), 0, 10000)});
                else
                    r.Error("a burst is not [time, count]");
            }
    }
    std::string shape;
    if (r.Text(j, "shape", shape) && !shape.empty()) {
        static const std::pair<const char*, ParticleShape> shapes[] = {
            {"point", ParticleShape::Point},
            {"sphere", ParticleShape::Sphere},
            {"hemisphere", ParticleShape::Hemisphere},
            {"cone", ParticleShape::Cone},
            {"box", ParticleShape::Box},
            {"circle", ParticleShape::Circle}};
        bool found = false;
        for (auto& [n, v] : shapes)
            if (shape == n) {
                ps.shape = v;
                found = true;
            }
        if (!found) r.Error("unknown particle shape '" + shape + "'");
    }
    r.Number(j, "radius", ps.radius, 0, 1000);
    r.Number(j, "angle", ps.angle, 0, 89);
    r.Vec3(j, "box", ps.boxSize, 1000);
    r.Number(j, "endSize", ps.endSize, 0, 100);
    r.Number(j, "fadeIn", ps.fadeIn, 0, 1);
    r.Number(j, "fadeOut", ps.fadeOut, 0, 1);
    std::string render;
    if (r.Text(j, "render", render) && !render.empty()) {
        if (render == "billboard")
            ps.renderMode = ParticleRenderMode::Billboard;
        else if (render == "stretched")
            ps.renderMode = ParticleRenderMode::Stretched;
        else if (render == "horizontal")
            ps.renderMode = ParticleRenderMode::Horizontal;
        else
            r.Error("unknown particle render mode '" + render + "'");
    }
    r.Number(j, "lengthScale", ps.lengthScale, 0, 1000);
    r.Number(j, "velocityScale", ps.velocityScale, 0, 1000);
    std::string look = "dot", blend = "additive";
    r.Text(j, "look", look);
    r.Text(j, "blend", blend);
    ps.material = Materials::Particle(look, blend == "alpha" ? BlendMode::Alpha : BlendMode::Additive);
}

}  // namespace

struct ModelLibrary::Impl {
    std::map<std::string, ModelDefinition, std::less<>> definitions;
    std::map<std::string, Color, std::less<>> palette;
    mutable std::map<std::string, BuiltModel, std::less<>> built;
    mutable std::map<std::string, MaterialPtr, std::less<>> materials;  // by look key
    mutable std::map<std::string, MaterialPtr, std::less<>> named;      // by materialName
    mutable std::map<std::string, MeshPtr, std::less<>> fallbacks;  // plain shapes for unknown fitted models

    // Turns a colour text into a colour, following slots until it meets a palette name or a hex
    // value. Failures are recorded and give magenta, which stands out in the scene.
    Color ResolveColor(const std::string& text, const std::map<std::string, std::string>& slots,
                       std::vector<std::string>& errors, const std::string& where, int depth = 0) const {
        if (text.empty()) return Color::White();
        // Slots may point to slots, and one that leads back to itself would never end. After five
        // lookups the chain is given up as white.
        if (depth > 4) {
            errors.push_back(where + ": colour '" + text + "' refers to itself");
            return Color::White();
        }
        if (text[0] == '$') {
            auto it = slots.find(text.substr(1));
            if (it == slots.end()) {
                errors.push_back(where + ": no colour for slot '" + text + "'");
                return {1, 0, 1, 1};
            }
            return ResolveColor(it->second, slots, errors, where, depth + 1);
        }
        if (text[0] == '@') {
            auto it = palette.find(std::string_view(text).substr(1));
            if (it == palette.end()) {
                errors.push_back(where + ": no palette colour '" + text + "'");
                return {1, 0, 1, 1};
            }
            // Palette entries were parsed on loading, so a chain ends here.
            return it->second;
        }
        if (auto c = ParseHex(text)) return *c;
        errors.push_back(where + ": '" + text + "' is not a colour");
        return {1, 0, 1, 1};
    }

    static std::string LookKey(const PartDefinition& p) {
        std::ostringstream k;
        k << p.look << '|' << p.texture << '|' << p.fog << p.curved << '|' << p.materialName;
        return k.str();
    }

    MaterialPtr MaterialFor(const PartDefinition& p) const {
        std::string key = LookKey(p);
        if (auto it = materials.find(key); it != materials.end()) return it->second;
        TexturePtr tex = p.texture.empty() ? nullptr : Materials::BuiltInTexture(p.texture);
        MaterialPtr m;
        if (p.look == "unlit")
            m = Materials::Unlit(Color::White(), tex);
        else if (p.look == "transparent")
            m = Materials::Transparent(Color::White(), tex);
        else if (p.look == "additive") {
            m = Materials::Transparent(Color::White(), tex);
            m->blend = BlendMode::Additive;
        } else {
            m = Materials::Lit(Color::White(), tex);
        }
        m->fog = p.fog;
        m->curved = p.curved;
        if (!p.materialName.empty()) {
            m->name = p.materialName;
            named[p.materialName] = m;
        }
        materials[key] = m;
        return m;
    }

    static Mesh Primitive(const PartDefinition& p, Color c) {
        Mesh m = MakeShape(p, c);
        if (p.shape == Shape::Box && (p.tile.x > 0 || p.tile.y > 0)) {
            // Faces in the order +x, -x, +z, -z, +y, -y, four vertices each: width and height per face.
            const Vector2 dims[6] = {{p.size.z, p.size.y}, {p.size.z, p.size.y}, {p.size.x, p.size.y},
                                     {p.size.x, p.size.y}, {p.size.x, p.size.z}, {p.size.x, p.size.z}};
            for (size_t i = 0; i < m.uvs.size() && i < 24; ++i) {
                Vector2 d = dims[i / 4];
                m.uvs[i] = {m.uvs[i].x * (p.tile.x > 0 ? d.x * p.tile.x : 1),
                            m.uvs[i].y * (p.tile.y > 0 ? d.y * p.tile.y : 1)};
            }
        }
        for (Vector2& uv : m.uvs) uv = {uv.x * p.uv.x, uv.y * p.uv.y};
        return m;
    }

    static Mesh MakeShape(const PartDefinition& p, Color c) {
        switch (p.shape) {
            case Shape::Box:
                return Primitives::Box(p.size, c);
            case Shape::Wedge:
                return Primitives::Wedge(p.size, c);
            case Shape::Cylinder:
                return Primitives::Cylinder(p.radius, p.height, p.segments, c, p.top);
            case Shape::Sphere:
                return Primitives::Sphere(p.radius, p.segments, p.rings, c);
            case Shape::Capsule:
                return Primitives::Capsule(p.radius, std::max(p.height, p.radius * 2), p.segments, p.rings,
                                           c);
            case Shape::Quad:
                return Primitives::Quad({p.size.x, p.size.y}, c);
            case Shape::Plane:
                return Primitives::Plane({p.size.x, p.size.z}, c);
            case Shape::Model:
                break;
        }
        return {};
    }

    /// Merges `parts` (in a node's space, moved by `m`) into `groups` keyed by bone and look.
    void MergeParts(const std::vector<PartDefinition>& parts, const Matrix4x4& m,
                    const std::map<std::string, std::string>& slots, bool humanoid,
                    std::vector<std::pair<std::string, Mesh>>& meshes,
                    std::vector<std::pair<std::string, PartDefinition>>& looks,
                    std::vector<std::string>& errors, const std::string& where, int depth,
                    const std::string& forcedBone) const {
        for (const PartDefinition& p : parts) {
            Matrix4x4 local = m * Matrix4x4::TRS(p.at, Quaternion::Euler(p.rot), p.scale);
            std::string bone = forcedBone.empty() ? p.bone : forcedBone;
            if (!bone.empty() && (!humanoid || !FindBone(bone))) {
                errors.push_back(where + ": unknown bone '" + bone + "'");
                continue;
            }
            if (p.shape == Shape::Model) {
                if (depth >= kMaxNesting) {
                    errors.push_back(where + ": models nested too deep (or in a circle) at '" + p.model +
                                     "'");
                    continue;
                }
                auto it = definitions.find(p.model);
                if (it == definitions.end()) {
                    errors.push_back(where + ": unknown model '" + p.model + "'");
                    continue;
                }
                // A nested model brings its base's parts too; its slots are filled from this model's where
                // they name the same slot.
                const ModelDefinition& nested = it->second;
                std::map<std::string, std::string> inner;
                const ModelDefinition* nestedBase = nullptr;
                if (!nested.base.empty())
                    if (auto b = definitions.find(nested.base);
                        b != definitions.end() && b->second.name != nested.name)
                        nestedBase = &b->second;
                if (nestedBase) inner = nestedBase->slots;
                for (auto& [k, v] : nested.slots) inner[k] = v;
                for (auto& [k, v] : slots) inner[k] = v;
                if (nestedBase)
                    MergeParts(nestedBase->root.parts, local, inner, humanoid, meshes, looks, errors,
                               where + "/" + p.model, depth + 1, bone);
                MergeParts(nested.root.parts, local, inner, humanoid, meshes, looks, errors,
                           where + "/" + p.model, depth + 1, bone);
                continue;
            }
            Color c = ResolveColor(p.color, slots, errors, where);
            // Parts on a bone are written in the bone's space: no further move needed; others in the node's.
            std::string key = bone + "#" + LookKey(p);
            auto slot = std::find_if(meshes.begin(), meshes.end(), [&](auto& e) { return e.first == key; });
            if (slot == meshes.end()) {
                meshes.push_back({key, Mesh()});
                looks.push_back({bone, p});
                slot = meshes.end() - 1;
            }
            slot->second.Append(Primitive(p, c), local);
        }
    }

    BuiltNode BuildNode(const NodeDefinition& n, const ModelDefinition& definition,
                        const std::map<std::string, std::string>& slots, std::vector<std::string>& errors,
                        const std::vector<PartDefinition>* baseParts) const {
        BuiltNode out;
        out.name = n.name;
        out.bone = n.bone;
        out.at = n.at;
        out.rot = n.rot;
        out.scale = n.scale;
        out.particles = n.particles;
        std::vector<std::pair<std::string, Mesh>> meshes;
        std::vector<std::pair<std::string, PartDefinition>> looks;
        std::string where = definition.source + ": model '" + definition.name + "'" +
                            (n.name.empty() ? "" : " child '" + n.name + "'");
        if (baseParts)
            MergeParts(*baseParts, {}, slots, definition.humanoid, meshes, looks, errors, where, 0, "");
        MergeParts(n.parts, {}, slots, definition.humanoid, meshes, looks, errors, where, 0, "");
        for (size_t i = 0; i < meshes.size(); ++i) {
            Group g;
            g.bone = looks[i].first;
            g.lookKey = LookKey(looks[i].second);
            meshes[i].second.name = definition.name + (g.bone.empty() ? "" : "." + g.bone);
            g.mesh = Primitives::Shared(std::move(meshes[i].second));
            g.material = MaterialFor(looks[i].second);
            out.groups.push_back(std::move(g));
        }
        for (const NodeDefinition& c : n.children)
            out.children.push_back(BuildNode(c, definition, slots, errors, nullptr));
        return out;
    }

    /// Whether a model's colours (its base's and nested models' too) name the "$color" slot.
    bool UsesColorSlot(const ModelDefinition& definition, int depth = 0) const {
        if (depth > kMaxNesting) return false;
        std::function<bool(const NodeDefinition&)> node = [&](const NodeDefinition& n) {
            for (const PartDefinition& p : n.parts) {
                if (p.color == "$color") return true;
                if (p.shape == Shape::Model)
                    if (auto it = definitions.find(p.model);
                        it != definitions.end() && UsesColorSlot(it->second, depth + 1))
                        return true;
            }
            for (const NodeDefinition& c : n.children)
                if (node(c)) return true;
            return false;
        };
        if (node(definition.root)) return true;
        if (!definition.base.empty())
            if (auto b = definitions.find(definition.base);
                b != definitions.end() && b->second.name != definition.name)
                return UsesColorSlot(b->second, depth + 1);
        return false;
    }

    const BuiltModel* Build(std::string_view name, std::string colorSlot = {}) const {
        if (!colorSlot.empty())
            if (auto s = definitions.find(name); s == definitions.end() || !UsesColorSlot(s->second))
                colorSlot.clear();
        std::string key = colorSlot.empty() ? std::string(name) : std::string(name) + "|" + colorSlot;
        if (auto it = built.find(key); it != built.end()) return &it->second;
        auto it = definitions.find(name);
        if (it == definitions.end()) return nullptr;
        const ModelDefinition& definition = it->second;
        std::vector<std::string> errors;
        BuiltModel bm;
        bm.humanoid = definition.humanoid;
        // A base model contributes its parts and children; this model's slots override the base's.
        std::map<std::string, std::string> slots;
        const ModelDefinition* base = nullptr;
        if (!definition.base.empty()) {
            auto b = definitions.find(definition.base);
            if (b == definitions.end() || b->second.name == definition.name) {
                errors.push_back(definition.source + ": model '" + definition.name +
                                 "' has an unknown base '" + definition.base + "'");
            } else {
                base = &b->second;
                slots = base->slots;
                bm.humanoid = bm.humanoid || base->humanoid;
            }
        }
        for (auto& [k, v] : definition.slots) slots[k] = v;
        if (!colorSlot.empty()) slots["color"] = colorSlot;
        ModelDefinition effective = definition;
        effective.humanoid = bm.humanoid;
        bm.root = BuildNode(definition.root, effective, slots, errors, base ? &base->root.parts : nullptr);
        if (base)
            for (const NodeDefinition& c : base->root.children)
                bm.root.children.insert(bm.root.children.begin(),
                                        BuildNode(c, effective, slots, errors, nullptr));
        if (!errors.empty()) {
            for (const std::string& e : errors) LogWarning("models: ", e);
        }
        // Bounds over every mesh at its rest place.
        Vector3 lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
        std::function<void(const BuiltNode&, const Matrix4x4&)> walk = [&](const BuiltNode& node,
                                                                           const Matrix4x4& parent) {
            Matrix4x4 m = parent * Matrix4x4::TRS(node.at + (node.bone.empty() ? Vector3{}
                                                                               : BoneRestPosition(node.bone)),
                                                  Quaternion::Euler(node.rot), node.scale);
            for (const Group& g : node.groups) {
                Matrix4x4 gm =
                    g.bone.empty() ? m : m * Matrix4x4::TRS(BoneRestPosition(g.bone), {}, {1, 1, 1});
                for (const Vector3& p : g.mesh->positions) {
                    Vector3 w = gm.MultiplyPoint(p);
                    lo = {std::min(lo.x, w.x), std::min(lo.y, w.y), std::min(lo.z, w.z)};
                    hi = {std::max(hi.x, w.x), std::max(hi.y, w.y), std::max(hi.z, w.z)};
                }
            }
            for (const BuiltNode& c : node.children) walk(c, m);
        };
        BuiltNode rootAtOrigin = bm.root;
        rootAtOrigin.at = {};
        rootAtOrigin.rot = {};
        rootAtOrigin.scale = {1, 1, 1};
        walk(rootAtOrigin, {});
        bm.bounds = lo.x <= hi.x ? Bounds{(lo + hi) * 0.5f, (hi - lo) * 0.5f} : Bounds{};
        return &built.emplace(key, std::move(bm)).first->second;
    }
};

ModelLibrary::ModelLibrary() : impl_(new Impl) {}
ModelLibrary::~ModelLibrary() = default;

// The list is made on the first call and then shared. Parents come before their children, as in
// the table.
const std::vector<std::string>& ModelLibrary::HumanoidBones() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> v;
        for (const Bone& b : kHumanoid) v.emplace_back(b.name);
        return v;
    }();
    return names;
}

bool ModelLibrary::LoadText(std::string_view text, std::string_view sourceName, std::string* error) {
    std::vector<std::string> errors;
    std::string source(sourceName);
    Json doc = Json::parse(text.begin(), text.end(), nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        std::string why = source + ": not a JSON object";
        LogWarning("models: ", why);
        if (error) *error = why;
        return false;
    }
    Reader top{errors, source};
    if (auto it = doc.find("colors"); it != doc.end()) {
        if (!it->is_object()) {
            top.Error("'colors' is not an object");
        } else {
            for (auto& [k, v] : it->items()) {
                std::optional<Color> c = v.is_string() ? ParseHex(v.get<std::string>()) : std::nullopt;
                if (c)
                    impl_->palette[k] = *c;
                else
                    top.Error("palette colour '" + k + "' is not #rrggbb");
            }
        }
    }
    if (auto it = doc.find("models"); it != doc.end()) {
        if (!it->is_object()) {
            top.Error("'models' is not an object");
        } else {
            for (auto& [name, mj] : it->items()) {
                size_t before = errors.size();
                Reader r{errors, source + ": model '" + name + "'"};
                ModelDefinition definition;
                definition.name = name;
                definition.source = source;
                if (!mj.is_object()) {
                    r.Error("is not an object");
                    continue;
                }
                std::string skeleton;
                r.Text(mj, "skeleton", skeleton);
                if (!skeleton.empty() && skeleton != "humanoid")
                    r.Error("unknown skeleton '" + skeleton + "'");
                definition.humanoid = skeleton == "humanoid";
                r.Text(mj, "base", definition.base);
                if (auto f = mj.find("fit"); f != mj.end()) {
                    if (!f->is_object()) {
                        r.Error("'fit' is not an object");
                    } else {
                        Vector3 size{1, 1, 1};
                        if (r.Vec3(*f, "size", size, 1000) && size.x > 0 && size.y > 0 && size.z > 0)
                            definition.fitSize = size;
                        else
                            r.Error("'fit' needs a positive 'size'");
                        r.Vec3(*f, "repeat", definition.fitRepeat, 1000);
                        definition.fitRepeat = {std::max(0.0f, definition.fitRepeat.x),
                                                std::max(0.0f, definition.fitRepeat.y),
                                                std::max(0.0f, definition.fitRepeat.z)};
                    }
                }
                if (auto s = mj.find("slots"); s != mj.end()) {
                    if (!s->is_object())
                        r.Error("'slots' is not an object");
                    else
                        for (auto& [k, v] : s->items()) {
                            if (v.is_string())
                                definition.slots[k] = v.get<std::string>();
                            else
                                r.Error("slot '" + k + "' is not a colour text");
                        }
                }
                r.Node(mj, definition.root, 0);
                definition.root.name = name;
                if (errors.size() == before) {
                    impl_->definitions[name] = std::move(definition);
                    impl_->built.erase(name);
                }
            }
        }
    }
    // Models built earlier may refer to what just changed.
    impl_->built.clear();
    if (!errors.empty()) {
        for (const std::string& e : errors) LogWarning("models: ", e);
        if (error) {
            error->clear();
            for (const std::string& e : errors) *error += e + "\n";
        }
        return false;
    }
    return true;
}

int ModelLibrary::LoadDirectory(const std::string& folder) {
    std::error_code ec;
    std::vector<std::filesystem::path> files;
    for (auto it = std::filesystem::directory_iterator(folder, ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
        if (it->path().extension() == ".json") files.push_back(it->path());
    if (ec) LogWarning("models: cannot read the folder ", folder, ": ", ec.message());
    std::sort(files.begin(), files.end());
    // Palettes first, so that every file can use every colour name.
    std::stable_partition(files.begin(), files.end(),
                          [](const auto& p) { return p.filename() == "palette.json"; });
    for (const auto& f : files) {
        std::ifstream in(f, std::ios::binary);
        std::stringstream buf;
        buf << in.rdbuf();
        if (!in && !in.eof()) {
            LogWarning("models: cannot read ", f.string());
            continue;
        }
        LoadText(buf.str(), f.filename().string());
    }
    return static_cast<int>(impl_->definitions.size());
}

bool ModelLibrary::Has(std::string_view name) const {
    return impl_->definitions.count(name) > 0;
}

std::vector<std::string> ModelLibrary::Names() const {
    std::vector<std::string> out;
    for (auto& [k, v] : impl_->definitions) out.push_back(k);
    return out;
}

// May build the model on the first request, and returns nothing for an unknown name.
std::optional<Bounds> ModelLibrary::ModelBounds(std::string_view name) const {
    const BuiltModel* m = impl_->Build(name);
    if (!m) return std::nullopt;
    return m->bounds;
}

// Materials come into being when a model is built, so a name is not found until some model using
// it has been. The result is shared, and changing it affects each object that uses it.
MaterialPtr ModelLibrary::NamedMaterial(std::string_view materialName) const {
    auto it = impl_->named.find(materialName);
    return it == impl_->named.end() ? nullptr : it->second;
}

namespace {

// Hands over the shared mesh and material, so instances do not copy the geometry.
void AddRenderer(GameObject& on, const Group& g) {
    auto* r = on.AddComponent<MeshRenderer>();
    r->mesh = g.mesh;
    r->material = g.material;
}

/// Puts a node's groups on `holder` (first group) and on extra children (the rest); bone groups go onto
/// the bones.
void PlaceGroups(World& world, GameObject& holder, const std::vector<Group>& groups,
                 const std::map<std::string, GameObject*>& bones) {
    bool holderUsed = holder.GetComponent<MeshRenderer>() != nullptr;
    int extra = 0;
    for (const Group& g : groups) {
        GameObject* target = &holder;
        if (!g.bone.empty()) {
            auto it = bones.find(g.bone);
            if (it == bones.end()) continue;
            target = it->second;
        }
        if (target->GetComponent<MeshRenderer>() || (target == &holder && holderUsed)) {
            GameObject* sub =
                world.CreateObject(target->name + "Mesh" + std::to_string(++extra), &target->transform());
            sub->SetLayer(holder.layer());
            AddRenderer(*sub, g);
        } else {
            AddRenderer(*target, g);
            if (target == &holder) holderUsed = true;
        }
    }
}

void AddParticles(GameObject& on, const Json& settings, const std::string& where) {
    auto* ps = on.AddComponent<ParticleSystem>();  // plays on being added, with the defaults
    std::vector<std::string> errors;
    ApplyParticles(settings, *ps, errors, where);
    for (auto& e : errors) LogWarning("models: ", e);
    // The component began with its defaults before these settings were read, so its playing state
    // has to be decided again here.
    if (ps->playOnAwake && on.activeInHierarchy()) {
        ps->Play();
    } else {
        ps->Stop(true);
    }
}

void BuildChildren(World& world, GameObject& parent, const BuiltNode& node,
                   const std::map<std::string, GameObject*>& bones, const std::string& modelName) {
    for (const BuiltNode& c : node.children) {
        Transform* under = &parent.transform();
        if (!c.bone.empty())
            if (auto it = bones.find(c.bone); it != bones.end()) under = &it->second->transform();
        GameObject* child = world.CreateObject(c.name, under);
        child->SetLayer(parent.layer());
        child->transform().SetLocalPosition(c.at);
        child->transform().SetLocalEulerAngles(c.rot);
        child->transform().SetLocalScale(c.scale);
        PlaceGroups(world, *child, c.groups, {});
        if (c.particles) AddParticles(*child, *c.particles, modelName + "/" + c.name);
        BuildChildren(world, *child, c, {}, modelName);
    }
}

}  // namespace

namespace {

// Places a built model on `target` in order: skeleton, meshes, particles, children. The bones must
// exist first because the other steps look them up. The target's own transform is left alone.
void BuildModelInto(GameObject& target, const BuiltModel& m, const std::string& name) {
    World& world = target.world();
    std::map<std::string, GameObject*> bones;
    if (m.humanoid) {
        for (const Bone& b : kHumanoid) {
            // Relies on the table listing parents before children: looking up a parent not yet
            // created would give a null pointer.
            Transform* parent = b.parent ? &bones[b.parent]->transform() : &target.transform();
            // Bones the object already has (bare skeletons that carry worn models) are reused.
            Transform* existing = parent->Find(b.name);
            GameObject* bone = existing ? existing->gameObject() : world.CreateObject(b.name, parent);
            bone->SetLayer(target.layer());
            // Reused bones go back to their rest position too, while their rotation is not
            // touched.
            bone->transform().SetLocalPosition(b.at);
            bones[b.name] = bone;
        }
    }
    PlaceGroups(world, target, m.root.groups, bones);
    if (m.root.particles) AddParticles(target, *m.root.particles, name);
    BuildChildren(world, target, m.root, bones, name);
}

// Writes eight hex digits, as in "#ff0000ff" for opaque red. ParseHex can read this back, so it
// serves both as a slot value and as part of cache keys.
std::string HexOf(Color c) {
    Color32 b = Color32::From(c);
    char buf[16];
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x%02x", b.r, b.g, b.b, b.a);
    return buf;
}

}  // namespace

// For an unknown name it logs a warning and leaves the target as it was.
bool ModelLibrary::BuildInto(GameObject& target, std::string_view name) const {
    const BuiltModel* m = impl_->Build(name);
    if (!m) {
        LogWarning("models: no model named '", name, "'");
        return false;
    }
    BuildModelInto(target, *m, std::string(name));
    return true;
}

GameObject* ModelLibrary::BuildFitted(GameObject& target, std::string_view name, Vector3 size, Color color,
                                      bool wedge) const {
    World& world = target.world();
    auto safe = [](float v) { return std::fabs(v) > 1e-4f ? v : 1e-4f; };
    size = {std::fabs(safe(size.x)), std::fabs(safe(size.y)), std::fabs(safe(size.z))};
    // The look lives in world units under a child that undoes the target's own scale.
    Vector3 ts = target.transform().LocalScale();
    GameObject* look = world.CreateObject("Look", &target.transform());
    look->SetLayer(target.layer());
    look->transform().SetLocalScale({1 / safe(ts.x), 1 / safe(ts.y), 1 / safe(ts.z)});

    auto it = impl_->definitions.find(name);
    const BuiltModel* m = it != impl_->definitions.end() ? impl_->Build(name, HexOf(color)) : nullptr;
    if (!m) {
        // Unknown: the plain shape in the object's colour (one shared mesh per shape and colour).
        std::string key = std::string(wedge ? "wedge" : "box") + HexOf(color);
        auto& cached = impl_->fallbacks[key];
        if (!cached)
            cached = Primitives::Shared(wedge ? Primitives::Wedge({1, 1, 1}, color)
                                              : Primitives::Box({1, 1, 1}, color));
        GameObject* part = world.CreateObject("Shape", &look->transform());
        part->SetLayer(target.layer());
        part->transform().SetLocalScale(size);
        auto* r = part->AddComponent<MeshRenderer>();
        r->mesh = cached;
        r->material = impl_->MaterialFor(PartDefinition{});
        return look;
    }
    const ModelDefinition& definition = it->second;
    Vector3 design = definition.fitSize ? *definition.fitSize : m->bounds.extents * 2.0f;
    design = {safe(design.x), safe(design.y), safe(design.z)};
    // Along an axis with a repeat, whole copies fill the size (each stretched a little to meet); along the
    // others one copy is stretched to it.
    auto count = [](float want, float repeat) {
        return repeat > 0 ? std::clamp(static_cast<int>(std::lround(want / repeat)), 1, 64) : 1;
    };
    int nx = count(size.x, definition.fitRepeat.x), ny = count(size.y, definition.fitRepeat.y),
        nz = count(size.z, definition.fitRepeat.z);
    Vector3 cell{size.x / nx, size.y / ny, size.z / nz};
    Vector3 unit{definition.fitRepeat.x > 0 ? definition.fitRepeat.x : design.x,
                 definition.fitRepeat.y > 0 ? definition.fitRepeat.y : design.y,
                 definition.fitRepeat.z > 0 ? definition.fitRepeat.z : design.z};
    Vector3 stretch{cell.x / unit.x, cell.y / unit.y, cell.z / unit.z};
    // The design box may sit off the model's origin (its bounds' centre); copies are centred on their cell.
    Vector3 centre = definition.fitSize ? Vector3{} : m->bounds.center;
    for (int ix = 0; ix < nx; ++ix)
        for (int iy = 0; iy < ny; ++iy)
            for (int iz = 0; iz < nz; ++iz) {
                GameObject* copy = world.CreateObject(std::string(name), &look->transform());
                copy->SetLayer(target.layer());
                Vector3 at{-size.x / 2 + cell.x * (ix + 0.5f), -size.y / 2 + cell.y * (iy + 0.5f),
                           -size.z / 2 + cell.z * (iz + 0.5f)};
                copy->transform().SetLocalPosition(at - Scale(centre, stretch));
                copy->transform().SetLocalScale(stretch);
                BuildModelInto(*copy, *m, std::string(name));
            }
    return look;
}

GameObject* ModelLibrary::Instantiate(World& world, std::string_view name, Transform* parent) const {
    // Checked before the object is created, so an unknown name leaves nothing behind in the world.
    // BuildInto then finds the model in the cache.
    if (!impl_->Build(name)) {
        LogWarning("models: no model named '", name, "'");
        return nullptr;
    }
    GameObject* root = world.CreateObject(std::string(name), parent);
    BuildInto(*root, name);
    return root;
}

}  // namespace engine
