// Decoding and encoding pictures, with the damaged, truncated and oversized files a download can bring,
// and the disk cache's bounds, naming and recovery.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/log/log.h"
#include "platform/picture/picture.h"
#include "tests/platform/picture/png_writer.h"

namespace engine {
namespace {

using Bytes = std::vector<std::uint8_t>;

Picture Gradient(int width, int height) {
    Picture picture{width, height, Bytes(std::size_t(width) * height * 4)};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = &picture.rgba[(std::size_t(y) * width + x) * 4];
            p[0] = static_cast<std::uint8_t>(x * 255 / (width - 1));
            p[1] = static_cast<std::uint8_t>(y * 255 / (height - 1));
            p[2] = 128;
            p[3] = 255;
        }
    }
    return picture;
}

Bytes Jpeg(const Picture& picture) {
    auto bytes = EncodeJpeg(picture);
    EXPECT_TRUE(bytes);
    return bytes ? *bytes : Bytes{};
}

double MeanDifference(const Picture& a, const Picture& b) {
    double sum = 0;
    for (std::size_t i = 0; i < a.rgba.size(); ++i) sum += std::abs(int(a.rgba[i]) - int(b.rgba[i]));
    return sum / double(a.rgba.size());
}

TEST(PictureTest, AJpegRoundTripKeepsSizeAndLooksAlike) {
    const Picture original = Gradient(64, 48);
    const Bytes jpeg = Jpeg(original);
    EXPECT_EQ(DetectPictureFormat(jpeg), PictureFormat::Jpeg);
    const auto info = ReadPictureInfo(jpeg);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->width, 64);
    EXPECT_EQ(info->height, 48);
    std::string error;
    const auto decoded = DecodePicture(jpeg, {}, &error);
    ASSERT_TRUE(decoded) << error;
    ASSERT_EQ(decoded->rgba.size(), original.rgba.size());
    EXPECT_LT(MeanDifference(original, *decoded), 3.0);
    EXPECT_LT(EncodeJpeg(original, 10)->size(), EncodeJpeg(original, 95)->size()) << "quality is used";

    for (const Picture& bad : {Picture{}, Picture{2, 2, Bytes(15)}, Picture{-1, 4, {}}})
        EXPECT_FALSE(EncodeJpeg(bad, 75, &error));
    EXPECT_EQ(error, "no picture to encode");
}

TEST(PictureTest, TheJpegOptionsMakeSmallerFilesThatStillDecodeAlike) {
    const Picture original = Gradient(60, 80);
    const Bytes plain = Jpeg(original);
    JpegOptions options;
    options.optimizeCoding = true;
    options.jfifHeader = false;
    const auto compact = EncodeJpeg(original, options);
    ASSERT_TRUE(compact);
    EXPECT_LT(compact->size(), plain.size());
    options.smoothing = 80;
    const auto smoothed = EncodeJpeg(original, options);
    ASSERT_TRUE(smoothed);
    for (const Bytes& bytes : {*compact, *smoothed}) {
        const auto decoded = DecodePicture(bytes);
        ASSERT_TRUE(decoded);
        ASSERT_EQ(decoded->rgba.size(), original.rgba.size());
        EXPECT_LT(MeanDifference(original, *decoded), 4.0);
    }
    std::string error;
    EXPECT_FALSE(EncodeJpeg(Picture{2, 2, Bytes(15)}, options, &error));
    EXPECT_EQ(error, "no picture to encode");
}

TEST(PictureTest, PngsOfEveryColourTypeComeBackAsRgba) {
    using picture_test::PngSpec;
    const struct {
        const char* name;
        PngSpec spec;
        std::array<std::uint8_t, 4> firstPixel;
    } cases[] = {
        {"rgba", {2, 1, PNG_COLOR_TYPE_RGBA, 8, false, {10, 20, 30, 40, 1, 2, 3, 4}}, {10, 20, 30, 40}},
        {"rgb", {2, 1, PNG_COLOR_TYPE_RGB, 8, false, {10, 20, 30, 1, 2, 3}}, {10, 20, 30, 255}},
        {"gray 16", {1, 1, PNG_COLOR_TYPE_GRAY, 16, false, {0x80, 0x00}}, {128, 128, 128, 255}},
        {"gray alpha", {1, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, {50, 60}}, {50, 50, 50, 60}},
        {"palette with alpha",
         {2, 1, PNG_COLOR_TYPE_PALETTE, 8, false, {1, 0}, {{9, 9, 9}, {200, 100, 50}}, {255, 7}},
         {200, 100, 50, 7}},
        {"interlaced", {9, 9, PNG_COLOR_TYPE_RGB, 8, true, {70, 80, 90}}, {70, 80, 90, 255}},
    };
    for (const auto& c : cases) {
        const Bytes png = picture_test::WritePng(c.spec);
        std::string error;
        const auto picture = DecodePicture(png, {}, &error);
        ASSERT_TRUE(picture) << c.name << ": " << error;
        EXPECT_EQ(picture->width, c.spec.width) << c.name;
        EXPECT_EQ(picture->rgba.size(), std::size_t(c.spec.width) * c.spec.height * 4) << c.name;
        EXPECT_TRUE(std::equal(c.firstPixel.begin(), c.firstPixel.end(), picture->rgba.begin())) << c.name;
    }
}

