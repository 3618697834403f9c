// SVG icons rasterised with librsvg (through cairo) into straight-alpha RGBA.
#include <cairo.h>
#include <librsvg/rsvg.h>

#include <cmath>

#include "platform/render/render.h"

namespace engine {

namespace {

Image Render(RsvgHandle* handle, int size, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return Image();
    };
    size = std::clamp(size, 1, 4096);
    gdouble w = 0, h = 0;
    gboolean hasWidth = false, hasHeight = false, hasViewBox = false;
    RsvgLength lw{}, lh{};
    RsvgRectangle viewBox{};
    rsvg_handle_get_intrinsic_dimensions(handle, &hasWidth, &lw, &hasHeight, &lh, &hasViewBox, &viewBox);
    if (!rsvg_handle_get_intrinsic_size_in_pixels(handle, &w, &h) || w <= 0 || h <= 0) {
        w = h = 0;
    }
    if ((w <= 0 || h <= 0) && hasViewBox && viewBox.width > 0 && viewBox.height > 0) {
        // No width and height: the view box gives the proportions.
        w = viewBox.width;
        h = viewBox.height;
    }
    if (w <= 0 || h <= 0) {
        RsvgRectangle ink{}, logical{};
        if (!rsvg_handle_get_geometry_for_element(handle, nullptr, &ink, &logical, nullptr) ||
            logical.width <= 0)
            return fail("the SVG has no size");
        w = logical.width;
        h = logical.height;
    }
    double scale = size / std::max(w, h);
    int pw = std::max(1, static_cast<int>(std::lround(w * scale))),
        ph = std::max(1, static_cast<int>(std::lround(h * scale)));
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pw, ph);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return fail("out of memory");
    }
    cairo_t* cr = cairo_create(surface);
    RsvgRectangle viewport{0, 0, static_cast<double>(pw), static_cast<double>(ph)};
    GError* err = nullptr;
    bool ok = rsvg_handle_render_document(handle, cr, &viewport, &err);
    cairo_destroy(cr);
    if (!ok) {
        std::string why = err && err->message ? err->message : "cannot draw the SVG";
        if (err) g_error_free(err);
        cairo_surface_destroy(surface);
        return fail(why);
    }
    cairo_surface_flush(surface);
    // Cairo keeps premultiplied ARGB in native byte order.
    Image img(pw, ph);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < ph; ++y) {
        const uint32_t* row = reinterpret_cast<const uint32_t*>(data + static_cast<ptrdiff_t>(y) * stride);
        for (int x = 0; x < pw; ++x) {
            uint32_t p = row[x];
            uint8_t a = p >> 24, r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
            auto un = [a](uint8_t c) {
                return a ? static_cast<uint8_t>(std::min(255, (c * 255 + a / 2) / a)) : uint8_t{0};
            };
            img.Set(x, y, {un(r), un(g), un(b), a});
        }
    }
    cairo_surface_destroy(surface);
    return img;
}

}  // namespace

Image RasterizeSvgData(std::string_view svg, int size, std::string* error) {
    GError* err = nullptr;
    RsvgHandle* handle =
        rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(svg.data()), svg.size(), &err);
    if (!handle) {
        if (error) *error = err && err->message ? err->message : "not an SVG";
        if (err) g_error_free(err);
        return {};
    }
    Image img = Render(handle, size, error);
    g_object_unref(handle);
    return img;
}

Image RasterizeSvg(const std::string& path, int size, std::string* error) {
    GError* err = nullptr;
    RsvgHandle* handle = rsvg_handle_new_from_file(path.c_str(), &err);
    if (!handle) {
        if (error) *error = err && err->message ? err->message : "cannot read " + path;
        if (err) g_error_free(err);
        return {};
    }
    Image img = Render(handle, size, error);
    g_object_unref(handle);
    return img;
}

}  // namespace engine
