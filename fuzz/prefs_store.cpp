// The key-value store opening a damaged prefs.db: the input is the file's bytes. Whatever the bytes, opening
// ends with a store that takes writes this session, and one held in memory says it cannot save.
#include <cstdint>
#include <cstdlib>
#include <filesystem>

#include "fuzz/fuzz_dir.h"
#include "platform/log/log.h"
#include "platform/storage/storage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace fs = std::filesystem;
    const fs::path dir = quindle_fuzz::ScratchDir() / "store";
    std::error_code ignored;
    fs::remove_all(dir, ignored);
    fs::create_directories(dir);
    quindle_fuzz::WriteBytes(dir / "prefs.db", data, size);
    engine::LogCapture quiet;
    {
        engine::KeyValueStore store({.dataDir = dir.string()});
        if (!store.IsPersistent() && store.CanSave()) std::abort();
        (void)store.GetInt("SaveCoin");
        (void)store.GetString("SaveSetLanguage");
        if (!store.SetInt("SaveCoin", 5) || !store.Flush() || store.GetInt("SaveCoin") != 5) std::abort();
    }
    return 0;
}
