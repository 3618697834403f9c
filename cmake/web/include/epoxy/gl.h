// The browser's WebGL2 under the names the renderer uses: the GLES 3.0 functions come straight from
// emscripten's GL library, and the context is always OpenGL ES 3.0.
#pragma once

#include <GLES3/gl3.h>

inline bool epoxy_is_desktop_gl() {
    return false;
}
inline int epoxy_gl_version() {
    return 30;
}
