// The desktop window: SDL2 with an OpenGL 3.3 core context (GLES 3.0 on request), its input turned into
// the UI's pointer and key events, fullscreen on F11, frames paced to the target rate without vsync.
#include <SDL.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "platform/log/log.h"
#include "platform/scene/scene.h"
#include "platform/ui/ui.h"
#include "platform/window/detail/displays.h"
#include "platform/window/detail/gestures.h"

namespace engine::detail {

namespace {

class WindowDisplay final : public Display {
public:
    explicit WindowDisplay(World& world) : Display(world, false) {}
    ~WindowDisplay() override {
        // Start may have failed before the context or the window existed, so each is checked. The
        // renderer and the UI painter are released while the context is current, then the context
        // goes, and the window last.
        if (context_) SDL_GL_MakeCurrent(window_, context_);
        ui_.reset();
        renderer_.reset();
        if (context_) SDL_GL_DeleteContext(context_);
        if (window_) SDL_DestroyWindow(window_);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    bool Start(const DisplaySettings& s, const UiPainterSettings& uiSettings, std::string* why) {
        auto fail = [&](const std::string& reason) {
            if (why) *why = reason;
            return false;
        };
        // Touches arrive as touch events only (SDL would also make mouse events of them).
        SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
        SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
        SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
        // Without X11 or Wayland, SDL would fall back to an invisible offscreen window; say so instead,
        // unless that driver was asked for by name.
        const char* noDisplay = "no display to open a window on; run with --headless to play without one";
        const char* asked = std::getenv("SDL_VIDEODRIVER");
        bool explicitDriver = asked && *asked;
        if (!explicitDriver && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
            return fail(noDisplay);
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
            return fail(std::string("cannot open a window (") + SDL_GetError() + "); try --headless");
        std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
        if (!explicitDriver && (driver == "offscreen" || driver == "dummy")) return fail(noDisplay);
        targetFps_ = s.targetFrameRate;
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK,
                            s.gles ? SDL_GL_CONTEXT_PROFILE_ES : SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, s.gles ? 0 : 3);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
        Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI |
                       (s.resizable ? SDL_WINDOW_RESIZABLE : 0) |
                       (s.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
        window_ = SDL_CreateWindow(s.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, s.width,
                                   s.height, flags);
        if (!window_)
            return fail(std::string("cannot open a window (") + SDL_GetError() + "); try --headless");
        fullscreen_ = s.fullscreen;
        context_ = SDL_GL_CreateContext(window_);
        if (!context_)
            return fail(std::string("no OpenGL 3.3 context (") + SDL_GetError() + "); try --headless");
        SDL_GL_SetSwapInterval(0);  // the frame rate is paced here, not by vertical sync
        int w = 0, h = 0;
        SDL_GL_GetDrawableSize(window_, &w, &h);
        RendererSettings rs;
        rs.screenWidth = std::max(1, w);
        rs.screenHeight = std::max(1, h);
        renderer_ = std::make_unique<Renderer>(world_, rs);
        if (!renderer_->ok()) return fail("cannot draw in the window: " + renderer_->error());
        ui_ = std::make_unique<UiPainter>(world_, uiSettings);
        Resized(rs.screenWidth, rs.screenHeight);
        SDL_StartTextInput();
        last_ = next_ = std::chrono::steady_clock::now();
        return true;
    }

    bool PollEvents() override;
    float FrameSeconds() override {
        auto now = std::chrono::steady_clock::now();
        float dt = std::chrono::duration<float>(now - last_).count();
        last_ = now;
        // After a stall of 2 s the world advances by 1/3 s only. last_ already holds the real
        // time, so the rest is dropped and not made up later.
        return std::clamp(dt, 0.0f, 1.0f / 3.0f);
    }
    void Present() override;
    void SetFullscreen(bool on) override {
        // fullscreen_ changes only when SDL succeeds, so after a failure the next F11 tries the
        // same switch again. The new drawable size is picked up from the size events in
        // PollEvents.
        if (SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) == 0) fullscreen_ = on;
    }

private:
    ui::EventSystem* Events() const { return ui::EventSystem::Of(world_); }
    /// Window pixels (origin top left) to drawable pixels with the origin at the bottom left.
    Vector2 ToScreen(float x, float y) const {
        int ww = 1, wh = 1;
        SDL_GetWindowSize(window_, &ww, &wh);
        float sx = static_cast<float>(width()) / static_cast<float>(std::max(1, ww));
        float sy = static_cast<float>(height()) / static_cast<float>(std::max(1, wh));
        return {x * sx, static_cast<float>(height()) - y * sy};
    }
    void Key(const SDL_KeyboardEvent& k);
    void StartGesture(detail::Gesture g) {
        gestures_.Start(g, {static_cast<float>(width()), static_cast<float>(height())});
    }

    SDL_Window* window_ = nullptr;
    SDL_GLContext context_ = nullptr;
    bool fullscreen_ = false;
    bool mouseDown_ = false;
    // Zero or less makes Present return right after the swap.
    int targetFps_ = 60;
    // last_ is the time of the previous FrameSeconds call; next_ is the time at which the current
    // Present should end.
    std::chrono::steady_clock::time_point last_, next_;
    GestureQueue gestures_;
};

void WindowDisplay::Key(const SDL_KeyboardEvent& k) {
    if (k.repeat) return;
    ui::EventSystem* es = Events();
    bool editing = es && es->Selected() && es->Selected()->activeInHierarchy();
    switch (k.keysym.sym) {
        case SDLK_F11:
            SetFullscreen(!fullscreen_);
            return;
        case SDLK_LEFT:
        case SDLK_a:
            if (!editing) StartGesture(Gesture::SwipeLeft);
            return;
        case SDLK_RIGHT:
        case SDLK_d:
            if (!editing) StartGesture(Gesture::SwipeRight);
            return;
        case SDLK_UP:
        case SDLK_w:
            if (!editing) StartGesture(Gesture::SwipeUp);
            return;
        case SDLK_DOWN:
        case SDLK_s:
            if (!editing) StartGesture(Gesture::SwipeDown);
            return;
        case SDLK_SPACE:
            if (!editing) StartGesture(Gesture::DoubleTap);
            return;
        case SDLK_ESCAPE:
            if (!es) return;
            if (editing)
                es->KeyPress(ui::Key::Escape);
            else
                es->BackKey();
            return;
        case SDLK_BACKSPACE:
            if (!es) return;
            if (editing)
                es->KeyPress(ui::Key::Backspace);
            else
                es->BackKey();
            return;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            if (!es) return;
            if (editing)
                es->KeyPress(ui::Key::Enter);
            else
                es->Submit();
            return;
        default:
            return;
    }
}

bool WindowDisplay::PollEvents() {
    bool open = true;
    SDL_Event e;
    ui::EventSystem* es = Events();
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
            case SDL_QUIT:
                open = false;
                break;
            case SDL_WINDOWEVENT:
                if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
                    e.window.event == SDL_WINDOWEVENT_RESIZED) {
                    int w = 0, h = 0;
                    SDL_GL_GetDrawableSize(window_, &w, &h);
                    if (w > 0 && h > 0) Resized(w, h);
                } else if (es && (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST ||
                                  e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED)) {
                    es->FocusChanged(e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED);
                }
                break;
            case SDL_MOUSEBUTTONDOWN:
                if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
                mouseDown_ = true;
                if (es)
                    es->PointerDown(ToScreen(static_cast<float>(e.button.x), static_cast<float>(e.button.y)),
                                    0);
                break;
            case SDL_MOUSEMOTION:
                if (e.motion.which == SDL_TOUCH_MOUSEID) break;
                if (es)
                    es->PointerMove(ToScreen(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)),
                                    0);
                break;
            case SDL_MOUSEWHEEL:
                if (e.wheel.which == SDL_TOUCH_MOUSEID || !es) break;
                {
                    int x = 0, y = 0;
                    SDL_GetMouseState(&x, &y);
                    const float flip = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
                    es->Scroll(ToScreen(static_cast<float>(x), static_cast<float>(y)),
                               {flip * static_cast<float>(e.wheel.x), flip * static_cast<float>(e.wheel.y)});
                }
                break;
            case SDL_MOUSEBUTTONUP:
                if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT || !mouseDown_)
                    break;
                mouseDown_ = false;
                if (es)
                    es->PointerUp(ToScreen(static_cast<float>(e.button.x), static_cast<float>(e.button.y)),
                                  0);
                break;
            case SDL_FINGERDOWN:
            case SDL_FINGERMOTION:
            case SDL_FINGERUP: {
                if (!es) break;
                // Touch positions are fractions of the window.
                Vector2 p{e.tfinger.x * static_cast<float>(width()),
                          (1.0f - e.tfinger.y) * static_cast<float>(height())};
                int id = 1 + static_cast<int>(e.tfinger.fingerId % 8);
                if (e.type == SDL_FINGERDOWN)
                    es->PointerDown(p, id);
                else if (e.type == SDL_FINGERMOTION)
                    es->PointerMove(p, id);
                else
                    es->PointerUp(p, id);
                break;
            }
            case SDL_KEYDOWN:
                Key(e.key);
                break;
            case SDL_TEXTINPUT:
                if (es && es->Selected()) es->TextInput(e.text.text);
                break;
            default:
                break;
        }
    }
    if (es) gestures_.DeliverFrame(*es);
    return open;
}

void WindowDisplay::Present() {
    using Ms = std::chrono::duration<double, std::milli>;
    const auto before = std::chrono::steady_clock::now();
    SDL_GL_SwapWindow(window_);
    auto now = std::chrono::steady_clock::now();
    lastPresent_ = {Ms(now - before).count(), 0};
    if (targetFps_ <= 0) return;
    // Sleep to the next frame time; a frame that ran late starts the count again instead of racing.
    auto period = std::chrono::nanoseconds(1'000'000'000LL / targetFps_);
    next_ += period;
    if (next_ < now - period) next_ = now;
    auto wake = next_ - std::chrono::microseconds(1500);
    if (wake > now) std::this_thread::sleep_until(wake);
    while (std::chrono::steady_clock::now() < next_) std::this_thread::yield();
    lastPresent_.waitMilliseconds = Ms(std::chrono::steady_clock::now() - now).count();
}

}  // namespace

std::unique_ptr<Display> CreateWindowDisplay(World& world, const DisplaySettings& s,
                                             const UiPainterSettings& ui, std::string* why) {
    auto display = std::make_unique<WindowDisplay>(world);
    if (!display->Start(s, ui, why)) return nullptr;
    return display;
}

}  // namespace engine::detail
