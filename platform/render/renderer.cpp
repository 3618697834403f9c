// The renderer: per camera, gathers visible renderers and particles, culls them against the (bent) view,
// groups them into instanced batches and hands the pass to the backend.
#include <algorithm>
#include <chrono>
#include <cmath>

#include "platform/log/log.h"
#include "platform/render/detail/device.h"
#include "platform/render/detail/registry.h"

namespace engine {

namespace {

// Upper limit on the mesh instances merged into one draw item. Particle items are not held to it.
constexpr uint32_t kMaxBatch = 4096;

// The plane a*x + b*y + c*z + d = 0. Distance gives a true signed distance only when (a, b, c) has
// unit length, which FrustumPlanes arranges.
struct Plane {
    float a, b, c, d;
    float Distance(Vector3 p) const { return a * p.x + b * p.y + c * p.z + d; }
};

/// The six planes of a view-projection matrix (inside: distance >= 0).
std::array<Plane, 6> FrustumPlanes(const Matrix4x4& m) {
    // The matrix is stored column by column, so the element at row r, column c sits at m[c * 4 +
    // r] and a row has to be picked out with a stride of 4.
    auto row = [&](int r) { return std::array<float, 4>{m.m[r], m.m[4 + r], m.m[8 + r], m.m[12 + r]}; };
    auto r0 = row(0), r1 = row(1), r2 = row(2), r3 = row(3);
    std::array<Plane, 6> planes;
    const std::array<float, 4>* rows[3] = {&r0, &r1, &r2};
    for (int i = 0; i < 3; ++i) {
        const auto& r = *rows[i];
        // A point is inside when -w <= x <= w, and the same for y and z. Rewritten, w + x >= 0 and
        // w - x >= 0, so each pair of planes is the fourth row plus and minus one of the first
        // three.
        planes[static_cast<size_t>(i * 2)] = {r3[0] + r[0], r3[1] + r[1], r3[2] + r[2], r3[3] + r[3]};
        planes[static_cast<size_t>(i * 2 + 1)] = {r3[0] - r[0], r3[1] - r[1], r3[2] - r[2], r3[3] - r[3]};
    }
    // Dividing by the normal's length puts distances in world units, so they can be compared with
    // a sphere's radius. A normal of nearly zero length is left as it is to avoid dividing by
    // zero.
    for (Plane& p : planes) {
        float len = std::sqrt(p.a * p.a + p.b * p.b + p.c * p.c);
        if (len > 1e-12f) {
            p.a /= len;
            p.b /= len;
            p.c /= len;
            p.d /= len;
        }
    }
    return planes;
}

struct Bend {
    bool on = false;
    float hBend = 0, vBend = 0, hBias = 0, vBias = 0;
    Vector3 camera;
    /// Moves a sphere like its vertices and grows it by how much the bend varies across it.
    void Apply(Vector3& c, float& radius) const {
        if (!on) return;
        float d = c.z - camera.z;
        auto off = [](float bend, float bias, float dist) {
            float t = std::max(0.0f, dist - bias);
            return bend * t * t * 0.001f;
        };
        float ox = off(hBend, hBias, d), oy = off(vBend, vBias, d);
        float spreadX =
            std::fabs(off(hBend, hBias, d + radius) - ox) + std::fabs(ox - off(hBend, hBias, d - radius));
        float spreadY =
            std::fabs(off(vBend, vBias, d + radius) - oy) + std::fabs(oy - off(vBend, vBias, d - radius));
        c.x += ox;
        c.y += oy;
        radius += std::max(spreadX, spreadY);
    }
};

struct Candidate {
    int queue;
    int order;       // sortingOrder (transparent only)
    float distance;  // from the camera, for transparent sorting
    uintptr_t material;
    uintptr_t mesh;  // 0 for particles
    MeshRenderer* renderer;
    ParticleSystem* particles;
    bool transparent;
};

// Turns the column-ordered matrix into three rows for the instance data. The fourth row is
// dropped, since for an affine transform it is always 0, 0, 0, 1.
void RowsOf(const Matrix4x4& m, detail::MeshInstance& inst) {
    for (int c = 0; c < 4; ++c) {
        inst.row0[c] = m.m[c * 4 + 0];
        inst.row1[c] = m.m[c * 4 + 1];
        inst.row2[c] = m.m[c * 4 + 2];
    }
}

// Built on first use and then shared, so all systems without a material get the same pointer.
// BuildPass relies on that when it compares materials to merge particle items.
MaterialPtr DefaultParticleMaterial() {
    static MaterialPtr m = Materials::Particle("dot");
    return m;
}

// Works out each particle's current look from its age and appends one instance per particle to the
// pass. The caller finds the new range by comparing the instance count before and after.
void AppendParticles(const ParticleSystem& ps, detail::CameraPass& pass) {
    // Null means the particles are already in world space; otherwise positions and velocities go
    // through the system's transform below.
    const Matrix4x4* local = ps.worldSpace ? nullptr : &ps.transform().LocalToWorldMatrix();
    for (const ParticleSystem::Particle& p : ps.particles()) {
        float t = Mathf::Clamp01(p.age / p.life);
        Vector3 pos = local ? local->MultiplyPoint(p.position) : p.position;
        Vector3 vel = local ? local->MultiplyVector(p.velocity) : p.velocity;
        // endSize is a factor reached at the end of life, not an absolute size. With size 2,
        // endSize 0.5 and t 0.5, the result is 2 * (1 - 0.25) = 1.5. The colour channels below
        // work the same way.
        float size = p.size * (1 + (ps.endSize - 1) * t);
        float alpha = 1;
        // Fades are fractions of the lifetime, so fadeIn 0.2 at t 0.1 gives alpha 0.5. The checks
        // for > 0 prevent a division by zero, and where the two fades overlap the smaller alpha
        // wins.
        if (ps.fadeIn > 0 && t < ps.fadeIn) alpha = t / ps.fadeIn;
        if (ps.fadeOut > 0 && t > 1 - ps.fadeOut) alpha = std::min(alpha, (1 - t) / ps.fadeOut);
        Color c{p.color.r * (1 + (ps.endColor.r - 1) * t), p.color.g * (1 + (ps.endColor.g - 1) * t),
                p.color.b * (1 + (ps.endColor.b - 1) * t), p.color.a * (1 + (ps.endColor.a - 1) * t) * alpha};
        detail::ParticleInstance inst{};
        inst.posSize[0] = pos.x;
        inst.posSize[1] = pos.y;
        inst.posSize[2] = pos.z;
        inst.posSize[3] = size;
        inst.color[0] = c.r;
        inst.color[1] = c.g;
        inst.color[2] = c.b;
        inst.color[3] = c.a;
        // For other modes the axis stays zero from the value initialisation of inst.
        if (ps.renderMode == ParticleRenderMode::Stretched) {
            float speed = vel.Magnitude();
            // A particle that hardly moves has no usable direction, so +z stands in rather than
            // dividing by a speed near zero.
            Vector3 dir = speed > 1e-5f ? vel / speed : Vector3{0, 0, 1};
            // The axis carries the streak's length as well as its direction. Size 0.5, lengthScale
            // 2, speed 10 and velocityScale 0.1 give 1 + 1 = 2.
            Vector3 axis = dir * (size * ps.lengthScale + speed * ps.velocityScale);
            inst.axisRot[0] = axis.x;
            inst.axisRot[1] = axis.y;
            inst.axisRot[2] = axis.z;
        }
        inst.axisRot[3] = p.rotation * kDeg2Rad;
        pass.particleInstances.push_back(inst);
    }
}

}  // namespace

void OverlayList::Clear() {
    vertices.clear();
    indices.clear();
    batches.clear();
}

void OverlayList::AddQuad(const TexturePtr& texture, const std::array<Vector2, 4>& corners,
                          const std::array<Vector2, 4>& uvs, const std::array<Color32, 4>& colors,
                          std::array<int, 4> clip) {
    uint32_t base = static_cast<uint32_t>(vertices.size());
    for (int i = 0; i < 4; ++i)
        vertices.push_back({corners[static_cast<size_t>(i)].x, corners[static_cast<size_t>(i)].y,
                            uvs[static_cast<size_t>(i)].x, uvs[static_cast<size_t>(i)].y,
                            colors[static_cast<size_t>(i)]});
    uint32_t first = static_cast<uint32_t>(indices.size());
    for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) indices.push_back(base + i);
    if (batches.empty() || batches.back().texture != texture || batches.back().clip != clip)
        batches.push_back({texture, first, 0, clip});
    batches.back().indexCount += 6;
}

