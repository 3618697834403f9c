// Runs the picture fuzz target over its seed files, every cut of them and every single-byte change in
// their first bytes, so the target's checks hold in every build, not only under the fuzzer.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

TEST(PictureFuzzSeedsTest, EverySeedItsCutsAndItsChangedHeadersPass) {
    const std::filesystem::path corpus =
        std::filesystem::path(std::getenv("QUINDLE_SOURCE_DIR")) / "fuzz/corpus/picture_decode";
    int seeds = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        std::ifstream file(entry.path(), std::ios::binary);
        const std::vector<std::uint8_t> seed{std::istreambuf_iterator<char>(file), {}};
        ++seeds;
        for (std::size_t keep = 0; keep <= seed.size(); ++keep) LLVMFuzzerTestOneInput(seed.data(), keep);
        std::vector<std::uint8_t> changed = seed;
        for (std::size_t at = 0; at < std::min<std::size_t>(seed.size(), 200); ++at) {
            for (const std::uint8_t value :
                 {std::uint8_t{0x00}, std::uint8_t{0xFF}, std::uint8_t(seed[at] ^ 0x10)}) {
                changed[at] = value;
                LLVMFuzzerTestOneInput(changed.data(), changed.size());
            }
            changed[at] = seed[at];
        }
    }
    EXPECT_GE(seeds, 4);
}
