// Whether any GL context is current on this thread (EGL or GLX). Kept apart because the GLX header brings
// X11 macros that clash with ordinary names.
#include <epoxy/egl.h>
#include <epoxy/glx.h>

namespace engine::detail {

bool HasCurrentGlContext() {
    if (eglGetCurrentContext() != EGL_NO_CONTEXT) return true;
    return glXGetCurrentContext() != nullptr;
}

}  // namespace engine::detail