TEST(PictureTest, TruncatedDamagedAndForeignFilesAreRefusedWithAReason) {
    const Bytes jpeg = Jpeg(Gradient(32, 32));
    const Bytes png = picture_test::WritePng({32, 32, PNG_COLOR_TYPE_RGB, 8, false, Bytes(32 * 32 * 3, 99)});
    for (const Bytes* file : {&jpeg, &png}) {
        for (const std::size_t keep : {std::size_t{0}, std::size_t{2}, std::size_t{8}, std::size_t{30},
                                       file->size() / 2, file->size() - 20}) {
            std::string error;
            const Bytes cut(file->begin(), file->begin() + static_cast<std::ptrdiff_t>(keep));
            EXPECT_FALSE(DecodePicture(cut, {}, &error)) << "kept " << keep << " of " << file->size();
            EXPECT_FALSE(error.empty());
        }
    }
    // A flipped byte in the PNG's pixel data breaks its checksum.
    Bytes damaged = png;
    damaged[damaged.size() / 2] ^= 0x5A;
    std::string error;
    EXPECT_FALSE(DecodePicture(damaged, {}, &error));
    EXPECT_TRUE(error.starts_with("damaged png")) << error;

    const std::string html = "<html><body>Not found</body></html>";
    EXPECT_FALSE(DecodePicture(Bytes(html.begin(), html.end()), {}, &error));
    EXPECT_EQ(error, "not a jpeg or png picture");
}

TEST(PictureTest, PicturesOverTheirCapsAreRefusedFromTheHeaderAlone) {
    const Bytes jpeg = Jpeg(Gradient(64, 48));
    PictureLimits exact{jpeg.size(), 64, 48, 64 * 48};
    EXPECT_TRUE(DecodePicture(jpeg, exact));
    const struct {
        const char* name;
        PictureLimits limits;
        const char* error;
    } over[] = {
        {"bytes", {jpeg.size() - 1, 64, 48, 64 * 48}, "file larger than "},
        {"width", {jpeg.size(), 63, 48, 64 * 48}, "picture too large: 64x48"},
        {"height", {jpeg.size(), 64, 47, 64 * 48}, "picture too large: 64x48"},
        {"pixels", {jpeg.size(), 64, 48, 64 * 48 - 1}, "picture too large: 64x48"},
    };
    for (const auto& c : over) {
        std::string error;
        EXPECT_FALSE(DecodePicture(jpeg, c.limits, &error)) << c.name;
        EXPECT_TRUE(error.starts_with(c.error)) << c.name << ": " << error;
    }

    // A small PNG whose header declares 100000 x 100000 pixels (40 GB once decoded), checksum intact.
    Bytes huge = picture_test::WritePng({1, 1, PNG_COLOR_TYPE_RGBA, 8, false, {1, 2, 3, 4}});
    const auto put32 = [&](std::size_t at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i) huge[at + i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
    };
    put32(16, 100000);
    put32(20, 100000);
    put32(29, static_cast<std::uint32_t>(crc32(0, huge.data() + 12, 17)));
    const auto info = ReadPictureInfo(huge);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->width, 100000);
    std::string error;
    EXPECT_FALSE(DecodePicture(huge, {}, &error));
    EXPECT_EQ(error, "picture too large: 100000x100000");
    // Within the width and height caps but over the pixel cap, libpng is never asked to allocate either.
    EXPECT_FALSE(DecodePicture(huge, {1 << 20, 1 << 20, 1 << 20, 1 << 20}, &error));
    EXPECT_EQ(error, "picture too large: 100000x100000");

    // The same for a JPEG: its frame header (SOF0) rewritten to 60000 x 60000.
    Bytes bigJpeg = jpeg;
    for (std::size_t i = 2; i + 9 < bigJpeg.size(); ++i) {
        if (bigJpeg[i] == 0xFF && bigJpeg[i + 1] == 0xC0) {
            bigJpeg[i + 5] = 0xEA, bigJpeg[i + 6] = 0x60, bigJpeg[i + 7] = 0xEA, bigJpeg[i + 8] = 0x60;
            break;
        }
    }
    EXPECT_FALSE(DecodePicture(bigJpeg, {}, &error));
    EXPECT_EQ(error, "picture too large: 60000x60000");
}

class PictureCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = ::testing::TempDir() + "picture_cache_" + std::to_string(::getpid()) + "_" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::remove_all(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    static Bytes Data(std::size_t size, std::uint8_t fill) { return Bytes(size, fill); }

    std::string dir;
    LogCapture log;
};

TEST_F(PictureCacheTest, KeepsBytesUnderHashedNamesAcrossARestart) {
    const std::string address = "http://pictures.example/../../etc/passwd?a=1";
    {
        PictureCache cache({dir});
        EXPECT_FALSE(cache.Load(address));
        EXPECT_TRUE(cache.Store(address, Data(100, 7)));
        EXPECT_TRUE(cache.Store(address, Data(50, 8))) << "replaces";
        EXPECT_EQ(cache.FileCount(), 1);
    }
    EXPECT_EQ(Files(), std::vector<std::string>{PictureCache::FileNameFor(address)});
    EXPECT_TRUE(std::all_of(Files()[0].begin(), Files()[0].end(),
                            [](char c) { return std::isalnum(c) || c == '.'; }));
    PictureCache again({dir});
    EXPECT_EQ(again.Load(address), Data(50, 8));
    EXPECT_FALSE(again.Load("http://pictures.example/other"));
}

TEST_F(PictureCacheTest, TheLeastRecentlyUsedGoFirstWhenABoundIsPassed) {
    const auto name = [](int i) { return "http://p.example/" + std::to_string(i); };
    {
        PictureCache cache({dir, 10'000, 3});
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(cache.Store(name(i), Data(100, 1)));
        ASSERT_TRUE(cache.Load(name(0)));  // now the newest
        ASSERT_TRUE(cache.Store(name(3), Data(100, 1)));
        EXPECT_EQ(cache.FileCount(), 3);
        EXPECT_FALSE(cache.Load(name(1))) << "the oldest went";
        EXPECT_TRUE(cache.Load(name(0)));
    }
    // Reopened with a smaller byte bound, the order read from the files decides: 2 is the oldest now.
    PictureCache smaller({dir, 2 * (100 + 8 + name(0).size()), 3});
    EXPECT_EQ(smaller.FileCount(), 2);
    EXPECT_FALSE(smaller.Load(name(2)));
    EXPECT_TRUE(smaller.Load(name(3)));
    EXPECT_FALSE(smaller.Store(name(9), Data(10'000, 1))) << "one picture over the whole bound";
    EXPECT_EQ(smaller.FileCount(), 2);
}

TEST_F(PictureCacheTest, DamagedFilesGoHashCollisionsMissAndForeignFilesStay) {
    const std::string a = "http://p.example/a", b = "http://p.example/b";
    {
        PictureCache cache({dir});
        ASSERT_TRUE(cache.Store(a, Data(10, 1)));
        ASSERT_TRUE(cache.Store(b, Data(10, 2)));
    }
    std::ofstream(dir + "/notes.txt") << "not ours";
    std::ofstream(dir + "/" + PictureCache::FileNameFor(b) + ".tmp") << "half written";
    // a's file now holds b's record, as a file of a colliding address would.
    std::filesystem::copy_file(dir + "/" + PictureCache::FileNameFor(b),
                               dir + "/" + PictureCache::FileNameFor(a),
                               std::filesystem::copy_options::overwrite_existing);
    {
        std::ofstream junk(dir + "/" + PictureCache::FileNameFor(b), std::ios::trunc);
        junk << "QPC1\xff\xff\xff\xff";
    }
    PictureCache cache({dir});
    EXPECT_FALSE(cache.Load(a)) << "another address's bytes";
    EXPECT_FALSE(cache.Load(b));
    EXPECT_EQ(log.Count("damaged file"), 1);
    EXPECT_EQ(Files(), (std::vector<std::string>{PictureCache::FileNameFor(a), "notes.txt"}));
}

}  // namespace
}  // namespace engine
