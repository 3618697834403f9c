// RIFF/WAVE reading and 16-bit writing. Every length in a file is checked against the bytes that are
// really there before it is used.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/audio/audio.h"
#include "platform/log/log.h"

namespace engine {
namespace {

// Turns WAVE bytes into a buffer of float samples, and such a buffer back into 16-bit PCM bytes.
// ReadWavFile loads a file whole and hands the bytes to ReadWav, which walks the chunks first,
// then judges the format and decodes sample by sample. In the other direction EncodeWav16 builds
// the complete image in memory before WriteWavFile opens the target. Refusals come back as an
// empty optional, an empty vector or false, and only the two functions that take a path log them.
constexpr std::uint16_t kFormatPcm = 1;
constexpr std::uint16_t kFormatFloat = 3;
constexpr std::uint16_t kFormatExtensible = 0xFFFE;
constexpr std::size_t kMaxFileBytes = std::size_t{1} << 30;

// The casts come before the shifts because a byte is promoted to signed int, where a shift by 24
// can reach the sign bit.
std::uint32_t U32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::uint16_t U16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

bool Tag(const std::uint8_t* p, const char* tag) {
    return std::memcmp(p, tag, 4) == 0;
}

void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void PutU16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void PutTag(std::vector<std::uint8_t>& out, const char* tag) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(tag[i]));
}

float Sample(const std::uint8_t* p, std::uint16_t format, int bits) {
    if (format == kFormatFloat) {
        float f;
        std::uint32_t raw = U32(p);
        std::memcpy(&f, &raw, sizeof f);
        return std::isfinite(f) ? f : 0.0f;
    }
    switch (bits) {
        case 8:
            // 8-bit samples are unsigned with their middle at 128: 0 gives -1.0, 128 gives 0.0 and
            // 255 gives 0.9921875.
            return (static_cast<int>(p[0]) - 128) / 128.0f;
        case 16:
            return static_cast<std::int16_t>(U16(p)) / 32768.0f;
        case 24: {
            // The three bytes go into the upper 24 bits, so their sign bit lands in bit 31 and
            // needs no separate extension. FF FF FF becomes 0xFFFFFF00, which is -256, and -256 /
            // 2^31 is -1/8388608, one 24-bit step below zero.
            const std::uint32_t raw = static_cast<std::uint32_t>(p[0]) << 8 |
                                      static_cast<std::uint32_t>(p[1]) << 16 |
                                      static_cast<std::uint32_t>(p[2]) << 24;
            return static_cast<float>(static_cast<std::int32_t>(raw) / 2147483648.0);
        }
        default:
            return static_cast<float>(static_cast<std::int32_t>(U32(p)) / 2147483648.0);
    }
}

}  // namespace

std::optional<PcmBuffer> ReadWav(std::span<const std::uint8_t> bytes) {
    const std::uint8_t* data = bytes.data();
    const std::size_t size = bytes.size();
    if (size < 12 || !Tag(data, "RIFF") || !Tag(data + 8, "WAVE")) return std::nullopt;

    bool haveFormat = false;
    std::uint16_t format = 0;
    int channels = 0;
    int sampleRate = 0;
    int bits = 0;
    int blockAlign = 0;
    const std::uint8_t* samples = nullptr;
    std::size_t sampleBytes = 0;

    std::size_t at = 12;
    // The condition keeps the 8-byte chunk header inside the data, and so `size - body` below
    // cannot wrap around.
    while (at + 8 <= size) {
        const std::uint8_t* chunk = data + at;
        const std::size_t length = U32(chunk + 4);
        const std::size_t body = at + 8;
        const std::size_t available = size - body;
        if (Tag(chunk, "fmt ")) {
            if (length < 16 || length > available) return std::nullopt;
            format = U16(chunk + 8);
            channels = U16(chunk + 10);
            // The cap of 2^30 keeps the cast to int positive; a rate of 0 passes here and is
            // refused after the loop.
            sampleRate = static_cast<int>(std::min<std::uint32_t>(U32(chunk + 12), 1u << 30));
            blockAlign = U16(chunk + 20);
            bits = U16(chunk + 22);
            if (format == kFormatExtensible) {
                // The sub-format's first two bytes carry the plain format code.
                if (length < 40) return std::nullopt;
                format = U16(chunk + 8 + 24);
            }
            haveFormat = true;
        } else if (Tag(chunk, "data")) {
            // The walk goes on after a complete data chunk, so the format chunk may follow it; a
            // second data chunk would replace the first.
            samples = data + body;
            if (length > available) {
                // A writer that never went back to fill in the length leaves too much: take what is there.
                sampleBytes = available;
                break;
            }
            sampleBytes = length;
        }
        if (length > available) break;      // a cut-off chunk after the ones we need
        // A chunk at 12 with length 5 has its body at 20 and the next header at 26, not 25.
        at = body + length + (length & 1);  // chunks are padded to even lengths
    }

    if (!haveFormat || samples == nullptr) return std::nullopt;
    if (channels < 1 || channels > 2 || sampleRate <= 0) return std::nullopt;
    const bool knownPcm = format == kFormatPcm && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
    const bool knownFloat = format == kFormatFloat && bits == 32;
    if (!knownPcm && !knownFloat) return std::nullopt;
    const int frameBytes = channels * bits / 8;
    // Samples must be packed without gaps, since decoding steps by `bits / 8`: 16-bit stereo needs
    // a block of 4 bytes.
    if (blockAlign != frameBytes) return std::nullopt;

    PcmBuffer pcm;
    pcm.channels = channels;
    pcm.sampleRate = sampleRate;
    // The division drops an incomplete last frame: 10 bytes at 4 per frame give 2 frames. A data
    // chunk without a whole frame yields an empty buffer, not a failure.
    const std::size_t frames = sampleBytes / static_cast<std::size_t>(frameBytes);
    pcm.samples.resize(frames * static_cast<std::size_t>(channels));
    const int step = bits / 8;
    for (std::size_t i = 0; i < pcm.samples.size(); ++i) {
        pcm.samples[i] = Sample(samples + i * static_cast<std::size_t>(step), format, bits);
    }
    return pcm;
}