// Appends a caller's mesh whose indices count from the start of verts; they are shifted by base to
// fit the shared vertex list. Indices beyond verts are left out.
void OverlayList::AddTriangles(const TexturePtr& texture, const std::vector<OverlayVertex>& verts,
                               const std::vector<uint32_t>& idx, std::array<int, 4> clip) {
    if (verts.empty() || idx.empty()) return;
    uint32_t base = static_cast<uint32_t>(vertices.size());
    vertices.insert(vertices.end(), verts.begin(), verts.end());
    uint32_t first = static_cast<uint32_t>(indices.size());
    for (uint32_t i : idx)
        if (i < verts.size()) indices.push_back(base + i);
    uint32_t added = static_cast<uint32_t>(indices.size()) - first;
    // Keeps the total a multiple of three: of 7 accepted indices, 7 % 3 = 1 is cut from the end
    // and 6 remain.
    added -= added % 3;
    indices.resize(first + added);
    // Leaving here avoids opening a batch with no indices, which would make Render see a non-empty
    // overlay.
    if (added == 0) return;
    if (batches.empty() || batches.back().texture != texture || batches.back().clip != clip)
        batches.push_back({texture, first, 0, clip});
    batches.back().indexCount += added;
}

struct Renderer::Impl {
    std::unique_ptr<detail::Device> device;
    detail::CameraPass pass;
    std::vector<Candidate> candidates;
    OverlayList overlay;
    // Result of initialising the device that was asked for; falling back to the null device does
    // not change it.
    bool ok = false;
    bool frameOpen = false;

