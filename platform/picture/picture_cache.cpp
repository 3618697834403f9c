// The disk cache of downloaded pictures. A file is "QPC1", the address length (4 bytes, little end first),
// the address, then the picture's bytes as downloaded. Its modification time is its last store or read.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "platform/log/log.h"
#include "platform/picture/picture.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

constexpr char kMagic[4] = {'Q', 'P', 'C', '1'};
constexpr std::string_view kSuffix = ".pic";
constexpr std::size_t kHeaderBytes = sizeof kMagic + 4;

bool IsCacheFileName(const std::string& name) {
    if (name.size() != 16 + kSuffix.size() || !name.ends_with(kSuffix)) return false;
    return std::all_of(name.begin(), name.begin() + 16,
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

std::int64_t Nanoseconds(fs::file_time_type time) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
}

fs::file_time_type FileTime(std::int64_t nanoseconds) {
    return fs::file_time_type(
        std::chrono::duration_cast<fs::file_time_type::duration>(std::chrono::nanoseconds(nanoseconds)));
}

}  // namespace

std::string PictureCache::FileNameFor(std::string_view address) {
    std::uint64_t hash = 0xcbf29ce484222325ull;  // FNV-1a, 64 bits
    for (const char c : address) {
        hash ^= static_cast<std::uint8_t>(c);
        hash *= 0x100000001b3ull;
    }
    char name[32];
    std::snprintf(name, sizeof name, "%016llx", static_cast<unsigned long long>(hash));
    return std::string(name) + std::string(kSuffix);
}

PictureCache::PictureCache(PictureCacheSettings settings) : settings_(std::move(settings)) {
    std::error_code error;
    if (settings_.dir.empty()) {
        LogWarning("picture cache: no folder given, nothing is cached");
        return;
    }
    fs::create_directories(settings_.dir, error);
    if (!fs::is_directory(settings_.dir, error)) {
        LogWarning("picture cache: cannot use ", settings_.dir);
        return;
    }
    usable_ = true;
    for (fs::directory_iterator it(settings_.dir, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        std::error_code entryError;
        if (name.ends_with(".tmp")) {
            fs::remove(it->path(), entryError);  // left by a write that was cut off
            continue;
        }
        if (!IsCacheFileName(name) || !it->is_regular_file(entryError)) continue;
        const auto bytes = it->file_size(entryError);
        const auto time = it->last_write_time(entryError);
        if (entryError) continue;
        entries_.push_back({name, bytes, Nanoseconds(time)});
        lastStamp_ = std::max(lastStamp_, entries_.back().stamp);
    }
    Trim({});
}

std::size_t PictureCache::TotalBytes() const {
    std::uint64_t total = 0;
    for (const Entry& entry : entries_) total += entry.bytes;
    return static_cast<std::size_t>(total);
}

std::int64_t PictureCache::NextStamp() {
    lastStamp_ = std::max(lastStamp_ + 1, Nanoseconds(fs::file_time_type::clock::now()));
    return lastStamp_;
}

std::optional<std::vector<std::uint8_t>> PictureCache::Load(std::string_view address) {
    const std::string name = FileNameFor(address);
    const auto entry =
        std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.name == name; });
    if (!usable_ || entry == entries_.end()) return std::nullopt;
    const fs::path path = fs::path(settings_.dir) / name;
    std::ifstream file(path, std::ios::binary);
    std::vector<char> content(
        static_cast<std::size_t>(std::min<std::uint64_t>(entry->bytes, settings_.maxBytes)));
    const bool read = file && file.read(content.data(), static_cast<std::streamsize>(content.size())) &&
                      file.peek() == std::char_traits<char>::eof();
    std::uint32_t length = 0;
    if (read && content.size() >= kHeaderBytes && std::equal(kMagic, kMagic + 4, content.begin())) {
        for (int i = 0; i < 4; ++i) length |= std::uint32_t(std::uint8_t(content[4 + i])) << (8 * i);
    }
    if (!read || length == 0 || length > content.size() - kHeaderBytes) {
        LogWarning("picture cache: removed a damaged file ", name);
        Forget(name, true);
        return std::nullopt;
    }
    // Another address with the same hash: not this one's picture.
    if (std::string_view(content.data() + kHeaderBytes, length) != address) return std::nullopt;
    entry->stamp = NextStamp();
    std::error_code ignored;
    fs::last_write_time(path, FileTime(entry->stamp), ignored);
    return std::vector<std::uint8_t>(content.begin() + static_cast<std::ptrdiff_t>(kHeaderBytes + length),
                                     content.end());
}

bool PictureCache::Store(std::string_view address, std::span<const std::uint8_t> bytes) {
    if (!usable_ || address.empty()) return false;
    const std::uint64_t fileBytes = kHeaderBytes + address.size() + bytes.size();
    if (fileBytes > settings_.maxBytes || settings_.maxFiles < 1) return false;
    const std::string name = FileNameFor(address);
    const fs::path path = fs::path(settings_.dir) / name;
    const fs::path temporary = fs::path(settings_.dir) / (name + ".tmp");
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        char header[kHeaderBytes];
        std::copy(kMagic, kMagic + 4, header);
        const auto length = static_cast<std::uint32_t>(address.size());
        for (int i = 0; i < 4; ++i) header[4 + i] = static_cast<char>((length >> (8 * i)) & 0xFF);
        file.write(header, sizeof header);
        file.write(address.data(), static_cast<std::streamsize>(address.size()));
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        file.close();
        std::error_code error;
        if (!file || (fs::rename(temporary, path, error), error)) {
            LogWarning("picture cache: cannot write ", path.string());
            fs::remove(temporary, error);
            return false;
        }
    }
    Forget(name, false);
    entries_.push_back({name, fileBytes, NextStamp()});
    std::error_code ignored;
    fs::last_write_time(path, FileTime(entries_.back().stamp), ignored);
    Trim(name);
    return true;
}

void PictureCache::Remove(std::string_view address) {
    if (usable_) Forget(FileNameFor(address), true);
}

void PictureCache::Forget(const std::string& name, bool deleteFile) {
    std::erase_if(entries_, [&](const Entry& e) { return e.name == name; });
    if (deleteFile) {
        std::error_code ignored;
        fs::remove(fs::path(settings_.dir) / name, ignored);
    }
}

void PictureCache::Trim(const std::string& keep) {
    std::uint64_t total = TotalBytes();
    while (!entries_.empty() &&
           (total > settings_.maxBytes ||
            entries_.size() > static_cast<std::size_t>(std::max(settings_.maxFiles, 0)))) {
        auto oldest = entries_.end();
        for (auto it = entries_.begin(); it != entries_.end(); ++it) {
            if (it->name != keep && (oldest == entries_.end() || it->stamp < oldest->stamp)) oldest = it;
        }
        if (oldest == entries_.end()) break;
        total -= oldest->bytes;
        Forget(std::string(oldest->name), true);
    }
}

}  // namespace engine
