// A fresh folder under the system's temporary folder, removed with everything in it at the end.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace quindle_test {

// Gives tests scratch space on disk and changes to the environment that destructors undo, also
// when a failed assertion returns early. Neither class can be copied, since a second owner would
// undo the same change twice.
class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "quindle-test-XXXXXX").string();
        // mkdtemp overwrites the six X's in place, so pattern holds the real name only after this
        // call.
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        path = pattern;
    }
    ~TempDir() {
        // With an error code, a failed removal does not throw out of the destructor, which would
        // end the program.
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::string File(const std::string& name) const { return (path / name).string(); }
    std::string Path() const { return path.string(); }

private:
    std::filesystem::path path;
};

// A file that cannot be opened reads as an empty string, just like an empty file.
inline std::string ReadFile(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::string& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Sets an environment variable for the life of the object, then puts the old state back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name(name) {
        // The old text is copied because setenv may invalidate the pointer from getenv.
        if (const char* old = std::getenv(name)) {
            hadValue = true;
            oldValue = old;
        }
        if (value != nullptr) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~ScopedEnv() {
        if (hadValue) {
            setenv(name.c_str(), oldValue.c_str(), 1);
        } else {
            unsetenv(name.c_str());
        }
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name;
    // Tells a variable that was unset from one set to an empty string.
    bool hadValue = false;
    std::string oldValue;
};

}  // namespace quindle_test
