// Meshes and the primitive builders.
#include <atomic>
#include <cmath>

#include "platform/render/render.h"

namespace engine {

namespace {

// Shared source of mesh ids. Constructing and copying both draw from it, while assignment does
// not.
std::atomic<uint64_t> g_nextMeshId{1};

Vector3 MinV(Vector3 a, Vector3 b) {
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)};
}
Vector3 MaxV(Vector3 a, Vector3 b) {
    return {std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)};
}

/// Adds a rectangle centred at `c` with outward normal `n`; `r` and `up` are the viewer's right and up
/// (both unit), `hw` and `hh` half its width and height. Clockwise as the viewer sees it.
void AddFace(Mesh& m, Vector3 c, Vector3 n, Vector3 r, Vector3 up, float hw, float hh, Color32 col) {
    uint32_t base = static_cast<uint32_t>(m.positions.size());
    Vector3 corners[4] = {c - r * hw - up * hh, c + r * hw - up * hh, c + r * hw + up * hh,
                          c - r * hw + up * hh};
    Vector2 uv[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int i = 0; i < 4; ++i) {
        m.positions.push_back(corners[i]);
        m.normals.push_back(n);
        m.colors.push_back(col);
        m.uvs.push_back(uv[i]);
    }
    for (uint32_t i : {0u, 2u, 1u, 0u, 3u, 2u}) m.indices.push_back(base + i);
}

/// A grid of rings (latitude) by segments (longitude) with given per-ring radius and height; rows
/// go upwards and columns turn towards the viewer's right, so quads are clockwise from outside.
struct Ring {
    float radius;
    float y;
    float normalY;  // vertical part of the normal before normalising with the radial part
    float radial;   // radial part of the normal
    float v;
};

void AddRings(Mesh& m, const std::vector<Ring>& rings, int segments, Color32 col) {
    uint32_t base = static_cast<uint32_t>(m.positions.size());
    for (const Ring& ring : rings) {
        // One column more than `segments`: the last repeats the first position but has u = 1 where
        // the first has 0. Sharing them would squeeze the whole texture backwards into the last
        // segment.
        for (int j = 0; j <= segments; ++j) {
            float t = static_cast<float>(j) / static_cast<float>(segments);
            float a = t * 2.0f * kPi;
            float ca = std::cos(a), sa = std::sin(a);
            m.positions.push_back({ring.radius * ca, ring.y, ring.radius * sa});
            // The normal comes from the ring's own parts and not from the position, which allows
            // slanted cone sides. The two parts must not both be zero.
            m.normals.push_back(Vector3{ring.radial * ca, ring.normalY, ring.radial * sa}.Normalized());
            m.colors.push_back(col);
            m.uvs.push_back({t, ring.v});
        }
    }
    uint32_t stride = static_cast<uint32_t>(segments + 1);
    for (size_t i = 0; i + 1 < rings.size(); ++i) {
        for (uint32_t j = 0; j < static_cast<uint32_t>(segments); ++j) {
            // a and b lie on ring i, d and c above them on ring i + 1. With 12 segments the stride
            // is 13, so ring 1, column 2 gives a = base + 15, b = 16, d = 28 and c = 29 on the
            // same base.
            uint32_t a = base + static_cast<uint32_t>(i) * stride + j;
            uint32_t b = a + 1, d = a + stride, c = d + 1;
            // Skip triangles that collapse at a pole.
            if (rings[i].radius > 1e-6f || rings[i + 1].radius > 1e-6f) {
                // Triangle a-d-c has its edge on the upper ring and a-c-b on the lower one. Each
                // is dropped when that ring shrinks to a point.
                if (rings[i + 1].radius > 1e-6f) m.indices.insert(m.indices.end(), {a, d, c});
                if (rings[i].radius > 1e-6f) m.indices.insert(m.indices.end(), {a, c, b});
            }
        }
    }
}

