#include "server/score/schedule.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>

namespace score {
namespace {

std::vector<std::string_view> Split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(separator, start);
        parts.push_back(
            text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) return parts;
        start = end + 1;
    }
}

// A whole number of one to nine digits.
std::optional<int> Number(std::string_view text) {
    if (text.empty() || text.size() > 9) return std::nullopt;
    int value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

// Splits "word rest" at the first run of blanks.
std::pair<std::string_view, std::string_view> Head(std::string_view text) {
    const std::size_t blank = text.find_first_of(" \t");
    if (blank == std::string_view::npos) return {text, {}};
    return {text.substr(0, blank), Trim(text.substr(blank))};
}

bool HasControl(std::string_view text) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
    }
    return false;
}

}  // namespace

std::optional<std::string> CheckMissionRecord(std::string_view record, int missionKinds) {
    if (HasControl(record)) return "a control character in the record";
    const auto fields = Split(record, ';');
    if (fields.size() != 6)
        return "a mission has 6 fields separated by \";\", this has " + std::to_string(fields.size());
    if (fields[0].empty()) return "field 0 (the mission's id) is empty";
    const auto kind = Number(fields[2]), count = Number(fields[3]), reward = Number(fields[4]),
               amount = Number(fields[5]);
    if (!kind || !count || !reward || !amount) return "fields 2 to 5 are whole numbers of at most 9 digits";
    if (*kind >= missionKinds) return "mission kind " + std::to_string(*kind) + " is not below mission-kinds";
    if (*count < 1) return "the number of items to collect is at least 1";
    if (*reward >= kRewardKinds) return "reward kind " + std::to_string(*reward) + " is not 0 to 4";
    if (*amount < 1) return "the reward amount is at least 1";
    return std::nullopt;
}

std::optional<std::string> CheckChallengeRecord(std::string_view record) {
    if (HasControl(record)) return "a control character in the record";
    const auto fields = Split(record, ';');
    if (fields.size() != 5) {
        return "a challenge has 5 fields separated by \";\", this has " + std::to_string(fields.size());
    }
    if (fields[0].empty()) return "field 0 (the challenge's id) is empty";
    const std::string_view word = fields[2];
    if (word.size() < 3 || word.size() > 8) return "the word has three to eight letters";
    for (const char c : word) {
        if (c < 'A' || c > 'Z') return "the word is written in capital letters A to Z";
    }
    const auto reward = Number(fields[3]);
    if (!reward || *reward >= kRewardKinds) return "field 3 (reward kind) is 0 to 4";
    const auto range = Split(fields[4], ',');
    if (range.size() != 2) return "field 4 is the reward range \"min,max\"";
    const auto low = Number(range[0]), high = Number(range[1]);
    if (!low || !high || *low < 1 || *low > *high) return "field 4 needs whole numbers with 1 <= min <= max";
    return std::nullopt;
}

std::optional<std::int64_t> ParseDate(std::string_view text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
    const auto year = Number(text.substr(0, 4)), month = Number(text.substr(5, 2)),
               day = Number(text.substr(8, 2));
    if (!year || !month || !day) return std::nullopt;
    const std::chrono::year_month_day date{std::chrono::year{*year},
                                           std::chrono::month{static_cast<unsigned>(*month)},
                                           std::chrono::day{static_cast<unsigned>(*day)}};
    if (!date.ok()) return std::nullopt;
    return std::chrono::sys_days{date}.time_since_epoch().count();
}

std::optional<Schedule> Schedule::Parse(std::string_view text, std::string& error) {
    Schedule schedule;
    bool hasStart = false;
    struct Pending {
        int line;
        bool mission;
        std::string record;
    };
    std::vector<Pending> records;
    int lineNumber = 0;
    for (std::string_view rawLine : Split(text, '\n')) {
        ++lineNumber;
        const std::string_view line = Trim(rawLine);
        if (line.empty() || line.front() == '#') continue;
        auto fail = [&](const std::string& why) {
            error = "line " + std::to_string(lineNumber) + ": " + why;
            return std::nullopt;
        };
        auto [word, rest] = Head(line);
        std::optional<std::int64_t> day;
        if (word == "on") {
            auto [date, statement] = Head(rest);
            day = ParseDate(date);
            if (!day) return fail("\"on\" needs a date YYYY-MM-DD");
            std::tie(word, rest) = Head(statement);
            if (word != "mission" && word != "challenge")
                return fail("\"on DATE\" is followed by mission or challenge");
        }
        if (word == "start") {
            const auto start = ParseDate(rest);
            if (!start) return fail("\"start\" needs a date YYYY-MM-DD");
            schedule.startDay_ = *start;
            hasStart = true;
        } else if (word == "mission-kinds") {
            const auto kinds = Number(rest);
            if (!kinds || *kinds < 1 || *kinds > 1000)
                return fail("\"mission-kinds\" needs a number from 1 to 1000");
            schedule.missionKinds_ = *kinds;
        } else if (word == "mission" || word == "challenge") {
            const bool mission = word == "mission";
            if (day) {
                auto& dated = mission ? schedule.datedMissions_ : schedule.datedChallenges_;
                if (!dated.emplace(*day, std::string(rest)).second)
                    return fail("a second record of this kind for one day");
            } else {
                (mission ? schedule.missions_ : schedule.challenges_).emplace_back(rest);
            }
            records.push_back({lineNumber, mission, std::string(rest)});
        } else {
            return fail("unknown statement \"" + std::string(word) + "\"");
        }
    }
    // Records are checked once mission-kinds is known, wherever it stands in the file.
    for (const Pending& pending : records) {
        const auto why = pending.mission ? CheckMissionRecord(pending.record, schedule.missionKinds_)
                                         : CheckChallengeRecord(pending.record);
        if (why) {
            error = "line " + std::to_string(pending.line) + ": " + *why;
            return std::nullopt;
        }
    }
    if (!hasStart && (!schedule.missions_.empty() || !schedule.challenges_.empty())) {
        error = "the rotation needs a \"start YYYY-MM-DD\" line";
        return std::nullopt;
    }
    return schedule;
}

