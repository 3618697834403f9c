#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/audio/audio.h"
#include "platform/log/log.h"

namespace engine {
namespace {

using Bytes = std::vector<std::uint8_t>;

void Put(Bytes& b, std::uint32_t v, int size) {
    for (int i = 0; i < size; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void Put(Bytes& b, const char* tag) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(tag[i]));
}

// A WAV image with a fmt chunk of `format`/`bits` (extensible when asked) and `data` as the sample bytes.
Bytes Wav(std::uint16_t format, int channels, int rate, int bits, const Bytes& data,
          bool extensible = false) {
    Bytes fmt;
    Put(fmt, extensible ? 0xFFFEu : format, 2);
    Put(fmt, static_cast<std::uint32_t>(channels), 2);
    Put(fmt, static_cast<std::uint32_t>(rate), 4);
    Put(fmt, static_cast<std::uint32_t>(rate * channels * bits / 8), 4);
    Put(fmt, static_cast<std::uint32_t>(channels * bits / 8), 2);
    Put(fmt, static_cast<std::uint32_t>(bits), 2);
    if (extensible) {
        Put(fmt, 22, 2);
        Put(fmt, static_cast<std::uint32_t>(bits), 2);
        Put(fmt, channels == 2 ? 3u : 4u, 4);
        Put(fmt, format, 2);
        const std::uint8_t guidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                           0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
        fmt.insert(fmt.end(), guidTail, guidTail + 14);
    }
    Bytes out;
    Put(out, "RIFF");
    Put(out, static_cast<std::uint32_t>(4 + 8 + fmt.size() + 8 + data.size() + 8 + 4), 4);
    Put(out, "WAVE");
    // An odd-sized chunk before the format must be skipped with its pad byte.
    Put(out, "junk");
    Put(out, 3, 4);
    out.insert(out.end(), {'a', 'b', 'c', 0});
    Put(out, "fmt ");
    Put(out, static_cast<std::uint32_t>(fmt.size()), 4);
    out.insert(out.end(), fmt.begin(), fmt.end());
    Put(out, "data");
    Put(out, static_cast<std::uint32_t>(data.size()), 4);
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

TEST(WavTest, Encoded16BitReadsBackSampleForSample) {
    PcmBuffer pcm;
    pcm.channels = 2;
    pcm.sampleRate = 22050;
    for (int i = 0; i < 1000; ++i) {
        pcm.samples.push_back(static_cast<float>(std::sin(i * 0.05)));
        pcm.samples.push_back(static_cast<float>(std::cos(i * 0.03)) * 0.25f);
    }
    pcm.samples[10] = 3.0f;  // out of range: written as full scale
    const Bytes file = EncodeWav16(pcm);
    ASSERT_EQ(file.size(), 44u + 4000u);
    const std::optional<PcmBuffer> back = ReadWav(file);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->channels, 2);
    EXPECT_EQ(back->sampleRate, 22050);
    ASSERT_EQ(back->samples.size(), pcm.samples.size());
    EXPECT_EQ(back->Frames(), 1000);
    for (std::size_t i = 0; i < pcm.samples.size(); ++i) {
        // Full scale positive is one step short of 1.
        ASSERT_NEAR(back->samples[i], std::min(pcm.samples[i], 32767.0f / 32768.0f), 0.5 / 32768 + 1e-7) << i;
    }
}

TEST(WavTest, ReadsEveryIntegerWidthFloatAndExtensibleHeader) {
    // One frame of half scale positive and one of half scale negative, in each encoding.
    struct Case {
        const char* name;
        std::uint16_t format;
        int bits;
        Bytes data;
        bool extensible;
    };
    Bytes f32;
    for (float f : {0.5f, -0.5f}) {
        std::uint32_t raw;
        std::memcpy(&raw, &f, 4);
        Put(f32, raw, 4);
    }
    const Case cases[] = {
        {"8-bit", 1, 8, {192, 64}, false},
        {"16-bit", 1, 16, {0x00, 0x40, 0x00, 0xC0}, false},
        {"24-bit", 1, 24, {0x00, 0x00, 0x40, 0x00, 0x00, 0xC0}, false},
        {"32-bit", 1, 32, {0, 0, 0, 0x40, 0, 0, 0, 0xC0}, false},
        {"float", 3, 32, f32, false},
        {"extensible 16-bit", 1, 16, {0x00, 0x40, 0x00, 0xC0}, true},
        {"extensible float", 3, 32, f32, true},
    };
    for (const Case& c : cases) {
        const std::optional<PcmBuffer> pcm = ReadWav(Wav(c.format, 1, 8000, c.bits, c.data, c.extensible));
        ASSERT_TRUE(pcm) << c.name;
        ASSERT_EQ(pcm->samples.size(), 2u) << c.name;
        EXPECT_NEAR(pcm->samples[0], 0.5f, 1e-6) << c.name;
        EXPECT_NEAR(pcm->samples[1], -0.5f, 1e-6) << c.name;
        EXPECT_EQ(pcm->sampleRate, 8000) << c.name;
    }
}

TEST(WavTest, DamagedOrUnplayableFilesAreRefused) {
    const Bytes good = Wav(1, 1, 8000, 16, {0, 0, 1, 0});
    ASSERT_TRUE(ReadWav(good));
    auto with = [&](std::size_t at, std::uint8_t value) {
        Bytes b = good;
        b[at] = value;
        return b;
    };
    const std::size_t fmt = 12 + 12 + 8;  // RIFF header, the junk chunk, the fmt chunk header
    struct Case {
        const char* name;
        Bytes bytes;
    };
    const Case cases[] = {
        {"empty", {}},
        {"not RIFF", with(0, 'X')},
        {"not WAVE", with(8, 'X')},
        {"no chunks", Bytes(good.begin(), good.begin() + 12)},
        {"no data chunk", Bytes(good.begin(), good.begin() + static_cast<long>(fmt + 16))},
        {"compressed (ADPCM)", with(fmt, 2)},
        {"no channels", with(fmt + 2, 0)},
        {"six channels", with(fmt + 2, 6)},
        {"12-bit", with(fmt + 14, 12)},
        {"64-bit float", Wav(3, 1, 8000, 64, Bytes(16, 0))},
        {"block size that does not fit", with(fmt + 12, 7)},
        {"format chunk longer than the file", with(fmt - 4, 0xF0)},
        {"zero sample rate", Wav(1, 1, 0, 16, {0, 0})},
    };
    for (const Case& c : cases) EXPECT_FALSE(ReadWav(c.bytes)) << c.name;

    // Cut at every length: refused or read, never a read past the end (checked by the sanitizer build).
    for (std::size_t n = 0; n < good.size(); ++n) ReadWav(std::span<const std::uint8_t>(good.data(), n));
}

TEST(WavTest, DataChunkLongerThanTheFileKeepsWhatIsThere) {
    Bytes file = Wav(1, 1, 8000, 16, {0, 0x40, 0, 0x40, 0, 0x40});
    file.resize(file.size() - 3);  // one and a half samples cut away
    const std::optional<PcmBuffer> pcm = ReadWav(file);
    ASSERT_TRUE(pcm);
    EXPECT_EQ(pcm->samples.size(), 1u);
}

TEST(WavTest, ClipsLoadFromFilesNamedAfterTheFile) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("quindle_audio_wav_test_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    PcmBuffer pcm;
    pcm.sampleRate = 44100;
    pcm.samples.assign(4410, 0.25f);
    ASSERT_TRUE(WriteWavFile(dir / "EatCoin.wav", pcm));

    AudioSettings settings;
    settings.backend = AudioBackend::Null;
    AudioSystem audio(settings);
    const AudioClipId clip = audio.LoadClip(dir / "EatCoin.wav");
    ASSERT_TRUE(clip);
    EXPECT_EQ(audio.ClipName(clip), "EatCoin");
    EXPECT_NEAR(audio.ClipLength(clip), 0.1, 1e-9);

    LogCapture log;
    EXPECT_FALSE(audio.LoadClip(dir / "missing.wav"));
    { std::ofstream(dir / "text.wav") << "this is not a sound"; }
    EXPECT_FALSE(audio.LoadClip(dir / "text.wav"));
    EXPECT_FALSE(WriteWavFile(dir / "no" / "such" / "folder.wav", pcm));
    PcmBuffer noChannels;
    noChannels.channels = 0;
    EXPECT_FALSE(WriteWavFile(dir / "empty.wav", noChannels));
    EXPECT_EQ(log.Entries().size(), 4u) << log.Text();
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace engine
