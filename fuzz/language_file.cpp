// Reading the language files: the first byte picks the language whose file the rest replaces in a copy of
// the shipped folder; the tables come out whole (every key, every language) whatever the file holds.
#include <cstdint>
#include <cstdlib>
#include <filesystem>

#include "fuzz/fuzz_dir.h"
#include "game/localization/language_data.h"
#include "platform/log/log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace fs = std::filesystem;
    static const fs::path shipped = quindle_fuzz::ShippedContent() / "languages";
    static const fs::path dir = [] {
        const fs::path copy = quindle_fuzz::ScratchDir() / "languages";
        fs::copy(shipped, copy, fs::copy_options::recursive);
        return copy;
    }();
    if (size == 0) return 0;
    const std::string name = localization::LanguageFileName(data[0] % localization::languageCount);
    quindle_fuzz::WriteBytes(dir / name, data + 1, size - 1);
    engine::LogCapture quiet;
    const localization::LanguageTables tables = localization::ReadLanguageTables(dir);
    for (const auto& [key, texts] : tables.texts)
        for (const std::string& text : texts) (void)localization::MarkupOf(text);
    fs::copy_file(shipped / name, dir / name, fs::copy_options::overwrite_existing);
    return 0;
}
