// A GL context without a window: EGL on Mesa's surfaceless platform, else the default display with a
// small pbuffer.
#include <epoxy/egl.h>

#include <cstring>

#include "platform/render/render.h"

namespace engine {

// Create opens and initialises a display, binds the client API, picks a configuration, makes the
// context and, where one is needed, a pbuffer, then makes the result current on the calling
// thread. Each step relies on the handles of the one before, and they gather in a plain struct
// that releases nothing by itself. A failing step therefore destroys by hand what was already made
// and reports a reason through the caller's string. Once Create succeeds, the struct moves into
// the OffscreenContext, whose destructor takes over the surface and the context.
struct OffscreenContext::Impl {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
    EGLSurface surface = EGL_NO_SURFACE;
    bool gles = false;
};

namespace {

// Matches whole names in a space-separated list. "EGL_KHR_image" is not found inside
// "EGL_KHR_image_base", because the character after the match is '_'; the search then goes on
// behind it. A null list, which eglQueryString can return, counts as having no extensions.
bool HasExtension(const char* list, const char* name) {
    if (!list) return false;
    size_t n = std::strlen(name);
    for (const char* p = list; (p = std::strstr(p, name)); p += n)
        if ((p == list || p[-1] == ' ') && (p[n] == ' ' || p[n] == 0)) return true;
    return false;
}

std::string EglErrorText(const char* what) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "%s failed (EGL error 0x%04X)", what,
                  static_cast<unsigned>(eglGetError()));
    return buf;
}

}  // namespace

OffscreenContext::OffscreenContext(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

OffscreenContext::~OffscreenContext() {
    if (!impl_ || impl_->display == EGL_NO_DISPLAY) return;
    // Released first, because EGL puts off destroying a context or surface that is still current.
    eglMakeCurrent(impl_->display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (impl_->surface != EGL_NO_SURFACE) eglDestroySurface(impl_->display, impl_->surface);
    if (impl_->context != EGL_NO_CONTEXT) eglDestroyContext(impl_->display, impl_->context);
    // The display stays initialised for the rest of the process: terminating it unloads the driver, and
    // the next context would load it again (and Mesa leaves a little memory behind each time).
}

bool OffscreenContext::isGles() const {
    return impl_->gles;
}

bool OffscreenContext::MakeCurrent() {
    return eglMakeCurrent(impl_->display, impl_->surface, impl_->surface, impl_->context) == EGL_TRUE;
}

std::unique_ptr<OffscreenContext> OffscreenContext::Create(const OffscreenSettings& settings,
                                                           std::string* why) {
    auto fail = [&](const std::string& reason) -> std::unique_ptr<OffscreenContext> {
        if (why) *why = reason;
        return nullptr;
    };
    auto impl = std::make_unique<Impl>();
    impl->gles = settings.gles;
    const char* clientExt = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    bool surfaceless = false;
    if (HasExtension(clientExt, "EGL_MESA_platform_surfaceless")) {
        auto getPlatformDisplay =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (getPlatformDisplay) {
            impl->display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
            surfaceless = impl->display != EGL_NO_DISPLAY;
        }
    }
    EGLint major = 0, minor = 0;
    if (surfaceless && !eglInitialize(impl->display, &major, &minor)) {
        surfaceless = false;
        impl->display = EGL_NO_DISPLAY;
    }
    if (!surfaceless) {
        impl->display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
        if (impl->display == EGL_NO_DISPLAY) return fail("no EGL display");
        if (!eglInitialize(impl->display, &major, &minor)) return fail(EglErrorText("eglInitialize"));
    }
    auto bail = [&](const std::string& reason) {
        eglTerminate(impl->display);
        return fail(reason);
    };
    if (!eglBindAPI(settings.gles ? EGL_OPENGL_ES_API : EGL_OPENGL_API))
        return bail(EglErrorText("eglBindAPI"));
    EGLint renderable = settings.gles ? EGL_OPENGL_ES3_BIT : EGL_OPENGL_BIT;
    const EGLint configAttribs[] = {EGL_SURFACE_TYPE,
                                    EGL_PBUFFER_BIT,
                                    EGL_RENDERABLE_TYPE,
                                    renderable,
                                    EGL_RED_SIZE,
                                    8,
                                    EGL_GREEN_SIZE,
                                    8,
                                    EGL_BLUE_SIZE,
                                    8,
                                    EGL_ALPHA_SIZE,
                                    8,
                                    EGL_DEPTH_SIZE,
                                    24,
                                    EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    if (!eglChooseConfig(impl->display, configAttribs, &config, 1, &count)) count = 0;
    const char* displayExt = eglQueryString(impl->display, EGL_EXTENSIONS);
    bool noConfig = HasExtension(displayExt, "EGL_KHR_no_config_context") ||
                    HasExtension(displayExt, "EGL_MESA_configless_context");
    if (count == 0 && !(surfaceless && noConfig)) return bail("no EGL configuration can draw offscreen");
    std::vector<EGLint> ctxAttribs;
    if (settings.gles) {
        ctxAttribs = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 0, EGL_NONE};
    } else {
        ctxAttribs = {EGL_CONTEXT_MAJOR_VERSION,
                      3,
                      EGL_CONTEXT_MINOR_VERSION,
                      3,
                      EGL_CONTEXT_OPENGL_PROFILE_MASK,
                      EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                      EGL_NONE};
    }
    impl->context = eglCreateContext(impl->display, count ? config : EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT,
                                     ctxAttribs.data());
    if (impl->context == EGL_NO_CONTEXT) return bail(EglErrorText("eglCreateContext"));
    bool surfacelessContext = surfaceless && HasExtension(displayExt, "EGL_KHR_surfaceless_context");
    if (!surfacelessContext && count) {
        const EGLint pbufferAttribs[] = {EGL_WIDTH, 16, EGL_HEIGHT, 16, EGL_NONE};
        impl->surface = eglCreatePbufferSurface(impl->display, config, pbufferAttribs);
        if (impl->surface == EGL_NO_SURFACE) {
            eglDestroyContext(impl->display, impl->context);
            return bail(EglErrorText("eglCreatePbufferSurface"));
        }
    }
    if (!eglMakeCurrent(impl->display, impl->surface, impl->surface, impl->context)) {
        if (impl->surface != EGL_NO_SURFACE) eglDestroySurface(impl->display, impl->surface);
        eglDestroyContext(impl->display, impl->context);
        return bail(EglErrorText("eglMakeCurrent"));
    }
    return std::unique_ptr<OffscreenContext>(new OffscreenContext(std::move(impl)));
}

}  // namespace engine
