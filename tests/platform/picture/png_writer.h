#pragma once
// Writes PNG files into memory for the picture tests, in the colour types and layouts a download may have.
#include <png.h>
#include <zlib.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace picture_test {

struct PngSpec {
    PngSpec(int w, int h, int type, int depth, bool interlace, std::vector<std::uint8_t> data,
            std::vector<png_color> colors = {}, std::vector<png_byte> colorAlpha = {})
        : width(w),
          height(h),
          colorType(type),
          bitDepth(depth),
          interlaced(interlace),
          samples(std::move(data)),
          palette(std::move(colors)),
          paletteAlpha(std::move(colorAlpha)) {}

    int width = 4;
    int height = 4;
    int colorType = PNG_COLOR_TYPE_RGBA;
    int bitDepth = 8;
    bool interlaced = false;
    /// Samples row by row, as many per pixel as the colour type has, each bitDepth wide (16-bit samples
    /// big end first); for palette pictures, the indices.
    std::vector<std::uint8_t> samples;
    std::vector<png_color> palette;
    std::vector<png_byte> paletteAlpha;  ///< tRNS for palette pictures
};

inline std::vector<std::uint8_t> WritePng(const PngSpec& spec) {
    std::vector<std::uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t n) {
            auto* bytes = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(p));
            bytes->insert(bytes->end(), data, data + n);
        },
        nullptr);
    png_set_IHDR(png, info, static_cast<png_uint_32>(spec.width), static_cast<png_uint_32>(spec.height),
                 spec.bitDepth, spec.colorType, spec.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!spec.palette.empty())
        png_set_PLTE(png, info, spec.palette.data(), static_cast<int>(spec.palette.size()));
    if (!spec.paletteAlpha.empty()) {
        png_set_tRNS(png, info, spec.paletteAlpha.data(), static_cast<int>(spec.paletteAlpha.size()),
                     nullptr);
    }
    png_write_info(png, info);
    const std::size_t rowBytes = png_get_rowbytes(png, info);
    std::vector<png_bytep> rows(static_cast<std::size_t>(spec.height));
    std::vector<std::uint8_t> samples = spec.samples;
    samples.resize(rowBytes * rows.size());
    for (std::size_t y = 0; y < rows.size(); ++y) rows[y] = samples.data() + y * rowBytes;
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

}  // namespace picture_test