    void BuildPass(World& world, Camera& cam, detail::RenderWorld& rw, const TexturePtr& screenTarget, int sw,
                   int sh, RenderStats& stats);
};

Renderer::Renderer(World& world, RendererSettings settings)
    : world_(world), settings_(settings), impl_(new Impl) {
    settings_.screenWidth = std::clamp(settings_.screenWidth, 1, 16384);
    settings_.screenHeight = std::clamp(settings_.screenHeight, 1, 16384);
    impl_->device =
        settings_.backend == RenderBackend::OpenGL ? detail::MakeGlDevice() : detail::MakeNullDevice();
    impl_->ok = impl_->device->Init(error_);
    if (!impl_->ok) {
        LogError("renderer: ", error_);
        impl_->device = detail::MakeNullDevice();
        std::string ignored;
        impl_->device->Init(ignored);
    }
    auto& rw = detail::RenderWorldOf(world_);
    rw.screenWidth = settings_.screenWidth;
    rw.screenHeight = settings_.screenHeight;
}

// Defaulted here rather than in the class because Impl is a complete type only from this point on.
Renderer::~Renderer() = default;

bool Renderer::ok() const {
    return impl_->ok;
}

std::string Renderer::Description() const {
    return impl_->device->Description();
}

// Clamps the size to 1..16384, then updates the settings, the world's render state and the screen
// target together so that they agree.
void Renderer::SetScreenSize(int width, int height) {
    settings_.screenWidth = std::clamp(width, 1, 16384);
    settings_.screenHeight = std::clamp(height, 1, 16384);
    auto& rw = detail::RenderWorldOf(world_);
    rw.screenWidth = settings_.screenWidth;
    rw.screenHeight = settings_.screenHeight;
    if (screenTarget_) screenTarget_->Resize(settings_.screenWidth, settings_.screenHeight);
}