std::optional<PcmBuffer> ReadWavFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        LogWarning("audio: cannot open ", path.string());
        return std::nullopt;
    }
    in.seekg(0, std::ios::end);
    const std::streamoff length = in.tellg();
    if (length < 0 || static_cast<std::uint64_t>(length) > kMaxFileBytes) {
        LogWarning("audio: cannot read ", path.string());
        return std::nullopt;
    }
    in.seekg(0, std::ios::beg);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(length));
    if (!in.read(reinterpret_cast<char*>(bytes.data()), length)) {
        LogWarning("audio: cannot read ", path.string());
        return std::nullopt;
    }
    std::optional<PcmBuffer> pcm = ReadWav(bytes);
    if (!pcm) LogWarning("audio: ", path.string(), " is not a WAV file that can be played");
    return pcm;
}

std::vector<std::uint8_t> EncodeWav16(const PcmBuffer& pcm) {
    // The channel test comes first because it keeps the modulo from dividing by zero. A buffer
    // without samples is accepted and gives a bare 44-byte header, so an empty result means a
    // refusal. The size limit also makes the byte count fit 32 bits.
    if ((pcm.channels != 1 && pcm.channels != 2) || pcm.sampleRate <= 0 ||
        pcm.samples.size() % static_cast<std::size_t>(pcm.channels) != 0 ||
        pcm.samples.size() * 2 > kMaxFileBytes) {
        return {};
    }
    const auto dataBytes = static_cast<std::uint32_t>(pcm.samples.size() * 2);
    std::vector<std::uint8_t> out;
    out.reserve(44 + dataBytes);
    PutTag(out, "RIFF");
    PutU32(out, 36 + dataBytes);
    PutTag(out, "WAVE");
    PutTag(out, "fmt ");
    PutU32(out, 16);
    PutU16(out, kFormatPcm);
    PutU16(out, static_cast<std::uint16_t>(pcm.channels));
    PutU32(out, static_cast<std::uint32_t>(pcm.sampleRate));
    PutU32(out, static_cast<std::uint32_t>(pcm.sampleRate * pcm.channels * 2));
    PutU16(out, static_cast<std::uint16_t>(pcm.channels * 2));
    PutU16(out, 16);
    PutTag(out, "data");
    PutU32(out, dataBytes);
    for (float s : pcm.samples) {
        // The same scale as the reader (1/32768 per step), so a sample reads back as written.
        const long v = std::isfinite(s) ? std::lround(static_cast<double>(s) * 32768.0) : 0;
        // 1.0 scales to 32768, one more than 16 bits can hold, and is clamped to 32767; -1.0 fits
        // exactly as -32768.
        PutU16(out, static_cast<std::uint16_t>(static_cast<std::int16_t>(std::clamp(v, -32768L, 32767L))));
    }
    return out;
}

// Encoding comes before opening, so a refused buffer leaves an existing file untouched.
bool WriteWavFile(const std::filesystem::path& path, const PcmBuffer& pcm) {
    const std::vector<std::uint8_t> bytes = EncodeWav16(pcm);
    if (bytes.empty()) {
        LogWarning("audio: nothing to write to ", path.string());
        return false;
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes what is still buffered, so the one test below covers a failed open, write
    // and flush.
    out.close();
    if (!out) {
        LogWarning("audio: cannot write ", path.string());
        return false;
    }
    return true;
}

}  // namespace engine
