// Pictures: JPEG (libjpeg-turbo) and PNG (libpng) answers decoded into RGBA pixels, JPEG encoding, and a
// small disk cache for downloaded pictures.
//
//   engine::PictureLimits limits{.maxBytes = 512 * 1024, .maxWidth = 1024, .maxHeight = 1024};
//   std::string why;
//   if (auto picture = engine::DecodePicture(bytes, limits, &why)) ... else LogWarning("picture: ", why);
//
// Decoding never crashes on any input and never allocates for a picture over its limits: the size is read
// from the header first, and a file too large in bytes or pixels is refused before any pixel is decoded.
// A truncated or damaged file is refused as a whole (no half-decoded picture comes back).
// Every function here is safe to call from any thread; a PictureCache belongs to one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

/// RGBA pixels, 8 bits per channel, top row first, rows packed (width * 4 bytes).
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
};

enum class PictureFormat : std::uint8_t { Unknown, Jpeg, Png };

struct PictureLimits {
    std::size_t maxBytes = 4 * 1024 * 1024;  ///< bytes of the encoded file at most
    int maxWidth = 4096;                     ///< pixels
    int maxHeight = 4096;                    ///< pixels
    std::uint64_t maxPixels = 4096 * 1024;   ///< width * height at most (4 bytes each once decoded)
};

struct PictureInfo {
    PictureFormat format = PictureFormat::Unknown;
    int width = 0;
    int height = 0;
};

/// The format by its first bytes (a PNG signature, a JPEG start marker); Unknown for anything else.
PictureFormat DetectPictureFormat(std::span<const std::uint8_t> bytes);

/// Format and size from the header alone; nothing (with the reason) when the header cannot be read.
std::optional<PictureInfo> ReadPictureInfo(std::span<const std::uint8_t> bytes, std::string* error = nullptr);

/// Decodes a JPEG or PNG file into RGBA; nothing (with a short reason) for anything over the limits, of
/// another format, truncated or damaged. Pictures without alpha come back opaque.
std::optional<Picture> DecodePicture(std::span<const std::uint8_t> bytes, const PictureLimits& limits = {},
                                     std::string* error = nullptr);

/// Encodes RGBA as a baseline JPEG (alpha is dropped, 4:2:0); quality 1-100. Nothing (with the reason)
/// for an empty picture or one whose pixel buffer does not match its size.
std::optional<std::vector<std::uint8_t>> EncodeJpeg(const Picture& picture, int quality = 75,
                                                    std::string* error = nullptr);

/// How EncodeJpeg(picture, options) writes a baseline JPEG (4:2:0, alpha dropped).
struct JpegOptions {
    int quality = 75;             ///< 1-100, the standard quantisation tables scaled
    bool optimizeCoding = false;  ///< Huffman tables made for this picture: smaller, a little slower
    int smoothing = 0;            ///< 0-100: the encoder's input smoothing (fewer bytes for busy pictures)
    bool jfifHeader = true;       ///< the JFIF marker (18 bytes; decoders do not need it)
};
std::optional<std::vector<std::uint8_t>> EncodeJpeg(const Picture& picture, const JpegOptions& options,
                                                    std::string* error = nullptr);

struct PictureCacheSettings {
    std::string dir;                         ///< the cache's own folder, e.g. <data folder>/pictures
    std::size_t maxBytes = 8 * 1024 * 1024;  ///< bytes on disk at most, all files together
    int maxFiles = 256;                      ///< files at most
};

/// Downloaded picture files kept on disk by their address. Each file is named after a hash of the address
/// (never the address itself) and holds the address, which a read checks, so two addresses can never be
/// confused. When a bound is passed, the least recently stored or read files go first. Files that are not
/// the cache's own are left alone; a damaged file of the cache is removed when read. Never throws; a disk
/// that refuses writes makes Store return false with a log line.
class PictureCache {
public:
    explicit PictureCache(PictureCacheSettings settings);

    /// The stored bytes of this address, and marks them as recently used; nothing when not stored.
    std::optional<std::vector<std::uint8_t>> Load(std::string_view address);
    /// Stores (or replaces) the bytes of an address, then drops the oldest files over the bounds. False
    /// when the bytes alone are over the byte bound or the file cannot be written.
    bool Store(std::string_view address, std::span<const std::uint8_t> bytes);
    void Remove(std::string_view address);

    std::size_t TotalBytes() const;
    int FileCount() const { return static_cast<int>(entries_.size()); }
    /// The file name used for an address ("<16 hex digits>.pic").
    static std::string FileNameFor(std::string_view address);

private:
    struct Entry {
        std::string name;
        std::uint64_t bytes = 0;
        std::int64_t stamp = 0;  ///< last store or read, nanoseconds of the file clock; larger is newer
    };
    void Forget(const std::string& name, bool deleteFile);
    void Trim(const std::string& keep);
    std::int64_t NextStamp();

    PictureCacheSettings settings_;
    std::vector<Entry> entries_;
    std::int64_t lastStamp_ = 0;
    bool usable_ = false;
};

}  // namespace engine