// Builds a fan around a centre vertex. The rim gets its own vertices because its normals point
// straight up or down, unlike those of the side.
void AddCap(Mesh& m, float radius, float y, bool top, int segments, Color32 col) {
    // The tip of a cone has no area, so it gets no cap.
    if (radius <= 1e-6f) return;
    uint32_t center = static_cast<uint32_t>(m.positions.size());
    Vector3 n{0, top ? 1.0f : -1.0f, 0};
    m.positions.push_back({0, y, 0});
    m.normals.push_back(n);
    m.colors.push_back(col);
    m.uvs.push_back({0.5f, 0.5f});
    for (int j = 0; j <= segments; ++j) {
        float a = static_cast<float>(j) / static_cast<float>(segments) * 2.0f * kPi;
        m.positions.push_back({radius * std::cos(a), y, radius * std::sin(a)});
        m.normals.push_back(n);
        m.colors.push_back(col);
        m.uvs.push_back({0.5f + 0.5f * std::cos(a), 0.5f + 0.5f * std::sin(a)});
    }
    for (uint32_t j = 0; j < static_cast<uint32_t>(segments); ++j) {
        uint32_t p0 = center + 1 + j, p1 = p0 + 1;
        // The winding is reversed between top and bottom so that each is clockwise seen from
        // outside.
        if (top)
            m.indices.insert(m.indices.end(), {center, p1, p0});
        else
            m.indices.insert(m.indices.end(), {center, p0, p1});
    }
}

}  // namespace

Mesh::Mesh() : id_(g_nextMeshId++) {}

// The copy draws a new id, so anything keyed by id keeps the two meshes apart. The version is not
// copied.
Mesh::Mesh(const Mesh& o)
    : name(o.name),
      positions(o.positions),
      normals(o.normals),
      colors(o.colors),
      uvs(o.uvs),
      indices(o.indices),
      id_(g_nextMeshId++),
      bounds_(o.bounds_) {}

// Keeps this mesh's id and raises its version, since it is the same object with new content.
// Assigning a mesh to itself changes nothing.
Mesh& Mesh::operator=(const Mesh& o) {
    if (this == &o) return *this;
    name = o.name;
    positions = o.positions;
    normals = o.normals;
    colors = o.colors;
    uvs = o.uvs;
    indices = o.indices;
    bounds_ = o.bounds_;
    ++version_;
    return *this;
}

// Call this after editing the lists directly, or the bounds stay stale. Bounds hold centre and
// half size: points from -1 to 3 on an axis give centre 1 and extent 2.
void Mesh::MarkChanged() {
    if (positions.empty()) {
        bounds_ = {};
    } else {
        Vector3 lo = positions[0], hi = positions[0];
        for (const Vector3& p : positions) {
            lo = MinV(lo, p);
            hi = MaxV(hi, p);
        }
        bounds_ = {(lo + hi) * 0.5f, (hi - lo) * 0.5f};
    }
    ++version_;
}

// Brings the per-vertex lists to the length of `positions`, padding or trimming, and cuts an
// unfinished triangle: 8 indices become 6. Indices past the last vertex are reported with false,
// not repaired.
bool Mesh::Validate() {
    size_t n = positions.size();
    if (normals.size() != n) normals.resize(n, Vector3{0, 1, 0});
    if (colors.size() != n) colors.resize(n, Color32{255, 255, 255, 255});
    if (uvs.size() != n) uvs.resize(n, Vector2{0, 0});
    if (indices.size() % 3 != 0) indices.resize(indices.size() / 3 * 3);
    for (uint32_t i : indices)
        if (i >= n) return false;
    return true;
}

