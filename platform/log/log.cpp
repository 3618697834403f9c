/*
 * Delivers log lines to stderr or, while a capture is alive, to the newest capture. LogLine
 * flattens the message first, then picks the destination and writes under one process-wide mutex.
 * Captures form a stack linked through `previous`, pushed on construction and popped on
 * destruction. Their readers take the same mutex, which is not recursive, so code holding it must
 * not log.
 */
#include "platform/log/log.h"

#include <cstdio>
#include <mutex>

namespace engine {
namespace {

std::mutex& LogMutex() {
    static std::mutex mutex;
    return mutex;
}

LogCapture* activeCapture = nullptr;  // guarded by LogMutex()

std::string OneLine(std::string_view message) {
    std::string line(message);
    for (char& c : line) {
        // Compared as unsigned so that UTF-8 bytes from 0x80 up are kept instead of looking
        // negative and becoming spaces.
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f) c = ' ';
    }
    return line;
}

}  // namespace

std::string_view LogLevelName(LogLevel level) {
    switch (level) {
        case LogLevel::Info:
            return "info";
        case LogLevel::Warning:
            return "warning";
        case LogLevel::Error:
            return "error";
    }
    return "info";
}

void LogLine(LogLevel level, std::string_view message) {
    std::string line = OneLine(message);
    std::lock_guard lock(LogMutex());
    if (activeCapture != nullptr) {
        activeCapture->entries.push_back({level, std::move(line)});
        return;
    }
    std::string out;
    // The longest decoration, "[warning] " plus the newline, is 11 characters, so one allocation
    // is enough.
    out.reserve(line.size() + 12);
    out += '[';
    out += LogLevelName(level);
    out += "] ";
    out += line;
    out += '\n';
    // One write per line keeps lines whole when several threads log.
    std::fwrite(out.data(), 1, out.size(), stderr);
    std::fflush(stderr);
}

LogCapture::LogCapture() {
    std::lock_guard lock(LogMutex());
    previous = activeCapture;
    activeCapture = this;
}

LogCapture::~LogCapture() {
    std::lock_guard lock(LogMutex());
    if (activeCapture == this) activeCapture = previous;
}

// Returns a copy, which stays valid while other threads keep logging.
std::vector<LogCapture::Entry> LogCapture::Entries() const {
    std::lock_guard lock(LogMutex());
    return entries;
}

int LogCapture::Count(std::string_view text) const {
    std::lock_guard lock(LogMutex());
    int count = 0;
    for (const Entry& entry : entries) {
        if (entry.message.find(text) != std::string::npos) ++count;
    }
    return count;
}

std::string LogCapture::Text() const {
    std::lock_guard lock(LogMutex());
    std::string text;
    for (const Entry& entry : entries) {
        text += '[';
        text += LogLevelName(entry.level);
        text += "] ";
        text += entry.message;
        text += '\n';
    }
    return text;
}

void LogCapture::Clear() {
    std::lock_guard lock(LogMutex());
    entries.clear();
}

}  // namespace engine
