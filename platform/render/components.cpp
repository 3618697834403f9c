// The render components and the per-world registry they join while enabled.
#include <cmath>
#include <memory>
#include <unordered_map>

#include "platform/render/detail/registry.h"

namespace engine {

namespace detail {

namespace {

/// Holds a world's render lists; lives on a hidden object kept across scene loads, so the lists go
/// with the world.
class RenderWorldAnchor final : public Behaviour<RenderWorldAnchor> {
public:
    // Map() keeps a raw pointer to this object, so it has to live until the destructor below has
    // taken the entry out.
    std::shared_ptr<RenderWorld> data = std::make_shared<RenderWorld>();
    // The key under which Map() lists `data`. RenderWorldOf fills it in after AddComponent; until
    // then the destructor finds no entry to erase.
    const World* owner = nullptr;
    ~RenderWorldAnchor() override;
};

// A function-local static is built on first use, so callers do not depend on the order in which
// globals are initialised.
std::unordered_map<const World*, RenderWorld*>& Map() {
    static std::unordered_map<const World*, RenderWorld*> map;
    return map;
}

// The body runs before `data` is released, so the map does not keep a pointer to freed lists.
// Comparing the pointer as well as the key leaves an entry alone that has come to name another
// RenderWorld.
RenderWorldAnchor::~RenderWorldAnchor() {
    auto& map = Map();
    auto it = map.find(owner);
    if (it != map.end() && it->second == data.get()) map.erase(it);
}

}  // namespace

// Looks up without creating. The OnDisable methods use it so that switching a component off cannot
// add a new holder object to the world.
RenderWorld* FindRenderWorld(const World& world) {
    auto& map = Map();
    auto it = map.find(&world);
    return it == map.end() ? nullptr : it->second;
}

// Creates the registry on first need. The holder must survive scene loads, because components and
// the map refer to the lists inside its anchor by address.
RenderWorld& RenderWorldOf(World& world) {
    if (RenderWorld* rw = FindRenderWorld(world)) return *rw;
    GameObject* holder = world.CreateObject("__RenderWorld");
    world.DontDestroyOnLoad(holder);
    auto* anchor = holder->AddComponent<RenderWorldAnchor>();
    anchor->owner = &world;
    Map()[&world] = anchor->data.get();
    return *anchor->data;
}

}  // namespace detail

RenderSettings& RenderSettings::Of(World& world) {
    return detail::RenderWorldOf(world).settings;
}

// ---------------------------------------------------------------------------------------------- MeshRenderer

void MeshRenderer::OnEnable() {
    detail::AddUnordered(detail::RenderWorldOf(world()).renderers, this);
}

void MeshRenderer::OnDisable() {
    if (auto* rw = detail::FindRenderWorld(world())) detail::RemoveUnordered(rw->renderers, this);
}

Bounds MeshRenderer::WorldBounds() const {
    if (!mesh) return {transform().Position(), {}};
    const Matrix4x4& m = transform().LocalToWorldMatrix();
    const Bounds& b = mesh->bounds();
    Vector3 c = m.MultiplyPoint(b.center);
    // Extents of the turned box: sum of the absolute matrix columns scaled by the local extents.
    Vector3 e{
        std::fabs(m.m[0]) * b.extents.x + std::fabs(m.m[4]) * b.extents.y + std::fabs(m.m[8]) * b.extents.z,
        std::fabs(m.m[1]) * b.extents.x + std::fabs(m.m[5]) * b.extents.y + std::fabs(m.m[9]) * b.extents.z,
        std::fabs(m.m[2]) * b.extents.x + std::fabs(m.m[6]) * b.extents.y + std::fabs(m.m[10]) * b.extents.z};
    return {c, e};
}

// -------------------------------------------------------------------------------------------------- Camera

void Camera::OnEnable() {
    detail::AddOrdered(detail::RenderWorldOf(world()).cameras, this);
}

void Camera::OnDisable() {
    if (auto* rw = detail::FindRenderWorld(world())) detail::RemoveOrdered(rw->cameras, this);
}

// The target texture's size wins over the screen's, and 480 serves while the world has no
// registry. The result is at least 1, which keeps the division in Aspect() defined.
int Camera::PixelWidth() const {
    if (targetTexture) return std::max(1, static_cast<int>(std::lround(targetTexture->width() * rect.width)));
    auto* rw = detail::FindRenderWorld(world());
    return std::max(1, static_cast<int>(std::lround((rw ? rw->screenWidth : 480) * rect.width)));
}

int Camera::PixelHeight() const {
    if (targetTexture)
        return std::max(1, static_cast<int>(std::lround(targetTexture->height() * rect.height)));
    auto* rw = detail::FindRenderWorld(world());
    return std::max(1, static_cast<int>(std::lround((rw ? rw->screenHeight : 800) * rect.height)));
}

float Camera::Aspect() const {
    return static_cast<float>(PixelWidth()) / static_cast<float>(PixelHeight());
}

// The scale is fixed at 1, so scaling the camera's object does not zoom or distort the view.
Matrix4x4 Camera::WorldToCameraMatrix() const {
    return Matrix4x4::TRS(transform().Position(), transform().Rotation(), {1, 1, 1}).InverseAffine();
}

Matrix4x4 Camera::ProjectionMatrix() const {
    Matrix4x4 p;
    // Keeps the near plane above zero and the far plane beyond it, since both branches divide by
    // their difference. Near and far both at 10 give a far plane of 10.001.
    float n = std::max(nearClipPlane, 1e-4f), f = std::max(farClipPlane, n + 1e-3f);
    float aspect = Aspect();
    for (float& v : p.m) v = 0;
    if (orthographic) {
        float h = std::max(orthographicSize, 1e-4f), w = h * aspect;
        p.m[0] = 1 / w;
        p.m[5] = 1 / h;
        p.m[10] = -2 / (f - n);
        p.m[14] = -(f + n) / (f - n);
        p.m[15] = 1;
    } else {
        // At 90 degrees this is 1 / tan(45) = 1. The clamp keeps the angle off 0, where the
        // tangent is zero, and off 180, where it grows without bound.
        float t = 1.0f / std::tan(Mathf::Clamp(fieldOfView, 1.0f, 179.0f) * kDeg2Rad * 0.5f);
        p.m[0] = t / aspect;
        p.m[5] = t;
        p.m[10] = (f + n) / (n - f);
        p.m[11] = -1;
        p.m[14] = 2 * f * n / (n - f);
    }
    // Camera space looks along +z; OpenGL's along -z: flip z before projecting.
    for (int row = 0; row < 4; ++row) p.m[8 + row] = -p.m[8 + row];
    return p;
}

// The returned z is the distance along the camera's forward axis, not a projected depth. It is
// negative behind the camera, so callers should test it before using x and y.
Vector3 Camera::WorldToViewportPoint(Vector3 world) const {
    Vector3 c = WorldToCameraMatrix().MultiplyPoint(world);
    Matrix4x4 p = ProjectionMatrix();
    float x = p.m[0] * c.x + p.m[4] * c.y + p.m[8] * c.z + p.m[12];
    float y = p.m[1] * c.x + p.m[5] * c.y + p.m[9] * c.z + p.m[13];
    float w = p.m[3] * c.x + p.m[7] * c.y + p.m[11] * c.z + p.m[15];
    if (std::fabs(w) < 1e-8f) w = 1e-8f;
    return {(x / w + 1) * 0.5f, (y / w + 1) * 0.5f, c.z};
}

Vector3 Camera::WorldToScreenPoint(Vector3 world) const {
    Vector3 v = WorldToViewportPoint(world);
    int sw = 480, sh = 800;
    if (targetTexture) {
        sw = targetTexture->width();
        sh = targetTexture->height();
    } else if (auto* rw = detail::FindRenderWorld(this->world())) {
        sw = rw->screenWidth;
        sh = rw->screenHeight;
    }
    return {(rect.x + v.x * rect.width) * static_cast<float>(sw),
            (rect.y + v.y * rect.height) * static_cast<float>(sh), v.z};
}

// Reverses WorldToViewportPoint, with vp.z as the distance along the forward axis. In perspective
// the half height grows with it: at 90 degrees and z = 10, vp.y = 1 lies 10 units above the axis.
Vector3 Camera::ViewportToWorldPoint(Vector3 vp) const {
    float z = vp.z;
    Vector3 local;
    if (orthographic) {
        float h = orthographicSize, w = h * Aspect();
        local = {(vp.x * 2 - 1) * w, (vp.y * 2 - 1) * h, z};
    } else {
        float th = std::tan(Mathf::Clamp(fieldOfView, 1.0f, 179.0f) * kDeg2Rad * 0.5f);
        local = {(vp.x * 2 - 1) * th * Aspect() * z, (vp.y * 2 - 1) * th * z, z};
    }
    return transform().Position() + transform().Rotation() * local;
}

// The first pass prefers a tagged camera; the second accepts the first usable one in list order,
// so a scene without the tag still gets a view.
Camera* Camera::Main(World& world) {
    auto* rw = detail::FindRenderWorld(world);
    if (!rw) return nullptr;
    for (Camera* c : rw->cameras)
        if (c->isActiveAndEnabled() && c->gameObject()->tag == "MainCamera") return c;
    for (Camera* c : rw->cameras)
        if (c->isActiveAndEnabled()) return c;
    return nullptr;
}

// ---------------------------------------------------------------------------------------- Light, CurvedWorld

void Light::OnEnable() {
    detail::AddOrdered(detail::RenderWorldOf(world()).lights, this);
}

void Light::OnDisable() {
    if (auto* rw = detail::FindRenderWorld(world())) detail::RemoveOrdered(rw->lights, this);
}

void CurvedWorld::OnEnable() {
    detail::AddOrdered(detail::RenderWorldOf(world()).curves, this);
}

void CurvedWorld::OnDisable() {
    if (auto* rw = detail::FindRenderWorld(world())) detail::RemoveOrdered(rw->curves, this);
}

// The same formula as the uCurved branch of the mesh and particle vertex shaders; change them
// together. A bend of 2 with bias 10 at distance 30 shifts by 2 * 20 * 20 * 0.001 = 0.8, and
// nothing moves before the bias.
Vector3 CurvedWorld::Offset(Vector3 p, Vector3 cameraPosition) const {
    float d = p.z - cameraPosition.z;
    float dx = std::max(0.0f, d - horizontalBias), dy = std::max(0.0f, d - verticalBias);
    return {horizontalBend * dx * dx * 0.001f, verticalBend * dy * dy * 0.001f, 0};
}

// Only one curve applies at a time: the first active one in the list.
const CurvedWorld* CurvedWorld::Active(World& world) {
    auto* rw = detail::FindRenderWorld(world);
    if (!rw) return nullptr;
    for (CurvedWorld* c : rw->curves)
        if (c->isActiveAndEnabled()) return c;
    return nullptr;
}

}  // namespace engine
