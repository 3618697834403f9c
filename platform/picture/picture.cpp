// Reading picture headers, decoding JPEG (turbojpeg) and PNG (libpng) into RGBA, and JPEG encoding.
#include "platform/picture/picture.h"

#include <png.h>
#include <turbojpeg.h>
// jpeglib.h needs the standard types declared first.
#include <jpeglib.h>
#include <cstddef>
#include <cstdio>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace engine {
namespace {

constexpr std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

template <class T>
std::optional<T> Fail(std::string* error, std::string why) {
    if (error) *error = std::move(why);
    return std::nullopt;
}

std::uint32_t BigEndian32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

using TurboHandle = std::unique_ptr<void, decltype(&tjDestroy)>;

TurboHandle Decompressor() {
    return {tjInitDecompress(), tjDestroy};
}

std::optional<PictureInfo> ReadJpegInfo(std::span<const std::uint8_t> bytes, std::string* error) {
    const TurboHandle tj = Decompressor();
    if (!tj) return Fail<PictureInfo>(error, "jpeg decoder unavailable");
    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    if (tjDecompressHeader3(tj.get(), bytes.data(), static_cast<unsigned long>(bytes.size()), &width, &height,
                            &subsampling, &colorspace) != 0) {
        return Fail<PictureInfo>(error, "damaged jpeg header");
    }
    return PictureInfo{PictureFormat::Jpeg, width, height};
}

std::optional<PictureInfo> ReadPngInfo(std::span<const std::uint8_t> bytes, std::string* error) {
    // Signature, then the IHDR chunk: length (4), type (4), width (4), height (4).
    if (bytes.size() < 24 || std::memcmp(bytes.data() + 12, "IHDR", 4) != 0)
        return Fail<PictureInfo>(error, "damaged png header");
    const std::uint32_t width = BigEndian32(bytes.data() + 16);
    const std::uint32_t height = BigEndian32(bytes.data() + 20);
    if (width == 0 || height == 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF)
        return Fail<PictureInfo>(error, "damaged png header");
    return PictureInfo{PictureFormat::Png, static_cast<int>(width), static_cast<int>(height)};
}

std::optional<Picture> DecodeJpeg(std::span<const std::uint8_t> bytes, const PictureInfo& info,
                                  std::string* error) {
    const TurboHandle tj = Decompressor();
    if (!tj) return Fail<Picture>(error, "jpeg decoder unavailable");
    Picture picture{info.width, info.height, {}};
    picture.rgba.resize(static_cast<std::size_t>(info.width) * static_cast<std::size_t>(info.height) * 4);
    // A warning (a truncated file, a damaged stretch of data) counts as a failure; the scan limit stops
    // progressive files built to take forever.
    if (tjDecompress2(tj.get(), bytes.data(), static_cast<unsigned long>(bytes.size()), picture.rgba.data(),
                      info.width, 0, info.height, TJPF_RGBA, TJFLAG_STOPONWARNING | TJFLAG_LIMITSCANS) != 0) {
        return Fail<Picture>(error, std::string("damaged jpeg: ") + tjGetErrorStr2(tj.get()));
    }
    return picture;
}

struct PngReader {
    std::span<const std::uint8_t> bytes;
    std::size_t at = 0;
    char message[128] = {};
};

void OnPngError(png_structp png, png_const_charp message) {
    auto* reader = static_cast<PngReader*>(png_get_error_ptr(png));
    std::snprintf(reader->message, sizeof reader->message, "%s", message ? message : "png error");
    png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

void ReadPngBytes(png_structp png, png_bytep out, png_size_t count) {
    auto* reader = static_cast<PngReader*>(png_get_io_ptr(png));
    if (count > reader->bytes.size() - reader->at) png_error(png, "truncated file");
    std::memcpy(out, reader->bytes.data() + reader->at, count);
    reader->at += count;
}

// The libpng calls between setjmp and a possible longjmp. Only plain values live in this frame; the pixel
// buffer and row pointers belong to the caller, so nothing is skipped when libpng jumps out.
bool ReadPngPixels(png_structp png, png_infop info, const PictureLimits& limits, Picture& picture,
                   std::vector<png_bytep>& rows) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_user_limits(png, static_cast<png_uint_32>(limits.maxWidth),
                        static_cast<png_uint_32>(limits.maxHeight));
    png_set_chunk_malloc_max(png, 1024 * 1024);  // ancillary chunks (text, colour profiles) stay small
    png_set_chunk_cache_max(png, 128);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    if (std::uint64_t{width} * height > limits.maxPixels) png_error(png, "too many pixels");
    const int depth = png_get_bit_depth(png, info);
    const int type = png_get_color_type(png, info);
    if (type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (type == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
    if (depth == 16) png_set_strip_16(png);
    if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);  // adds opaque alpha where there is none
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != std::size_t{width} * 4) png_error(png, "unexpected pixel layout");
    picture.width = static_cast<int>(width);
    picture.height = static_cast<int>(height);
    picture.rgba.resize(std::size_t{width} * height * 4);
    rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y) rows[y] = picture.rgba.data() + std::size_t{y} * width * 4;
    png_read_image(png, rows.data());
    return true;
}

std::optional<Picture> DecodePng(std::span<const std::uint8_t> bytes, const PictureLimits& limits,
                                 std::string* error) {
    PngReader reader{bytes};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &reader, OnPngError, OnPngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_read_struct(&png, &info, nullptr);
        return Fail<Picture>(error, "png decoder unavailable");
    }
    png_set_read_fn(png, &reader, ReadPngBytes);
    Picture picture;
    std::vector<png_bytep> rows;
    const bool read = ReadPngPixels(png, info, limits, picture, rows);
    png_destroy_read_struct(&png, &info, nullptr);
    if (!read) return Fail<Picture>(error, std::string("damaged png: ") + reader.message);
    return picture;
}

}  // namespace