const std::string& Schedule::Pick(const std::vector<std::string>& rotation,
                                  const std::map<std::int64_t, std::string>& dated, std::int64_t startDay,
                                  std::int64_t day) {
    static const std::string none;
    if (const auto found = dated.find(day); found != dated.end()) return found->second;
    if (rotation.empty()) return none;
    const auto count = static_cast<std::int64_t>(rotation.size());
    const std::int64_t index = ((day - startDay) % count + count) % count;
    return rotation[static_cast<std::size_t>(index)];
}

const std::string& Schedule::MissionFor(std::int64_t day) const {
    return Pick(missions_, datedMissions_, startDay_, day);
}

const std::string& Schedule::ChallengeFor(std::int64_t day) const {
    return Pick(challenges_, datedChallenges_, startDay_, day);
}

std::optional<std::int64_t> ScheduleFile::ModifiedStamp() const {
    struct stat info {};
    if (stat(path_.c_str(), &info) != 0) return std::nullopt;
    return static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec +
           info.st_size;
}

bool ScheduleFile::Load(std::string& error) {
    const auto stamp = ModifiedStamp();
    std::ifstream file(path_, std::ios::binary);
    if (!stamp || !file) {
        error = "cannot read the schedule " + path_;
        return false;
    }
    std::ostringstream text;
    text << file.rdbuf();
    auto schedule = Schedule::Parse(text.str(), error);
    if (!schedule) {
        error = path_ + ": " + error;
        return false;
    }
    std::lock_guard lock(mutex_);
    current_ = std::make_shared<const Schedule>(std::move(*schedule));
    stamp_ = *stamp;
    lastCheck_ = std::chrono::steady_clock::now();
    return true;
}

std::shared_ptr<const Schedule> ScheduleFile::Current() {
    {
        std::lock_guard lock(mutex_);
        const auto now = std::chrono::steady_clock::now();
        if (now - lastCheck_ < std::chrono::seconds(1)) return current_;
        lastCheck_ = now;
        const auto stamp = ModifiedStamp();
        if (!stamp || *stamp == stamp_) return current_;
        stamp_ = *stamp;  // a broken file is reported once, not on every request
    }
    std::string error;
    if (Load(error)) {
        std::fprintf(stderr, "score: schedule reloaded from %s\n", path_.c_str());
    } else {
        std::fprintf(stderr, "score: schedule not reloaded, keeping the previous one: %s\n", error.c_str());
    }
    std::lock_guard lock(mutex_);
    return current_;
}

std::optional<ScheduleClock> ScheduleClock::Make(std::string_view zone, std::string_view fixedDate,
                                                 std::string& error) {
    ScheduleClock clock;
    if (!fixedDate.empty()) {
        const auto day = ParseDate(fixedDate);
        if (!day) {
            error = "the schedule date must be YYYY-MM-DD";
            return std::nullopt;
        }
        clock.mode_ = Mode::fixed;
        clock.fixedDay_ = *day;
        return clock;
    }
    if (zone == "UTC" || zone == "utc" || zone.empty()) {
        clock.mode_ = Mode::utc;
    } else if (zone == "local") {
        clock.mode_ = Mode::local;
    } else if (zone.front() == '+' || zone.front() == '-') {
        const auto hours = zone.size() == 6 && zone[3] == ':' ? Number(zone.substr(1, 2)) : std::nullopt;
        const auto minutes = hours ? Number(zone.substr(4, 2)) : std::nullopt;
        if (!hours || !minutes || *hours > 14 || *minutes > 59) {
            error = "a time zone offset is written +HH:MM or -HH:MM";
            return std::nullopt;
        }
        clock.mode_ = Mode::offset;
        clock.offsetSeconds_ = (zone.front() == '-' ? -1 : 1) * (*hours * 3600 + *minutes * 60);
    } else {
        // A zone name: only plain names, and only ones the system's database holds.
        bool plain = zone.find("..") == std::string_view::npos && zone.front() != '/';
        for (const char c : zone) {
            plain = plain && ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                              c == '/' || c == '_' || c == '-' || c == '+');
        }
        const char* dir = std::getenv("TZDIR");
        const std::string file =
            std::string(dir && *dir ? dir : "/usr/share/zoneinfo") + "/" + std::string(zone);
        struct stat info {};
        if (!plain || stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
            error = "unknown time zone \"" + std::string(zone) +
                    "\" (UTC, local, +HH:MM or a name such as Europe/Paris)";
            return std::nullopt;
        }
        setenv("TZ", std::string(zone).c_str(), 1);
        tzset();
        clock.mode_ = Mode::local;
    }
    return clock;
}

std::int64_t ScheduleClock::DayAt(std::chrono::system_clock::time_point when) const {
    const std::int64_t seconds =
        std::chrono::duration_cast<std::chrono::seconds>(when.time_since_epoch()).count();
    auto floorDiv = [](std::int64_t a, std::int64_t b) {
        return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
    };
    switch (mode_) {
        case Mode::fixed:
            return fixedDay_;
        case Mode::utc:
            return floorDiv(seconds, 86400);
        case Mode::offset:
            return floorDiv(seconds + offsetSeconds_, 86400);
        case Mode::local: {
            const std::time_t time = static_cast<std::time_t>(seconds);
            std::tm local{};
            localtime_r(&time, &local);
            return floorDiv(seconds + local.tm_gmtoff, 86400);
        }
    }
    return 0;
}

}  // namespace score
