// SVG icons rasterised by the browser: the SVG is decoded as an image and drawn on a canvas whose pixels
// (straight-alpha RGBA) are copied back. Decoding is asynchronous in the browser; the program waits for it
// (the build suspends the call stack meanwhile), so callers see an ordinary call.
#include <emscripten.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/render/render.h"

namespace {

// Draws `svg` (UTF-8 text) with its longer side `size` pixels; writes width and height and returns a
// malloc'ed RGBA buffer, or 0 when the browser cannot decode it.
// clang-format off
EM_ASYNC_JS(unsigned char*, quindle_rasterize_svg, (const char* svg, int length, int size, int* width, int* height), {
    try {
        const text = UTF8ToString(svg, length);
        const blob = new Blob([text], {type : "image/svg+xml"});
        const url = URL.createObjectURL(blob);
        const img = new Image();
        img.src = url;
        try {
            await img.decode();
        } finally {
            URL.revokeObjectURL(url);
        }
        let w = img.naturalWidth || size, h = img.naturalHeight || size;
        const scale = size / Math.max(w, h);
        w = Math.max(1, Math.round(w * scale));
        h = Math.max(1, Math.round(h * scale));
        const canvas = (typeof OffscreenCanvas != "undefined") ? new OffscreenCanvas(w, h)
                                                               : document.createElement("canvas");
        canvas.width = w;
        canvas.height = h;
        const ctx = canvas.getContext("2d");
        ctx.drawImage(img, 0, 0, w, h);
        const pixels = ctx.getImageData(0, 0, w, h).data;
        const out = _malloc(pixels.length);
        HEAPU8.set(pixels, out);
        HEAP32[width >> 2] = w;
        HEAP32[height >> 2] = h;
        return out;
    } catch (e) {
        return 0;
    }
});
// clang-format on

}  // namespace

namespace engine {

Image RasterizeSvgData(std::string_view svg, int size, std::string* error) {
    size = std::clamp(size, 1, 4096);
    if (svg.find("<svg") == std::string_view::npos) {
        if (error) *error = "not an SVG";
        return {};
    }
    int w = 0, h = 0;
    unsigned char* pixels = quindle_rasterize_svg(svg.data(), static_cast<int>(svg.size()), size, &w, &h);
    if (!pixels) {
        if (error) *error = "the browser cannot draw the SVG";
        return {};
    }
    Image img(w, h);
    img.rgba.assign(pixels, pixels + static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    std::free(pixels);
    return img;
}

Image RasterizeSvg(const std::string& path, int size, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error) *error = "cannot read " + path;
        return {};
    }
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return RasterizeSvgData(text, size, error);
}

}  // namespace engine