PictureFormat DetectPictureFormat(std::span<const std::uint8_t> bytes) {
    if (bytes.size() >= sizeof kPngSignature &&
        std::memcmp(bytes.data(), kPngSignature, sizeof kPngSignature) == 0)
        return PictureFormat::Png;
    if (bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF)
        return PictureFormat::Jpeg;
    return PictureFormat::Unknown;
}

std::optional<PictureInfo> ReadPictureInfo(std::span<const std::uint8_t> bytes, std::string* error) {
    switch (DetectPictureFormat(bytes)) {
        case PictureFormat::Jpeg:
            return ReadJpegInfo(bytes, error);
        case PictureFormat::Png:
            return ReadPngInfo(bytes, error);
        case PictureFormat::Unknown:
            break;
    }
    return Fail<PictureInfo>(error, "not a jpeg or png picture");
}

std::optional<Picture> DecodePicture(std::span<const std::uint8_t> bytes, const PictureLimits& limits,
                                     std::string* error) {
    if (bytes.size() > limits.maxBytes)
        return Fail<Picture>(error, "file larger than " + std::to_string(limits.maxBytes) + " bytes");
    const auto info = ReadPictureInfo(bytes, error);
    if (!info) return std::nullopt;
    if (info->width <= 0 || info->height <= 0 || info->width > limits.maxWidth ||
        info->height > limits.maxHeight ||
        std::uint64_t(info->width) * std::uint64_t(info->height) > limits.maxPixels) {
        return Fail<Picture>(
            error, "picture too large: " + std::to_string(info->width) + "x" + std::to_string(info->height));
    }
    return info->format == PictureFormat::Jpeg ? DecodeJpeg(bytes, *info, error)
                                               : DecodePng(bytes, limits, error);
}

namespace {

bool Encodable(const Picture& picture) {
    return picture.width > 0 && picture.height > 0 && picture.width <= 65535 && picture.height <= 65535 &&
           picture.rgba.size() == std::size_t(picture.width) * std::size_t(picture.height) * 4;
}

struct JpegEncodeError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void OnJpegEncodeError(j_common_ptr info) {
    auto* e = reinterpret_cast<JpegEncodeError*>(info->err);
    (*info->err->format_message)(info, e->message);
    std::longjmp(e->jump, 1);
}

// The libjpeg calls between setjmp and a possible longjmp: only plain values live in this frame; the row
// buffer belongs to the caller.
bool CompressRows(jpeg_compress_struct& c, JpegEncodeError& e, const Picture& picture,
                  const JpegOptions& options, std::vector<JSAMPLE>& row) {
    if (setjmp(e.jump)) return false;
    c.image_width = static_cast<JDIMENSION>(picture.width);
    c.image_height = static_cast<JDIMENSION>(picture.height);
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, std::clamp(options.quality, 1, 100), TRUE);
    c.optimize_coding = options.optimizeCoding ? TRUE : FALSE;
    c.smoothing_factor = std::clamp(options.smoothing, 0, 100);
    c.write_JFIF_header = options.jfifHeader ? TRUE : FALSE;
    jpeg_start_compress(&c, TRUE);
    row.resize(std::size_t(picture.width) * 3);
    while (c.next_scanline < c.image_height) {
        const std::uint8_t* in = picture.rgba.data() + std::size_t(c.next_scanline) * picture.width * 4;
        for (int x = 0; x < picture.width; ++x)
            for (int k = 0; k < 3; ++k) row[std::size_t(x) * 3 + k] = in[std::size_t(x) * 4 + k];
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&c, rows, 1);
    }
    jpeg_finish_compress(&c);
    return true;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> EncodeJpeg(const Picture& picture, const JpegOptions& options,
                                                    std::string* error) {
    using Bytes = std::vector<std::uint8_t>;
    if (!Encodable(picture)) return Fail<Bytes>(error, "no picture to encode");
    jpeg_compress_struct c{};
    JpegEncodeError e{};
    c.err = jpeg_std_error(&e.manager);
    e.manager.error_exit = OnJpegEncodeError;
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &out, &size);
    std::vector<JSAMPLE> row;
    const bool ok = CompressRows(c, e, picture, options, row);
    jpeg_destroy_compress(&c);
    std::optional<Bytes> bytes;
    if (ok && out) bytes.emplace(out, out + size);
    std::free(out);
    if (!bytes) return Fail<Bytes>(error, std::string("jpeg encoding failed: ") + e.message);
    return bytes;
}

std::optional<std::vector<std::uint8_t>> EncodeJpeg(const Picture& picture, int quality, std::string* error) {
    using Bytes = std::vector<std::uint8_t>;
    if (!Encodable(picture)) return Fail<Bytes>(error, "no picture to encode");
    const TurboHandle tj(tjInitCompress(), tjDestroy);
    if (!tj) return Fail<Bytes>(error, "jpeg encoder unavailable");
    unsigned char* out = nullptr;
    unsigned long size = 0;
    if (tjCompress2(tj.get(), picture.rgba.data(), picture.width, 0, picture.height, TJPF_RGBA, &out, &size,
                    TJSAMP_420, std::clamp(quality, 1, 100), 0) != 0) {
        tjFree(out);
        return Fail<Bytes>(error, std::string("jpeg encoding failed: ") + tjGetErrorStr2(tj.get()));
    }
    Bytes bytes(out, out + size);
    tjFree(out);
    return bytes;
}

}  // namespace engine
