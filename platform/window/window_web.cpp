// The display in a browser page: a WebGL2 context on the page's canvas (#canvas), filling the page at
// the device's pixel ratio. Touches become the UI's pointer events (finger n is pointer 1 + n % 8; several
// fingers at once), the mouse is pointer 0, the keys are those of the desktop window, the browser's back
// button is the back key (the page keeps one history entry of its own to catch it), and the page's
// visibility is the focus. The browser paces frames: Present waits for its next animation frame.
#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/log/log.h"
#include "platform/scene/scene.h"
#include "platform/ui/ui.h"
#include "platform/window/detail/displays.h"
#include "platform/window/detail/gestures.h"

namespace engine::detail {

namespace {

constexpr const char* kCanvas = "#canvas";

// The browser's back button: the page pushes an entry of its own and counts each return to it.
// clang-format off
EM_JS(void, quindle_watch_back, (), {
    Module.quindleBackPresses = 0;
    history.pushState({quindle : 1}, "");
    window.addEventListener("popstate", function() {
        Module.quindleBackPresses++;
        history.pushState({quindle : 1}, "");
    });
});
// clang-format on
// clang-format off
EM_JS(int, quindle_take_back_presses, (), {
    const n = Module.quindleBackPresses || 0;
    Module.quindleBackPresses = 0;
    return n;
});
// clang-format on
// Sizes the canvas's drawing buffer to its shown size times the pixel ratio; returns width << 16 | height.
// clang-format off
EM_JS(int, quindle_fit_canvas, (), {
    const canvas = Module.canvas || document.getElementById("canvas");
    const ratio = window.devicePixelRatio || 1;
    const w = Math.max(1, Math.round(canvas.clientWidth * ratio));
    const h = Math.max(1, Math.round(canvas.clientHeight * ratio));
    if (canvas.width != w || canvas.height != h) {
        canvas.width = w;
        canvas.height = h;
    }
    return (Math.min(w, 16384) << 16) | Math.min(h, 16384);
});
// clang-format on

// Resolves at the page's next animation frame.
// clang-format off
EM_ASYNC_JS(void, quindle_next_frame, (), {
    await new Promise(function(resolve) { requestAnimationFrame(function() { resolve(); }); });
});
// clang-format on

struct PendingPointer {
    enum Kind { Down, Move, Up } kind;
    int id;
    float x, y;  ///< CSS pixels from the canvas's top left
};

class WebDisplay final : public Display {
public:
    explicit WebDisplay(World& world) : Display(world, false) {}
    ~WebDisplay() override {
        emscripten_set_touchstart_callback(kCanvas, nullptr, false, nullptr);
        emscripten_set_touchmove_callback(kCanvas, nullptr, false, nullptr);
        emscripten_set_touchend_callback(kCanvas, nullptr, false, nullptr);
        emscripten_set_touchcancel_callback(kCanvas, nullptr, false, nullptr);
        emscripten_set_mousedown_callback(kCanvas, nullptr, false, nullptr);
        emscripten_set_mousemove_callback(kCanvas, nullptr, false, nullptr);
        emscripten_set_mouseup_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, nullptr, false, nullptr);
        emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, nullptr, false, nullptr);
        emscripten_set_visibilitychange_callback(nullptr, false, nullptr);
        ui_.reset();
        renderer_.reset();
        if (context_) emscripten_webgl_destroy_context(context_);
    }

