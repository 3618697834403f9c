// A scratch folder for one fuzzing process, and writing an input into a file there.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace quindle_fuzz {

/// Made once per process under the system's temporary folder; removed when the process ends normally.
inline const std::filesystem::path& ScratchDir() {
    static const std::filesystem::path dir = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "quindle-fuzz-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        static struct Remover {
            std::filesystem::path path;
            ~Remover() {
                std::error_code ignored;
                std::filesystem::remove_all(path, ignored);
            }
        } remover{pattern};
        return std::filesystem::path(pattern);
    }();
    return dir;
}

inline void WriteBytes(const std::filesystem::path& file, const uint8_t* data, size_t size) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

/// The shipped content folder of the source tree (QUINDLE_SOURCE_DIR, else the one built in).
inline std::filesystem::path ShippedContent() {
    if (const char* src = std::getenv("QUINDLE_SOURCE_DIR"); src && *src)
        return std::filesystem::path(src) / "content";
#ifdef QUINDLE_FUZZ_SOURCE_DIR
    return std::filesystem::path(QUINDLE_FUZZ_SOURCE_DIR) / "content";
#else
    return "content";
#endif
}

}  // namespace quindle_fuzz