// The screen takes on the size of the new target. Passing null drops the target but keeps the last
// size.
void Renderer::SetScreenTarget(TexturePtr target) {
    screenTarget_ = std::move(target);
    if (screenTarget_) SetScreenSize(screenTarget_->width(), screenTarget_->height());
}

void Renderer::Impl::BuildPass(World& world, Camera& cam, detail::RenderWorld& rw,
                               const TexturePtr& screenTarget, int sw, int sh, RenderStats& stats) {
    detail::CameraPass& p = pass;
    p.Reset();
    p.target = cam.targetTexture;
    p.targetWidth = cam.targetTexture ? cam.targetTexture->width() : sw;
    p.targetHeight = cam.targetTexture ? cam.targetTexture->height() : sh;
    if (!cam.targetTexture) p.target = nullptr;
    (void)screenTarget;
    const ViewportRect& r = cam.rect;
    int vx = static_cast<int>(std::lround(Mathf::Clamp01(r.x) * p.targetWidth));
    int vy = static_cast<int>(std::lround(Mathf::Clamp01(r.y) * p.targetHeight));
    int vw = std::max(1, static_cast<int>(std::lround(Mathf::Clamp01(r.width) * p.targetWidth)));
    int vh = std::max(1, static_cast<int>(std::lround(Mathf::Clamp01(r.height) * p.targetHeight)));
    p.viewport[0] = vx;
    p.viewport[1] = vy;
    p.viewport[2] = std::min(vw, p.targetWidth - vx);
    p.viewport[3] = std::min(vh, p.targetHeight - vy);
    p.clear = cam.clearFlags;
    p.clearColor = cam.backgroundColor;

    Matrix4x4 view = cam.WorldToCameraMatrix();
    p.viewProj = cam.ProjectionMatrix() * view;
    const Transform& ct = cam.transform();
    p.cameraPosition = ct.Position();
    Quaternion q = ct.Rotation();
    p.cameraRight = q * Vector3{1, 0, 0};
    p.cameraUp = q * Vector3{0, 1, 0};
    p.cameraForward = q * Vector3{0, 0, 1};
    float aspect =
        static_cast<float>(std::max(1, p.viewport[2])) / static_cast<float>(std::max(1, p.viewport[3]));
    p.tanHalfFovY =
        std::tan(Mathf::Clamp(cam.orthographic ? 60.0f : cam.fieldOfView, 1.0f, 179.0f) * kDeg2Rad * 0.5f);
    p.tanHalfFovX = p.tanHalfFovY * aspect;

    const RenderSettings& rs = rw.settings;
    p.ambientSky = rs.ambientSky;
    p.ambientGround = rs.ambientGround;
    p.fog = rs.fog;
    p.fogColor = rs.fogColor;
    p.fogStart = rs.fogStartDistance;
    p.fogEnd = rs.fogEndDistance;
    p.lightColor = {0, 0, 0, 1};
    for (Light* l : rw.lights)
        if (l->isActiveAndEnabled()) {
            p.lightDirection = l->transform().Forward();
            p.lightColor = {l->color.r * l->intensity, l->color.g * l->intensity, l->color.b * l->intensity,
                            1};
            break;
        }

    Bend bend;
    const CurvedWorld* cw = cam.curvedWorld ? CurvedWorld::Active(world) : nullptr;
    if (cw) {
        bend.on = true;
        bend.hBend = cw->horizontalBend;
        bend.vBend = cw->verticalBend;
        bend.hBias = cw->horizontalBias;
        bend.vBias = cw->verticalBias;
        bend.camera = p.cameraPosition;
    }
    p.bend[0] = bend.hBend;
    p.bend[1] = bend.vBend;
    p.bend[2] = bend.hBias;
    p.bend[3] = bend.vBias;

    auto planes = FrustumPlanes(p.viewProj);
    auto visible = [&](Vector3 c, float radius, bool curved) {
        if (curved) bend.Apply(c, radius);
        for (const Plane& pl : planes)
            if (pl.Distance(c) < -radius) return false;
        return true;
    };

    candidates.clear();
    uint32_t mask = cam.cullingMask;
    for (MeshRenderer* mr : rw.renderers) {
        if (!mr->mesh || !mr->material || mr->mesh->indices.empty() ||
            mr->material->shader == ShaderKind::Sky)
            continue;
        GameObject* go = mr->gameObject();
        if (!(mask & Camera::LayerBit(go->layer())) || !mr->isActiveAndEnabled()) continue;
        Bounds b = mr->WorldBounds();
        if (!visible(b.center, b.extents.Magnitude(), mr->material->curved)) {
            ++stats.culled;
            continue;
        }
        const Material& m = *mr->material;
        bool transparent = m.isTransparent();
        float dist = transparent ? Dot(b.center - p.cameraPosition, p.cameraForward) : 0.0f;
        candidates.push_back({m.renderQueue, transparent ? mr->sortingOrder : 0, dist,
                              reinterpret_cast<uintptr_t>(mr->material.get()),
                              reinterpret_cast<uintptr_t>(mr->mesh.get()), mr, nullptr, transparent});
    }
    for (ParticleSystem* ps : rw.particles) {
        if (ps->particles().empty() || !ps->isActiveAndEnabled()) continue;
        if (!(mask & Camera::LayerBit(ps->gameObject()->layer()))) continue;
        const Bounds& b = ps->ParticleBounds();
        const MaterialPtr& mat = ps->material ? ps->material : DefaultParticleMaterial();
        if (!visible(b.center, b.extents.Magnitude(), mat->curved)) {
            ++stats.culled;
            continue;
        }
        float dist = Dot(b.center - p.cameraPosition, p.cameraForward);
        candidates.push_back(
            {mat->renderQueue, 0, dist, reinterpret_cast<uintptr_t>(mat.get()), 0, nullptr, ps, true});
    }
    std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        if (a.transparent != b.transparent) return !a.transparent;
        if (a.queue != b.queue) return a.queue < b.queue;
        if (a.transparent) {
            if (a.order != b.order) return a.order < b.order;
            if (a.distance != b.distance) return a.distance > b.distance;
        }
        if (a.material != b.material) return a.material < b.material;
        return a.mesh < b.mesh;
    });

    bool skyDone = false;
    auto addSky = [&] {
        if (skyDone) return;
        skyDone = true;
        if (cam.clearFlags == CameraClear::Sky && rs.skybox && rs.skybox->shader == ShaderKind::Sky) {
            detail::DrawItem item;
            item.kind = detail::ItemKind::Sky;
            item.material = rs.skybox;
            p.items.push_back(std::move(item));
        }
    };
    for (const Candidate& c : candidates) {
        if (c.transparent) addSky();
        if (c.particles) {
            ParticleSystem& ps = *c.particles;
            uint32_t first = static_cast<uint32_t>(p.particleInstances.size());
            AppendParticles(ps, p);
            uint32_t count = static_cast<uint32_t>(p.particleInstances.size()) - first;
            stats.particles += static_cast<int>(count);
            const MaterialPtr& mat = ps.material ? ps.material : DefaultParticleMaterial();
            detail::DrawItem* last = p.items.empty() ? nullptr : &p.items.back();
            if (last && last->kind == detail::ItemKind::Particles && last->material == mat &&
                last->particleMode == ps.renderMode && last->first + last->count == first) {
                last->count += count;
            } else {
                detail::DrawItem item;
                item.kind = detail::ItemKind::Particles;
                item.material = mat;
                item.first = first;
                item.count = count;
                item.particleMode = ps.renderMode;
                p.items.push_back(std::move(item));
            }
            continue;
        }
        MeshRenderer& mr = *c.renderer;
        detail::MeshInstance inst;
        RowsOf(mr.transform().LocalToWorldMatrix(), inst);
        inst.color[0] = mr.color.r;
        inst.color[1] = mr.color.g;
        inst.color[2] = mr.color.b;
        inst.color[3] = mr.color.a;
        uint32_t index = static_cast<uint32_t>(p.meshInstances.size());
        p.meshInstances.push_back(inst);
        ++stats.instances;
        detail::DrawItem* last = p.items.empty() ? nullptr : &p.items.back();
        if (last && last->kind == detail::ItemKind::Mesh && last->mesh == mr.mesh &&
            last->material == mr.material && last->first + last->count == index && last->count < kMaxBatch) {
            ++last->count;
        } else {
            detail::DrawItem item;
            item.kind = detail::ItemKind::Mesh;
            item.mesh = mr.mesh;
            item.material = mr.material;
            item.first = index;
            item.count = 1;
            p.items.push_back(std::move(item));
        }
    }
    addSky();
}

