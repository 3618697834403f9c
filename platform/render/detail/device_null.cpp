// The null backend: counts what it would draw.
#include "platform/render/detail/device.h"

namespace engine::detail {

namespace {

class NullDevice final : public Device {
public:
    bool Init(std::string&) override { return true; }
    std::string Description() const override { return "null"; }
    void BeginFrame(const TexturePtr&, int, int) override {}
    void DrawPass(const CameraPass& pass, RenderStats& stats) override {
        for (const DrawItem& item : pass.items) {
            ++stats.drawCalls;
            if (item.kind == ItemKind::Mesh && item.mesh)
                stats.triangles += item.mesh->TriangleCount() * static_cast<int>(item.count);
        }
    }
    void DrawOverlay(const OverlayList& list, RenderStats& stats) override {
        stats.overlayDrawCalls += static_cast<int>(list.batches.size());
        stats.drawCalls += static_cast<int>(list.batches.size());
    }
    Image Read(const TexturePtr&) override { return {}; }
    void EndFrame() override {}
};

}  // namespace

std::unique_ptr<Device> MakeNullDevice() {
    return std::make_unique<NullDevice>();
}

}  // namespace engine::detail
