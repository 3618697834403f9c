// The game's screen: a desktop window (SDL2 with an OpenGL context), or an offscreen target drawn through
// EGL for headless runs and screenshots. It owns the renderer of a world, turns the window's input into
// the UI's pointer and key events, draws the world's cameras and UI canvases, and paces frames.
//
//   engine::DisplaySettings ds;                 // 480 x 800, windowed
//   ds.headless = opt.headless;
//   std::string why;
//   auto display = engine::Display::Create(world, ds, &why);   // null: `why` is one line to print
//   while (display->PollEvents()) {             // false once the window is closed
//       world.Step(display->FrameSeconds());
//       display->Draw();                        // cameras, then the UI canvases
//       display->Present();                     // shows the frame; waits for the next 1/60 s
//   }
//
// Input (windowed). Mouse and touch go to the world's ui::EventSystem as pointer presses, moves and
// releases in screen pixels (origin bottom left); the mouse is pointer 0, fingers 1 and up. Keyboard:
// arrows and WASD make a swipe (a press at the screen centre, a move of 120 reference pixels over two
// frames, a release) on pointer 9; space makes a double tap there; Escape and Backspace are the back key,
// Enter the submit key (ui::EventSystem::Submit: the topmost main button); with a text field selected,
// Backspace, Enter and Escape go to the field instead; typed text goes to a selected text field. The
// window's focus changes go to ui::EventSystem::FocusChanged. F11 switches fullscreen. A resized window keeps
// the UI's reference layout (the canvases scale) and the 3D view fills it.
//
// One Display per world, on the thread that runs the world; construct it after the world's EventSystem
// if there is one (it is looked up at each poll, so later is fine too) and destroy it before the world.
#pragma once

#include <memory>
#include <string>

#include "platform/render/render.h"

namespace engine {

class World;

struct DisplaySettings {
    int width = 480;          ///< pixels (window client area or offscreen target)
    int height = 800;         ///< pixels
    bool headless = false;    ///< no window: draw offscreen through EGL
    bool fullscreen = false;  ///< start fullscreen (desktop resolution); F11 switches
    bool resizable = true;
    std::string title = "Quindle";
    int targetFrameRate = 60;  ///< frames per second Present() paces to (windowed); 0: no pacing
    bool gles = false;         ///< ask for a GLES 3.0 context instead of GL 3.3 core
    std::string contentDir;    ///< content folder (icons in contentDir/icons); empty: the shipped one
};

class Display {
public:
    /// Opens the window (or the offscreen target). Null when it cannot, with a one-line reason in `why`
    /// (for a missing display it suggests --headless).
    static std::unique_ptr<Display> Create(World& world, const DisplaySettings& settings, std::string* why);
    virtual ~Display() = default;

    bool headless() const { return headless_; }
    /// Drawable size in pixels.
    int width() const { return renderer_->screenWidth(); }
    int height() const { return renderer_->screenHeight(); }
    Renderer& renderer() { return *renderer_; }

    /// Reads the window's events and hands them to the UI. False once the window was closed (or quit was
    /// asked for by the system). Headless: always true.
    virtual bool PollEvents() = 0;
    /// Real seconds since the previous call (for World::Step), at most 1/3 s; headless: 1/60.
    virtual float FrameSeconds() = 0;
    /// Draws every camera of the world, then the UI canvases on top.
    RenderStats Draw();
    /// Shows what Draw drew and waits for the next frame time (windowed); nothing headless.
    virtual void Present() = 0;
    /// How the last Present() spent its time: handing the frame to the window system (the buffer swap,
    /// where a software renderer finishes drawing) and waiting for the next frame time. Zero headless.
    struct PresentTimes {
        double swapMilliseconds = 0;
        double waitMilliseconds = 0;
    };
    const PresentTimes& lastPresent() const { return lastPresent_; }
    /// The pixels of the last drawn frame (call between Draw and Present in a window), rows from the top.
    Image ReadFrame() { return renderer_->ReadScreen(); }
    /// Writes the last drawn frame as a PNG file.
    bool Screenshot(const std::string& path, std::string* error = nullptr);
    /// Switches fullscreen (windowed only).
    virtual void SetFullscreen(bool on) { (void)on; }

protected:
    Display(World& world, bool headless) : world_(world), headless_(headless) {}
    /// Tells the renderer and the UI the new drawable size.
    void Resized(int width, int height);

    World& world_;
    bool headless_;
    std::unique_ptr<Renderer> renderer_;
    std::unique_ptr<UiPainter> ui_;
    PresentTimes lastPresent_;
};

}  // namespace engine