void Mesh::Append(const Mesh& other, const Matrix4x4& mat, Color tint) {
    uint32_t base = static_cast<uint32_t>(positions.size());
    Vector3 c0{mat.m[0], mat.m[1], mat.m[2]}, c1{mat.m[4], mat.m[5], mat.m[6]},
        c2{mat.m[8], mat.m[9], mat.m[10]};
    // Normals go through the inverse transpose; for rotation times scale that is the matrix with each
    // column divided by its squared length.
    auto inv = [](float s) { return s > 1e-12f ? 1.0f / s : 0.0f; };
    Vector3 s2{inv(c0.SqrMagnitude()), inv(c1.SqrMagnitude()), inv(c2.SqrMagnitude())};
    bool mirrored = Dot(Cross(c0, c1), c2) < 0;
    size_t n = other.positions.size();
    for (size_t i = 0; i < n; ++i) {
        positions.push_back(mat.MultiplyPoint(other.positions[i]));
        Vector3 nn = i < other.normals.size() ? other.normals[i] : Vector3{0, 1, 0};
        normals.push_back(mat.MultiplyVector(Vector3{nn.x * s2.x, nn.y * s2.y, nn.z * s2.z}).Normalized());
        Color c = i < other.colors.size() ? other.colors[i].ToColor() : Color::White();
        colors.push_back(Color32::From({c.r * tint.r, c.g * tint.g, c.b * tint.b, c.a * tint.a}));
        uvs.push_back(i < other.uvs.size() ? other.uvs[i] : Vector2{});
    }
    for (size_t i = 0; i + 2 < other.indices.size(); i += 3) {
        uint32_t a = base + other.indices[i], b = base + other.indices[i + 1],
                 c = base + other.indices[i + 2];
        if (mirrored)
            indices.insert(indices.end(), {a, c, b});
        else
            indices.insert(indices.end(), {a, b, c});
    }
    MarkChanged();
}

