// What every display shares (drawing the world and its UI, screenshots), and the headless display that
// draws offscreen through EGL.
#include <cstdlib>

#include "platform/log/log.h"
#include "platform/scene/scene.h"
#include "platform/ui/ui.h"
#include "platform/window/detail/displays.h"
#include "platform/window/window.h"

namespace engine {

// The size is captured by value, so the UI is painted for the size the renderer has when Draw is
// called. The lambda reaches the painter through `this`, so ui_ must exist before Render runs it.
RenderStats Display::Draw() {
    int w = renderer_->screenWidth(), h = renderer_->screenHeight();
    renderer_->SetOverlay([this, w, h](OverlayList& list) { ui_->Paint(list, w, h); });
    return renderer_->Render();
}

bool Display::Screenshot(const std::string& path, std::string* error) {
    Image img = ReadFrame();
    // An empty image means there was no frame to read, so no file is written.
    if (img.empty()) {
        if (error) *error = "nothing drawn to read";
        return false;
    }
    return WritePng(img, path, error);
}

void Display::Resized(int width, int height) {
    renderer_->SetScreenSize(width, height);
    if (auto* es = ui::EventSystem::Of(world_))
        es->SetScreenSize({static_cast<float>(width), static_cast<float>(height)});
}

namespace detail {

namespace {

class HeadlessDisplay final : public Display {
public:
    HeadlessDisplay(World& world, std::unique_ptr<OffscreenContext> context)
        : Display(world, true), context_(std::move(context)) {}
    ~HeadlessDisplay() override {
        // GL objects go while the context is still current.
        context_->MakeCurrent();
        ui_.reset();
        renderer_.reset();
    }
    bool PollEvents() override { return true; }
    float FrameSeconds() override { return 1.0f / 60.0f; }
    void Present() override {}

    bool Start(const DisplaySettings& s, const UiPainterSettings& uiSettings, std::string* why) {
        RendererSettings rs;
        rs.screenWidth = s.width;
        rs.screenHeight = s.height;
        renderer_ = std::make_unique<Renderer>(world_, rs);
        // On failure CreateHeadlessDisplay drops the half-built display, and the destructor then
        // runs with ui_ still null.
        if (!renderer_->ok()) {
            if (why) *why = "offscreen drawing does not start: " + renderer_->error();
            return false;
        }
        renderer_->SetScreenTarget(Texture::RenderTarget(s.width, s.height));
        ui_ = std::make_unique<UiPainter>(world_, uiSettings);
        Resized(s.width, s.height);
        return true;
    }

private:
    std::unique_ptr<OffscreenContext> context_;
};

}  // namespace

std::string IconDir() {
    // A variable that is set but empty counts as unset.
    if (const char* env = std::getenv("QUINDLE_CONTENT_DIR"); env && *env) return std::string(env) + "/icons";
#ifdef QUINDLE_DEFAULT_CONTENT_DIR
    return std::string(QUINDLE_DEFAULT_CONTENT_DIR) + "/icons";
#else
    return "content/icons";
#endif
}

std::unique_ptr<Display> CreateHeadlessDisplay(World& world, const DisplaySettings& s,
                                               const UiPainterSettings& ui, std::string* why) {
    std::string reason;
    OffscreenSettings os;
    os.gles = s.gles;
    auto context = OffscreenContext::Create(os, &reason);
    if (!context) {
        if (why) *why = "cannot draw offscreen (" + reason + ")";
        return nullptr;
    }
    auto display = std::make_unique<HeadlessDisplay>(world, std::move(context));
    if (!display->Start(s, ui, why)) return nullptr;
    return display;
}

}  // namespace detail

std::unique_ptr<Display> Display::Create(World& world, const DisplaySettings& settings, std::string* why) {
    DisplaySettings s = settings;
    // Each side is limited on its own, so proportions can change: 20000 x 800 becomes 16384 x 800,
    // and a side of 0 becomes 64.
    s.width = std::clamp(s.width, 64, 16384);
    s.height = std::clamp(s.height, 64, 16384);
    UiPainterSettings ui;
    // A contentDir in the settings wins over the environment variable that IconDir reads.
    ui.iconDir = s.contentDir.empty() ? detail::IconDir() : s.contentDir + "/icons";
    if (s.headless) return detail::CreateHeadlessDisplay(world, s, ui, why);
    return detail::CreateWindowDisplay(world, s, ui, why);
}

}  // namespace engine