    bool Start(const UiPainterSettings& uiSettings, std::string* why) {
        EmscriptenWebGLContextAttributes attrs;
        emscripten_webgl_init_context_attributes(&attrs);
        attrs.majorVersion = 2;
        attrs.minorVersion = 0;
        attrs.depth = true;
        attrs.antialias = false;
        attrs.preserveDrawingBuffer = true;  // screenshots read the frame after it was shown
        context_ = emscripten_webgl_create_context(kCanvas, &attrs);
        if (context_ <= 0) {
            if (why) *why = "this browser has no WebGL2";
            return false;
        }
        emscripten_webgl_make_context_current(context_);
        const int size = quindle_fit_canvas();
        RendererSettings rs;
        rs.screenWidth = std::max(1, size >> 16);
        rs.screenHeight = std::max(1, size & 0xFFFF);
        renderer_ = std::make_unique<Renderer>(world_, rs);
        if (!renderer_->ok()) {
            if (why) *why = "cannot draw in the page: " + renderer_->error();
            return false;
        }
        ui_ = std::make_unique<UiPainter>(world_, uiSettings);
        Resized(rs.screenWidth, rs.screenHeight);

        emscripten_set_touchstart_callback(kCanvas, this, false, &WebDisplay::OnTouch);
        emscripten_set_touchmove_callback(kCanvas, this, false, &WebDisplay::OnTouch);
        emscripten_set_touchend_callback(kCanvas, this, false, &WebDisplay::OnTouch);
        emscripten_set_touchcancel_callback(kCanvas, this, false, &WebDisplay::OnTouch);
        emscripten_set_mousedown_callback(kCanvas, this, false, &WebDisplay::OnMouse);
        emscripten_set_mousemove_callback(kCanvas, this, false, &WebDisplay::OnMouse);
        emscripten_set_mouseup_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, this, false, &WebDisplay::OnMouse);
        emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, this, false, &WebDisplay::OnKey);
        emscripten_set_visibilitychange_callback(this, false, &WebDisplay::OnVisibility);
        quindle_watch_back();
        last_ = emscripten_get_now();
        return true;
    }

    bool PollEvents() override {
        const int size = quindle_fit_canvas();
        const int w = size >> 16, h = size & 0xFFFF;
        if (w != width() || h != height()) Resized(w, h);
        ui::EventSystem* es = ui::EventSystem::Of(world_);
        std::vector<PendingPointer> pointers;
        pointers.swap(pointers_);
        std::vector<std::string> keys;
        keys.swap(keys_);
        const int backPresses = quindle_take_back_presses();
        if (!es) return true;
        for (const PendingPointer& p : pointers) {
            const Vector2 at = ToScreen(p.x, p.y);
            if (p.kind == PendingPointer::Down)
                es->PointerDown(at, p.id);
            else if (p.kind == PendingPointer::Move)
                es->PointerMove(at, p.id);
            else
                es->PointerUp(at, p.id);
        }
        for (const std::string& key : keys) Key(*es, key);
        for (int i = 0; i < backPresses; ++i) es->BackKey();
        if (focusChanged_) {
            focusChanged_ = false;
            es->FocusChanged(visible_);
        }
        gestures_.DeliverFrame(*es);
        return true;
    }

    float FrameSeconds() override {
        const double now = emscripten_get_now();
        const float dt = static_cast<float>((now - last_) / 1000.0);
        last_ = now;
        return std::clamp(dt, 0.0f, 1.0f / 3.0f);
    }

    /// Hands the frame to the browser and waits for its next animation frame (the browser's pace, the
    /// screen's refresh; a hidden page gets none and the game waits).
    void Present() override { quindle_next_frame(); }