RenderStats Renderer::Render() {
    auto start = std::chrono::steady_clock::now();
    RenderStats stats;
    auto& rw = detail::RenderWorldOf(world_);
    rw.screenWidth = settings_.screenWidth;
    rw.screenHeight = settings_.screenHeight;
    impl_->device->BeginFrame(screenTarget_, settings_.screenWidth, settings_.screenHeight);
    std::vector<Camera*> cams;
    for (Camera* c : rw.cameras)
        if (c->isActiveAndEnabled()) cams.push_back(c);
    std::stable_sort(cams.begin(), cams.end(), [](const Camera* a, const Camera* b) {
        bool at = a->targetTexture != nullptr, bt = b->targetTexture != nullptr;
        if (at != bt) return at;
        return a->depth < b->depth;
    });
    using Clock = std::chrono::steady_clock;
    auto ms = [](Clock::time_point a, Clock::time_point b) {
        return std::chrono::duration<double, std::milli>(b - a).count();
    };
    for (Camera* c : cams) {
        auto t0 = Clock::now();
        impl_->BuildPass(world_, *c, rw, screenTarget_, settings_.screenWidth, settings_.screenHeight, stats);
        auto t1 = Clock::now();
        impl_->device->DrawPass(impl_->pass, stats);
        stats.gatherMilliseconds += ms(t0, t1);
        stats.submitMilliseconds += ms(t1, Clock::now());
        ++stats.cameras;
    }
    if (overlay_) {
        auto t0 = Clock::now();
        impl_->overlay.Clear();
        overlay_(impl_->overlay);
        auto t1 = Clock::now();
        if (!impl_->overlay.batches.empty()) impl_->device->DrawOverlay(impl_->overlay, stats);
        stats.gatherMilliseconds += ms(t0, t1);
        stats.submitMilliseconds += ms(t1, Clock::now());
    }
    impl_->device->EndFrame();
    stats.cpuMilliseconds =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    stats_ = stats;
    return stats;
}

