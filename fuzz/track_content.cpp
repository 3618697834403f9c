// Reading the track content: the first byte picks the file the rest replaces (rules, barriers, scenes or
// a piece file) in a copy of the shipped track folder; what is read is then made playable.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/fuzz_dir.h"
#include "game/track/track_content.h"
#include "game/track/track_values.h"
#include "platform/log/log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace fs = std::filesystem;
    static const fs::path track = [] {
        const fs::path copy = quindle_fuzz::ScratchDir() / "track";
        fs::copy(quindle_fuzz::ShippedContent() / "track", copy, fs::copy_options::recursive);
        return copy;
    }();
    if (size == 0) return 0;
    static const char* const kFiles[] = {"rules.json", "barriers.json", "scenes.json",
                                         "pieces/downtown.json"};
    const fs::path file = track / kFiles[data[0] % 4];
    const std::string original = [&] {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }();
    quindle_fuzz::WriteBytes(file, data + 1, size - 1);
    engine::LogCapture quiet;
    std::vector<track_content::Problem> problems;
    track_content::TrackContent content = track_content::Load(track, problems);
    track_content::KeepPlayable(content);
    if (track_content::KeepPlayable(content) != 0) __builtin_trap();  // one pass leaves every value in range
    quindle_fuzz::WriteBytes(file, reinterpret_cast<const uint8_t*>(original.data()), original.size());
    return 0;
}