private:
    Vector2 ToScreen(float x, float y) const {
        const double cssWidth = CssWidth(), cssHeight = CssHeight();
        const float sx = static_cast<float>(width() / std::max(1.0, cssWidth));
        const float sy = static_cast<float>(height() / std::max(1.0, cssHeight));
        return {x * sx, static_cast<float>(height()) - y * sy};
    }
    static double CssWidth() {
        double w = 0, h = 0;
        emscripten_get_element_css_size(kCanvas, &w, &h);
        return w;
    }
    static double CssHeight() {
        double w = 0, h = 0;
        emscripten_get_element_css_size(kCanvas, &w, &h);
        return h;
    }

    static EM_BOOL OnTouch(int type, const EmscriptenTouchEvent* e, void* self) {
        auto* d = static_cast<WebDisplay*>(self);
        PendingPointer::Kind kind = type == EMSCRIPTEN_EVENT_TOUCHSTART  ? PendingPointer::Down
                                    : type == EMSCRIPTEN_EVENT_TOUCHMOVE ? PendingPointer::Move
                                                                         : PendingPointer::Up;
        for (int i = 0; i < e->numTouches; ++i) {
            const EmscriptenTouchPoint& t = e->touches[i];
            if (!t.isChanged) continue;
            const int id = 1 + static_cast<int>(static_cast<unsigned>(t.identifier) % 8u);
            d->pointers_.push_back({kind, id, static_cast<float>(t.targetX), static_cast<float>(t.targetY)});
        }
        d->UnlockAudio();
        return EM_TRUE;  // no emulated mouse events, no page scrolling or zooming
    }
    static EM_BOOL OnMouse(int type, const EmscriptenMouseEvent* e, void* self) {
        auto* d = static_cast<WebDisplay*>(self);
        if (e->button != 0) return EM_FALSE;
        const float x = static_cast<float>(e->targetX), y = static_cast<float>(e->targetY);
        if (type == EMSCRIPTEN_EVENT_MOUSEDOWN) {
            d->mouseDown_ = true;
            d->pointers_.push_back({PendingPointer::Down, 0, x, y});
            d->UnlockAudio();
        } else if (type == EMSCRIPTEN_EVENT_MOUSEMOVE) {
            d->pointers_.push_back({PendingPointer::Move, 0, x, y});
        } else if (d->mouseDown_) {
            d->mouseDown_ = false;
            d->pointers_.push_back({PendingPointer::Up, 0, x, y});
        }
        return EM_TRUE;
    }
    static EM_BOOL OnKey(int, const EmscriptenKeyboardEvent* e, void* self) {
        if (e->repeat) return EM_FALSE;
        auto* d = static_cast<WebDisplay*>(self);
        d->keys_.emplace_back(e->key);
        d->UnlockAudio();
        // Printable keys go on to the page (text fields); the game's keys stop there.
        const std::string key = e->key;
        return key.size() > 1 || key == " " ? EM_TRUE : EM_FALSE;
    }
    static EM_BOOL OnVisibility(int, const EmscriptenVisibilityChangeEvent* e, void* self) {
        auto* d = static_cast<WebDisplay*>(self);
        d->visible_ = !e->hidden;
        d->focusChanged_ = true;
        return EM_FALSE;
    }

    /// Browsers keep audio suspended until the person touches the page.
    void UnlockAudio() {
        if (audioUnlocked_) return;
        audioUnlocked_ = true;
        // clang-format off
        EM_ASM({
            if (typeof AL != "undefined" && AL.contexts) {
                for (const id in AL.contexts) {
                    const c = AL.contexts[id];
                    if (c && c.audioCtx && c.audioCtx.state != "running") c.audioCtx.resume();
                }
            }
        });
        // clang-format on
    }

    void Key(ui::EventSystem& es, const std::string& key) {
        const bool editing = es.Selected() && es.Selected()->activeInHierarchy();
        auto swipe = [&](Gesture g) {
            if (!editing) gestures_.Start(g, {static_cast<float>(width()), static_cast<float>(height())});
        };
        if (key == "ArrowLeft" || key == "a")
            swipe(Gesture::SwipeLeft);
        else if (key == "ArrowRight" || key == "d")
            swipe(Gesture::SwipeRight);
        else if (key == "ArrowUp" || key == "w")
            swipe(Gesture::SwipeUp);
        else if (key == "ArrowDown" || key == "s")
            swipe(Gesture::SwipeDown);
        else if (key == " ")
            swipe(Gesture::DoubleTap);
        else if (key == "Escape")
            editing ? es.KeyPress(ui::Key::Escape) : es.BackKey();
        else if (key == "Backspace")
            editing ? es.KeyPress(ui::Key::Backspace) : es.BackKey();
        else if (key == "Enter")
            editing ? es.KeyPress(ui::Key::Enter) : es.Submit();
        else if (editing && key.size() >= 1 && key.size() <= 4 && static_cast<unsigned char>(key[0]) >= 0x20)
            es.TextInput(key);
    }

    EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context_ = 0;
    std::vector<PendingPointer> pointers_;
    std::vector<std::string> keys_;
    GestureQueue gestures_;
    double last_ = 0;
    bool mouseDown_ = false;
    bool visible_ = true;
    bool focusChanged_ = false;
    bool audioUnlocked_ = false;
};

}  // namespace

std::unique_ptr<Display> CreateWindowDisplay(World& world, const DisplaySettings&,
                                             const UiPainterSettings& ui, std::string* why) {
    auto display = std::make_unique<WebDisplay>(world);
    if (!display->Start(ui, why)) return nullptr;
    return display;
}

}  // namespace engine::detail