RenderStats Renderer::RenderCamera(Camera& camera) {
    auto start = std::chrono::steady_clock::now();
    RenderStats stats;
    auto& rw = detail::RenderWorldOf(world_);
    impl_->BuildPass(world_, camera, rw, screenTarget_, settings_.screenWidth, settings_.screenHeight, stats);
    const auto gathered = std::chrono::steady_clock::now();
    impl_->device->DrawPass(impl_->pass, stats);
    stats.cameras = 1;
    stats.gatherMilliseconds = std::chrono::duration<double, std::milli>(gathered - start).count();
    stats.submitMilliseconds =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - gathered).count();
    stats.cpuMilliseconds =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    return stats;
}

void Renderer::Finish() {
    impl_->device->Finish();
}

Image Renderer::ReadScreen() {
    return impl_->device->Read(screenTarget_);
}

// A null texture or one that is not a render target yields an empty image instead of reaching the
// device.
Image Renderer::ReadPixels(const TexturePtr& target) {
    if (!target || !target->isRenderTarget()) return {};
    return impl_->device->Read(target);
}

bool Renderer::BeginReadPixels(const TexturePtr& target) {
    if (!target || !target->isRenderTarget()) return false;
    return impl_->device->BeginRead(target);
}

bool Renderer::TakeReadPixels(const TexturePtr& target, Image& out) {
    if (!target || !target->isRenderTarget()) return false;
    return impl_->device->TakeRead(target, out);
}

}  // namespace engine
