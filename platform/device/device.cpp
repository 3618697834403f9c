// The device: identifier file, web addresses and the browser, screen and settings.
#include "platform/device/device.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include "platform/log/log.h"
#include "platform/storage/storage.h"

// Carries out the device services behind one Device object, whose constructor resolves the
// settings and falls back with a log line when a language or clock value is bad. The identifier is
// made late: UniqueIdentifier returns the copy in memory, else the one in the file, else a new one
// that it tries to store. A web address must pass IsOpenableUrl before OpenUrl gives it to the
// launcher, by default LaunchWithXdgOpen. Started children are kept in a list under a mutex and
// collected at a later launch.
extern char** environ;

namespace engine {
namespace {

constexpr const char* kIdFileName = "device-id";
constexpr std::size_t kIdLength = 20;
constexpr std::size_t kMinIdLength = 16;
constexpr std::size_t kMaxIdLength = 64;
constexpr std::size_t kMaxUrlLength = 2048;
constexpr char kIdAlphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

// ---- Identifier ---------------------------------------------------------------------------------

// Fills `out` with random bytes from the kernel; false when it has none to give.
bool SystemRandomBytes(unsigned char* out, std::size_t size) {
    // getentropy (glibc, and the browser's crypto.getRandomValues under emscripten) gives at most 256
    // bytes a call.
    std::size_t done = 0;
    while (done < size) {
        const std::size_t chunk = std::min<std::size_t>(size - done, 256);
        if (getentropy(out + done, chunk) != 0) break;
        done += chunk;
    }
    if (done == size) return true;
    // Kernels without getrandom: the device file.
    std::FILE* in = std::fopen("/dev/urandom", "rb");
    if (in == nullptr) return false;
    const bool ok = std::fread(out, 1, size, in) == size;
    std::fclose(in);
    return ok;
}

std::string MakeIdentifier() {
    std::string id;
    // Bytes of 252 and more are skipped so that each of the 36 characters is equally likely.
    while (id.size() < kIdLength) {
        unsigned char bytes[32];
        if (!SystemRandomBytes(bytes, sizeof bytes)) {
            LogWarning("device: no random bytes from the system, using std::random_device");
            std::random_device device;
            for (unsigned char& b : bytes) b = static_cast<unsigned char>(device());
        }
        for (unsigned char b : bytes) {
            // 252 is 7 * 36; the values 252 to 255 would give the characters 0 to 3 an extra
            // chance. A byte of 46 gives 46 % 36 = 10, the letter A. When too many bytes are
            // skipped, the outer loop draws another 32.
            if (b < 252 && id.size() < kIdLength) id += kIdAlphabet[b % 36];
        }
    }
    return id;
}

bool IsValidIdentifier(std::string_view id) {
    if (id.size() < kMinIdLength || id.size() > kMaxIdLength) return false;
    for (char c : id) {
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'))) return false;
    }
    return true;
}

// The identifier in the file, or "" when there is none or it is broken.
std::string ReadIdentifier(const std::string& path, bool& present) {
    present = false;
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (in == nullptr) return {};
    present = true;
    // The 8 spare bytes leave room for a line end and let an overlong text show: 70 characters are
    // read as 70 and refused, not cut to a valid 64.
    char buffer[kMaxIdLength + 8];
    const std::size_t got = std::fread(buffer, 1, sizeof buffer, in);
    std::fclose(in);
    std::string_view text(buffer, got);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
    return IsValidIdentifier(text) ? std::string(text) : std::string();
}

// Writes the file whole or not at all: a temporary file, synced, then renamed over the old one.
bool WriteIdentifier(const std::string& dir, const std::string& path, const std::string& id) {
    // The temporary file sits in the same folder because rename cannot cross file systems; the
    // process id keeps two running programs from sharing one.
    const std::string temp = path + ".tmp-" + std::to_string(getpid());
    const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        LogError("device: cannot write ", temp, ": ", std::strerror(errno));
        return false;
    }
    const std::string text = id + "\n";
    // The data must reach the disk before the rename, or a crash could leave the final name on an
    // empty file. A short write counts as a failure.
    const bool written =
        write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && fsync(fd) == 0;
    close(fd);
    if (!written || rename(temp.c_str(), path.c_str()) != 0) {
        LogError("device: cannot write ", path, ": ", std::strerror(errno));
        unlink(temp.c_str());
        return false;
    }
    // Syncing the folder makes the rename itself last through a crash. Failure here is ignored, as
    // the file is already in place.
    if (const int dirFd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dirFd >= 0) {
        fsync(dirFd);
        close(dirFd);
    }
    return true;
}

// ---- Web addresses ------------------------------------------------------------------------------

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        // Only `text` is lowered, so `prefix` must be given in lower case.
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    }
    return true;
}

