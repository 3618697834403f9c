// synth_sounds OUTPUT_DIR: writes every sound clip of the game as a WAV file into OUTPUT_DIR, plus
// sounds.txt, one line per clip: name;file;seconds;loop (1 or 0). The same program always writes the
// same bytes.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/audio.h"
#include "tools/synth_sounds/clips.h"

namespace {

// Writes through a temporary file, so that a clip on disk is always whole.
bool WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    const std::filesystem::path temporary = path.string() + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out) return false;
    }
    std::error_code error;
    std::filesystem::rename(temporary, path, error);
    return !error;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: synth_sounds OUTPUT_DIR\n");
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    if (error) {
        std::fprintf(stderr, "synth_sounds: cannot make %s: %s\n", dir.string().c_str(),
                     error.message().c_str());
        return 1;
    }
    // The clips do not depend on each other: make them side by side, then write them in list order.
    const std::span<const synth::ClipRecipe> clips = synth::AllClips();
    std::vector<engine::PcmBuffer> made(clips.size());
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (std::size_t i = next++; i < clips.size(); i = next++) made[i] = clips[i].make();
    };
    {
        std::vector<std::jthread> workers;
        const unsigned count = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
        for (unsigned i = 0; i < count; ++i) workers.emplace_back(work);
    }
    std::ostringstream list;
    for (std::size_t i = 0; i < clips.size(); ++i) {
        const synth::ClipRecipe& clip = clips[i];
        const engine::PcmBuffer& pcm = made[i];
        const std::vector<std::uint8_t> wav = engine::EncodeWav16(pcm);
        const std::string file = std::string(clip.name) + ".wav";
        if (wav.empty() || !WriteFile(dir / file, std::string(wav.begin(), wav.end()))) {
            std::fprintf(stderr, "synth_sounds: cannot write %s\n", (dir / file).string().c_str());
            return 1;
        }
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.3f", pcm.Seconds());
        list << clip.name << ';' << file << ';' << seconds << ';' << (clip.loop ? 1 : 0) << '\n';
    }
    if (!WriteFile(dir / "sounds.txt", list.str())) {
        std::fprintf(stderr, "synth_sounds: cannot write %s\n", (dir / "sounds.txt").string().c_str());
        return 1;
    }
    return 0;
}
