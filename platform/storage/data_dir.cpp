// Where the game keeps its files, and making that folder.
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/log/log.h"
#include "platform/storage/storage.h"

namespace engine {
namespace {

// An unset variable and an empty one look the same to callers, so both fall through to the next
// choice.
std::string EnvValue(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

std::string HomeDir() {
    std::string home = EnvValue("HOME");
    if (!home.empty()) return home;
    // No $HOME (a service account, a bare environment): ask the user database.
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    // A user without an entry is reported as success with a null result, hence both tests.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr && found->pw_dir[0] != '\0') {
        // The text lies in the local buffer, and the returned string copies it before the buffer
        // goes away.
        return found->pw_dir;
    }
    // Last resort: the working folder.
    return ".";
}

// Trailing slashes collapse but a lone root survives: "/data//" with "x" gives "/data/x", and "/"
// gives "/x". An empty base yields the bare name.
std::string JoinPath(std::string base, std::string_view name) {
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    if (!base.empty() && base.back() != '/') base += '/';
    base += name;
    return base;
}

}  // namespace

// The first non-empty source wins: the flag, then our own variable, both taken as they stand with
// no subfolder added, then the XDG folder, then the home folder.
std::string ResolveDataDir(std::string_view flagValue) {
    if (!flagValue.empty()) return std::string(flagValue);
    if (std::string dir = EnvValue("QUINDLE_DATA_DIR"); !dir.empty()) return dir;
    // The base-directory rules ignore a relative $XDG_DATA_HOME.
    if (std::string xdg = EnvValue("XDG_DATA_HOME"); !xdg.empty() && xdg.front() == '/') {
        return JoinPath(xdg, "quindle");
    }
    return JoinPath(HomeDir(), ".local/share/quindle");
}

bool EnsureDataDir(const std::string& dir) {
    if (dir.empty()) {
        LogError("data folder: empty path");
        return false;
    }
    // Make each missing level in turn, like `mkdir -p`.
    std::string path;
    std::size_t pos = 0;
    // The bound includes the size so that the last level is handled too: "/a/b" yields "", "/a"
    // and "/a/b", then pos passes the end.
    while (pos <= dir.size()) {
        std::size_t next = dir.find('/', pos);
        if (next == std::string::npos) next = dir.size();
        path = dir.substr(0, next);
        pos = next + 1;
        if (path.empty() || path == "." || path == "..") continue;
        // New levels are open to their owner alone. An existing entry is accepted here even if it
        // is a plain file, which the stat call below catches for the final path.
        if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
            LogError("data folder: cannot create ", path, ": ", std::strerror(errno));
            return false;
        }
    }
    struct stat info {};
    // Since stat follows links, a symbolic link to a folder passes.
    if (stat(dir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        LogError("data folder: ", dir, " is not a folder");
        return false;
    }
    return true;
}

}  // namespace engine