bool IsHexDigit(char c) {
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
bool IsAlnum(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0;
}

bool IsHostName(std::string_view host) {
    if (host.empty() || host.size() > 253) return false;
    if (host.back() == '.') host.remove_suffix(1);  // a fully qualified name
    std::size_t start = 0;
    // The `<=` lets an empty last label be seen: "a.." loses one dot above, and the second round
    // over "a." finds an empty label and refuses it.
    while (start <= host.size()) {
        const std::size_t end = std::min(host.find('.', start), host.size());
        const std::string_view label = host.substr(start, end - start);
        if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
        for (char c : label) {
            if (!IsAlnum(c) && c != '-') return false;
        }
        start = end + 1;
    }
    return true;
}

bool IsPort(std::string_view port) {
    // Five digits at most keep the value below 100000, so it cannot overflow.
    if (port.empty() || port.size() > 5) return false;
    int value = 0;
    for (char c : port) {
        if (!IsDigit(c)) return false;
        value = value * 10 + (c - '0');
    }
    return value >= 1 && value <= 65535;
}

// Children started by LaunchWithXdgOpen that have not been reaped yet.
std::mutex launchedMutex;
std::vector<pid_t> launched;

void ReapFinishedLaunches() {
    std::lock_guard lock(launchedMutex);
    std::erase_if(launched, [](pid_t pid) { return waitpid(pid, nullptr, WNOHANG) != 0; });
}

#ifdef __EMSCRIPTEN__
// The browser opens an address in a new tab, with no access back to the game's page.
// clang-format off
EM_JS(int, quindle_open_tab, (const char* url), {
    const opened = window.open(UTF8ToString(url), "_blank", "noopener,noreferrer");
    return opened !== null ? 1 : 0;
});
// clang-format on
#endif

}  // namespace

bool IsOpenableUrl(std::string_view url) {
    if (url.empty() || url.size() > kMaxUrlLength) return false;
    for (std::size_t i = 0; i < url.size(); ++i) {
        const char c = url[i];
        const auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u >= 0x7f) return false;
        if (std::strchr("\"<>\\^`{|}", c) != nullptr) return false;
        // The bounds test comes first, so a '%' among the last two characters is refused without
        // reading past the end.
        if (c == '%' && (i + 2 >= url.size() || !IsHexDigit(url[i + 1]) || !IsHexDigit(url[i + 2])))
            return false;
    }
    std::string_view rest;
    if (StartsWithNoCase(url, "https://")) {
        rest = url.substr(8);
    } else if (StartsWithNoCase(url, "http://")) {
        rest = url.substr(7);
    } else {
        return false;
    }
    // Without a path, find_first_of gives npos and substr takes all. "host:8080/a?b" leaves
    // "host:8080", which is split into host and port below.
    const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    if (authority.find('@') != std::string_view::npos) return false;  // no user name or password
    std::string_view host = authority;
    std::string_view port;
    bool hasPort = false;
    if (!authority.empty() && authority.front() == '[') {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos || close < 3) return false;
        for (char c : authority.substr(1, close - 1)) {
            if (!IsHexDigit(c) && c != ':' && c != '.') return false;
        }
        host = {};
        const std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') return false;
            hasPort = true;
            port = after.substr(1);
        }
    } else {
        const std::size_t colon = authority.find(':');
        if (colon != std::string_view::npos) {
            hasPort = true;
            // Everything after the first colon is the port, so a second colon fails the digit test
            // in IsPort.
            port = authority.substr(colon + 1);
            host = authority.substr(0, colon);
        }
        if (!IsHostName(host)) return false;
    }
    // The flag tells a missing port from an empty one: "host" is accepted, "host:" is not.
    return !hasPort || IsPort(port);
}

