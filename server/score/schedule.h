#pragma once
// The daily mission and challenge schedule: a text file an operator edits, one record per day, and the
// calendar that says which day it is.
//
// File format (one statement per line; blank lines and lines starting with "#" are skipped):
//   start 2025-01-06            day 0 of both rotations
//   mission-kinds 6             how many kinds of mission item the game has (mission field 2 is below it)
//   mission RECORD              next mission of the rotation (six fields, see CheckMissionRecord)
//   challenge RECORD            next challenge of the rotation (five fields, see CheckChallengeRecord)
//   on 2025-12-25 mission RECORD     a record for that one day, in place of the rotation's
//   on 2025-12-25 challenge RECORD
// Day n after the start gets mission n mod (number of missions) and challenge n mod (number of
// challenges); the two rotations run independently and repeat when the file runs out.

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace score {

/// Why a mission record is wrong, or nothing when it is right: six fields
/// "id;title;kind;count;reward;amount", kind below missionKinds, count and amount at least 1, reward kind 0
/// to 4, numbers of at most 9 digits.
std::optional<std::string> CheckMissionRecord(std::string_view record, int missionKinds);

/// Why a challenge record is wrong, or nothing: five fields "id;title;WORD;reward;min,max", a word of three
/// to eight capital letters A-Z, reward kind 0 to 4, 1 <= min <= max.
std::optional<std::string> CheckChallengeRecord(std::string_view record);

/// "YYYY-MM-DD" as a day number (days since 1970-01-01), or nothing.
std::optional<std::int64_t> ParseDate(std::string_view text);

inline constexpr int kRewardKinds = 5;  ///< coins, keys, hoverboards, head starts, score boosters

class Schedule {
public:
    /// Reads schedule text; nothing, and the first wrong line's number and reason in `error`, when any is
    /// wrong.
    static std::optional<Schedule> Parse(std::string_view text, std::string& error);

    /// The record for a day number, or "" when the schedule has none of that kind.
    const std::string& MissionFor(std::int64_t day) const;
    const std::string& ChallengeFor(std::int64_t day) const;

    const std::vector<std::string>& missions() const { return missions_; }
    const std::vector<std::string>& challenges() const { return challenges_; }
    int missionKinds() const { return missionKinds_; }

private:
    static const std::string& Pick(const std::vector<std::string>& rotation,
                                   const std::map<std::int64_t, std::string>& dated, std::int64_t startDay,
                                   std::int64_t day);

    std::int64_t startDay_ = 0;
    int missionKinds_ = 0;
    std::vector<std::string> missions_, challenges_;
    std::map<std::int64_t, std::string> datedMissions_, datedChallenges_;
};

/// The schedule file, read again when it changes on disk (looked at no more than once a second). A changed
/// file that does not parse is logged and the previous schedule stays in force. Safe to use from any thread.
class ScheduleFile {
public:
    explicit ScheduleFile(std::string path) : path_(std::move(path)) {}

    /// The first read; false (with the reason) when the file is missing or wrong.
    bool Load(std::string& error);

    std::shared_ptr<const Schedule> Current();

private:
    std::optional<std::int64_t> ModifiedStamp() const;

    std::string path_;
    std::mutex mutex_;
    std::shared_ptr<const Schedule> current_;
    std::int64_t stamp_ = 0;
    std::chrono::steady_clock::time_point lastCheck_{};
};

/// Which calendar day it is for the schedule.
class ScheduleClock {
public:
    /// zone: "UTC", "local" (the process's time zone), a fixed offset "+07:00" / "-03:30", or a zone name of
    /// the system's time zone database ("Europe/Paris"; this sets the process's TZ). fixedDate "YYYY-MM-DD"
    /// pins the day, "" follows the clock. Nothing, with the reason in `error`, when either is wrong.
    static std::optional<ScheduleClock> Make(std::string_view zone, std::string_view fixedDate,
                                             std::string& error);

    std::int64_t Today() const { return DayAt(std::chrono::system_clock::now()); }
    std::int64_t DayAt(std::chrono::system_clock::time_point when) const;

private:
    enum class Mode { utc, local, offset, fixed };
    Mode mode_ = Mode::utc;
    std::int64_t offsetSeconds_ = 0;
    std::int64_t fixedDay_ = 0;
};

}  // namespace score
