// What the renderer hands a backend: camera passes made of batches, and the overlay.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/render/render.h"

namespace engine::detail {

/// One mesh drawn once: the rows of its 3x4 world matrix and its tint.
struct MeshInstance {
    float row0[4], row1[4], row2[4];
    float color[4];
};
static_assert(sizeof(MeshInstance) == 64);

/// One particle: centre and size, colour, stretch axis (world, full length) and rotation (radians).
struct ParticleInstance {
    float posSize[4];
    float color[4];
    float axisRot[4];
};
static_assert(sizeof(ParticleInstance) == 48);

enum class ItemKind : uint8_t { Mesh, Particles, Sky };

struct DrawItem {
    ItemKind kind = ItemKind::Mesh;
    MeshPtr mesh;
    MaterialPtr material;
    uint32_t first = 0;  // into the pass's instance list of this kind
    uint32_t count = 0;
    ParticleRenderMode particleMode = ParticleRenderMode::Billboard;
};

struct CameraPass {
    TexturePtr target;  // null: the screen (window or the renderer's screen target)
    int targetWidth = 1, targetHeight = 1;
    int viewport[4] = {0, 0, 1, 1};  // x, y, width, height in pixels, origin bottom left
    CameraClear clear = CameraClear::SolidColor;
    Color clearColor;
    Matrix4x4 viewProj;
    Vector3 cameraPosition, cameraRight, cameraUp, cameraForward;
    float tanHalfFovX = 1, tanHalfFovY = 1;
    Vector3 lightDirection{0, -1, 0};  // the way the light travels
    Color lightColor{0, 0, 0, 1};
    Color ambientSky, ambientGround;
    bool fog = false;
    Color fogColor;
    float fogStart = 70, fogEnd = 130;
    float bend[4] = {0, 0, 0, 0};  // horizontal bend, vertical bend, horizontal bias, vertical bias
    std::vector<DrawItem> items;   // in drawing order
    std::vector<MeshInstance> meshInstances;
    std::vector<ParticleInstance> particleInstances;

    void Reset() {
        items.clear();
        meshInstances.clear();
        particleInstances.clear();
    }
};

class Device {
public:
    virtual ~Device() = default;
    /// False (with the reason) when the backend cannot draw.
    virtual bool Init(std::string& error) = 0;
    virtual std::string Description() const = 0;
    /// Starts a frame: the screen (a render target, or the window when null) is cleared to black.
    virtual void BeginFrame(const TexturePtr& screenTarget, int width, int height) = 0;
    virtual void DrawPass(const CameraPass& pass, RenderStats& stats) = 0;
    virtual void DrawOverlay(const OverlayList& list, RenderStats& stats) = 0;
    /// Pixels of a render target, or of the screen when null; rows from the top.
    virtual Image Read(const TexturePtr& target) = 0;
    /// Starts reading a render target without waiting for its drawing; one read at a time. By default the
    /// pixels are read at once and kept until taken.
    virtual bool BeginRead(const TexturePtr& target) {
        kept_ = Read(target);
        keptTarget_ = target;
        return !kept_.empty();
    }
    /// The pixels of the read begun last for `target`, once they are there.
    virtual bool TakeRead(const TexturePtr& target, Image& out) {
        if (kept_.empty() || keptTarget_.lock() != target) return false;
        out = std::move(kept_);
        kept_ = {};
        return true;
    }
    virtual void EndFrame() = 0;
    virtual void Finish() {}

private:
    Image kept_;
    std::weak_ptr<Texture> keptTarget_;
};

std::unique_ptr<Device> MakeNullDevice();
std::unique_ptr<Device> MakeGlDevice();

}  // namespace engine::detail