bool LaunchWithXdgOpen(const std::string& url) {
    // Collects children that ended since the last launch, so they do not pile up as zombies. It
    // takes the mutex itself and so must run before the lock below.
    ReapFinishedLaunches();
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    // The browser gets no input from us and the signal state of a fresh program.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    sigset_t noSignals;
    sigemptyset(&noSignals);
    posix_spawnattr_setsigmask(&attributes, &noSignals);
    sigset_t defaults;
    sigemptyset(&defaults);
    // A signal that the program ignores would stay ignored in the child, so these two are set
    // back.
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGCHLD);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    // The mask and the defaults set above take effect only with these flags.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::string program = "xdg-open";
    std::string argument = url;
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t pid = 0;
    // Looks the program up in PATH and returns the error number itself instead of setting errno,
    // hence `strerror(rc)`. Success means that the child started, not that a page opened.
    const int rc = posix_spawnp(&pid, program.c_str(), &actions, &attributes, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (rc != 0) {
        LogError("device: cannot start xdg-open: ", std::strerror(rc));
        return false;
    }
    std::lock_guard lock(launchedMutex);
    launched.push_back(pid);
    return true;
}

namespace {

UrlLauncher DefaultUrlLauncher() {
#ifdef __EMSCRIPTEN__
    return [](const std::string& url) { return quindle_open_tab(url.c_str()) != 0; };
#else
    return LaunchWithXdgOpen;
#endif
}

}  // namespace

Device::Device(DeviceSettings settings)
    : dataDir(ResolveDataDir(settings.dataDir)),
      clock(std::move(settings.realTime)),
      urlLauncher(std::move(settings.urlLauncher)) {
    if (settings.language.empty()) {
        language = LanguageFromEnvironment();
    } else if (const std::optional<SystemLanguage> chosen = ParseLanguageSetting(settings.language)) {
        language = *chosen;
    } else {
        LogWarning("device: unknown language '", settings.language, "', using the system's");
        language = LanguageFromEnvironment();
    }
    if (!settings.clock.empty()) {
        if (const std::optional<DateTime> start = ParseDateTime(settings.clock)) {
            clock.Set(*start);
        } else {
            LogWarning("device: bad clock value '", settings.clock, "', using the system time");
        }
    }
    SetScreenSize(settings.screenWidth, settings.screenHeight);
    targetFrameRate = settings.targetFrameRate;
    if (!urlLauncher) urlLauncher = DefaultUrlLauncher();
}

const std::string& Device::UniqueIdentifier() {
    if (!uniqueIdentifier.empty()) return uniqueIdentifier;
    std::string dir = dataDir;
    const bool folderOk = EnsureDataDir(dir);
    if (!dir.empty() && dir.back() != '/') dir += '/';
    const std::string path = dir + kIdFileName;
    bool present = false;
    if (folderOk) uniqueIdentifier = ReadIdentifier(path, present);
    if (!uniqueIdentifier.empty()) return uniqueIdentifier;

    // `present` tells a first start from a damaged file; only the second gets a warning.
    if (present) LogWarning("device: identifier file ", path, " is broken, making a new identifier");
    // Kept in memory before the write is tried, so later calls return the same value even if the
    // write fails.
    uniqueIdentifier = MakeIdentifier();
    if (!folderOk || !WriteIdentifier(dataDir, path, uniqueIdentifier)) {
        LogError("device: the identifier cannot be kept; it lasts for this run only");
    }
    return uniqueIdentifier;
}

void Device::SetScreenSize(int width, int height) {
    // Both sides are tested before either is stored, so a bad pair never changes half of the size.
    if (width < 1 || height < 1) {
        LogWarning("device: ignoring screen size ", width, "x", height);
        return;
    }
    screenWidth = width;
    screenHeight = height;
}

bool Device::OpenUrl(std::string_view url) {
    if (!IsOpenableUrl(url)) {
        LogWarning("device: not opening '", url.substr(0, 200), url.size() > 200 ? "...'" : "'",
                   ": only http and https addresses are opened");
        return false;
    }
    return urlLauncher(std::string(url));
}

}  // namespace engine
