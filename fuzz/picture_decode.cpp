// Fuzz target: picture decoding on any bytes. Beyond not crashing, a decoded picture must hold exactly
// width * height RGBA pixels within the limits, and must encode again.
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/picture/picture.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    const engine::PictureLimits limits{256 * 1024, 1024, 1024, 512 * 1024};
    std::string error;
    const auto info = engine::ReadPictureInfo(bytes, &error);
    const auto picture = engine::DecodePicture(bytes, limits, &error);
    if (!picture) return 0;
    if (!info || info->width != picture->width || info->height != picture->height) __builtin_trap();
    if (picture->width <= 0 || picture->height <= 0 || picture->width > limits.maxWidth ||
        picture->height > limits.maxHeight ||
        std::uint64_t(picture->width) * std::uint64_t(picture->height) > limits.maxPixels ||
        picture->rgba.size() != std::size_t(picture->width) * std::size_t(picture->height) * 4) {
        __builtin_trap();
    }
    if (picture->width * picture->height <= 64 * 64 && !engine::EncodeJpeg(*picture, 75, &error))
        __builtin_trap();
    return 0;
}
