// Whether the page's WebGL context is current.
#include <emscripten/html5.h>

namespace engine::detail {

bool HasCurrentGlContext() {
    return emscripten_webgl_get_current_context() != 0;
}

}  // namespace engine::detail
