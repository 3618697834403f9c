// One-line log messages to stderr, with a level prefix, and a capture for tests.
//
//   engine::Log("store opened: ", path);          // "[info] store opened: /x/prefs.db"
//   engine::LogWarning("bad value for ", key);    // "[warning] ..."
//   engine::LogError("cannot write ", path);      // "[error] ..."
//
// Arguments are joined with operator<<. Line breaks and other control characters inside a message
// become spaces, so one call is always exactly one line. Safe to call from any thread.
#pragma once

#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace engine {

enum class LogLevel { Info, Warning, Error };

/// The prefix of a level without brackets: "info", "warning", "error".
std::string_view LogLevelName(LogLevel level);

/// Writes one line at `level`: to stderr, or to the innermost active LogCapture.
void LogLine(LogLevel level, std::string_view message);

namespace detail {
template <typename... Args>
std::string JoinLogArgs(const Args&... args) {
    if constexpr (sizeof...(Args) == 1 && (std::is_convertible_v<const Args&, std::string_view> && ...)) {
        return std::string(std::string_view(args...));
    } else {
        std::ostringstream out;
        (out << ... << args);
        return std::move(out).str();
    }
}
}  // namespace detail

template <typename... Args>
void Log(const Args&... args) {
    LogLine(LogLevel::Info, detail::JoinLogArgs(args...));
}

template <typename... Args>
void LogWarning(const Args&... args) {
    LogLine(LogLevel::Warning, detail::JoinLogArgs(args...));
}

template <typename... Args>
void LogError(const Args&... args) {
    LogLine(LogLevel::Error, detail::JoinLogArgs(args...));
}

/// While alive, collects every log line instead of printing it (captures nest; the newest wins).
/// Meant for tests; create and destroy on the same thread, in stack order.
class LogCapture {
public:
    struct Entry {
        LogLevel level;
        std::string message;  ///< without prefix, after control characters became spaces
    };

    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    /// Lines captured so far, oldest first.
    std::vector<Entry> Entries() const;
    /// Number of captured lines whose message contains `text` (any level).
    int Count(std::string_view text) const;
    /// Captured lines as printed ("[level] message"), each followed by '\n'.
    std::string Text() const;
    void Clear();

private:
    friend void LogLine(LogLevel, std::string_view);
    LogCapture* previous = nullptr;
    std::vector<Entry> entries;
};

}  // namespace engine