namespace Primitives {

Mesh Box(Vector3 size, Color color) {
    Mesh m;
    m.name = "Box";
    Color32 c = Color32::From(color);
    Vector3 h = size * 0.5f;
    const Vector3 X{1, 0, 0}, Y{0, 1, 0}, Z{0, 0, 1};
    // ModelLibrary's Primitive relies on this face order, +x, -x, +z, -z, +y, -y with four
    // vertices each, to tile textures. Change both together.
    AddFace(m, {h.x, 0, 0}, X, Z, Y, h.z, h.y, c);
    AddFace(m, {-h.x, 0, 0}, -X, -Z, Y, h.z, h.y, c);
    AddFace(m, {0, 0, h.z}, Z, -X, Y, h.x, h.y, c);
    AddFace(m, {0, 0, -h.z}, -Z, X, Y, h.x, h.y, c);
    AddFace(m, {0, h.y, 0}, Y, X, Z, h.x, h.z, c);
    AddFace(m, {0, -h.y, 0}, -Y, -X, Z, h.x, h.z, c);
    m.MarkChanged();
    return m;
}

Mesh Wedge(Vector3 size, Color color) {
    Mesh m;
    m.name = "Wedge";
    Color32 c = Color32::From(color);
    Vector3 h = size * 0.5f;
    const Vector3 Y{0, 1, 0}, Z{0, 0, 1};
    AddFace(m, {0, 0, h.z}, Z, {-1, 0, 0}, Y, h.x, h.y, c);    // back, full height
    AddFace(m, {0, -h.y, 0}, -Y, {-1, 0, 0}, Z, h.x, h.z, c);  // bottom
    // The slope from the low front edge to the high back edge.
    Vector3 n = Vector3{0, size.z, -size.y}.Normalized();
    uint32_t base = static_cast<uint32_t>(m.positions.size());
    Vector3 s[4] = {{-h.x, -h.y, -h.z}, {h.x, -h.y, -h.z}, {h.x, h.y, h.z}, {-h.x, h.y, h.z}};
    Vector2 uv[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int i = 0; i < 4; ++i) {
        m.positions.push_back(s[i]);
        m.normals.push_back(n);
        m.colors.push_back(c);
        m.uvs.push_back(uv[i]);
    }
    for (uint32_t i : {0u, 2u, 1u, 0u, 3u, 2u}) m.indices.push_back(base + i);
    // Two side triangles.
    for (int side : {1, -1}) {
        float x = h.x * static_cast<float>(side);
        uint32_t b = static_cast<uint32_t>(m.positions.size());
        Vector3 p[3] = {{x, -h.y, -h.z}, {x, -h.y, h.z}, {x, h.y, h.z}};
        Vector2 t[3] = {{0, 0}, {1, 0}, {1, 1}};
        for (int i = 0; i < 3; ++i) {
            m.positions.push_back(p[i]);
            m.normals.push_back({static_cast<float>(side), 0, 0});
            m.colors.push_back(c);
            m.uvs.push_back(t[i]);
        }
        if (side > 0)
            m.indices.insert(m.indices.end(), {b, b + 2, b + 1});
        else
            m.indices.insert(m.indices.end(), {b, b + 1, b + 2});
    }
    m.MarkChanged();
    return m;
}

Mesh Cylinder(float radius, float height, int segments, Color color, float topRadius) {
    Mesh m;
    m.name = "Cylinder";
    segments = std::clamp(segments, 3, 128);
    // A negative top radius means a straight cylinder, and 0 makes a cone.
    float top = topRadius < 0 ? radius : topRadius;
    Color32 c = Color32::From(color);
    float hh = height * 0.5f;
    // The upward tilt of the side normal: radius 1, top 0 and height 2 give 0.5, so the normal (1,
    // 0.5) is at right angles to the side (-1, 2).
    float slope = height > 1e-6f ? (radius - top) / height : 0.0f;
    AddRings(m, {{radius, -hh, slope, 1, 0}, {top, hh, slope, 1, 1}}, segments, c);
    AddCap(m, top, hh, true, segments, c);
    AddCap(m, radius, -hh, false, segments, c);
    m.MarkChanged();
    return m;
}

// A capsule as tall as its diameter has no straight middle, so it is a sphere. The mesh keeps the
// name "Capsule".
Mesh Sphere(float radius, int segments, int rings, Color color) {
    return Capsule(radius, 2 * radius, segments, rings, color);
}

Mesh Capsule(float radius, float height, int segments, int rings, Color color) {
    Mesh m;
    m.name = "Capsule";
    segments = std::clamp(segments, 3, 128);
    rings = std::clamp(rings, 2, 128);
    if (rings % 2) ++rings;
    float offset = std::max(0.0f, height * 0.5f - radius);
    std::vector<Ring> list;
    int half = rings / 2;
    for (int i = 0; i <= half; ++i) {  // bottom pole up to the equator
        float phi = -kPi / 2 + kPi / 2 * static_cast<float>(i) / static_cast<float>(half);
        float rr = std::cos(phi) * radius, y = std::sin(phi) * radius - offset;
        list.push_back({i == 0 ? 0.0f : rr, y, std::sin(phi), std::cos(phi),
                        0.5f * static_cast<float>(i) / half * 0.999f});
    }
    for (int i = (offset > 0 ? 0 : 1); i <= half; ++i) {  // equator up to the top pole
        float phi = kPi / 2 * static_cast<float>(i) / static_cast<float>(half);
        float rr = std::cos(phi) * radius, y = std::sin(phi) * radius + offset;
        list.push_back({i == half ? 0.0f : rr, y, std::sin(phi), std::cos(phi),
                        0.5f + 0.5f * static_cast<float>(i) / half});
    }
    AddRings(m, list, segments, Color32::From(color));
    m.MarkChanged();
    return m;
}

Mesh Quad(Vector2 size, Color color) {
    Mesh m;
    m.name = "Quad";
    AddFace(m, {0, 0, 0}, {0, 0, -1}, {1, 0, 0}, {0, 1, 0}, size.x * 0.5f, size.y * 0.5f,
            Color32::From(color));
    m.MarkChanged();
    return m;
}

Mesh Plane(Vector2 size, Color color, Vector2 tiles) {
    Mesh m;
    m.name = "Plane";
    AddFace(m, {0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 0, 1}, size.x * 0.5f, size.y * 0.5f,
            Color32::From(color));
    for (Vector2& uv : m.uvs) uv = {uv.x * tiles.x, uv.y * tiles.y};
    m.MarkChanged();
    return m;
}

MeshPtr Shared(Mesh mesh) {
    return std::make_shared<Mesh>(std::move(mesh));
}

}  // namespace Primitives

}  // namespace engine
