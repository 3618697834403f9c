// Images and PNG files (libpng).
#include <png.h>

#include <cstdio>
#include <cstring>
#include <unordered_set>

#include "platform/render/render.h"

namespace engine {

// Converts float colours to bytes, holds images as packed RGBA, and moves them to and from PNG
// through libpng. The image code shares one layout: four bytes a pixel, top row first, no padding
// between rows. ReadPng loads a file into memory and hands it to DecodePng, which converts what it
// accepts to that layout. libpng errors jump back to a setjmp point in WritePng or DecodePng,
// which frees the libpng structs and reports the saved message.
Color32 Color32::From(Color c) {
    // Clamping first keeps the result within a byte; 0.5 gives 127.5, which lround takes to 128.
    auto q = [](float v) { return static_cast<uint8_t>(std::lround(Mathf::Clamp01(v) * 255.0f)); };
    return {q(c.r), q(c.g), q(c.b), q(c.a)};
}

// Negative sizes become 0, which leaves an empty buffer.
Image::Image(int w, int h, Color32 fill) : width(std::max(w, 0)), height(std::max(h, 0)) {
    rgba.resize(static_cast<size_t>(width) * height * 4);
    for (size_t i = 0; i < rgba.size(); i += 4) {
        rgba[i] = fill.r;
        rgba[i + 1] = fill.g;
        rgba[i + 2] = fill.b;
        rgba[i + 3] = fill.a;
    }
}

Color32 Image::At(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return {0, 0, 0, 0};
    // With width 10, pixel (3, 2) starts at byte (2 * 10 + 3) * 4 = 92.
    const uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

void Image::Set(int x, int y, Color32 c) {
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
    p[0] = c.r;
    p[1] = c.g;
    p[2] = c.b;
    p[3] = c.a;
}

int Image::CountColors(int limit) const {
    std::unordered_set<uint32_t> seen;
    for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
        uint32_t v;
        std::memcpy(&v, &rgba[i], 4);
        seen.insert(v);
        // Stops early, so the result means "at least limit" once it reaches limit: with limit 2, a
        // photo and a two-colour image both return 2.
        if (static_cast<int>(seen.size()) >= limit) break;
    }
    return static_cast<int>(seen.size());
}

namespace {

struct PngError {
    std::string text;
};

void OnPngError(png_structp png, png_const_charp msg) {
    auto* e = static_cast<PngError*>(png_get_error_ptr(png));
    if (e) e->text = msg ? msg : "png error";
    // libpng requires that an error handler never returns, so the message is stored before the
    // jump.
    png_longjmp(png, 1);
}
// Replaces libpng's default handler, which prints warnings to stderr.
void OnPngWarning(png_structp, png_const_charp) {}

struct ReadCursor {
    const uint8_t* data;
    size_t size;
    size_t pos;
};

void ReadFromMemory(png_structp png, png_bytep out, png_size_t n) {
    auto* c = static_cast<ReadCursor*>(png_get_io_ptr(png));
    // png_error does not return, so truncated data never reaches the copy.
    if (c->pos + n > c->size) png_error(png, "unexpected end of data");
    std::memcpy(out, c->data + c->pos, n);
    c->pos += n;
}

}  // namespace

bool WritePng(const Image& image, const std::string& path, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    if (image.empty() || image.rgba.size() != static_cast<size_t>(image.width) * image.height * 4)
        return fail("empty or inconsistent image");
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return fail("cannot open " + path + " for writing");
    PngError err;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &err, OnPngError, OnPngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return fail("out of memory");
    }
    std::vector<png_bytep> rows(static_cast<size_t>(image.height));
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        std::remove(path.c_str());
        return fail("cannot write " + path + ": " + err.text);
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
                 PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 6);
    png_write_info(png, info);
    for (int y = 0; y < image.height; ++y)
        rows[static_cast<size_t>(y)] =
            const_cast<png_bytep>(&image.rgba[static_cast<size_t>(y) * image.width * 4]);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    if (std::fclose(f) != 0) {
        std::remove(path.c_str());
        return fail("cannot finish writing " + path);
    }
    return true;
}

std::optional<Image> DecodePng(const uint8_t* data, size_t size, std::string* error) {
    auto fail = [&](const std::string& why) -> std::optional<Image> {
        if (error) *error = why;
        return std::nullopt;
    };
    // The size test comes first because the signature check reads 8 bytes.
    if (!data || size < 8 || png_sig_cmp(data, 0, 8) != 0) return fail("not a PNG");
    PngError err;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &err, OnPngError, OnPngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_read_struct(&png, &info, nullptr);
        return fail("out of memory");
    }
    // Declared before setjmp so that a longjmp does not skip their destruction.
    Image image;
    std::vector<png_bytep> rows;
    ReadCursor cursor{data, size, 0};
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return fail("damaged PNG: " + err.text);
    }
    png_set_read_fn(png, &cursor, ReadFromMemory);
    // Refuse absurd sizes before allocating anything.
    png_set_user_limits(png, 16384, 16384);
    png_read_info(png, info);
    png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
    int depth = png_get_bit_depth(png, info), type = png_get_color_type(png, info);
    // From here to the filler, each transform brings one PNG variant closer to 8-bit RGBA.
    if (depth == 16) png_set_strip_16(png);
    if (type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (type == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
    if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    // Opaque alpha is added only when neither the colour type nor a tRNS chunk supplies it.
    if (!(type & PNG_COLOR_MASK_ALPHA) && !png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    // Applies the transforms to info, so the row size checked next is the converted one.
    png_read_update_info(png, info);
    // A 100-pixel row must be exactly 400 bytes; a longer one would overrun the rows of the image.
    if (png_get_rowbytes(png, info) != static_cast<size_t>(w) * 4) png_error(png, "unsupported pixel layout");
    image = Image(static_cast<int>(w), static_cast<int>(h));
    rows.resize(h);
    // libpng decodes straight into the image, so its buffer must not be reallocated before reading
    // ends.
    for (png_uint_32 y = 0; y < h; ++y) rows[y] = &image.rgba[static_cast<size_t>(y) * w * 4];
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return image;
}

std::optional<Image> ReadPng(const std::string& path, std::string* error) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        if (error) *error = "cannot open " + path;
        return std::nullopt;
    }
    std::vector<uint8_t> bytes;
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
        bytes.insert(bytes.end(), buf, buf + n);
        // Bounds memory use: reading stops once more than 256 MiB is held.
        if (bytes.size() > (size_t{256} << 20)) break;
    }
    std::fclose(f);
    // An empty file arrives with size 0 and fails as "not a PNG".
    return DecodePng(bytes.data(), bytes.size(), error);
}

}  // namespace engine
